// The full-screen stretch presenter of display mode 1.
#pragma once

#include "platform/win.h"

// Stand-in until the presenter is built: it initialises, keeps the fitted
// rectangle of the desktop and shows nothing.
class CDirect3D {
 public:
  int Init(HWND hWnd, int desktopWidth, int desktopHeight);
  void Release() {}
  void Present(const RECT* dst, int srcX, int srcY, const void* pixels);

  int m_nOffsetX = 0;
  int m_nOffsetY = 0;
  int m_nFitW = 0;
  int m_nFitH = 0;
};
