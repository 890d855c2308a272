/*
 * Builds a sorted list of usable display modes and keeps an off-screen surface for movie frames.
 * Init creates the DirectDraw object, records the desktop mode and enumerates; each mode passes
 * through AddMode into m_EnumModes, from which SortModes builds m_SortedModes, the list that the
 * index lookups read. Movie frames live in m_Surfaces[2], which CreateMovieSurface replaces,
 * CopyMovieFrame copies into a pixel block and DrawMovieSurface puts on the screen. One lock
 * guards the lists and the surface.
 */
#include "gfx/direct_draw.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/app_base.h"
#include "app/display.h"
#include "gfx/direct3d.h"

namespace {

// DirectDraw calls this once per mode with the object passed as context; returning DDENUMRET_OK
// keeps the enumeration going.
HRESULT EnumModesCallback(LPDDSURFACEDESC mode, LPVOID context) {
  static_cast<CDirectDraw*>(context)->AddMode(mode);
  return DDENUMRET_OK;
}

// Width in the high 16 bits and height in the low ones order modes by width, then height: 1024x768
// gives 0x04000300, above every 800-wide mode.
DWORD ModeKey(const DDSURFACEDESC& d) { return (d.dwWidth << 16) | (d.dwHeight & 0xFFFF); }

}  // namespace

// Recurses into the part below the pivot and loops on the rest, so only one side uses the stack.
void SortKeys(DWORD* keys, int first, int last) {
  while (first < last) {
    int k = first + 1;
    while (k <= last && keys[k] == keys[first]) k++;
    if (k > last) return;  // all equal: sorted
    // The larger of the first two differing keys guarantees one key below the pivot and one not
    // below it, as PartitionKeys needs. For 3, 3, 5, 1 the pivot is 5, the partition gives 3, 3,
    // 1, 5 with mid 3, and both parts are shorter than the range, so the sort ends.
    DWORD pivot = std::max(keys[first], keys[k]);
    int mid = PartitionKeys(keys, last, pivot, first);
    SortKeys(keys, first, mid - 1);
    first = mid;
  }
}

int PartitionKeys(DWORD* keys, int last, DWORD pivot, int first) {
  int i = first, j = last;
  for (;;) {
    // Both scans stop inside the range: it holds a key not below the pivot
    // and one below it, and after a swap each is the other scan's sentinel.
    while (keys[i] < pivot) i++;
    while (keys[j] >= pivot) j--;
    // Once the scans have crossed, everything before i is below the pivot and everything from i on
    // is not.
    if (i > j) return i;
    std::swap(keys[i], keys[j]);
  }
}

CDirectDraw::CDirectDraw()
    : m_hWnd(nullptr),
      m_pDD(nullptr),
      m_Surfaces{},
      m_pFurther(nullptr),
      m_b32BitSurface(0),
      m_bExclusive(1),
      m_DesktopMode{},
      m_nModeCount(0) {}

CDirectDraw::~CDirectDraw() {
  Release();
  Destroy();
}

int CDirectDraw::Init(HWND hWnd) {
  m_hWnd = hWnd;
  m_bExclusive = 0;
  // If the default driver cannot be created, the emulation-only one is tried before giving up.
  if (FAILED(DirectDrawCreate(nullptr, &m_pDD, nullptr)) &&
      FAILED(DirectDrawCreate(DDCREATE_EMULATIONONLY, &m_pDD, nullptr))) {
    m_pDD = nullptr;
    return 0;
  }
  if (FAILED(m_pDD->SetCooperativeLevel(hWnd, DDSCL_NORMAL))) return 0;
  // This must come before the enumeration, because AddMode compares each mode's colour depth with
  // the one recorded here.
  SaveDesktopMode();
  // With refresh rates asked for, the same size can be reported several times; IsNewMode lets only
  // the first through.
  m_pDD->EnumDisplayModes(DDEDM_REFRESHRATES, nullptr, this, EnumModesCallback);
  SortModes();
  return 1;
}

