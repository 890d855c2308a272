// Blits and fills: BitBlt, StretchBlt, PatBlt, FillRect, FrameRect,
// SetPixel and GetPixel, between contexts of any pixel format.
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gdi.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/internal/surface.h"

using namespace plat::gdi_impl;

namespace {

// Moves and fills pixels between drawing contexts whose pixel formats may differ. Each public call
// takes the recursive surface lock, resolves its handles, obtains a View of the pixels, draws, and
// passes the touched rectangle to NotifyDrawn; GetPixel only reads. Copies clip first, take a
// Snapshot when source and destination memory overlap, then run each source value through a
// Translator and, for codes other than SRCCOPY, through Combine. Calls without a source go through
// FillRop or FillView. Handle or argument errors are reported as failure, while a context without
// a usable view mostly counts as success with nothing drawn.
uint32_t ValueMask(int bitCount) { return bitCount >= 32 ? 0xFFFFFFFFu : (1u << bitCount) - 1; }

bool UsesSource(DWORD rop) { return rop == SRCCOPY || rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT; }

bool KnownRop(DWORD rop) {
  return UsesSource(rop) || rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT;
}

// Turns source pixel values into destination pixel values. Colours cross
// formats through R, G, B; the alpha byte of a 32-bit destination is the
// source's for 32-bit sources and 0 otherwise; indexed destinations take the
// nearest entry of their colour table.
class Translator {
 public:
  // An indexed source has few possible values, so all of them are translated here once and each
  // pixel then costs one table lookup. Only references to the views are kept, so both must outlive
  // the Translator.
  Translator(const View& src, const View& dst) : src_(src), dst_(dst) {
    if (src.Indexed()) {
      int n = 1 << src.bitCount;
      for (int i = 0; i < n; i++) map_[i] = RgbaToValue(dst, ValueToRgba(src, (uint32_t)i));
      if (src.bitCount == dst.bitCount) {
        // The same colour tables: the indexes carry over unchanged.
        identity_ = true;
        for (int i = 0; i < n && identity_; i++) {
          Rgba a = ValueToRgba(src, (uint32_t)i), b = ValueToRgba(dst, (uint32_t)i);
          identity_ = a.r == b.r && a.g == b.g && a.b == b.b;
        }
        // When a table holds one colour twice, a search by colour could send both indexes to the
        // same entry. Writing the plain indexes keeps map() in agreement with identity().
        if (identity_)
          for (int i = 0; i < n; i++) map_[i] = (uint32_t)i;
      }
      mapped_ = true;
    } else {
      // Direct colour of equal depth passes through untouched, so a 32-bit to 32-bit copy keeps
      // its alpha byte.
      identity_ = src.bitCount == dst.bitCount;
    }
  }
  bool identity() const { return identity_; }
  bool mapped() const { return mapped_; }
  const uint32_t* map() const { return map_; }

  uint32_t operator()(uint32_t v) {
    if (identity_) return v;
    // The mask keeps the index within the 256 entries of map_.
    if (mapped_) return map_[v & 0xFF];
    Rgba c = ValueToRgba(src_, v);
    if (src_.bitCount != 32) c.a = 0;
    if (!dst_.Indexed()) return RgbaToValue(dst_, c);
    // Direct colour into a colour table: remember recent answers.
    uint32_t key = (uint32_t)c.r << 16 | c.g << 8 | c.b;
    // The top eight bits of the multiplied key pick one of 256 slots. Colours that share a slot
    // replace each other, which costs a new search but never gives a wrong answer, since the full
    // key is compared.
    uint32_t slot = (key * 2654435761u) >> 24;
    if (cacheValid_[slot] && cacheKey_[slot] == key) return cacheValue_[slot];
    uint32_t value = RgbaToValue(dst_, c);
    // Black has key 0, the same as a slot never written, so the valid flag is what tells them
    // apart.
    cacheValid_[slot] = true;
    cacheKey_[slot] = key;
    cacheValue_[slot] = value;
    return value;
  }

