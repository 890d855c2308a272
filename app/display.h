// Display modes, the dirty-rectangle accumulator and the entry points that
// put pixels on the window.
#pragma once

#include "app/window.h"
#include "platform/win.h"

extern int g_nDisplayMode;  // 0 window, 1 full screen scaled, 2 full screen at 800x600

class CDrawRect {
 public:
  CDrawRect() { Reset(); }
  virtual ~CDrawRect() = default;
  virtual void Reset();
  virtual void AddRect(int dstX, int dstY, int srcX, int srcY, int width, int height);
  virtual void TakeRects(RECT* src, RECT* dst);

  RECT m_rcSrc;
  RECT m_rcDst;
  int m_bNotEmpty;
};

void CenterMainWindow(const CCreateParams* params);
void BlitToWindow(int dstX, int dstY, int width, int height, int srcX, int srcY, HDC hDC);
void PresentFrame(const RECT* rect, const void* pixels);
void PaintLetterbox(HDC hDC);
// Switches between window mode (0) and the full-screen modes (1, 2).
void SetScreenMode(int mode, HWND hWnd);
