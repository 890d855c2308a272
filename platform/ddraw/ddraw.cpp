// The DirectDraw object: the display modes from the display settings, and
// off-screen surfaces of 32-bit pixels in memory with device contexts over
// them (gdi family).
#include "platform/ddraw.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/gdi.h"
#include "platform/internal/surface.h"
#include "platform/user.h"

namespace plat::ddraw {
namespace {

// Lists the display modes and hands out 32-bit surfaces whose pixels lie in ordinary memory.
// DirectDrawCreate makes the DirectDraw object, whose CreateSurface checks the description and
// builds a MemorySurface; FillRgbFormat describes the pixel layout both for listed modes and for a
// locked surface. The pixels are reached either through Lock or through a device context from
// GetDC, and one shuts out the other until Unlock or ReleaseDC. Both objects start with one
// reference, which belongs to the caller, and delete themselves when the last is released.
void FillRgbFormat(DDPIXELFORMAT* pf, int bits) {
  memset(pf, 0, sizeof *pf);
  pf->dwSize = sizeof *pf;
  pf->dwFlags = DDPF_RGB;
  pf->dwRGBBitCount = (DWORD)bits;
  if (bits == 16) {
    pf->dwRBitMask = 0xF800;
    pf->dwGBitMask = 0x07E0;
    pf->dwBBitMask = 0x001F;
  } else if (bits >= 24) {
    pf->dwRBitMask = 0xFF0000;
    pf->dwGBitMask = 0x00FF00;
    pf->dwBBitMask = 0x0000FF;
  }
}

class MemorySurface final : public IDirectDrawSurface, public SurfaceTarget {
 public:
  // The cast comes first so that the whole product is computed as size_t. A 640x480 surface takes
  // 640 * 480 * 4 = 1228800 bytes with a stride of 2560. surface.bits points into pixels_, so the
  // vector must keep its size for as long as the surface lives.
  MemorySurface(int width, int height) : pixels_((size_t)width * height * 4, 0) {
    surface.bits = pixels_.data();
    surface.width = width;
    surface.height = height;
    surface.stride = width * 4;
  }
  // A context still out goes first, while the pixels under it exist; the members are freed after
  // this body.
  ~MemorySurface() override {
    if (dc_) DeleteDC(dc_);
  }

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // Locks the whole surface only, so rect must be null. The mutex covers just the change of state;
  // locked_ is what keeps the surface taken after the return, until Unlock.
  HRESULT Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD, HANDLE event) override {
    if (rect || event || !desc || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> lock(mutex_);
    if (locked_ || dc_) return DDERR_SURFACEBUSY;
    locked_ = true;
    desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_LPSURFACE | DDSD_PIXELFORMAT;
    desc->dwWidth = (DWORD)surface.width;
    desc->dwHeight = (DWORD)surface.height;
    desc->lPitch = surface.stride;
    desc->lpSurface = pixels_.data();
    FillRgbFormat(&desc->ddpfPixelFormat, 32);
    desc->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    return DD_OK;
  }

  HRESULT Unlock(LPVOID) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!locked_) return DDERR_NOTLOCKED;
    locked_ = false;
    return DD_OK;
  }

  // One context at a time. When creation fails dc_ stays null, so a later call can try again.
  HRESULT GetDC(HDC* dc) override {
    if (!dc) return DDERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> lock(mutex_);
    if (dc_) return DDERR_DCALREADYCREATED;
    if (locked_) return DDERR_SURFACEBUSY;
    dc_ = gdi::CreateSurfaceDC(this);
    if (!dc_) return DDERR_NODC;
    *dc = dc_;
    return DD_OK;
  }

  HRESULT ReleaseDC(HDC dc) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The test of dc_ itself matters: without it a null dc would equal the null dc_ when no
    // context is out.
    if (!dc_ || dc != dc_) return DDERR_INVALIDPARAMS;
    DeleteDC(dc_);
    dc_ = nullptr;
    return DD_OK;
  }

  void OnDrawn(const RECT&) override {}

 private:
  std::atomic<ULONG> refs_{1};
  std::vector<uint8_t> pixels_;
  std::mutex mutex_;
  bool locked_ = false;
  HDC dc_ = nullptr;
};