 private:
  const View& src_;
  const View& dst_;
  bool identity_ = false;
  bool mapped_ = false;
  uint32_t map_[256]{};
  bool cacheValid_[256]{};
  uint32_t cacheKey_[256]{};
  uint32_t cacheValue_[256]{};
};

// Works on values already in the destination's format. For an indexed destination it is therefore
// table indexes that are combined, not colours. The mask keeps the result within one pixel's bits.
uint32_t Combine(DWORD rop, uint32_t s, uint32_t d, uint32_t mask) {
  switch (rop) {
    case SRCPAINT:
      return (s | d) & mask;
    case SRCAND:
      return s & d & mask;
    case SRCINVERT:
      return (s ^ d) & mask;
    default:
      return s & mask;
  }
}

// Copies the w x h block at (sx, sy) of src to (x, y) of dst; all of it lies
// inside both views.
void CopyBlock(const View& src, int sx, int sy, const View& dst, int x, int y, int w, int h, DWORD rop) {
  Translator t(src, dst);
  uint32_t mask = ValueMask(dst.bitCount);
  if (rop == SRCCOPY) {
    // Below 8 bits a pixel can start in the middle of a byte, so those depths take the per-pixel
    // loop at the end even when no translation is needed.
    if (t.identity() && dst.bitCount >= 8) {
      size_t bpp = (size_t)dst.bitCount / 8;
      for (int j = 0; j < h; j++) std::memmove(dst.Row(y + j) + x * bpp, src.Row(sy + j) + sx * bpp, w * bpp);
      return;
    }
    if (src.bitCount == 8 && (dst.bitCount == 32 || dst.bitCount == 24)) {
      const uint32_t* map = t.map();
      for (int j = 0; j < h; j++) {
        const uint8_t* s = src.Row(sy + j) + sx;
        uint8_t* d = dst.Row(y + j);
        if (dst.bitCount == 32) {
          uint32_t* p = reinterpret_cast<uint32_t*>(d) + x;
          for (int i = 0; i < w; i++) p[i] = map[s[i]];
        } else {
          uint8_t* p = d + x * 3;
          for (int i = 0; i < w; i++, p += 3) {
            // The low byte of the value is stored first, which is the byte order of a 24-bit
            // pixel.
            uint32_t v = map[s[i]];
            p[0] = (uint8_t)v;
            p[1] = (uint8_t)(v >> 8);
            p[2] = (uint8_t)(v >> 16);
          }
        }
      }
      return;
    }
    if (src.bitCount == 24 && dst.bitCount == 32) {
      for (int j = 0; j < h; j++) {
        const uint8_t* s = src.Row(sy + j) + sx * 3;
        uint8_t* d = dst.Row(y + j) + x * 4;
        for (int i = 0; i < w; i++, s += 3, d += 4) {
          d[0] = s[0];
          d[1] = s[1];
          d[2] = s[2];
          // Matches the Translator's rule that a source without alpha gives 0 in the fourth byte.
          d[3] = 0;
        }
      }
      return;
    }
    if (src.bitCount == 32 && dst.bitCount == 24) {
      for (int j = 0; j < h; j++) {
        const uint8_t* s = src.Row(sy + j) + sx * 4;
        uint8_t* d = dst.Row(y + j) + x * 3;
        for (int i = 0; i < w; i++, s += 4, d += 3) {
          d[0] = s[0];
          d[1] = s[1];
          d[2] = s[2];
        }
      }
      return;
    }
  }
  for (int j = 0; j < h; j++) {
    const uint8_t* s = src.Row(sy + j);
    uint8_t* d = dst.Row(y + j);
    for (int i = 0; i < w; i++) {
      uint32_t v = t(ReadValue(src, s, sx + i));
      // The source is translated before it is combined, because both operands must be in the
      // destination's format.
      if (rop != SRCCOPY) v = Combine(rop, v, ReadValue(dst, d, x + i), mask);
      WriteValue(dst, d, x + i, v);
    }
  }
}

// A copy of part of a view in the same format, for blits whose source and
// destination share pixels.
struct Snapshot {
  std::unique_ptr<uint8_t[]> bits;
  View view;
};

// Copies only the requested block, so pixel (sx, sy) of the source becomes (0, 0) of the snapshot.
// The block must lie inside src.
Snapshot TakeSnapshot(const View& src, int sx, int sy, int w, int h) {
  Snapshot s;
  s.view = src;
  s.view.width = w;
  s.view.height = h;
  s.view.topDown = true;
  // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // units, so 16 bytes.
  s.view.stride = (int)(((int64_t)w * src.bitCount + 31) / 32 * 4);
  s.bits.reset(new uint8_t[(size_t)s.view.stride * (size_t)h]());
  // The view points into the heap buffer owned by bits. Moving a Snapshot leaves that buffer where
  // it is, so the pointer stays valid for as long as the Snapshot lives.
  s.view.bits = s.bits.get();
  for (int j = 0; j < h; j++) {
    const uint8_t* r = src.Row(sy + j);
    uint8_t* d = s.view.Row(j);
    if (src.bitCount >= 8) {
      std::memcpy(d, r + (size_t)sx * (src.bitCount / 8), (size_t)w * (src.bitCount / 8));
    } else {
      for (int i = 0; i < w; i++) WriteValue(s.view, d, i, ReadValue(src, r, sx + i));
    }
  }
  return s;
}

// Compares the byte ranges of the whole views, not of the blocks being copied. Two separate areas
// of one surface thus count as shared, which costs a needless copy but cannot give a wrong
// picture. Ranges that merely touch do not count.
bool SharesPixels(const View& a, const View& b) {
  const uint8_t* a0 = a.bits;
  const uint8_t* a1 = a.bits + (size_t)a.stride * a.height;
  const uint8_t* b0 = b.bits;
  const uint8_t* b1 = b.bits + (size_t)b.stride * b.height;
  return a0 < b1 && b0 < a1;
}

// Fills without a source: the brush, black, white, or the inverted destination.
RECT FillRop(const Dc& dc, const View& v, RECT r, DWORD rop) {
  switch (rop) {
    case PATCOPY:
      if (dc.brush->hollow) return RECT{0, 0, 0, 0};
      return FillView(v, r, dc.brush->color);
    case BLACKNESS:
      return FillView(v, r, RGB(0, 0, 0));
    case WHITENESS:
      return FillView(v, r, RGB(255, 255, 255));
    case DSTINVERT: {
      // This case writes pixels itself, so it has to clip to the view before calling Row.
      r = Intersect(r, RECT{0, 0, v.width, v.height});
      uint32_t mask = ValueMask(v.bitCount);
      for (int y = r.top; y < r.bottom; y++) {
        uint8_t* row = v.Row(y);
        // Inverts the stored value within its width: in a 4-bit view 5 becomes 10. With a colour
        // table this selects another entry, whatever its colour.
        for (int x = r.left; x < r.right; x++) WriteValue(v, row, x, ~ReadValue(v, row, x) & mask);
      }
      return r;
    }
  }
  return RECT{0, 0, 0, 0};
}

}  // namespace

