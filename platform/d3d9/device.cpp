// The Direct3D 9 object, its windowed device, textures and vertex buffers.
// Nothing is rasterised here: a draw takes a picture of the texture part
// that its rectangle shows, and a present hands that picture with its place
// in the window to the backend, whose renderer scales it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/d3d9.h"
#include "platform/internal/backend.h"
#include "platform/user.h"

namespace plat::d3d9 {
namespace {

// One lock for the family: every call is atomic.
std::mutex g_mutex;

// Reference counting for the COM-style objects. An object starts with one reference, which belongs
// to its creator, and deletes itself when the last one goes, so it must live on the heap. Neither
// method takes g_mutex: Device releases its bindings while holding that lock, and std::mutex
// cannot be locked twice by one thread.
template <class Base>
class Counted : public Base {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is kept in a local because refs_ no longer exists after the delete.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

class Texture final : public Counted<IDirect3DTexture9> {
 public:
  Texture(UINT w, UINT h) : width(w), height(h), pixels((size_t)w * h * 4, 0) {}

  HRESULT LockRect(UINT level, D3DLOCKED_RECT* out, const RECT* rect, DWORD) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Only one lock can be out at a time, whatever rectangle it covers; DrawPrimitive also refuses
    // a texture while this flag is set.
    if (level != 0 || !out || locked) return D3DERR_INVALIDCALL;
    RECT r{0, 0, (LONG)width, (LONG)height};
    if (rect) {
      if (rect->left < 0 || rect->top < 0 || rect->right > (LONG)width || rect->bottom > (LONG)height ||
          rect->left >= rect->right || rect->top >= rect->bottom)
        return D3DERR_INVALIDCALL;
      r = *rect;
    }
    locked = true;
    out->Pitch = (INT)(width * 4);
    // The pointer starts at the rectangle's top left texel, while the pitch stays that of the full
    // row. With width 256, left 10 and top 2 the offset is 2 * 1024 + 40 = 2088 bytes.
    out->pBits = pixels.data() + (size_t)r.top * width * 4 + (size_t)r.left * 4;
    return D3D_OK;
  }

  HRESULT UnlockRect(UINT level) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (level != 0 || !locked) return D3DERR_INVALIDCALL;
    locked = false;
    return D3D_OK;
  }

  const UINT width, height;
  std::vector<uint8_t> pixels;  // B, G, R, A rows top-down, pitch width x 4
  bool locked = false;
};

class VertexBuffer final : public Counted<IDirect3DVertexBuffer9> {
 public:
  explicit VertexBuffer(UINT length) : bytes(length, 0) {}

  HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    // offset is tested first so that the subtraction cannot wrap below zero. In a buffer of 112
    // bytes, offset 84 leaves room for a size of up to 28.
    if (!data || locked || offset > bytes.size() || size > bytes.size() - offset) return D3DERR_INVALIDCALL;
    locked = true;
    *data = bytes.data() + offset;
    return D3D_OK;
  }

  HRESULT Unlock() override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!locked) return D3DERR_INVALIDCALL;
    locked = false;
    return D3D_OK;
  }

  std::vector<uint8_t> bytes;
  bool locked = false;
};

constexpr DWORD kQuadFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr UINT kQuadStride = 28;

// DrawPrimitive copies raw buffer bytes into this struct, so the order and size of the fields must
// match what kQuadFvf describes.
struct Vertex {
  float x, y, z, rhw;
  DWORD diffuse;
  float u, v;
};
static_assert(sizeof(Vertex) == kQuadStride, "a transformed, lit, textured vertex is 28 bytes");

// What the last draw showed: a picture of texels and the back-buffer
// rectangle it covers.
struct Drawn {
  bool valid = false;
  // A copy of the texels with no padding between rows. Writing to the texture after a draw
  // therefore changes nothing on screen until the next draw.
  std::vector<uint8_t> picture;
  int width = 0, height = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  DWORD magFilter = D3DTEXF_POINT, minFilter = D3DTEXF_POINT;
};

bool ValidParams(const D3DPRESENT_PARAMETERS* p) {
  return p && p->Windowed &&
         (p->BackBufferFormat == D3DFMT_UNKNOWN || p->BackBufferFormat == D3DFMT_A8R8G8B8 ||
          p->BackBufferFormat == D3DFMT_X8R8G8B8);
}

