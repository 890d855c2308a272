// Bitmaps and DIB sections, colour tables, and pixel access in every format
// (1, 4, 8 bits with a colour table; 16 bits 5-5-5; 24 and 32 bits B, G, R).
#include <cstdlib>
#include <cstring>

#include "platform/gdi.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/internal/surface.h"

namespace plat::gdi_impl {
namespace {

// The largest pixel block a bitmap may have.
constexpr int64_t kMaxBitmapBytes = int64_t(1) << 30;

bool ValidBitCount(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

// Must stay std::free because NewBitmap takes the pixels from std::calloc. Views and DibInfo
// records that point at these bits dangle once this runs.
Bitmap::~Bitmap() { std::free(bits); }

// Gives a null pointer for a non-positive size, an unsupported depth, a block over the limit or a
// failed allocation. The pixels start zeroed, and the result has no handle until the caller passes
// it to Register.
std::shared_ptr<Bitmap> NewBitmap(int width, int height, int bitCount, bool topDown) {
  if (width <= 0 || height <= 0 || !ValidBitCount(bitCount)) return nullptr;
  // Rounds the row up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 * 4
  // = 16 bytes. The cast keeps width * bitCount from overflowing an int.
  int64_t stride = ((int64_t)width * bitCount + 31) / 32 * 4;
  int64_t bytes = stride * height;
  if (bytes > kMaxBitmapBytes) return nullptr;
  void* pixels = std::calloc(1, (size_t)bytes);
  if (!pixels) return nullptr;
  auto b = std::make_shared<Bitmap>();
  b->bits = static_cast<uint8_t*>(pixels);
  b->width = width;
  b->height = height;
  b->bitCount = bitCount;
  b->stride = (int)stride;
  b->topDown = topDown;
  b->header.biSize = sizeof(BITMAPINFOHEADER);
  b->header.biWidth = width;
  b->header.biHeight = topDown ? -height : height;
  b->header.biPlanes = 1;
  b->header.biBitCount = (WORD)bitCount;
  b->header.biCompression = BI_RGB;
  b->header.biSizeImage = (DWORD)bytes;
  // The full table for the depth; CreateDIBSection lowers it when the caller supplies fewer
  // colours.
  if (bitCount <= 8) b->colorCount = 1 << bitCount;
  return b;
}

// The view borrows the bitmap's pixels, so it must not outlive the bitmap.
View BitmapView(const Bitmap& b) {
  View v;
  v.bits = b.bits;
  v.width = b.width;
  v.height = b.height;
  v.stride = b.stride;
  v.bitCount = b.bitCount;
  v.topDown = b.topDown;
  if (b.bitCount <= 8) {
    v.colors = b.colors;
    v.colorCount = b.colorCount;
  }
  return v;
}

// Gives the stored value unconverted: a packed colour, or an index for 8 bits and fewer. x is not
// checked, so callers clip first.
uint32_t ReadValue(const View& v, const uint8_t* row, int x) {
  switch (v.bitCount) {
    case 32: {
      uint32_t p;
      std::memcpy(&p, row + x * 4, 4);
      return p;
    }
    case 24: {
      const uint8_t* p = row + x * 3;
      return p[0] | (p[1] << 8) | (p[2] << 16);
    }
    case 16:
      return row[x * 2] | (row[x * 2 + 1] << 8);
    case 8:
      return row[x];
    case 4:
      // The left pixel of a pair is the high nibble: byte 0xA3 gives 0xA at x = 0 and 0x3 at x =
      // 1.
      return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    case 1:
      // The leftmost pixel is the top bit: x = 10 reads byte 1, shifted right by 5.
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
  }
  return 0;
}

void WriteValue(const View& v, uint8_t* row, int x, uint32_t value) {
  switch (v.bitCount) {
    case 32:
      std::memcpy(row + x * 4, &value, 4);
      break;
    case 24: {
      uint8_t* p = row + x * 3;
      p[0] = (uint8_t)value;
      p[1] = (uint8_t)(value >> 8);
      p[2] = (uint8_t)(value >> 16);
      break;
    }
    case 16:
      row[x * 2] = (uint8_t)value;
      row[x * 2 + 1] = (uint8_t)(value >> 8);
      break;
    case 8:
      row[x] = (uint8_t)value;
      break;
    case 4: {
      uint8_t& b = row[x >> 1];
      // Neighbouring pixels share the byte, so the other nibble is kept: writing 7 at x = 1 turns
      // 0xA3 into 0xA7.
      b = (x & 1) ? (uint8_t)((b & 0xF0) | (value & 0x0F)) : (uint8_t)((b & 0x0F) | ((value & 0x0F) << 4));
      break;
    }
    case 1: {
      uint8_t& b = row[x >> 3];
      uint8_t bit = (uint8_t)(0x80 >> (x & 7));
      b = (value & 1) ? (uint8_t)(b | bit) : (uint8_t)(b & ~bit);
      break;
    }
  }
}

// Only 32-bit values carry alpha; the other depths give 0.
Rgba ValueToRgba(const View& v, uint32_t value) {
  switch (v.bitCount) {
    case 32:
      return Rgba{(uint8_t)(value >> 16), (uint8_t)(value >> 8), (uint8_t)value, (uint8_t)(value >> 24)};
    case 24:
      return Rgba{(uint8_t)(value >> 16), (uint8_t)(value >> 8), (uint8_t)value, 0};
    case 16: {
      // 5-5-5: each 5-bit level spread over 0..255.
      int r = (value >> 10) & 31, g = (value >> 5) & 31, b = value & 31;
      // Repeating the top bits at the bottom makes 31 reach 255 (248 | 7), while 16 becomes 132
      // (128 | 4).
      return Rgba{(uint8_t)((r << 3) | (r >> 2)), (uint8_t)((g << 3) | (g >> 2)), (uint8_t)((b << 3) | (b >> 2)), 0};
    }
    default:
      // A table can be shorter than the depth allows, so an index past its end reads as black.
      if (v.colors && (int)value < v.colorCount) {
        const RGBQUAD& q = v.colors[value];
        return Rgba{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
      }
      return Rgba{0, 0, 0, 0};
  }
}

// Smallest squared RGB distance wins; on a tie the lower index stays, as the comparison is strict.
// An empty table gives 0.
int NearestIndex(const RGBQUAD* colors, int count, int r, int g, int b) {
  int best = 0;
  int bestDistance = 1 << 30;
  for (int i = 0; i < count; i++) {
    int dr = colors[i].rgbRed - r, dg = colors[i].rgbGreen - g, db = colors[i].rgbBlue - b;
    int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}

// For indexed depths this searches the whole table, so convert a colour once and reuse the value,
// as FillView does.
uint32_t RgbaToValue(const View& v, Rgba c) {
  switch (v.bitCount) {
    case 32:
      return c.b | (c.g << 8) | (c.r << 16) | ((uint32_t)c.a << 24);
    case 24:
      return c.b | (c.g << 8) | (c.r << 16);
    case 16:
      return ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
    default:
      return v.colors ? (uint32_t)NearestIndex(v.colors, v.colorCount, c.r, c.g, c.b) : 0;
  }
}

// Rectangles that don't overlap give all zeros rather than inverted edges.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
         a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  if (IsEmpty(r)) r = RECT{0, 0, 0, 0};
  return r;
}

// The bounding box of both. An empty side is skipped, otherwise a zero rectangle would stretch the
// result to the origin.
RECT Union(const RECT& a, const RECT& b) {
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  return RECT{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
              a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

// Returns the part actually filled after clipping to the view, which may be empty.
RECT FillView(const View& v, RECT r, COLORREF color) {
  r = Intersect(r, RECT{0, 0, v.width, v.height});
  if (IsEmpty(r)) return r;
  uint32_t value = RgbaToValue(v, ColorRefToRgba(color));
  int w = r.right - r.left;
  for (int y = r.top; y < r.bottom; y++) {
    uint8_t* row = v.Row(y);
    switch (v.bitCount) {
      case 32: {
        uint32_t* p = reinterpret_cast<uint32_t*>(row) + r.left;
        for (int x = 0; x < w; x++) p[x] = value;
        break;
      }
      case 8:
        std::memset(row + r.left, (int)value, (size_t)w);
        break;
      default:
        for (int x = r.left; x < r.right; x++) WriteValue(v, row, x, value);
    }
  }
  return r;
}

}  // namespace plat::gdi_impl

namespace plat::gdi {

// Accepts any bitmap, not just DIB sections. The pointers handed out don't keep the bitmap alive.
bool GetDibInfo(HBITMAP bitmap, DibInfo* out) {
  auto b = gdi_impl::LookupAs<gdi_impl::Bitmap>(bitmap, OBJ_BITMAP);
  if (!b || !out) return false;
  out->bits = b->bits;
  out->width = b->width;
  out->height = b->height;
  out->bitCount = b->bitCount;
  out->stride = b->stride;
  out->topDown = b->topDown;
  out->colors = b->bitCount <= 8 ? b->colors : nullptr;
  out->colorCount = b->bitCount <= 8 ? b->colorCount : 0;
  return true;
}

}  // namespace plat::gdi

using namespace plat::gdi_impl;

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
  (void)dc;
  (void)offset;
  // Cleared before the checks, so every failure leaves the caller a null pointer.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return nullptr;
  // This height has no positive counterpart, so negating it below would overflow.
  if (h.biHeight == INT32_MIN) return nullptr;
  // Steps by biSize, not the struct's size, since longer headers pass the check above.
  const uint8_t* after = reinterpret_cast<const uint8_t*>(info) + h.biSize;
  if (h.biCompression == BI_BITFIELDS) {
    // Masks that describe the plain layouts are accepted; others are not
    // supported.
    DWORD m[3];
    std::memcpy(m, after, sizeof(m));
    bool plain = (h.biBitCount == 16 && m[0] == 0x7C00 && m[1] == 0x03E0 && m[2] == 0x001F) ||
                 (h.biBitCount == 32 && m[0] == 0xFF0000 && m[1] == 0x00FF00 && m[2] == 0x0000FF);
    if (!plain) return nullptr;
  } else if (h.biCompression != BI_RGB) {
    return nullptr;
  }
  bool topDown = h.biHeight < 0;
  auto b = NewBitmap(h.biWidth, topDown ? -h.biHeight : h.biHeight, h.biBitCount, topDown);
  if (!b) return nullptr;
  b->isDib = true;
  // Keeps the caller's header, including the sign of biHeight, then corrects the two size fields
  // to match what is stored.
  b->header = h;
  b->header.biSize = sizeof(BITMAPINFOHEADER);
  b->header.biSizeImage = (DWORD)b->stride * (DWORD)b->height;
  if (h.biBitCount <= 8) {
    int full = 1 << h.biBitCount;
    // A biClrUsed of 0, or one too large for the depth, means the full table; 16 at 8 bits copies
    // just 16 entries.
    int n = (h.biClrUsed > 0 && h.biClrUsed < (DWORD)full) ? (int)h.biClrUsed : full;
    b->colorCount = n;
    std::memcpy(b->colors, after, sizeof(RGBQUAD) * (size_t)n);
  }
  HBITMAP handle = static_cast<HBITMAP>(Register(b));
  if (bits) *bits = b->bits;
  return handle;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  if (!LookupDc(dc) || width < 0 || height < 0) return nullptr;
  // An empty request gives the 1x1 monochrome bitmap, as on Windows.
  if (width == 0 || height == 0) return static_cast<HBITMAP>(StockBitmap()->handle);
  // Always 32-bit and top-down, whatever dc holds. isDib is not set here, unlike in
  // CreateDIBSection.
  auto b = NewBitmap(width, height, 32, true);
  if (!b) return nullptr;
  return static_cast<HBITMAP>(Register(b));
}

// Changes only the table: stored indices stay, so pixels using these entries take the new colours.
// Returns the number of entries set, 0 on failure.
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors) {
  auto d = LookupDc(dc);
  if (!d || !colors || d->kind != DcKind::kMemory) return 0;
  Bitmap& b = *d->bitmap;
  if (!b.isDib || b.bitCount > 8 || start >= (UINT)b.colorCount) return 0;
  // start is already below colorCount, so the subtraction can't wrap. With 256 colours, start 250
  // and count 10 give 6.
  UINT n = count < (UINT)b.colorCount - start ? count : (UINT)b.colorCount - start;
  std::memcpy(b.colors + start, colors, sizeof(RGBQUAD) * n);
  return n;
}

UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors) {
  auto d = LookupDc(dc);
  if (!d || !colors || d->kind != DcKind::kMemory) return 0;
  const Bitmap& b = *d->bitmap;
  if (!b.isDib || b.bitCount > 8 || start >= (UINT)b.colorCount) return 0;
  UINT n = count < (UINT)b.colorCount - start ? count : (UINT)b.colorCount - start;
  // Copies only the n entries that exist; the rest of the caller's array is left untouched.
  std::memcpy(colors, b.colors + start, sizeof(RGBQUAD) * n);
  return n;
}
