// Surfaces of windows and of the layer's own drawn parts, and the
// composition of the backend window's picture from them.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/internal/surface.h"
#include "platform/internal/text.h"
#include "platform/user/user_internal.h"

namespace plat::user {
namespace {

std::atomic<bool> g_frameDirty{true};
std::vector<Overlay> g_overlays;
PixelSurface g_menuBar;

void Blit(const Surface& src, int dx, int dy, std::vector<uint8_t>* out, int ow, int oh) {
  int x0 = std::max(0, dx), y0 = std::max(0, dy);
  int x1 = std::min(ow, dx + src.width), y1 = std::min(oh, dy + src.height);
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; y++)
    memcpy(out->data() + ((size_t)y * ow + x0) * 4, src.bits + (size_t)(y - dy) * src.stride + (size_t)(x0 - dx) * 4,
           (size_t)(x1 - x0) * 4);
}

void BlitChildren(Wnd* w, int ox, int oy, std::vector<uint8_t>* out, int ow, int oh) {
  for (HWND h : w->children) {
    Wnd* c = Find(h);
    if (!c || !c->visible) continue;
    Blit(c->surface.surface, ox + c->rect.left, oy + c->rect.top, out, ow, oh);
    BlitChildren(c, ox + c->rect.left, oy + c->rect.top, out, ow, oh);
  }
}

}  // namespace

void PixelSurface::Resize(int width, int height) {
  std::lock_guard<std::recursive_mutex> surfaceLock(plat::SurfaceLock());
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == surface.width && height == surface.height && surface.bits) return;
  std::vector<uint8_t> next((size_t)width * height * 4, 0);
  int w = std::min(width, surface.width), h = std::min(height, surface.height);
  for (int y = 0; y < h; y++)
    memcpy(next.data() + (size_t)y * width * 4, pixels.data() + (size_t)y * surface.stride, (size_t)w * 4);
  pixels.swap(next);
  surface.bits = pixels.empty() ? nullptr : pixels.data();
  surface.width = width;
  surface.height = height;
  surface.stride = width * 4;
  MarkFrameDirty();
}

PixelSurface::~PixelSurface() { gdi::DetachSurfaceTarget(this); }

void PixelSurface::OnDrawn(const RECT&) { MarkFrameDirty(); }

void MarkFrameDirty() { g_frameDirty = true; }
bool FrameDirty() { return g_frameDirty; }

void AddOverlay(PixelSurface* surface, int x, int y) {
  RemoveOverlay(surface);
  g_overlays.push_back(Overlay{surface, x, y});
  MarkFrameDirty();
}

void MoveOverlay(PixelSurface* surface, int x, int y) {
  for (Overlay& o : g_overlays)
    if (o.surface == surface) o.x = x, o.y = y;
  MarkFrameDirty();
}

void RemoveOverlay(PixelSurface* surface) {
  g_overlays.erase(std::remove_if(g_overlays.begin(), g_overlays.end(),
                                  [&](const Overlay& o) { return o.surface == surface; }),
                   g_overlays.end());
  MarkFrameDirty();
}

void ComposeClient(std::vector<uint8_t>* out, int* width, int* height) {
  std::lock_guard<std::recursive_mutex> surfaceLock(plat::SurfaceLock());
  Wnd* w = MainWindow();
  if (!w) {
    out->clear();
    *width = *height = 0;
    return;
  }
  RECT c = ClientRectOf(w);
  *width = c.right;
  *height = c.bottom;
  out->assign((size_t)c.right * c.bottom * 4, 0);
  Blit(w->surface.surface, 0, 0, out, c.right, c.bottom);
  BlitChildren(w, 0, 0, out, c.right, c.bottom);
}

