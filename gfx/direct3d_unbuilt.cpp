// The presenter's stand-in: the fit of the desktop, nothing shown.
#include "app/display.h"
#include "gfx/direct3d.h"

int CDirect3D::Init(HWND, int desktopWidth, int desktopHeight) {
  FittedRect f = FitToDesktop(desktopWidth, desktopHeight);
  m_nOffsetX = f.x;
  m_nOffsetY = f.y;
  m_nFitW = f.width;
  m_nFitH = f.height;
  return 1;
}

void CDirect3D::Present(const RECT*, int, int, const void*) {}
