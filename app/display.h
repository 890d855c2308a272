// Display modes: the window style and size of each mode, the conversion
// between window and game coordinates, the dirty-rectangle accumulator and
// the entry points that put pixels on the window.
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

// A local accumulator of the drawing code: what it gathered goes to the
// window when it goes out of scope.
class CUBitBlt : public CDrawRect {
 public:
  ~CUBitBlt() override;
};

// Where the scaled picture lies in the client area in display mode 1: the
// presenter's fitted rectangle, or (without a working presenter) the same
// fit computed from the desktop size.
struct FittedRect {
  int x, y, width, height;
};
FittedRect GetFittedRect();
FittedRect FitToDesktop(int desktopWidth, int desktopHeight);

// Coordinates (signed, divisions truncating toward zero).
void ClientToGame(POINT* pt);
void GetMouseGamePos(POINT* pt);
void GetMouseGamePosXY(int* x, int* y);
void GetCursorGamePos(POINT* pt);
int SetCursorGamePos(POINT pt);
int SetCursorGamePosXY(int x, int y);
// The game point as a client point of the current mode.
POINT GameToClient(POINT pt);
// Starts a glide of the pointer to the game point (when glides are wanted
// and the window is active).
void GlideCursorTo(POINT pt);

// Presentation.
void BlitToWindow(int dstX, int dstY, int width, int height, int srcX, int srcY, HDC hDC);
void PresentFrame(const RECT* rect, const void* pixels);
void BlitDcToWindow(HDC src, HDC target, int x, int y, int width, int height);
void PaintLetterbox(HDC hDC);
// Every rectangle BlitToWindow and PresentFrame put on the window is counted.
// Code that keeps a part of the picture drawn only while it changes learns
// from PresentedOver whether other drawing, put on the window after the
// count `since`, may have covered that part (game coordinates of the shown
// screen); true also when too many came since to tell.
DWORD PresentCount();
bool PresentedOver(DWORD since, const RECT& area);

// Window sizing.
void CenterMainWindow(const CCreateParams* params);
int ApplyDisplayModeStyle(DWORD removeBits, DWORD addBits);
void RestoreDisplayModeRect();
int CreateScalingPresenter();

// The desktop changed its size (WM_DISPLAYCHANGE): it is read again, and a
// window in display mode 1 covers the new one with the picture fitted to it.
void OnDisplayChange(HWND hWnd);

// Display switching.
int FindDisplayModeHeight(int width, int height);
int ChangeDisplayModeIndex(int index);
void SetScreenMode(int mode, HWND hWnd);
void SetScreenModeConfig(HWND hWnd, int mode);
// The full-screen branch itself (start-up takes it for a saved mode 1 or 2):
// the desktop recorded, the display switched in mode 2, the popup style, no
// menu bar, the presenter. A minimised window is shown with minimisedShow
// unless it is 0.
void EnterFullScreen(int mode, HWND hWnd, int minimisedShow);
