/*
 * Switches the main window between window mode (0), the full screen with a scaled picture (1) and
 * an 800 by 600 display mode (2), and converts coordinates and presents for the mode in force. In
 * mode 1, BlitToWindow just collects rectangles in the application's CDrawRect, and PresentFrame
 * later hands their union to the Direct3D presenter; the other modes copy to the window at once.
 * The functions that size and place things read g_nDisplayMode, so a switch sets it first. Next it
 * changes the display, and then the window style, because the style step reads the new desktop
 * size.
 */
#include "app/display.h"

#include <algorithm>

#include "app/app_base.h"
#include "app/key_manager.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "gfx/direct3d.h"
#include "gfx/direct_draw.h"
#include "gfx/virtual_screen.h"

int g_nDisplayMode = 0;

namespace {

// The bits exchanged on a switch: full screen removes them and puts back WS_POPUP alone, window
// mode adds them all again. Bits outside the set, such as WS_CLIPCHILDREN, survive both ways.
constexpr DWORD kWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

HWND MainWindow() { return g_app.m_pWindow ? g_app.m_pWindow->m_hWnd : g_hWnd; }
int OffsetX() { return g_app.m_pWindow ? g_app.m_pWindow->GetOffsetX() : 0; }
int OffsetY() { return g_app.m_pWindow ? g_app.m_pWindow->GetOffsetY() : 0; }

void SetKeyClientSize(int width, int height) {
  if (g_app.m_pKeyManager) g_app.m_pKeyManager->SetClientSize(width, height);
}

// The window rectangle grown by the frame and centred on the desktop.
void PlaceWindow(int width, int height, DWORD style, HWND insertAfter) {
  RECT r{0, 0, width, height};
  AdjustWindowRect(&r, style, TRUE);
  int w = r.right - r.left, h = r.bottom - r.top;
  // On a desktop 1920 wide, a window of 806 gets x = 1114 / 2 = 557. For a window wider than the
  // desktop the 1 wins and 1 / 2 gives 0, so its left edge stays on the screen.
  int x = std::max(GetSystemMetrics(SM_CXSCREEN) - w, 1) / 2;
  int y = std::max(GetSystemMetrics(SM_CYSCREEN) - h, 1) / 2;
  SetWindowPos(MainWindow(), insertAfter, x, y, w, h, 0);
}

// The last rectangles put on the window, by their count.
constexpr DWORD kPresentsKept = 32;
RECT g_aPresented[kPresentsKept];
DWORD g_nPresents = 0;

void NotePresented(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  // A ring: present number 35 goes to slot 3 and replaces number 3. As 32 divides the range of a
  // DWORD, the slots stay in sequence when the count wraps.
  g_aPresented[g_nPresents % kPresentsKept] = RECT{x, y, x + width, y + height};
  g_nPresents++;
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet give an empty result, not a negative one: 0 to 10 against 20 to 30
  // gives left 20 and right 10, which is raised to 20.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

}  // namespace

void EnterFullScreen(int mode, HWND hWnd, int minimisedShow) {
  g_nDisplayMode = mode;
  // Has to come before the display changes, or the 800 by 600 mode would be recorded as the
  // desktop.
  RecordDesktopMode();
  if (mode == 2) {
    DEVMODEA dm = g_DesktopMode;
    dm.dmPelsWidth = 800;
    dm.dmPelsHeight = 600;
    dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    if (ChangeDisplaySettingsA(&dm, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) {
      // When 800 by 600 is refused, a taller mode of the same width is tried.
      dm.dmPelsHeight = (DWORD)FindDisplayModeHeight(800, 600);
      ChangeDisplaySettingsA(&dm, CDS_FULLSCREEN);
    }
  }
  // Runs after the display change, since it reads the desktop size and derives the offsets and the
  // window rectangle from it.
  ApplyDisplayModeStyle(kWindowStyle, WS_POPUP);
  // A minimisedShow of 0 leaves a minimised window as it is.
  if (minimisedShow && IsIconic(hWnd)) ShowWindow(hWnd, minimisedShow);
  SetMenu(hWnd, nullptr);
  g_bMenuShown = 0;
  // Uses the desktop size that the style change has just read. In mode 2 it creates no presenter
  // and just moves the window.
  CreateScalingPresenter();
}

// ---- accumulator -----------------------------------------------------------------
void CDrawRect::Reset() {
  m_rcSrc = RECT{0, 0, 0, 0};
  m_rcDst = RECT{0, 0, 0, 0};
  m_bNotEmpty = 0;
}

void CDrawRect::AddRect(int dstX, int dstY, int srcX, int srcY, int width, int height) {
  RECT src{srcX, srcY, srcX + width, srcY + height};
  RECT dst{dstX, dstY, dstX + width, dstY + height};
  if (!m_bNotEmpty) {
    m_rcSrc = src;
    m_rcDst = dst;
    m_bNotEmpty = 1;
    return;
  }
  auto unite = [](RECT& a, const RECT& b) {
    a.left = std::min(a.left, b.left);
    a.top = std::min(a.top, b.top);
    a.right = std::max(a.right, b.right);
    a.bottom = std::max(a.bottom, b.bottom);
  };
  // The two unions grow separately, so they are sure to match in size only while the collected
  // blits share one shift between source and destination. The union also takes in the space
  // between: 10,10 to 30,30 and 100,50 to 110,60 give 10,10 to 110,60.
  unite(m_rcSrc, src);
  unite(m_rcDst, dst);
}

void CDrawRect::TakeRects(RECT* src, RECT* dst) {
  *src = m_rcSrc;
  *dst = m_rcDst;
  // The rectangles are handed out once; a second call without new blits gives empty ones, which
  // PresentFrame drops.
  Reset();
}

CUBitBlt::~CUBitBlt() {
  // The rectangles gathered during the object's life go out here as one blit, with the size of the
  // destination union and the origin of the source union.
  if (m_bNotEmpty)
    BlitToWindow(m_rcDst.left, m_rcDst.top, m_rcDst.right - m_rcDst.left, m_rcDst.bottom - m_rcDst.top, m_rcSrc.left,
                 m_rcSrc.top, nullptr);
  Reset();
}

// ---- coordinates ---------------------------------------------------------------------
FittedRect FitToDesktop(int desktopWidth, int desktopHeight) {
  // Keeps 4 to 3 within the desktop. For 1920 by 1080 the height would be 1440, so it becomes 1080
  // with a width of 1440 and x = 240; 1280 by 1024 gives 1280 by 960 and y = 32.
  int fitW = desktopWidth, fitH = fitW * 3 / 4;
  if (fitH >= desktopHeight) {
    fitH = desktopHeight;
    fitW = fitH * 4 / 3;
  }
  return FittedRect{(desktopWidth - fitW) / 2, (desktopHeight - fitH) / 2, fitW, fitH};
}

FittedRect GetFittedRect() {
  CDirect3D* p = g_app.m_pPresenter;
  if (p && p->m_nFitW > 0 && p->m_nFitH > 0) return FittedRect{p->m_nOffsetX, p->m_nOffsetY, p->m_nFitW, p->m_nFitH};
  // Without a working presenter the fit of the desktop stands in, so that
  // the conversions never divide by zero.
  int w = g_nDesktopWidth > 0 ? g_nDesktopWidth : GetSystemMetrics(SM_CXSCREEN);
  int h = g_nDesktopHeight > 0 ? g_nDesktopHeight : GetSystemMetrics(SM_CYSCREEN);
  // The least size, 4 by 3, still fits to 4 by 3, so neither divisor can become 0.
  FittedRect f = FitToDesktop(std::max(w, 4), std::max(h, 3));
  return f;
}

// With a fit of 1440 by 1080 at x = 240, the client point 960,540 becomes 400,300. Points on the
// black bars are not clamped: client x = 0 gives -133, so callers must expect values outside the
// picture.
void ClientToGame(POINT* pt) {
  if (g_nDisplayMode == 1) {
    FittedRect f = GetFittedRect();
    pt->x = (pt->x - f.x) * 800 / f.width;
    pt->y = (pt->y - f.y) * 600 / f.height;
  } else if (g_nDisplayMode == 2) {
    pt->x -= OffsetX();
    pt->y -= OffsetY();
  }
}

// The divisions cut off fractions, so a round trip can lose a pixel: with the same fit, game x =
// 401 becomes client 961, which converts back to 400.
POINT GameToClient(POINT pt) {
  if (g_nDisplayMode == 1) {
    FittedRect f = GetFittedRect();
    return POINT{f.width * pt.x / 800 + f.x, f.height * pt.y / 600 + f.y};
  }
  if (g_nDisplayMode == 2) return POINT{pt.x + OffsetX(), pt.y + OffsetY()};
  return pt;
}

// Uses the position the key manager has noted, in client coordinates, or 0,0 without a key
// manager; GetCursorGamePos asks the system instead.
void GetMouseGamePos(POINT* pt) {
  *pt = g_app.m_pKeyManager ? g_app.m_pKeyManager->m_ptCursor : POINT{0, 0};
  ClientToGame(pt);
}

void GetMouseGamePosXY(int* x, int* y) {
  POINT pt;
  GetMouseGamePos(&pt);
  *x = pt.x;
  *y = pt.y;
}

void GetCursorGamePos(POINT* pt) {
  GetCursorPos(pt);
  ScreenToClient(MainWindow(), pt);
  ClientToGame(pt);
}

int SetCursorGamePos(POINT pt) {
  POINT client = GameToClient(pt);
  // Noted at once, so GetMouseGamePos gives the new place without waiting for a mouse message.
  if (g_app.m_pKeyManager) g_app.m_pKeyManager->m_ptCursor = client;
  if (!ClientToScreen(MainWindow(), &client)) return 0;
  return SetCursorPos(client.x, client.y);
}

int SetCursorGamePosXY(int x, int y) { return SetCursorGamePos(POINT{x, y}); }

void GlideCursorTo(POINT pt) {
  CKeyManager* keys = g_app.m_pKeyManager;
  // Without the glide setting, or while no window of this thread is active, the cursor is left
  // where it is.
  if (!keys || keys->m_bCursorGlide != 1 || !GetActiveWindow()) return;
  POINT target = GameToClient(pt);
  POINT now;
  GetCursorPos(&now);
  ScreenToClient(MainWindow(), &now);
  CMouse& mouse = keys->m_Mouse;
  POINT origin{0, 0};
  ClientToScreen(MainWindow(), &origin);
  // Target and start are in client coordinates; the origin is the screen position of the client
  // area they are measured from.
  mouse.SetClientOrigin(origin);
  // The start, the target and the flag change together under the lock, so another holder of it
  // does not meet a new target with an old start.
  mouse.m_Lock.Lock();
  mouse.m_nTargetX = target.x;
  mouse.m_nTargetY = target.y;
  mouse.m_nCurX = now.x;
  mouse.m_nCurY = now.y;
  mouse.m_bGliding = 1;
  mouse.m_Lock.Unlock();
  mouse.Glide();
}

// ---- presentation ------------------------------------------------------------------------
void BlitToWindow(int dstX, int dstY, int width, int height, int srcX, int srcY, HDC hDC) {
  // Noted in source coordinates, before the mode moves the destination, so PresentedOver compares
  // areas of the game picture in every mode.
  NotePresented(srcX, srcY, width, height);
  if (g_nDisplayMode == 1) {
    if (g_app.m_pDrawRect) g_app.m_pDrawRect->AddRect(dstX, dstY, srcX, srcY, width, height);
    return;
  }
  if (g_nDisplayMode == 2) {
    dstX += OffsetX();
    dstY += OffsetY();
  }
  // The right and bottom edges are passed as the last pixel: a width of 800 from 0 gives 0 to 799.
  VsPresentRect(srcX, srcY, srcX + width - 1, srcY + height - 1, hDC, dstX, dstY);
}

void PresentFrame(const RECT* rect, const void* pixels) {
  // In the other modes BlitToWindow has already put the picture on the window.
  if (g_nDisplayMode != 1 || !g_app.m_pPresenter) return;
  if (!pixels) pixels = g_pPixScreen;
  RECT src, dst;
  if (rect) {
    // A given rectangle serves as source and destination and leaves the collected ones untouched.
    // It is noted here because it did not pass through BlitToWindow, where the collected ones were
    // noted.
    src = dst = *rect;
    NotePresented(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  } else {
    if (!g_app.m_pDrawRect) return;
    g_app.m_pDrawRect->TakeRects(&src, &dst);
  }
  const RECT screen{0, 0, 800, 600};
  src = Intersect(src, screen);
  dst = Intersect(dst, screen);
  // Also ends a frame in which nothing was collected, as TakeRects then gives zeros.
  if (dst.right <= dst.left || dst.bottom <= dst.top || !pixels) return;
  g_app.m_pPresenter->Present(&dst, src.left, src.top, pixels);
}

DWORD PresentCount() { return g_nPresents; }

// The value of since comes from an earlier PresentCount; the answer covers the presents made after
// it.
bool PresentedOver(DWORD since, const RECT& area) {
  const DWORD count = g_nPresents - since;
  // Older entries are overwritten by then, so the answer is yes to be sure. From 10 to 43 there
  // are 33 presents, and number 42 has taken the slot of number 10.
  if (count > kPresentsKept) return true;
  for (DWORD i = since; i != g_nPresents; i++) {
    const RECT& r = g_aPresented[i % kPresentsKept];
    // The edges are half-open: a rectangle ending at x = 100 does not touch an area starting at
    // 100.
    if (r.left < area.right && area.left < r.right && r.top < area.bottom && area.top < r.bottom) return true;
  }
  return false;
}

void BlitDcToWindow(HDC src, HDC target, int x, int y, int width, int height) {
  // In mode 1 the window shows the scaled picture, and an unscaled copy would land in the wrong
  // place.
  if (g_nDisplayMode == 1) return;
  if (g_nDisplayMode == 2) {
    x += OffsetX();
    y += OffsetY();
  }
  BitBlt(target, x, y, width, height, src, 0, 0, SRCCOPY);
}

void PaintLetterbox(HDC hDC) {
  if (!hDC) return;
  HBRUSH black = (HBRUSH)GetStockObject(BLACK_BRUSH);
  RECT client{0, 0, 0, 0};
  GetClientRect(MainWindow(), &client);
  if (g_nDisplayMode == 1) {
    FittedRect f = GetFittedRect();
    // The far bars reach the client edge, also when the margin is odd.
    if (f.x) {
      // On 1921 by 1080 the fit has x = 240 and width 1440, so the right bar starts at 1680; the
      // client edge of 1921 wins over 1440 + 480 = 1920, and no column stays unpainted.
      RECT left{0, 0, f.x, f.height}, right{f.x + f.width, 0, std::max(client.right, f.width + 2 * f.x), f.height};
      FillRect(hDC, &left, black);
      FillRect(hDC, &right, black);
    } else if (f.y) {
      RECT top{0, 0, f.width, f.y}, bottom{0, f.height + f.y, f.width, std::max(client.bottom, f.height + 2 * f.y)};
      FillRect(hDC, &top, black);
      FillRect(hDC, &bottom, black);
    }
  } else if (g_nDisplayMode == 2) {
    int o = OffsetX();
    if (o) {
      // With an offset of 80 the bars cover 0 to 80 and 880 to at least 960.
      RECT left{0, 0, o, 600}, right{o + 800, 0, std::max(client.right, 2 * o + 800), 600};
      FillRect(hDC, &left, black);
      FillRect(hDC, &right, black);
    }
  }
}

// ---- window sizing -------------------------------------------------------------------------
void CenterMainWindow(const CCreateParams* params) {
  RECT r{params->x, params->y, params->x + params->nWidth, params->y + params->nHeight};
  // The record's size is taken as that of the client area; frame, caption and menu line are added
  // around it.
  AdjustWindowRect(&r, params->dwStyle, TRUE);
  int width = r.right - r.left, height = r.bottom - r.top;
  int x = std::max(GetSystemMetrics(SM_CXSCREEN) - width, 1) / 2;
  int y = std::max(GetSystemMetrics(SM_CYSCREEN) - height, 1) / 2;
  SetWindowPos(g_hWnd, HWND_NOTOPMOST, x, y, width, height, 0);
  SetKeyClientSize(800, 600);
}

int ApplyDisplayModeStyle(DWORD removeBits, DWORD addBits) {
  HWND hWnd = MainWindow();
  DWORD current = (DWORD)GetWindowLongA(hWnd, GWL_STYLE);
  DWORD style = (current & ~removeBits) | addBits;
  // An unchanged style ends the call before the desktop size, the offsets and the window rectangle
  // are renewed, so a switch depends on the style really changing.
  if (style == current) return 0;
  Sleep(500);
  SetWindowLongA(hWnd, GWL_STYLE, (LONG)style);
  g_nDesktopWidth = GetSystemMetrics(SM_CXSCREEN);
  g_nDesktopHeight = GetSystemMetrics(SM_CYSCREEN);
  // Must precede the sizes below, as mode 2 builds its width and height from the new offsets.
  if (g_app.m_pWindow) g_app.m_pWindow->CenterOffsets(g_nDesktopWidth, g_nDesktopHeight);
  int width = 800, height = 600;
  if (g_nDisplayMode == 1) {
    width = g_nDesktopWidth;
    height = g_nDesktopHeight;
  } else if (g_nDisplayMode == 2) {
    // An offset of 80 gives a width of 960: the picture and a bar on either side.
    width = 2 * OffsetX() + 800;
    height = 2 * OffsetY() + 600;
  }
  PlaceWindow(width, height, style, g_nDisplayMode == 0 ? HWND_NOTOPMOST : HWND_TOPMOST);
  RECT grown{0, 0, width, height};
  AdjustWindowRect(&grown, style, TRUE);
  // The key manager gets the size that belongs to the mode, in mode 2 with the frame and menu
  // allowance included.
  if (g_nDisplayMode == 0) SetKeyClientSize(800, 600);
  else if (g_nDisplayMode == 1) SetKeyClientSize(g_nDesktopWidth, g_nDesktopHeight);
  else SetKeyClientSize(grown.right - grown.left, grown.bottom - grown.top);
  return 1;
}

// Leaves the style alone and uses the stored desktop size, so in mode 1 the caller has to renew
// that size first, as OnDisplayChange does.
void RestoreDisplayModeRect() {
  DWORD style = (DWORD)GetWindowLongA(MainWindow(), GWL_STYLE);
  int width = 800, height = 600;
  if (g_nDisplayMode == 1) {
    width = g_nDesktopWidth;
    height = g_nDesktopHeight;
  }
  PlaceWindow(width, height, style, g_nDisplayMode == 0 ? HWND_NOTOPMOST : HWND_TOPMOST);
  SetKeyClientSize(width, height);
}

int CreateScalingPresenter() {
  // The presenter is made on the first entry into mode 1 and kept when the mode is left; later
  // entries refit it, and AppTerm deletes it.
  if (g_nDisplayMode == 1 && !g_app.m_pPresenter) {
    CDirect3D* presenter = new (std::nothrow) CDirect3D();
    if (!presenter) {
      ShowWarning("Direct3D インターフェースクラスの作成に失敗しました。");
      return 0;
    }
    if (!presenter->Init(MainWindow(), g_nDesktopWidth, g_nDesktopHeight)) {
      // The program goes on without a presenter; presents then do nothing.
      delete presenter;
      ShowWarning("Direct3D インターフェースの作成に失敗しました。");
      return 0;
    }
    g_app.m_pPresenter = presenter;
  } else if (g_nDisplayMode == 1 && g_app.m_pPresenter) {
    // The desktop may have changed since (another resolution, another
    // monitor): the picture is fitted to the one read at this style change.
    g_app.m_pPresenter->Refit(g_nDesktopWidth, g_nDesktopHeight);
  }
  // PlaceWindow has added the height of a menu line; this sets the window to exactly the desktop.
  return MoveWindow(MainWindow(), 0, 0, g_nDesktopWidth, g_nDesktopHeight, TRUE);
}

void OnDisplayChange(HWND hWnd) {
  g_nDesktopWidth = GetSystemMetrics(SM_CXSCREEN);
  g_nDesktopHeight = GetSystemMetrics(SM_CYSCREEN);
  if (g_app.m_pWindow) g_app.m_pWindow->CenterOffsets(g_nDesktopWidth, g_nDesktopHeight);
  // Modes 0 and 2 need no more than the new size and offsets; the rest is for the scaled picture.
  if (g_nDisplayMode != 1) return;
  CreateScalingPresenter();
  RestoreDisplayModeRect();
  InvalidateRect(hWnd, nullptr, TRUE);
}

// ---- display switching ---------------------------------------------------------------------
int FindDisplayModeHeight(int width, int height) {
  CDirectDraw* dd = g_app.m_pDirectDraw;
  if (!dd) return -1;
  for (int i = 0; i < dd->GetCount(); i++) {
    int w = 0, h = 0;
    dd->GetMode(i, &w, &h);
    // Takes the first listed match, not the lowest one. An equal height is passed over, since the
    // caller has just been refused that size.
    if (w == width && h > height) return h;
  }
  return -1;
}

int ChangeDisplayModeIndex(int index) {
  CDirectDraw* dd = g_app.m_pDirectDraw;
  if (!dd) return 0;
  HDC screen = GetDC(nullptr);
  int current = dd->FindMode(GetDeviceCaps(screen, HORZRES), GetDeviceCaps(screen, VERTRES));
  ReleaseDC(nullptr, screen);
  // The display already has this mode, so the call succeeds without changing anything or moving
  // the window.
  if (current == index) return 1;
  int width = 0, height = 0;
  dd->GetMode(index, &width, &height);
  if (SetDisplayMode(width, height, 1) != 0) return 0;
  RestoreDisplayModeRect();
  return 1;
}

void SetScreenMode(int mode, HWND hWnd) {
  if (mode == 1 || mode == 2) {
    if (mode == g_nDisplayMode) return;
    EnterFullScreen(mode, hWnd, SW_SHOWNORMAL);
  } else {
    if (g_nDisplayMode == 0) return;
    g_nDisplayMode = 0;
    // Restored before the style changes, so that ApplyDisplayModeStyle centres the window on the
    // real desktop and not on the 800 by 600 one.
    SetDisplayMode(0, 0, 0);
    ApplyDisplayModeStyle(WS_POPUP, kWindowStyle);
    SetMenu(hWnd, g_hMenu);
    g_bMenuShown = 1;
  }
  DrawMenuBar(hWnd);
  // Comes last because the argument depends on the mode now in force: 0 in mode 1, else 1.
  if (g_app.m_pEngine) g_app.m_pEngine->m_SaveMode.SwitchCommentEdit(g_nDisplayMode != 1 ? 1 : 0);
}

void SetScreenModeConfig(HWND hWnd, int mode) {
  if (mode == 1 || mode == 2) {
    if (mode == g_nDisplayMode) return;
    // Between the two full-screen modes the way goes through window mode.
    if (g_nDisplayMode != 0) {
      // Both full-screen modes have the same style bits, so a direct change would end early in
      // ApplyDisplayModeStyle and keep the sizes and offsets of the old mode.
      SetScreenModeConfig(hWnd, 0);
      Sleep(100);
    }
    EnterFullScreen(mode, hWnd, SW_SHOWMAXIMIZED);
  } else {
    if (g_nDisplayMode == 0) return;
    g_nDisplayMode = 0;
    // The recorded desktop size comes back through the mode list; a size
    // that is not listed is restored directly.
    int index = g_app.m_pDirectDraw
                    ? g_app.m_pDirectDraw->FindMode((int)g_DesktopMode.dmPelsWidth, (int)g_DesktopMode.dmPelsHeight)
                    : -1;
    // An unlisted size gives a negative index; that and a failed change both lead to the direct
    // restore.
    if (index < 0 || !ChangeDisplayModeIndex(index)) SetDisplayMode(0, 0, 0);
    ApplyDisplayModeStyle(WS_POPUP, kWindowStyle);
    SetMenu(hWnd, g_hMenu);
    g_bMenuShown = 1;
  }
  DrawMenuBar(hWnd);
  if (g_app.m_pEngine) g_app.m_pEngine->m_SaveMode.SwitchCommentEdit(g_nDisplayMode != 1 ? 1 : 0);
}