// The src handle is looked up only for codes that use a source, so it may be null for the others.
// A zero or negative extent draws nothing and still returns TRUE.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  std::lock_guard<std::recursive_mutex> surfaceLock(plat::SurfaceLock());
  auto d = LookupDc(dst);
  if (!d || !KnownRop(rop)) return FALSE;
  std::shared_ptr<Dc> s;
  if (UsesSource(rop)) {
    s = LookupDc(src);
    if (!s) return FALSE;
  }
  View dv;
  if (!DcView(*d, &dv) || width <= 0 || height <= 0) return TRUE;
  if (!s) {
    NotifyDrawn(*d, FillRop(*d, dv, RECT{x, y, x + width, y + height}, rop));
    return TRUE;
  }
  View sv;
  if (!DcView(*s, &sv)) return TRUE;
  // Clip to the destination, then to the source, moving the other corner alike.
  int64_t w = width, h = height;
  int64_t dx = x, dy = y, sx = srcX, sy = srcY;
  // With x = -3, width = 10 and srcX = 2 this gives dx = 0, sx = 5 and w = 7. Left and top edges
  // go first because the right and bottom limits below depend on the final origins. The 64-bit
  // type keeps the sums from overflowing.
  if (dx < 0) { sx -= dx; w += dx; dx = 0; }
  if (dy < 0) { sy -= dy; h += dy; dy = 0; }
  if (sx < 0) { dx -= sx; w += sx; sx = 0; }
  if (sy < 0) { dy -= sy; h += sy; sy = 0; }
  if (dx + w > dv.width) w = dv.width - dx;
  if (dy + h > dv.height) h = dv.height - dy;
  if (sx + w > sv.width) w = sv.width - sx;
  if (sy + h > sv.height) h = sv.height - sy;
  if (w <= 0 || h <= 0) return TRUE;
  // Copying in place could read pixels this same call has already overwritten.
  if (SharesPixels(sv, dv)) {
    Snapshot snap = TakeSnapshot(sv, (int)sx, (int)sy, (int)w, (int)h);
    CopyBlock(snap.view, 0, 0, dv, (int)dx, (int)dy, (int)w, (int)h, rop);
  } else {
    CopyBlock(sv, (int)sx, (int)sy, dv, (int)dx, (int)dy, (int)w, (int)h, rop);
  }
  NotifyDrawn(*d, RECT{(LONG)dx, (LONG)dy, (LONG)(dx + w), (LONG)(dy + h)});
  return TRUE;
}