class DirectDraw final : public IDirectDraw {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    if (flags != DDSCL_NORMAL) return DDERR_UNSUPPORTED;
    if (window && !IsWindow(window)) return DDERR_INVALIDPARAMS;
    return DD_OK;
  }

  // Gathers the matching modes first and calls back afterwards. The descriptions are local copies,
  // so the pointer a callback gets is good only during this call.
  HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC filter, LPVOID context,
                           LPDDENUMMODESCALLBACK callback) override {
    if (!callback || (filter && filter->dwSize != sizeof(DDSURFACEDESC))) return DDERR_INVALIDPARAMS;
    std::vector<DDSURFACEDESC> listed;
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &dm); i++) {
      DDSURFACEDESC d{};
      d.dwSize = sizeof d;
      d.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
      d.dwWidth = dm.dmPelsWidth;
      d.dwHeight = dm.dmPelsHeight;
      // Without DDEDM_REFRESHRATES the rate is 0 in each entry, so modes that differ only in rate,
      // say 60 and 75 Hz, fall together in the duplicate check below.
      d.dwRefreshRate = (flags & DDEDM_REFRESHRATES) ? dm.dmDisplayFrequency : 0;
      // Bits are rounded up to whole bytes: 15 bits give (15 + 7) / 8 = 2, so a mode 800 wide has
      // a pitch of 1600.
      d.lPitch = (LONG)(dm.dmPelsWidth * ((dm.dmBitsPerPel + 7) / 8));
      FillRgbFormat(&d.ddpfPixelFormat, (int)dm.dmBitsPerPel);
      if (filter && !Matches(*filter, d)) continue;
      bool seen = false;
      for (const DDSURFACEDESC& l : listed)
        seen |= l.dwWidth == d.dwWidth && l.dwHeight == d.dwHeight && l.dwRefreshRate == d.dwRefreshRate &&
                l.ddpfPixelFormat.dwRGBBitCount == d.ddpfPixelFormat.dwRGBBitCount;
      if (!seen) listed.push_back(d);
    }
    for (DDSURFACEDESC& d : listed)
      if (callback(&d, context) == DDENUMRET_CANCEL) break;
    return DD_OK;
  }

  HRESULT CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* out, LPVOID outer) override {
    if (!desc || !out || outer || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
    const DWORD need = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    if ((desc->dwFlags & need) != need || !(desc->ddsCaps.dwCaps & DDSCAPS_OFFSCREENPLAIN)) return DDERR_INVALIDPARAMS;
    // The limit keeps the int arithmetic of the surface in range: at 8192 the stride is 32768 and
    // the pixels take 268435456 bytes.
    if (desc->dwWidth == 0 || desc->dwHeight == 0 || desc->dwWidth > 8192 || desc->dwHeight > 8192)
      return DDERR_INVALIDPARAMS;
    // A description without a pixel format gets the 32-bit layout; one that names a format must
    // name exactly that layout.
    if (desc->dwFlags & DDSD_PIXELFORMAT) {
      const DDPIXELFORMAT& pf = desc->ddpfPixelFormat;
      if (!(pf.dwFlags & DDPF_RGB) || (pf.dwFlags & DDPF_ALPHAPIXELS) || pf.dwRGBBitCount != 32 ||
          pf.dwRBitMask != 0xFF0000 || pf.dwGBitMask != 0xFF00 || pf.dwBBitMask != 0xFF)
        return DDERR_INVALIDPIXELFORMAT;
    }
    MemorySurface* s = new (std::nothrow) MemorySurface((int)desc->dwWidth, (int)desc->dwHeight);
    if (!s) return DDERR_OUTOFMEMORY;
    *out = s;
    return DD_OK;
  }

 private:
  // Compares just the fields that the filter flags as set, so a filter with no flags lets each
  // mode through. Pixel formats are compared by bit count, not by masks.
  static bool Matches(const DDSURFACEDESC& f, const DDSURFACEDESC& d) {
    if ((f.dwFlags & DDSD_WIDTH) && f.dwWidth != d.dwWidth) return false;
    if ((f.dwFlags & DDSD_HEIGHT) && f.dwHeight != d.dwHeight) return false;
    if ((f.dwFlags & DDSD_REFRESHRATE) && f.dwRefreshRate != d.dwRefreshRate) return false;
    if ((f.dwFlags & DDSD_PIXELFORMAT) && f.ddpfPixelFormat.dwRGBBitCount != d.ddpfPixelFormat.dwRGBBitCount)
      return false;
    return true;
  }

  std::atomic<ULONG> refs_{1};
};

}  // namespace
}  // namespace plat::ddraw

HRESULT DirectDrawCreate(GUID* driver, LPDIRECTDRAW* out, LPVOID outer) {
  // DDCREATE_EMULATIONONLY is a marker value in place of a pointer, so driver is compared and not
  // dereferenced.
  if (!out || outer || (driver && driver != DDCREATE_EMULATIONONLY)) return DDERR_INVALIDPARAMS;
  *out = new (std::nothrow) plat::ddraw::DirectDraw();
  return *out ? DD_OK : DDERR_OUTOFMEMORY;
}