void CDirectDraw::SaveDesktopMode() {
  HDC screen = GetDC(nullptr);
  DEVMODEA dm{};
  dm.dmSize = sizeof(DEVMODEA);
  dm.dmDriverExtra = 0;
  dm.dmPelsWidth = (DWORD)GetDeviceCaps(screen, HORZRES);
  dm.dmPelsHeight = (DWORD)GetDeviceCaps(screen, VERTRES);
  dm.dmBitsPerPel = (DWORD)GetDeviceCaps(screen, BITSPIXEL);
  dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  // The refresh rate is recorded, and its field flagged as valid, only on NT-based Windows.
  if (GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    dm.dmFields |= DM_DISPLAYFREQUENCY;
    dm.dmDisplayFrequency = (DWORD)GetDeviceCaps(screen, VREFRESH);
  }
  ReleaseDC(nullptr, screen);
  CScopedLock lock(&m_Lock);
  m_DesktopMode = dm;
}

// Takes no lock itself: AddMode calls it while already holding m_Lock.
int CDirectDraw::IsNewMode(int width, int height) const {
  for (const DisplayModeRecord& r : m_EnumModes)
    if ((int)r.desc.dwWidth == width && (int)r.desc.dwHeight == height) return 0;
  return 1;
}

void CDirectDraw::AddMode(const DDSURFACEDESC* mode) {
  if (!mode) return;
  CScopedLock lock(&m_Lock);
  int w = (int)mode->dwWidth, h = (int)mode->dwHeight;
  // Only modes with the desktop's colour depth are kept.
  if (mode->ddpfPixelFormat.dwRGBBitCount != m_DesktopMode.dmBitsPerPel) return;
  // Drops portrait modes, anything smaller than 800x600 and repeated sizes: 1280x720 passes, while
  // 640x480 and 768x1024 do not.
  if (w < h || w <= 799 || h <= 599 || !IsNewMode(w, h)) return;
  m_EnumModes.push_back(DisplayModeRecord{*mode});
  m_nModeCount++;
}

// Sorts only the keys and then finds the record for each. Sizes in m_EnumModes are unique, so each
// key leads to its own record; the sorted list is rebuilt from scratch, so repeating the call adds
// no duplicates.
void CDirectDraw::SortModes() {
  CScopedLock lock(&m_Lock);
  std::vector<DWORD> keys;
  for (const DisplayModeRecord& r : m_EnumModes) keys.push_back(ModeKey(r.desc));
  if (!keys.empty()) SortKeys(keys.data(), 0, (int)keys.size() - 1);
  m_SortedModes.clear();
  for (DWORD k : keys) {
    for (const DisplayModeRecord& r : m_EnumModes) {
      if (ModeKey(r.desc) == k) {
        m_SortedModes.push_back(r);
        break;
      }
    }
  }
}

int CDirectDraw::GetCount() const {
  CScopedLock lock(&m_Lock);
  return (int)m_SortedModes.size();
}

void CDirectDraw::GetMode(int index, int* width, int* height) const {
  CScopedLock lock(&m_Lock);
  // The -1 that FindMode gives for an unknown size is rejected here too, so callers should set the
  // outputs beforehand.
  if (index < 0 || index >= (int)m_SortedModes.size()) return;
  *width = (int)m_SortedModes[index].desc.dwWidth;
  *height = (int)m_SortedModes[index].desc.dwHeight;
}

int CDirectDraw::FindMode(int width, int height) const {
  CScopedLock lock(&m_Lock);
  for (size_t i = 0; i < m_SortedModes.size(); i++)
    if ((int)m_SortedModes[i].desc.dwWidth == width && (int)m_SortedModes[i].desc.dwHeight == height) return (int)i;
  return -1;
}

// A context still taken goes back before its surface is released. Zeroing the record makes a
// repeated call harmless and marks the slot as empty for the drawing methods.
void CDirectDraw::ReleaseSurface(MovieSurface* s) {
  if (s->surface) {
    if (s->dc) s->surface->ReleaseDC(s->dc);
    s->surface->Release();
  }
  *s = MovieSurface{};
}