// Walks the clipped destination and fetches the nearest source pixel for each position. Where that
// falls outside the source the destination pixel keeps its value, though the reported rectangle
// still covers it.
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop) {
  std::lock_guard<std::recursive_mutex> surfaceLock(plat::SurfaceLock());
  // Equal sizes need no sampling. Negative ones are kept out because BitBlt draws nothing for
  // them.
  if (width == srcWidth && height == srcHeight && width > 0 && height > 0)
    return BitBlt(dst, x, y, width, height, src, srcX, srcY, rop);
  auto d = LookupDc(dst);
  if (!d || !KnownRop(rop)) return FALSE;
  if (!UsesSource(rop)) return PatBlt(dst, x, y, width, height, rop);
  auto s = LookupDc(src);
  if (!s) return FALSE;
  View dv, sv;
  if (!DcView(*d, &dv) || !DcView(*s, &sv) || width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0)
    return TRUE;
  // A negative extent runs left (up) from its corner, which it includes;
  // signs that differ mirror the picture.
  bool mirrorX = (width < 0) != (srcWidth < 0);
  bool mirrorY = (height < 0) != (srcHeight < 0);
  // For x = 10 and width = -4, dx0 is 7 and dw is 4, covering columns 7 to 10.
  int64_t dx0 = width < 0 ? (int64_t)x + width + 1 : x, dw = width < 0 ? -(int64_t)width : width;
  int64_t dy0 = height < 0 ? (int64_t)y + height + 1 : y, dh = height < 0 ? -(int64_t)height : height;
  int64_t sx0 = srcWidth < 0 ? (int64_t)srcX + srcWidth + 1 : srcX, sw = srcWidth < 0 ? -(int64_t)srcWidth : srcWidth;
  int64_t sy0 = srcHeight < 0 ? (int64_t)srcY + srcHeight + 1 : srcY;
  int64_t sh = srcHeight < 0 ? -(int64_t)srcHeight : srcHeight;
  int64_t cx0 = dx0 < 0 ? 0 : dx0, cx1 = dx0 + dw > dv.width ? dv.width : dx0 + dw;
  int64_t cy0 = dy0 < 0 ? 0 : dy0, cy1 = dy0 + dh > dv.height ? dv.height : dy0 + dh;
  if (cx0 >= cx1 || cy0 >= cy1) return TRUE;

  Snapshot snap;
  const View* from = &sv;
  int64_t baseX = 0, baseY = 0;  // origin of *from in source coordinates
  if (SharesPixels(sv, dv)) {
    int64_t ax = sx0 < 0 ? 0 : sx0, ay = sy0 < 0 ? 0 : sy0;
    int64_t bx = sx0 + sw > sv.width ? sv.width : sx0 + sw, by = sy0 + sh > sv.height ? sv.height : sy0 + sh;
    if (ax >= bx || ay >= by) return TRUE;
    snap = TakeSnapshot(sv, (int)ax, (int)ay, (int)(bx - ax), (int)(by - ay));
    from = &snap.view;
    // Column 23 of the source is column 3 of a snapshot that starts at 20, hence the subtraction
    // when rows and columns are looked up.
    baseX = ax;
    baseY = ay;
  }
  Translator t(*from, dv);
  uint32_t mask = ValueMask(dv.bitCount);
  std::vector<int64_t> columns((size_t)(cx1 - cx0));
  for (int64_t i = cx0; i < cx1; i++) {
    // Counted from the unclipped edge, so clipping does not shift the scaling.
    int64_t k = i - dx0;
    // Stretching 2 columns to 4 gives 0, 0, 1, 1, and mirrored 1, 1, 0, 0. As k stays below dw, u
    // stays below sw.
    int64_t u = (2 * k + 1) * sw / (2 * dw);  // nearest source column, centre sampling
    if (mirrorX) u = sw - 1 - u;
    columns[(size_t)(i - cx0)] = sx0 + u - baseX;
  }
  for (int64_t j = cy0; j < cy1; j++) {
    int64_t k = j - dy0;
    int64_t v = (2 * k + 1) * sh / (2 * dh);
    if (mirrorY) v = sh - 1 - v;
    int64_t row = sy0 + v - baseY;
    if (row < 0 || row >= from->height) continue;
    const uint8_t* srow = from->Row((int)row);
    uint8_t* drow = dv.Row((int)j);
    for (int64_t i = cx0; i < cx1; i++) {
      int64_t col = columns[(size_t)(i - cx0)];
      if (col < 0 || col >= from->width) continue;
      uint32_t value = t(ReadValue(*from, srow, (int)col));
      if (rop != SRCCOPY) value = Combine(rop, value, ReadValue(dv, drow, (int)i), mask);
      WriteValue(dv, drow, (int)i, value);
    }
  }
  NotifyDrawn(*d, RECT{(LONG)cx0, (LONG)cy0, (LONG)cx1, (LONG)cy1});
  return TRUE;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  std::lock_guard<std::recursive_mutex> surfaceLock(plat::SurfaceLock());
  auto d = LookupDc(dc);
  if (!d || UsesSource(rop) || !KnownRop(rop)) return FALSE;
  View v;
  if (!DcView(*d, &v)) return TRUE;
  int64_t x0 = x, x1 = (int64_t)x + width, y0 = y, y1 = (int64_t)y + height;
  // A negative extent covers the pixels before the corner: x = 10 with width = -4 fills columns 6
  // to 9.
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  // The 64-bit edges may exceed LONG; clamping keeps them in order where a plain cast could wrap.
  auto clampL = [](int64_t a) { return (LONG)(a < INT32_MIN ? INT32_MIN : a > INT32_MAX ? INT32_MAX : a); };
  NotifyDrawn(*d, FillRop(*d, v, RECT{clampL(x0), clampL(y0), clampL(x1), clampL(y1)}, rop));
  return TRUE;
}

