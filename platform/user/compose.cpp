// Surfaces of windows and of the layer's own drawn parts, and the
// composition of the backend window's picture from them.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/internal/clock.h"
#include "platform/internal/surface.h"
#include "platform/internal/text.h"
#include "platform/user/user_internal.h"

namespace plat::user {
namespace {

// What changed since the last composition: everything, or a few rectangles
// of the backend window (guarded by the surface lock).
std::atomic<bool> g_frameDirty{true};
// Frame coordinates, with the menu bar's rows counted in. MarkFrameDirty keeps the list at 16
// entries or fewer, and it matters only while g_frameDirty is false.
std::vector<RECT> g_dirtyRects;
// Drawn in list order, so a later entry covers an earlier one. The surfaces belong to the callers,
// and each must be taken out with RemoveOverlay before it is destroyed, because Compose reads
// through the pointer.
std::vector<Overlay> g_overlays;
PixelSurface g_menuBar;
// The composed picture, kept between compositions.
std::vector<uint8_t> g_frame;
int g_frameW = 0, g_frameH = 0;

// Draws src at (dx, dy) of out, only within clip.
void BlitIn(const Surface& src, int dx, int dy, std::vector<uint8_t>* out, int ow, const RECT& clip) {
  // The bounds come from clip and src alone. The caller must pass a clip that lies inside out, or
  // the copy runs past the buffer. With dx = -10 and clip.left = 0, x0 is 0 and copying starts at
  // source column 10.
  int x0 = std::max<int>(clip.left, dx), y0 = std::max<int>(clip.top, dy);
  int x1 = std::min<int>(clip.right, dx + src.width), y1 = std::min<int>(clip.bottom, dy + src.height);
  if (x0 >= x1 || y0 >= y1 || !src.bits) return;
  for (int y = y0; y < y1; y++)
    memcpy(out->data() + ((size_t)y * ow + x0) * 4, src.bits + (size_t)(y - dy) * src.stride + (size_t)(x0 - dx) * 4,
           (size_t)(x1 - x0) * 4);
}

// Child rectangles are relative to their parent, so the origin adds up on the way down. A hidden
// child hides its whole subtree. Children are cut by clip but not by the parent's own rectangle.
void BlitChildrenIn(Wnd* w, int ox, int oy, std::vector<uint8_t>* out, int ow, const RECT& clip) {
  for (HWND h : w->children) {
    Wnd* c = Find(h);
    if (!c || !c->visible) continue;
    BlitIn(c->surface.surface, ox + c->rect.left, oy + c->rect.top, out, ow, clip);
    BlitChildrenIn(c, ox + c->rect.left, oy + c->rect.top, out, ow, clip);
  }
}

// Right and bottom edges are exclusive: a rectangle ending at x = 10 does not overlap one starting
// at x = 10.
bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// Keeps the top-left part common to both sizes and zeroes the rest. The lock has to be recursive,
// since Compose calls this for the menu bar while already holding it.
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
  // The swap replaced the storage, so the old bits pointer is dead. A zero-sized surface gets
  // null, which BlitIn skips.
  surface.bits = pixels.empty() ? nullptr : pixels.data();
  surface.width = width;
  surface.height = height;
  surface.stride = width * 4;
  MarkFrameDirty();
}

// The body runs before the members are destroyed, so the pixels still exist during this call.
PixelSurface::~PixelSurface() { gdi::DetachSurfaceTarget(this); }

void PixelSurface::OnDrawn(const RECT& rect) {
  // Set for the menu bar, which Compose itself draws; without this test that drawing would mark
  // the frame dirty again.
  if (composed) return;
  int x = frameX.load(), y = frameY.load();
  // A negative position means the surface's place in the frame is unknown, so everything is
  // marked. Otherwise the rectangle is shifted: with frameY = 20, rows 5 to 15 become 25 to 35.
  if (x < 0 || y < 0) {
    MarkFrameDirty();
    return;
  }
  MarkFrameDirty(RECT{rect.left + x, rect.top + y, rect.right + x, rect.bottom + y});
}

// Drawing from another thread (a movie's) is put on the window by the main
// thread's next pump step, which an idle wait must not hold back.
static void WakeForDrawing() {
  if (!clock::IsMainThread() && HasBackend()) GetBackend().Wake();
}

void MarkFrameDirty() {
  g_frameDirty = true;
  WakeForDrawing();
}

void MarkFrameDirty(const RECT& rect) {
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  WakeForDrawing();
  std::lock_guard<std::recursive_mutex> surfaceLock(plat::SurfaceLock());
  // A full composition is already due and will clear the list, so a single rectangle adds nothing.
  if (g_frameDirty) return;
  // A few separate rectangles, else their bounding box.
  for (RECT& r : g_dirtyRects) {
    if (!Overlap(r, rect)) continue;
    // {0,0,10,10} and {5,5,20,20} become {0,0,20,20}. The grown rectangle may now overlap other
    // entries; that only costs repeated work, since Compose rebuilds each one from scratch.
    r = RECT{std::min(r.left, rect.left), std::min(r.top, rect.top), std::max(r.right, rect.right),
             std::max(r.bottom, rect.bottom)};
    return;
  }
  // A 17th separate rectangle folds the whole list into one box, and collecting goes on from
  // there.
  if (g_dirtyRects.size() >= 16) {
    RECT box = rect;
    for (const RECT& r : g_dirtyRects)
      box = RECT{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                 std::max(box.bottom, r.bottom)};
    g_dirtyRects.assign(1, box);
    return;
  }
  g_dirtyRects.push_back(rect);
}

bool FrameDirty() {
  if (g_frameDirty) return true;
  std::lock_guard<std::recursive_mutex> surfaceLock(plat::SurfaceLock());
  return !g_dirtyRects.empty();
}

void AddOverlay(PixelSurface* surface, int x, int y) {
  // Keeps one entry per surface; adding it again moves it to the top.
  RemoveOverlay(surface);
  g_overlays.push_back(Overlay{surface, x, y});
  MarkFrameDirty();
}

void MoveOverlay(PixelSurface* surface, int x, int y) {
  for (Overlay& o : g_overlays)
    if (o.surface == surface) o.x = x, o.y = y;
  // Both the old and the new place need redrawing, so the whole frame is marked.
  MarkFrameDirty();
}

void RemoveOverlay(PixelSurface* surface) {
  g_overlays.erase(std::remove_if(g_overlays.begin(), g_overlays.end(),
                                  [&](const Overlay& o) { return o.surface == surface; }),
                   g_overlays.end());
  MarkFrameDirty();
}

void ComposeClient(std::vector<uint8_t>* out, int* width, int* height) {
  // The stretch presenter's picture, while it shows one: over the window's
  // own picture, scaled into its rectangle, below the child windows.
  std::vector<uint8_t> scaled;
  int sw = 0, sh = 0;
  RECT place{};
  bool linear = true;
  // Asked before the surface lock is taken, so this function does not hold that lock during the
  // backend call.
  const bool showsScaled = HasBackend() && GetBackend().GetScaledPicture(&scaled, &sw, &sh, &place, &linear);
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
  // Starts from zeroes, so parts the window's surface does not reach stay zero. The menu bar and
  // overlays are left out of this picture.
  out->assign((size_t)c.right * c.bottom * 4, 0);
  BlitIn(w->surface.surface, 0, 0, out, c.right, c);
  if (showsScaled && c.right > 0 && c.bottom > 0)
    StretchPicture(Surface{scaled.data(), sw, sh, sw * 4}, Surface{out->data(), c.right, c.bottom, c.right * 4}, place,
                   linear);
  BlitChildrenIn(w, 0, 0, out, c.right, c);
}

// The returned frame points into g_frame and owns nothing; a later call that changes the size may
// move the pixels. On return, changed lists the rebuilt rectangles, clipped to the frame.
void Compose(Surface* frame, std::vector<RECT>* changed) {
  std::lock_guard<std::recursive_mutex> surfaceLock(plat::SurfaceLock());
  changed->clear();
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
  ow = std::max(ow, 0);
  oh = std::max(oh, 0);
  const int top = w && w->visible && HasMenuBar(w) ? MenuBarHeight() : 0;
  // Drawing on the main window's client area composes only what it drew.
  if (w) {
    bool precise = w->visible;
    // Client row 0 lands on frame row top, the same offset the blits below use. For a hidden
    // window -1 makes OnDrawn mark everything.
    w->surface.frameX = precise ? 0 : -1;
    w->surface.frameY = precise ? top : -1;
  }
  if (ow != g_frameW || oh != g_frameH) {
    g_frame.assign((size_t)ow * oh * 4, 0);
    g_frameW = ow;
    g_frameH = oh;
    g_frameDirty = true;
  }
  // Reading and clearing in one step keeps a mark set by another thread from being lost between
  // the two.
  if (g_frameDirty.exchange(false)) {
    g_dirtyRects.clear();
    changed->push_back(RECT{0, 0, ow, oh});
  } else {
    changed->swap(g_dirtyRects);
    g_dirtyRects.clear();
  }
  *frame = Surface{g_frame.empty() ? nullptr : g_frame.data(), ow, oh, ow * 4};
  if (ow <= 0 || oh <= 0) {
    changed->clear();
    return;
  }
  const bool bar = w && w->visible && w->menu;
  for (RECT& r : *changed) {
    // BlitIn relies on this clipping to stay inside g_frame. A rectangle wholly outside turns
    // empty or inverted, is skipped here and is erased after the loop.
    r = RECT{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, ow),
             std::min<LONG>(r.bottom, oh)};
    if (r.right <= r.left || r.bottom <= r.top) continue;
    // Blits write only where a surface lies, so old pixels elsewhere would remain without this.
    for (int y = r.top; y < r.bottom; y++)
      memset(g_frame.data() + ((size_t)y * ow + r.left) * 4, 0, (size_t)(r.right - r.left) * 4);
    if (w && w->visible) {
      BlitIn(w->surface.surface, 0, top, &g_frame, ow, r);
      BlitChildrenIn(w, 0, top, &g_frame, ow, r);
      // Above the client area of a captioned window, over the picture's top otherwise.
      if (bar && r.top < MenuBarHeight()) {
        g_menuBar.composed = true;
        g_menuBar.Resize(ow, MenuBarHeight());
        DrawMenuBar(w, &g_menuBar);
        BlitIn(g_menuBar.surface, 0, 0, &g_frame, ow, r);
      }
    }
    // Overlays come last and so cover the window, its children and the menu bar.
    for (const Overlay& o : g_overlays) BlitIn(o.surface->surface, o.x, o.y, &g_frame, ow, r);
  }
  changed->erase(std::remove_if(changed->begin(), changed->end(),
                                [](const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }),
                 changed->end());
}

// Gives frame coordinates, unclipped: the menu bar, the visible direct children, then the
// overlays. The main window's own picture is not listed, and while it is hidden only overlays are.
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
  // Height and weight share one key: 12 normal is 24, 12 bold is 25, 13 normal is 26.
  int key = pixelHeight * 2 + (bold ? 1 : 0);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  // A negative height asks for character height instead of cell height. The font stays cached for
  // later calls, so callers must not delete it.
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
  // DrawTextA takes bytes in a code page, so the text is converted to match the font's Shift-JIS
  // charset, and the length passed is that of the converted bytes.
  std::string text = Utf8ToCp932(utf8);
  RECT rr = r;
  DrawTextA(dc, text.c_str(), (int)text.size(), &rr, format | DT_NOPREFIX);
  // The caller's font must be deselected before the context goes, as it outlives this call.
  SelectObject(dc, old);
  DeleteDC(dc);
}

// DT_CALCRECT measures without drawing, wrapping at maxWidth; a single word wider than that can
// widen the result. The size fits DrawTextUtf8 only when its format also has DT_WORDBREAK.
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