int CDirectDraw::CreateMovieSurface(int width, int height) {
  {
    CScopedLock lock(&m_Lock);
    MovieSurface& movie = m_Surfaces[2];
    // The old surface goes first, so a failure below leaves no movie surface and drawing does
    // nothing until a later call succeeds.
    ReleaseSurface(&movie);
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.dwWidth = (DWORD)width;
    desc.dwHeight = (DWORD)height;
    // Without an explicit format DirectDraw gives the surface the display's own pixel format.
    if (m_b32BitSurface) {
      desc.dwFlags |= DDSD_PIXELFORMAT;
      desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
      desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
      desc.ddpfPixelFormat.dwRGBBitCount = 32;
      desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
      desc.ddpfPixelFormat.dwGBitMask = 0xFF00;
      desc.ddpfPixelFormat.dwBBitMask = 0xFF;
    }
    IDirectDrawSurface* surface = nullptr;
    if (m_pDD && width > 0 && height > 0 && SUCCEEDED(m_pDD->CreateSurface(&desc, &surface, nullptr))) {
      DDSURFACEDESC locked{};
      locked.dwSize = sizeof locked;
      if (SUCCEEDED(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr))) {
        surface->Unlock(nullptr);
        memset(locked.lpSurface, 0, (size_t)locked.lPitch * height);
        movie.surface = surface;
        movie.bits = (BYTE*)locked.lpSurface;
        movie.pitch = locked.lPitch;
        movie.width = width;
        movie.height = height;
        return 1;
      }
      surface->Release();
    }
  }
  // The box runs a message loop: not under the lock the render thread takes.
  ShowWarning(
      "CreateSurface()のエラーです。\nビデオカードドライバを最新の物に更新してください。\n"
      "詳細は各ビデオカードまたはビデオカードドライバの製造元にお問い合わせください。");
  return 0;
}

void CDirectDraw::DrawMovieSurface(HDC dc, int width, int height, int x, int y) {
  CScopedLock lock(&m_Lock);
  MovieSurface& movie = m_Surfaces[2];
  if (!movie.surface) return;
  // Nothing beyond the surface is shown (callers may ask for a whole frame).
  width = std::min(width, movie.width);
  height = std::min(height, movie.height);
  if (width <= 0 || height <= 0) return;
  // The scaled mode: the presenter takes the movie from its own surface,
  // with the surface's size and pitch, to (x, y) of the picture.
  if (g_nDisplayMode == 1 && g_app.m_pPresenter) {
    RECT r{x, y, x + width, y + height};
    g_app.m_pPresenter->PresentImage(&r, 0, 0, movie.bits, movie.width, movie.height, movie.pitch);
  }
  // With no context given the window's is borrowed and returned at the end; a context from the
  // caller is left for the caller to release.
  HDC target = dc ? dc : GetDC(m_hWnd);
  HDC surfaceDc = nullptr;
  if (SUCCEEDED(movie.surface->GetDC(&surfaceDc))) {
    movie.dc = surfaceDc;
    BlitDcToWindow(surfaceDc, target, x, y, width, height);
    movie.surface->ReleaseDC(surfaceDc);
    movie.dc = nullptr;
  }
  if (!dc && target) ReleaseDC(m_hWnd, target);
}

// Copies 4 bytes per pixel, so both the movie surface and the block must hold 32-bit pixels. The
// frame is copied whole or not at all: if it would cross any edge of the block or of 800x600, or
// there is no block, it is drawn instead.
void CDirectDraw::CopyMovieFrame(HDC dc, BYTE* dst, int rowLength, int x, int y, int dstHeight) {
  {
    CScopedLock lock(&m_Lock);
    const MovieSurface& movie = m_Surfaces[2];
    if (!movie.surface) return;
    int w = movie.width, h = movie.height;
    if (dst && x >= 0 && y >= 0 && x + w <= 800 && y + h <= 600 && x + w <= rowLength && y + h <= dstHeight) {
      // The movie surface and the block are both stored top row first, so
      // movie row i lands on row y + i: the movie stands upright on its own
      // rectangle wherever it is placed.
      for (int i = 0; i < h; i++)
        memcpy(dst + ((size_t)(y + i) * rowLength + x) * 4, movie.bits + (size_t)i * movie.pitch, (size_t)w * 4);
      return;
    }
  }
  // The lock has been given up by now and DrawMovieSurface takes it again, so it checks for the
  // surface anew.
  DrawMovieSurface(dc, rowLength, dstHeight, x, y);
}

void CDirectDraw::Release() {
  CScopedLock lock(&m_Lock);
  ReleaseSurface(&m_Surfaces[2]);
  ReleaseSurface(&m_Surfaces[0]);
  ReleaseSurface(&m_Surfaces[1]);
  if (m_pFurther) m_pFurther->Release();
  m_pFurther = nullptr;
  // The DirectDraw object goes last, after the surfaces made from it.
  if (m_pDD) m_pDD->Release();
  m_pDD = nullptr;
}

void CDirectDraw::Destroy() {
  CScopedLock lock(&m_Lock);
  m_SortedModes.clear();
  m_EnumModes.clear();
  m_nModeCount = 0;
}