// Keeps the state that the setters store and the result of the last draw. The setters accept most
// values unchecked; DrawPrimitive is where the combination is tested. A bound texture or buffer
// holds a reference, so the caller may release its own right after binding.
class Device final : public Counted<IDirect3DDevice9> {
 public:
  Device(HWND window, const D3DPRESENT_PARAMETERS& params) : window_(window), params_(params) {}
  ~Device() override {
    if (texture_) texture_->Release();
    if (stream_) stream_->Release();
  }

  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!ValidParams(params) || inScene_) return D3DERR_INVALIDCALL;
    params_ = *params;
    // The last draw was placed in the old back buffer's coordinates, so it is dropped. Bound
    // objects and filters stay.
    drawn_.valid = false;
    return D3D_OK;
  }

  HRESULT Present(const RECT* src, const RECT* dst, HWND overrideWindow, const void* dirtyRegion) override {
    std::unique_lock<std::mutex> lock(g_mutex);
    if (overrideWindow || dirtyRegion || inScene_) return D3DERR_INVALIDCALL;
    if (!HasBackend()) return D3DERR_DEVICELOST;
    // Having nothing to show counts as success. A valid draw stays valid after a present, so
    // presenting again shows the same picture.
    if (!drawn_.valid) return D3D_OK;
    RECT from = src ? *src : RECT{0, 0, (LONG)params_.BackBufferWidth, (LONG)params_.BackBufferHeight};
    RECT to;
    if (dst) {
      to = *dst;
    } else {
      // The family's lock is not held while the window code is asked for the client area.
      lock.unlock();
      GetClientRect(window_, &to);
      lock.lock();
    }
    int fw = from.right - from.left, fh = from.bottom - from.top;
    // Empty or inverted rectangles show nothing, which also keeps fw and fh from being zero in the
    // divisions below.
    if (fw <= 0 || fh <= 0 || to.right <= to.left || to.bottom <= to.top) return D3D_OK;
    // The drawn rectangle, carried from the back buffer into the window.
    double sx = (double)(to.right - to.left) / fw, sy = (double)(to.bottom - to.top) / fh;
    // Edges are scaled and then rounded, not sizes. With a 640 wide source shown 1280 wide at
    // window position 0, sx is 2 and a draw from x 100 to 300 lands at 200 to 600.
    RECT place{(LONG)std::lround(to.left + (drawn_.x0 - from.left) * sx),
               (LONG)std::lround(to.top + (drawn_.y0 - from.top) * sy),
               (LONG)std::lround(to.left + (drawn_.x1 - from.left) * sx),
               (LONG)std::lround(to.top + (drawn_.y1 - from.top) * sy)};
    // Width alone picks the filter, and equal width counts as magnified: 320 texels shown on 640
    // pixels use magFilter, on 200 pixels minFilter.
    bool magnified = place.right - place.left >= drawn_.width;
    DWORD filter = magnified ? drawn_.magFilter : drawn_.minFilter;
    // Surface points into drawn_.picture, so the lock must stay held through the backend call: a
    // draw on another thread could resize that vector.
    Surface picture{drawn_.picture.data(), drawn_.width, drawn_.height, drawn_.width * 4};
    GetBackend().ShowScaledPicture(picture, place, filter == D3DTEXF_LINEAR);
    return D3D_OK;
  }

  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL,
                        IDirect3DTexture9** texture, HANDLE* shared) override {
    // The size limit is the one GetDeviceCaps reports; change both together. The pool is ignored.
    if (!texture || shared || width == 0 || height == 0 || width > 4096 || height > 4096 || levels > 1 || usage ||
        (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8))
      return D3DERR_INVALIDCALL;
    Texture* t = new (std::nothrow) Texture(width, height);
    if (!t) return E_OUTOFMEMORY;
    *texture = t;
    return D3D_OK;
  }

  HRESULT CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9** buffer,
                             HANDLE* shared) override {
    if (!buffer || shared || length == 0 || length > (1u << 20)) return D3DERR_INVALIDCALL;
    VertexBuffer* b = new (std::nothrow) VertexBuffer(length);
    if (!b) return E_OUTOFMEMORY;
    *buffer = b;
    return D3D_OK;
  }

  HRESULT BeginScene() override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (inScene_) return D3DERR_INVALIDCALL;
    // This flag gates the other calls: drawing needs an open scene, while Present and Reset are
    // refused until EndScene.
    inScene_ = true;
    return D3D_OK;
  }

  HRESULT EndScene() override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
  }

  // The back buffer shows only what is drawn on it; a clear forgets the last draw.
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR, float, DWORD) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if ((count && !rects) || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
      return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_ZBUFFER) && !params_.EnableAutoDepthStencil) return D3DERR_INVALIDCALL;
    // A clear limited to rectangles keeps the last draw, and the colour is not used.
    if ((flags & D3DCLEAR_TARGET) && count == 0) drawn_.valid = false;
    return D3D_OK;
  }

  HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return D3D_OK; }

  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (stage != 0) return D3DERR_INVALIDCALL;
    Texture* t = static_cast<Texture*>(texture);
    // The new reference is taken before the old one is dropped. If the same texture is bound again
    // and the device holds its last reference, the reverse order would delete it.
    if (t) t->AddRef();
    if (texture_) texture_->Release();
    texture_ = t;
    return D3D_OK;
  }

  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (sampler != 0) return D3DERR_INVALIDCALL;
    // Other sampler states are accepted without effect. The filters reach the screen through the
    // next draw, which copies them into drawn_.
    if (type == D3DSAMP_MAGFILTER) magFilter_ = value;
    if (type == D3DSAMP_MINFILTER) minFilter_ = value;
    return D3D_OK;
  }

  HRESULT SetFVF(DWORD fvf) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    fvf_ = fvf;
    return D3D_OK;
  }

  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (stream != 0) return D3DERR_INVALIDCALL;
    VertexBuffer* b = static_cast<VertexBuffer*>(buffer);
    if (b) b->AddRef();
    if (stream_) stream_->Release();
    // Offset and stride are stored as given; DrawPrimitive checks them against the buffer's size
    // and kQuadStride.
    stream_ = b;
    streamOffset_ = offset;
    streamStride_ = stride;
    return D3D_OK;
  }

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!inScene_ || type != D3DPT_TRIANGLESTRIP || primitiveCount != 2 || fvf_ != kQuadFvf ||
        streamStride_ != kQuadStride || !stream_ || stream_->locked || !texture_ || texture_->locked)
      return D3DERR_INVALIDCALL;
    // Byte position of the first vertex: offset 0 and startVertex 4 give 112, and four vertices
    // need another 112 bytes, so the buffer must hold at least 224.
    size_t at = streamOffset_ + (size_t)startVertex * kQuadStride;
    if (at > stream_->bytes.size() || stream_->bytes.size() - at < 4 * sizeof(Vertex)) return D3DERR_INVALIDCALL;
    Vertex v[4];
    memcpy(v, stream_->bytes.data() + at, sizeof v);
    // An axis-aligned rectangle: the corners, each with the texture
    // coordinate of its side.
    float x0 = std::min({v[0].x, v[1].x, v[2].x, v[3].x}), x1 = std::max({v[0].x, v[1].x, v[2].x, v[3].x});
    float y0 = std::min({v[0].y, v[1].y, v[2].y, v[3].y}), y1 = std::max({v[0].y, v[1].y, v[2].y, v[3].y});
    float u0 = 0, u1 = 0, t0 = 0, t1 = 0;
    int corners = 0;
    for (const Vertex& c : v) {
      if ((c.x != x0 && c.x != x1) || (c.y != y0 && c.y != y1)) return D3DERR_INVALIDCALL;
      // Each corner sets its own bit: 1 top left, 2 top right, 4 bottom left, 8 bottom right. Only
      // four different corners add up to 15, so a repeated vertex is refused below, while the
      // order of the vertices does not matter.
      corners |= 1 << ((c.x == x1 ? 1 : 0) + (c.y == y1 ? 2 : 0));
      (c.x == x0 ? u0 : u1) = c.u;
      (c.y == y0 ? t0 : t1) = c.v;
    }
    if (corners != 15 || x1 <= x0 || y1 <= y0) return D3DERR_INVALIDCALL;
    const int tw = (int)texture_->width, th = (int)texture_->height;
    // Inverts u = column / (size - 1), rounded and clamped to the texture. With size 256, u = 10 /
    // 255 gives column 10, and 1.2 gives 255.
    auto texel = [](float c, int size) { return std::clamp((int)std::lround(c * (size - 1)), 0, size - 1); };
    int a = texel(u0, tw), b = texel(u1, tw), c = texel(t0, th), d = texel(t1, th);
    if (a > b || c > d) return D3DERR_INVALIDCALL;  // mirrored rectangles are not drawn
    // Both end columns are included: a = 10 and b = 19 make 10 texels.
    drawn_.width = b - a + 1;
    drawn_.height = d - c + 1;
    drawn_.picture.resize((size_t)drawn_.width * drawn_.height * 4);
    // Rows are copied singly because the texture's pitch is tw texels and the picture's only
    // drawn_.width.
    for (int y = 0; y < drawn_.height; y++)
      memcpy(drawn_.picture.data() + (size_t)y * drawn_.width * 4,
             texture_->pixels.data() + ((size_t)(c + y) * tw + a) * 4, (size_t)drawn_.width * 4);
    drawn_.x0 = x0;
    drawn_.y0 = y0;
    drawn_.x1 = x1;
    drawn_.y1 = y1;
    drawn_.magFilter = magFilter_;
    drawn_.minFilter = minFilter_;
    drawn_.valid = true;
    return D3D_OK;
  }

 private:
  HWND window_;
  D3DPRESENT_PARAMETERS params_;
  bool inScene_ = false;
  DWORD fvf_ = 0;
  VertexBuffer* stream_ = nullptr;
  UINT streamOffset_ = 0, streamStride_ = 0;
  Texture* texture_ = nullptr;
  DWORD magFilter_ = D3DTEXF_POINT, minFilter_ = D3DTEXF_POINT;
  Drawn drawn_;
};