void Compose(std::vector<uint8_t>* out, int* width, int* height) {
  std::lock_guard<std::recursive_mutex> surfaceLock(plat::SurfaceLock());
  g_frameDirty = false;
  Wnd* w = MainWindow();
  int ow = 0, oh = 0;
  if (w && w->visible) {
    ow = w->rect.right - w->rect.left;
    oh = w->rect.bottom - w->rect.top;
  } else {
    // No window shown: the picture is just the layer's boxes, side by side.
    for (const Overlay& o : g_overlays) {
      ow = std::max(ow, o.x + o.surface->surface.width);
      oh = std::max(oh, o.y + o.surface->surface.height);
    }
  }
  *width = ow;
  *height = oh;
  out->assign((size_t)ow * oh * 4, 0);
  if (ow <= 0 || oh <= 0) return;
  if (w && w->visible) {
    int top = HasMenuBar(w) ? MenuBarHeight() : 0;
    Blit(w->surface.surface, 0, top, out, ow, oh);
    BlitChildren(w, 0, top, out, ow, oh);
    if (w->menu) {
      // Above the client area of a captioned window, over the picture's top otherwise.
      g_menuBar.Resize(ow, MenuBarHeight());
      DrawMenuBar(w, &g_menuBar);
      Blit(g_menuBar.surface, 0, 0, out, ow, oh);
    }
  }
  for (const Overlay& o : g_overlays) Blit(o.surface->surface, o.x, o.y, out, ow, oh);
}

void LayerPartRects(std::vector<RECT>* out) {
  out->clear();
  Wnd* w = MainWindow();
  if (w && w->visible) {
    int width = w->rect.right - w->rect.left;
    int top = HasMenuBar(w) ? MenuBarHeight() : 0;
    if (w->menu) out->push_back(RECT{0, 0, width, MenuBarHeight()});
    for (HWND h : w->children) {
      Wnd* c = Find(h);
      if (c && c->visible) out->push_back(RECT{c->rect.left, top + c->rect.top, c->rect.right, top + c->rect.bottom});
    }
  }
  for (const Overlay& o : g_overlays)
    out->push_back(RECT{o.x, o.y, o.x + o.surface->surface.width, o.y + o.surface->surface.height});
}

// ---- drawing helpers ---------------------------------------------------------------
HDC SurfaceDC(PixelSurface* surface) { return gdi::CreateSurfaceDC(surface); }

HFONT UiFont(int pixelHeight, bool bold) {
  static std::map<int, HFONT> cache;
  int key = pixelHeight * 2 + (bold ? 1 : 0);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  HFONT f = CreateFontA(-pixelHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0,
                        ANTIALIASED_QUALITY, VARIABLE_PITCH, "MS UI Gothic");
  cache[key] = f;
  return f;
}

void FillSurface(PixelSurface* s, const RECT& r, COLORREF color) {
  HDC dc = SurfaceDC(s);
  HBRUSH b = CreateSolidBrush(color);
  FillRect(dc, &r, b);
  DeleteObject(b);
  DeleteDC(dc);
}

void FrameSurface(PixelSurface* s, const RECT& r, COLORREF color) {
  HDC dc = SurfaceDC(s);
  HBRUSH b = CreateSolidBrush(color);
  FrameRect(dc, &r, b);
  DeleteObject(b);
  DeleteDC(dc);
}

void DrawTextUtf8(PixelSurface* s, const RECT& r, const std::string& utf8, COLORREF color, HFONT font,
                  UINT format) {
  HDC dc = SurfaceDC(s);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  std::string text = Utf8ToCp932(utf8);
  RECT rr = r;
  DrawTextA(dc, text.c_str(), (int)text.size(), &rr, format | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteDC(dc);
}

SIZE MeasureTextUtf8(const std::string& utf8, HFONT font, int maxWidth) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  std::string text = Utf8ToCp932(utf8);
  RECT r{0, 0, maxWidth, 0};
  DrawTextA(dc, text.c_str(), (int)text.size(), &r, DT_CALCRECT | DT_WORDBREAK | DT_LEFT | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteDC(dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace plat::user
