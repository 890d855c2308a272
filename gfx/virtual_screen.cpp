/*
 * Creates 800x600 off-screen pictures that GDI and the pixel kernels can both draw on, copies
 * between them, puts the current one on the window, and switches the desktop's display mode. Each
 * screen pairs a DIB section with a memory DC, so BitBlt and CBuffer views reach the same pixels.
 * g_hdcWindow must be set before the screens are made, because the bitmaps and the font setup use
 * it. The raster steps pass a screen's pixels to a kernel and keep the effect's phase in the
 * engine.
 */
#include "gfx/virtual_screen.h"

#include <algorithm>
#include <cstring>

#include "app/app_base.h"
#include "app/display.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "gfx/blit.h"
#include "gfx/buffer.h"
#include "gfx/sprites.h"

VirtualScreen* g_pVsScreen = nullptr;
VirtualScreen* g_pVsPrev = nullptr;
VirtualScreen* g_pVsScene = nullptr;
VirtualScreen* g_pVsNext = nullptr;
BYTE* g_pPixScreen = nullptr;
BYTE* g_pPixPrev = nullptr;
BYTE* g_pPixScene = nullptr;
BYTE* g_pPixNext = nullptr;
VirtualScreen* g_pVsCurrent = nullptr;
HDC g_hdcWindow = nullptr;
int g_nScreenBpp = 32;
// Zero width or height means that no desktop mode has been recorded yet; RecordDesktopMode and
// SetDisplayMode both test for this.
DEVMODEA g_DesktopMode;
CCriticalSection g_csPresent;

namespace {

void ReportCreateFailure() { MessageBoxA(GetActiveWindow(), "VirtualScreen生成エラー", "vsライブラリエラー", MB_OK); }

// A stack view over the pixels of a screen.
void ViewOf(VirtualScreen* s, CBuffer* view) {
  // The header stores the height as -600 (top-down rows), so it is negated to give the view 600.
  // The view borrows the pixels and must not outlive the screen.
  InitImageHeader(view, s->header.biWidth, s->header.biBitCount, -s->header.biHeight, s->pixels);
  view->m_pMmx = &g_pGround->m_bMmx;
}

// A null screen leaves the buffer with whatever binding it had before.
void BindView(CBuffer* view, VirtualScreen* s) {
  if (!s) return;
  ViewOf(s, view);
}

// Translates the engine's phase into the kernel's: 1 (start requested) becomes kernel phase 0 and
// moves on to 2, 3 (stop requested) becomes kernel phase 2, and other values run as phase 1. The
// engine's phase returns to 0 only when the kernel reports its end, so a stop may take several
// calls.
int RunRasterStep(VirtualScreen* screen, int advance, int (*kernel)(CBuffer*, int, int)) {
  CKivBase* engine = g_app.m_pEngine;
  int phase = 1;
  if (engine->m_nRasterPhase == 1) {
    engine->m_nRasterPhase = 2;
    phase = 0;
  } else if (engine->m_nRasterPhase == 3) {
    phase = 2;
  }
  CBuffer view;
  InitImageHeader(&view, 800, 32, 600, screen ? screen->pixels : nullptr);
  view.m_pMmx = &g_pGround->m_bMmx;
  int ended = kernel(&view, phase, advance);
  if (ended == 1) engine->m_nRasterPhase = 0;
  return ended;
}

}  // namespace

VirtualScreen* VsCreate() {
  VirtualScreen* s = (VirtualScreen*)EngineAlloc(sizeof(VirtualScreen));
  if (!s) {
    ReportCreateFailure();
    return nullptr;
  }
  s->header.biSize = sizeof(BITMAPINFOHEADER);
  s->header.biWidth = 800;
  s->header.biHeight = -600;
  s->header.biPlanes = 1;
  s->header.biBitCount = (WORD)g_nScreenBpp;
  s->header.biCompression = BI_RGB;
  // At 32 bits this is 4 x 480000 = 1920000 bytes, the 800 x 600 pixels.
  s->header.biSizeImage = (DWORD)(g_nScreenBpp / 8 * 480000);
  s->mat2.eM11.value = 1;
  s->mat2.eM22.value = 1;
  void* bits = nullptr;
  s->dib = CreateDIBSection(g_hdcWindow, (const BITMAPINFO*)&s->header, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!s->dib || !bits) {
    if (s->dib) DeleteObject(s->dib);
    EngineFree(s);
    ReportCreateFailure();
    return nullptr;
  }
  s->pixels = (BYTE*)bits;
  s->dc = CreateCompatibleDC(nullptr);
  // The DC's initial bitmap is kept because VsDestroy has to select it back before deleting the
  // DIB.
  s->oldBitmap = SelectObject(s->dc, s->dib);
  return s;
}

// When one screen fails the others stay allocated in their globals; the result is then 0, and
// nothing is released here.
int VsCreateScreens() {
  g_pVsNext = VsCreate();
  g_pPixNext = g_pVsNext ? g_pVsNext->pixels : nullptr;
  g_pVsScene = VsCreate();
  g_pPixScene = g_pVsScene ? g_pVsScene->pixels : nullptr;
  g_pVsPrev = VsCreate();
  g_pPixPrev = g_pVsPrev ? g_pVsPrev->pixels : nullptr;
  g_pVsScreen = VsCreate();
  g_pPixScreen = g_pVsScreen ? g_pVsScreen->pixels : nullptr;
  VsBindBuffers(g_pVsScreen, g_pVsScene);
  g_pVsCurrent = g_pVsScreen;
  return g_pVsNext && g_pVsScene && g_pVsPrev && g_pVsScreen;
}