class Direct3D final : public Counted<IDirect3D9> {
 public:
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
    if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !caps) return D3DERR_INVALIDCALL;
    *caps = D3DCAPS9{};
    caps->DeviceType = type;
    caps->AdapterOrdinal = adapter;
    caps->MaxTextureWidth = caps->MaxTextureHeight = 4096;
    caps->VertexShaderVersion = D3DVS_VERSION(2, 0);
    caps->PixelShaderVersion = D3DPS_VERSION(2, 0);
    return D3D_OK;
  }

  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD, D3DPRESENT_PARAMETERS* params,
                       IDirect3DDevice9** device) override {
    if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !device || !ValidParams(params))
      return D3DERR_INVALIDCALL;
    // The device window takes precedence; the focus window serves only when none is given.
    HWND window = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
    if (!window || !IsWindow(window)) return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS p = *params;
    // A zero size is filled in from the client area, each side separately and at least 1, because
    // Present divides by the back buffer's size when no source is given.
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
      RECT c{0, 0, 0, 0};
      GetClientRect(window, &c);
      if (p.BackBufferWidth == 0) p.BackBufferWidth = (UINT)std::max<LONG>(c.right, 1);
      if (p.BackBufferHeight == 0) p.BackBufferHeight = (UINT)std::max<LONG>(c.bottom, 1);
    }
    Device* d = new (std::nothrow) Device(window, p);
    if (!d) return E_OUTOFMEMORY;
    *device = d;
    return D3D_OK;
  }
};

}  // namespace
}  // namespace plat::d3d9

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  // Without a backend there is nothing to present to, so creation fails here. The returned object
  // carries one reference that the caller must release.
  if (sdkVersion != D3D_SDK_VERSION || !plat::HasBackend()) return nullptr;
  return new (std::nothrow) plat::d3d9::Direct3D();
}

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture) {
  // Only the device pointer is checked here; the device's CreateTexture judges the rest and
  // refuses more than one level.
  if (!device) return D3DERR_INVALIDCALL;
  // One level is what a managed picture texture needs; a whole chain is not made.
  return device->CreateTexture(width, height, mipLevels == 0 ? 1 : mipLevels, usage, format, pool, texture, nullptr);
}
