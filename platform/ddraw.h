// ddraw: the DirectDraw object (version 1 interfaces) as far as a windowed
// program uses it: the display modes, and off-screen surfaces in system
// memory that can be locked for their pixels and drawn on through a device
// context. The display itself is never taken over (normal cooperative level
// only); the modes are those the display settings list.
#pragma once

#include "platform/wintypes.h"

// Results.
#define DD_OK S_OK
#define DDERR_GENERIC E_FAIL
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY
#define DDERR_UNSUPPORTED E_NOTIMPL
#define DDERR_INVALIDPIXELFORMAT ((HRESULT)0x88760091L)
#define DDERR_SURFACEBUSY ((HRESULT)0x887601AEL)
#define DDERR_NOTLOCKED ((HRESULT)0x88760248L)
#define DDERR_DCALREADYCREATED ((HRESULT)0x8876026CL)
#define DDERR_NODC ((HRESULT)0x887600FBL)

// Drivers of DirectDrawCreate: null for the display's own, or this one.
#define DDCREATE_EMULATIONONLY ((GUID*)2)

// Cooperative levels.
#define DDSCL_FULLSCREEN 0x00000001u
#define DDSCL_NORMAL 0x00000008u
#define DDSCL_EXCLUSIVE 0x00000010u

// EnumDisplayModes: modes differing only by refresh rate are listed once
// unless DDEDM_REFRESHRATES.
#define DDEDM_REFRESHRATES 0x00000001u
#define DDENUMRET_CANCEL 0
#define DDENUMRET_OK 1

// Surface description fields.
#define DDSD_CAPS 0x00000001u
#define DDSD_HEIGHT 0x00000002u
#define DDSD_WIDTH 0x00000004u
#define DDSD_PITCH 0x00000008u
#define DDSD_LPSURFACE 0x00000800u
#define DDSD_PIXELFORMAT 0x00001000u
#define DDSD_REFRESHRATE 0x00020000u

#define DDSCAPS_OFFSCREENPLAIN 0x00000040u
#define DDSCAPS_PRIMARYSURFACE 0x00000200u
#define DDSCAPS_SYSTEMMEMORY 0x00000800u
#define DDSCAPS_VIDEOMEMORY 0x00004000u

#define DDPF_ALPHAPIXELS 0x00000001u
#define DDPF_RGB 0x00000040u

#define DDLOCK_SURFACEMEMORYPTR 0x00000000u
#define DDLOCK_WAIT 0x00000001u

struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
};

struct DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwFourCC;
  DWORD dwRGBBitCount;
  DWORD dwRBitMask;
  DWORD dwGBitMask;
  DWORD dwBBitMask;
  DWORD dwRGBAlphaBitMask;
};

struct DDSCAPS {
  DWORD dwCaps;
};

// dwSize must be sizeof(DDSURFACEDESC) (the pointer makes it larger than
// on 32-bit Windows).
struct DDSURFACEDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  LONG lPitch;
  DWORD dwBackBufferCount;
  DWORD dwRefreshRate;
  DWORD dwAlphaBitDepth;
  DWORD dwReserved;
  LPVOID lpSurface;
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS ddsCaps;
};
typedef DDSURFACEDESC* LPDDSURFACEDESC;

typedef HRESULT (*LPDDENUMMODESCALLBACK)(LPDDSURFACEDESC mode, LPVOID context);

class IDirectDrawSurface {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // The whole surface (rect must be null): lpSurface, lPitch, the size and
  // the pixel format in desc. DDERR_SURFACEBUSY while locked or while its
  // device context is out.
  virtual HRESULT Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD flags, HANDLE event) = 0;
  virtual HRESULT Unlock(LPVOID pointer) = 0;
  // A device context drawing into the surface, until ReleaseDC.
  virtual HRESULT GetDC(HDC* dc) = 0;
  virtual HRESULT ReleaseDC(HDC dc) = 0;

 protected:
  virtual ~IDirectDrawSurface() = default;
};
typedef IDirectDrawSurface* LPDIRECTDRAWSURFACE;

class IDirectDraw {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // DDSCL_NORMAL only; the window may be null.
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  // Calls the procedure once a mode (width, height, refresh rate, pitch and
  // pixel format filled in) until it returns DDENUMRET_CANCEL. A filter
  // keeps the modes whose described fields (DDSD_WIDTH, DDSD_HEIGHT,
  // DDSD_REFRESHRATE, the bit count of DDSD_PIXELFORMAT) equal its own.
  virtual HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC filter, LPVOID context,
                                   LPDDENUMMODESCALLBACK callback) = 0;
  // Off-screen plain surfaces of 32 bits (B, G, R, X bytes, masks 0xFF0000,
  // 0xFF00, 0xFF), zero-filled; DDSD_CAPS, DDSD_WIDTH and DDSD_HEIGHT are
  // needed, a given pixel format must be that one.
  virtual HRESULT CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* surface, LPVOID outer) = 0;

 protected:
  virtual ~IDirectDraw() = default;
};
typedef IDirectDraw* LPDIRECTDRAW;

HRESULT DirectDrawCreate(GUID* driver, LPDIRECTDRAW* out, LPVOID outer);