void VsDestroy(VirtualScreen* s) {
  if (!s) return;
  if (s->dc) {
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
    // first.
    if (s->oldBitmap) SelectObject(s->dc, s->oldBitmap);
    DeleteDC(s->dc);
  }
  if (s->dib) DeleteObject(s->dib);
  EngineFree(s);
}

void VsBindBuffers(VirtualScreen* screen, VirtualScreen* scene) {
  InitAntiFont(g_hdcWindow, g_hWnd);
  BindView(&g_bufScreen, screen);
  BindView(&g_bufScene, scene);
}

void VsBlit(int right, int bottom, int srcLeft, int srcTop, int dstX, int dstY, VirtualScreen* src, VirtualScreen* dst) {
  if (!src || !dst) return;
  // The corners are inclusive: 0 to 799 gives a width of 800.
  int width = right - srcLeft + 1, height = bottom - srcTop + 1;
  // GDI handles window targets and copies that change position; a copy to the same position goes
  // through the pixel buffers and is cut at the destination's right and bottom edges.
  if (dst->dc == g_hdcWindow || dstX != srcLeft || dstY != srcTop) {
    BitBlt(dst->dc, dstX, dstY, width, height, src->dc, srcLeft, srcTop, SRCCOPY);
    return;
  }
  CBuffer from, to;
  ViewOf(src, &from);
  ViewOf(dst, &to);
  width = std::min(width, to.Width() - dstX);
  height = std::min(height, to.Height() - dstY);
  CopyImageRect(&from, &to, dstX, dstY, width, height, srcLeft, srcTop);
}

void VsClear(VirtualScreen* screen, COLORREF colour) {
  if (!screen) return;
  CBuffer view;
  ViewOf(screen, &view);
  if (view.m_Header.biBitCount == 32) FillRectColor(&view, 0, 0, 800, 600, colour);
}

void VsPresentRect(int left, int top, int right, int bottom, HDC dc, int dstX, int dstY) {
  if (!g_pVsCurrent) return;
  left = std::clamp(left, 0, 800);
  right = std::clamp(right, 0, 800);
  top = std::clamp(top, 0, 600);
  bottom = std::clamp(bottom, 0, 600);
  // The destination is clipped by the window itself: in the fall-back of
  // display mode 2 the picture lies beyond x 800 of a desktop-wide window.
  RECT client{0, 0, 800, 600};
  GetClientRect(g_hWnd, &client);
  dstX = std::clamp(dstX, 0, std::max<int>(800, client.right));
  dstY = std::clamp(dstY, 0, std::max<int>(800, client.bottom));
  int width = right - left + 1, height = bottom - top + 1;
  if (!dc) dc = g_hdcWindow;
  g_csPresent.Lock();
  BitBlt(dc, dstX, dstY, width, height, g_pVsCurrent->dc, left, top, SRCCOPY);
  g_csPresent.Unlock();
}

int RecordDesktopMode() {
  // A second call must not overwrite the record, since the display may already be in a changed
  // mode.
  if (g_DesktopMode.dmPelsWidth && g_DesktopMode.dmPelsHeight) return 0;
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) return -1;
  HDC screen = GetDC(nullptr);
  DEVMODEA dm{};
  dm.dmSize = 156;
  dm.dmDriverExtra = 0;
  dm.dmPelsWidth = (DWORD)GetDeviceCaps(screen, HORZRES);
  dm.dmPelsHeight = (DWORD)GetDeviceCaps(screen, VERTRES);
  dm.dmBitsPerPel = (DWORD)GetDeviceCaps(screen, BITSPIXEL);
  dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    dm.dmFields |= DM_DISPLAYFREQUENCY;
    dm.dmDisplayFrequency = (DWORD)GetDeviceCaps(screen, VREFRESH);
  }
  ReleaseDC(nullptr, screen);
  // Stored only once complete, so a failed version query leaves the mode unrecorded.
  g_DesktopMode = dm;
  return 0;
}

int SetDisplayMode(int width, int height, int flag) {
  // Either dimension being zero asks for the recorded desktop mode back.
  if (width == 0 || height == 0) {
    // Nothing was changed when no desktop mode was ever recorded.
    if (!g_DesktopMode.dmPelsWidth) return 0;
    return ChangeDisplaySettingsA(&g_DesktopMode, 0) == DISP_CHANGE_SUCCESSFUL ? 0 : -1;
  }
  if (RecordDesktopMode() != 0) return -1;
  DEVMODEA dm = g_DesktopMode;
  dm.dmPelsWidth = (DWORD)width;
  dm.dmPelsHeight = (DWORD)height;
  // Only width and height are marked as valid, so the recorded depth and refresh rate are not part
  // of the request.
  dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  if (flag != 1) return -1;
  if (ChangeDisplaySettingsA(&dm, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL) return 0;
  // The exact size was refused, so one more attempt keeps the width and uses the height found for
  // it; a negative result means there is none.
  int taller = FindDisplayModeHeight(width, height);
  if (taller < 0) return -1;
  dm.dmPelsHeight = (DWORD)taller;
  return ChangeDisplaySettingsA(&dm, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL ? 0 : -1;
}

// Both effects share the engine's single phase field, so the end of either one resets it for both.
int VsRasterWaveStep(VirtualScreen* screen, int advance) { return RunRasterStep(screen, advance, RasterWave); }
int VsBandWaveStep(VirtualScreen* screen, int advance) { return RunRasterStep(screen, advance, BandWave); }