// Uses the brush passed in, not the one selected in the context. Returns 0 only for a bad handle
// or a null rectangle; a hollow brush is a success that draws nothing.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  std::lock_guard<std::recursive_mutex> surfaceLock(plat::SurfaceLock());
  auto d = LookupDc(dc);
  auto b = LookupAs<Brush>(brush, OBJ_BRUSH);
  if (!d || !b || !rect) return 0;
  View v;
  if (b->hollow || !DcView(*d, &v)) return 1;
  NotifyDrawn(*d, FillView(v, *rect, b->color));
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  std::lock_guard<std::recursive_mutex> surfaceLock(plat::SurfaceLock());
  auto d = LookupDc(dc);
  auto b = LookupAs<Brush>(brush, OBJ_BRUSH);
  if (!d || !b || !rect) return 0;
  View v;
  const RECT& r = *rect;
  // An empty rectangle must stop here, since the strips below are one pixel thick whatever its
  // size and would still paint.
  if (b->hollow || IsEmpty(r) || !DcView(*d, &v)) return 1;
  RECT changed = FillView(v, RECT{r.left, r.top, r.right, r.top + 1}, b->color);
  // Right and bottom are exclusive, so a rectangle ending at 10 has its last line at 9. The strips
  // overlap at the corners, harmlessly as they share one colour.
  changed = Union(changed, FillView(v, RECT{r.left, r.bottom - 1, r.right, r.bottom}, b->color));
  changed = Union(changed, FillView(v, RECT{r.left, r.top, r.left + 1, r.bottom}, b->color));
  changed = Union(changed, FillView(v, RECT{r.right - 1, r.top, r.right, r.bottom}, b->color));
  NotifyDrawn(*d, changed);
  return 1;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  std::lock_guard<std::recursive_mutex> surfaceLock(plat::SurfaceLock());
  auto d = LookupDc(dc);
  View v;
  // DcView fills v before its width and height are compared, so the order of these tests matters.
  if (!d || !DcView(*d, &v) || x < 0 || y < 0 || x >= v.width || y >= v.height) return CLR_INVALID;
  uint32_t value = RgbaToValue(v, ColorRefToRgba(color));
  WriteValue(v, v.Row(y), x, value);
  NotifyDrawn(*d, RECT{x, y, x + 1, y + 1});
  // Returns the colour as stored, which can differ from the one asked for when the format cannot
  // hold it exactly.
  Rgba c = ValueToRgba(v, value);
  return RGB(c.r, c.g, c.b);
}

COLORREF GetPixel(HDC dc, int x, int y) {
  std::lock_guard<std::recursive_mutex> surfaceLock(plat::SurfaceLock());
  auto d = LookupDc(dc);
  View v;
  if (!d || !DcView(*d, &v) || x < 0 || y < 0 || x >= v.width || y >= v.height) return CLR_INVALID;
  Rgba c = ValueToRgba(v, ReadValue(v, v.Row(y), x));
  return RGB(c.r, c.g, c.b);
}
