// d3d9: the device of the full-screen stretch presenter, and the one helper
// of the extension library it uses (D3DXCreateTexture).
//
// The device draws what a windowed presenter of one picture draws: textured
// axis-aligned rectangles given as transformed vertices (XYZRHW, DIFFUSE,
// TEX1) in a triangle strip of two triangles. Present puts the rectangle
// last drawn on the device window: its texture part, scaled with the filter
// of sampler 0, at the place the present's source and destination rectangles
// give, through the backend's scaled picture. Texture coordinates follow the
// texel-index convention u = column / (width - 1): a rectangle whose u runs
// from a / (W - 1) to b / (W - 1) shows the texel columns a to b.
//
// Textures keep their pixels in system memory (every pool is managed), so a
// reset or a lost device never loses them. Every call may come from any
// thread; each call is atomic.
#pragma once

#include "platform/wintypes.h"

#define D3D_SDK_VERSION 32
#define D3DADAPTER_DEFAULT 0

// Results.
#define D3D_OK S_OK
#define D3DERR_INVALIDCALL ((HRESULT)0x8876086CL)
#define D3DERR_NOTAVAILABLE ((HRESULT)0x8876086AL)
#define D3DERR_DEVICELOST ((HRESULT)0x88760868L)
#define D3DERR_OUTOFVIDEOMEMORY ((HRESULT)0x8876017CL)

typedef DWORD D3DCOLOR;
#define D3DCOLOR_ARGB(a, r, g, b) ((D3DCOLOR)((((a)&0xff) << 24) | (((r)&0xff) << 16) | (((g)&0xff) << 8) | ((b)&0xff)))

enum D3DDEVTYPE { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };

enum D3DFORMAT {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_A8R8G8B8 = 21,  // B, G, R, A bytes
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_D16 = 80,
};

enum D3DPOOL { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };
enum D3DSWAPEFFECT { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };
enum D3DMULTISAMPLE_TYPE { D3DMULTISAMPLE_NONE = 0 };

struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth;
  UINT BackBufferHeight;
  D3DFORMAT BackBufferFormat;  // D3DFMT_UNKNOWN: the desktop's (windowed)
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT PresentationInterval;
};

// The capabilities the presenter reads.
#define D3DVS_VERSION(major, minor) (0xFFFE0000u | ((major) << 8) | (minor))
#define D3DPS_VERSION(major, minor) (0xFFFF0000u | ((major) << 8) | (minor))
struct D3DCAPS9 {
  D3DDEVTYPE DeviceType;
  UINT AdapterOrdinal;
  DWORD MaxTextureWidth;
  DWORD MaxTextureHeight;
  DWORD VertexShaderVersion;
  DWORD PixelShaderVersion;
};

#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020u
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040u
#define D3DCREATE_MIXED_VERTEXPROCESSING 0x00000080u

#define D3DCLEAR_TARGET 0x00000001u
#define D3DCLEAR_ZBUFFER 0x00000002u
#define D3DCLEAR_STENCIL 0x00000004u
struct D3DRECT {
  LONG x1, y1, x2, y2;
};

enum D3DRENDERSTATETYPE { D3DRS_ZENABLE = 7, D3DRS_ZWRITEENABLE = 14, D3DRS_LIGHTING = 137 };
enum D3DSAMPLERSTATETYPE {
  D3DSAMP_ADDRESSU = 1,
  D3DSAMP_ADDRESSV = 2,
  D3DSAMP_MAGFILTER = 5,
  D3DSAMP_MINFILTER = 6,
  D3DSAMP_MIPFILTER = 7,
};
enum D3DTEXTUREADDRESS { D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3 };
enum D3DTEXTUREFILTERTYPE { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2 };
enum D3DPRIMITIVETYPE { D3DPT_TRIANGLELIST = 4, D3DPT_TRIANGLESTRIP = 5 };

#define D3DFVF_XYZRHW 0x004u
#define D3DFVF_DIFFUSE 0x040u
#define D3DFVF_TEX1 0x100u

#define D3DLOCK_DISCARD 0x00002000u

struct D3DLOCKED_RECT {
  INT Pitch;
  void* pBits;
};

class IDirect3DBaseTexture9 {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IDirect3DBaseTexture9() = default;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
 public:
  // rect null: the whole level. D3DERR_INVALIDCALL for a level that does not
  // exist or is locked already.
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(UINT level) = 0;
};
typedef IDirect3DTexture9* LPDIRECT3DTEXTURE9;

class IDirect3DVertexBuffer9 {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // size 0: from offset to the end.
  virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;

 protected:
  virtual ~IDirect3DVertexBuffer9() = default;
};
typedef IDirect3DVertexBuffer9* LPDIRECT3DVERTEXBUFFER9;

class IDirect3DDevice9 {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
  // Source: a rectangle of the back buffer (null: all of it); destination:
  // client coordinates of the device window (null: its whole client area).
  // The window and the dirty region must be null.
  virtual HRESULT Present(const RECT* src, const RECT* dst, HWND overrideWindow, const void* dirtyRegion) = 0;
  // Levels: 1 (0 counts as 1); usage 0; formats A8R8G8B8 and X8R8G8B8.
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** texture, HANDLE* shared) = 0;
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                     HANDLE* shared) = 0;
  virtual HRESULT BeginScene() = 0;  // D3DERR_INVALIDCALL inside a scene
  virtual HRESULT EndScene() = 0;    // D3DERR_INVALIDCALL outside one
  virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
  virtual HRESULT SetFVF(DWORD fvf) = 0;
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
  // Inside a scene; the rectangle described above, else D3DERR_INVALIDCALL.
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;

 protected:
  virtual ~IDirect3DDevice9() = default;
};
typedef IDirect3DDevice9* LPDIRECT3DDEVICE9;

class IDirect3D9 {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
  // Windowed devices only; the window must exist.
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) = 0;

 protected:
  virtual ~IDirect3D9() = default;
};
typedef IDirect3D9* LPDIRECT3D9;

// Null for another SDK version, or when no display is there to show on.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

// D3DX: a texture of the given size and format on the device.
HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture);
