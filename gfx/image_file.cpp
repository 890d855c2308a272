// Picture headers, the two streams, row copies, animation tables and
// multi-part pictures, each bounded by its data.
#include "base/base.h"
#include "gfx/image_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Successive colour bytes (or pixels) of a w x h picture written into a
// target; positions outside the target are counted but not written.
class PixelCursor {
 public:
  PixelCursor(int w, int h, const Target32& t) : w_(w), t_(t), left_(static_cast<size_t>(w) * h) { SetRow(); }
  size_t PixelsLeft() const { return left_; }
  // Writes one pixel (B, G, R, fourth byte) and moves on.
  void Pixel(BYTE b, BYTE g, BYTE r, BYTE a) {
    if (row_ && x_ < t_.width) {
      BYTE* p = row_ + static_cast<size_t>(x_) * 4;
      p[0] = b;
      p[1] = g;
      p[2] = r;
      p[3] = a;
    }
    Next();
  }
  // Writes one colour byte; its pixel's fourth byte goes with the third.
  void Colour(BYTE v, BYTE a) {
    if (row_ && x_ < t_.width) {
      BYTE* p = row_ + static_cast<size_t>(x_) * 4;
      p[channel_] = v;
      if (channel_ == 2) p[3] = a;
    }
    if (++channel_ == 3) {
      channel_ = 0;
      Next();
    }
  }
  bool Done() const { return left_ == 0; }
  // The rest of the picture becomes 0: a cut pixel byte by byte, then what
  // is left of each row inside the target at once.
  void ZeroRest() {
    while (channel_ != 0) Colour(0, 0);
    while (!Done()) {
      if (row_ && x_ < t_.width)
        memset(row_ + static_cast<size_t>(x_) * 4, 0, static_cast<size_t>(std::min(w_, t_.width) - x_) * 4);
      left_ -= static_cast<size_t>(w_ - x_);
      x_ = 0;
      y_++;
      SetRow();
    }
  }

 private:
  void Next() {
    left_--;
    if (++x_ == w_) {
      x_ = 0;
      y_++;
      SetRow();
    }
  }
  void SetRow() { row_ = (t_.pixels && y_ < t_.height) ? t_.pixels + static_cast<size_t>(y_) * t_.stride : nullptr; }

  int w_;
  Target32 t_;
  size_t left_;
  int x_ = 0, y_ = 0, channel_ = 0;
  BYTE* row_ = nullptr;
};

// The source row of destination row i, and how many bytes of it the data holds.
const BYTE* SourceRow(const BYTE* data, size_t size, size_t offset, size_t stride, int h, bool bottomUp, int i,
                      size_t* avail) {
  size_t row = static_cast<size_t>(bottomUp ? h - 1 - i : i);
  if (offset > size || row * stride > size - offset) {
    *avail = 0;
    return nullptr;
  }
  size_t at = offset + row * stride;
  *avail = size - at;
  return data + at;
}

// The end of the info header: 14 + biSize for the header sizes BMP writers
// use, else where the game's 40-byte header ends.
size_t HeaderEnd(const BYTE* data) {
  switch (ReadLe32(data + kFileHeaderSize)) {
    case 40:
    case 52:
    case 56:
    case 108:
    case 124:
      return kFileHeaderSize + ReadLe32(data + kFileHeaderSize);
    default:
      return kPaletteOffset;
  }
}

// The bytes a run-length stream over `units` colour bytes (three a pixel in
// the 32-bit kinds, one palette index a pixel in the palette kind) takes of
// s[0..size), counting a last literal run whole; size + 1 when the data end
// before the picture does.
size_t RunLengthStreamBytes(const BYTE* s, size_t size, uint64_t units) {
  uint64_t done = 0;
  size_t i = 0;
  while (done < units) {
    if (i + 2 > size) return size + 1;
    BYTE c = s[i], n = s[i + 1];
    i += 2;
    if (c == 0) {
      done += n;
    } else if (c == 255) {
      done += n;
      i += n;
    } else {
      done++;
    }
  }
  return i;
}

// Whether rows of `rows` x `stride` bytes, the last of them `last` bytes
// long, lie within data[offset..size).
bool RowsWhole(size_t size, size_t offset, size_t stride, int rows, size_t last) {
  if (offset > size) return false;
  const uint64_t need = static_cast<uint64_t>(stride) * static_cast<uint64_t>(rows - 1) + last;
  return need <= size - offset;
}

bool Rle32Whole(const BYTE* data, size_t size, size_t offset, int w, int h) {
  if (offset > size) return false;
  const uint64_t colourBytes = static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 3;
  return RunLengthStreamBytes(data + offset, size - offset, colourBytes) <= size - offset;
}

}  // namespace

bool PictureDataWhole(const BYTE* data, size_t size, const ImageInfo& info) {
  const int w = info.width, h = info.height;
  switch (info.kind) {
    case kKindPal8:
      return RowsWhole(size, info.offBits, RowBytes8(w), h, static_cast<size_t>(w));
    case kKindBgr24:
      return RowsWhole(size, info.offBits, RowBytes24(w), h, static_cast<size_t>(w) * 3);
    case kKindRle32:
      return Rle32Whole(data, size, info.offBits, w, h);
    case kKindPalRle: {
      if (info.offBits > size) return false;
      const uint64_t pixels = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
      return RunLengthStreamBytes(data + info.offBits, size - info.offBits, pixels) <= size - info.offBits;
    }
    case kKindAnim:
    case kKindAnimRle:
      for (int k = 0; k < info.frames; k++) {
        const size_t off = FrameOffset(data, k);
        const bool raw = info.kind == kKindAnim && k == 0;
        const size_t rowBytes = static_cast<size_t>(w) * 3;
        if (raw ? !RowsWhole(size, off, rowBytes, h, rowBytes) : !Rle32Whole(data, size, off, w, h)) return false;
      }
      return true;
    case kKindParts:
      for (int k = 0; k < info.frames; k++) {
        const BYTE* p = data + FrameOffset(data, k);
        const int32_t pw = static_cast<int32_t>(ReadLe32(p + 8)), ph = static_cast<int32_t>(ReadLe32(p + 12));
        if (pw < 0 || ph < 0) continue;  // refused by the part decoder
        if (!Rle32Whole(data, size, FrameOffset(data, k) + kPartHeaderSize, pw, ph)) return false;
      }
      return true;
    default:
      return true;
  }
}

bool HoldsPlainRows32(const BYTE* data, size_t size, const ImageInfo& info) {
  if (info.offBits > size) return false;
  const uint64_t pixels = static_cast<uint64_t>(info.width) * static_cast<uint64_t>(info.height);
  const size_t rest = size - info.offBits;
  if (rest / 4 < pixels) return false;
  // A stream may be followed by the padding of a word, no more.
  const size_t used = RunLengthStreamBytes(data + info.offBits, rest, pixels * 3);
  return used > rest || rest - used > 3;
}

const char* BmpPackingName(const BYTE* data, size_t size) {
  if (!data || size < kImageHeaderSize) return nullptr;
  const int kind = static_cast<int8_t>(data[28]);
  if (kind != kKindPal8 && kind != kKindBgr24) return nullptr;
  switch (ReadLe32(data + 30)) {
    case 0:  // BI_RGB: rows as they are
      return nullptr;
    case 1:
      return "run-length packed 8-bit (BI_RLE8)";
    case 2:
      return "run-length packed 4-bit (BI_RLE4)";
    case 3:
      return "packed by bit fields (BI_BITFIELDS)";
    case 4:
      return "a JPEG inside the BMP (BI_JPEG)";
    case 5:
      return "a PNG inside the BMP (BI_PNG)";
    case 6:
      return "packed by bit fields with alpha (BI_ALPHABITFIELDS)";
    default: {
      static char other[48];
      snprintf(other, sizeof other, "packed in the unknown way %u", static_cast<unsigned>(ReadLe32(data + 30)));
      return other;
    }
  }
}

bool ReadImageInfo(const BYTE* data, size_t size, ImageInfo* info) {
  if (!data || size < kImageHeaderSize) return false;
  // The rows of a packed BMP are no rows: read as they are, they draw streaks.
  if (BmpPackingName(data, size)) return false;
  ImageInfo r;
  r.offBits = ReadLe32(data + 10);
  int32_t w = static_cast<int32_t>(ReadLe32(data + 18));
  int32_t h = static_cast<int32_t>(ReadLe32(data + 22));
  r.kind = static_cast<int8_t>(data[28]);
  if (w < 1 || w > kMaxPictureSide || h == 0 || h < -kMaxPictureSide || h > kMaxPictureSide) return false;
  r.width = w;
  r.height = h < 0 ? -h : h;
  r.bottomUp = h > 0;
  r.headerEnd = HeaderEnd(data);
  uint64_t area = static_cast<uint64_t>(r.width) * static_cast<uint64_t>(r.height);
  switch (r.kind) {
    case kKindPal8:
    case kKindPalRle:
      if (size < r.headerEnd + kPaletteBytes) return false;
      [[fallthrough]];
    case kKindBgr24:
    case kKindRle32:
      if (r.offBits > size || area * 4 > kMaxPictureBytes) return false;
      if (r.kind == kKindRle32 && HoldsPlainRows32(data, size, r)) return false;
      break;
    case kKindAnim:
    case kKindParts:
    case kKindAnimRle: {
      if (size < kFrameOffsetsAt) return false;
      r.tracks = ReadLe16(data + 56);
      r.frames = ReadLe16(data + 58);
      r.tableSize = ReadLe32(data + 62);
      if (r.frames == 0 || (r.kind == kKindParts && r.tracks == 0)) return false;
      r.tableOffset = kFrameOffsetsAt + 4 * static_cast<size_t>(r.frames);
      if (r.tableOffset > size || r.tableSize > size - r.tableOffset) return false;
      for (int k = 0; k < r.frames; k++) {
        size_t off = FrameOffset(data, k);
        size_t need = r.kind == kKindParts ? kPartHeaderSize : 0;
        if (off > size || need > size - off) return false;
      }
      if (r.kind != kKindParts && area * 4 * static_cast<uint64_t>(r.frames) > kMaxPictureBytes) return false;
      break;
    }
    default:
      return false;
  }
  *info = r;
  return true;
}

void ReadInfoHeader(const BYTE* data, BITMAPINFOHEADER* h) {
  const BYTE* p = data + kFileHeaderSize;
  h->biSize = ReadLe32(p);
  h->biWidth = static_cast<LONG>(ReadLe32(p + 4));
  h->biHeight = static_cast<LONG>(ReadLe32(p + 8));
  h->biPlanes = ReadLe16(p + 12);
  h->biBitCount = ReadLe16(p + 14);
  h->biCompression = ReadLe32(p + 16);
  h->biSizeImage = ReadLe32(p + 20);
  h->biXPelsPerMeter = static_cast<LONG>(ReadLe32(p + 24));
  h->biYPelsPerMeter = static_cast<LONG>(ReadLe32(p + 28));
  h->biClrUsed = ReadLe32(p + 32);
  h->biClrImportant = ReadLe32(p + 36);
}

bool DecodeRle32(const BYTE* s, size_t size, int w, int h, const Target32& t) {
  PixelCursor out(w, h, t);
  size_t i = 0;
  while (!out.Done() && i + 2 <= size) {
    BYTE c = s[i], n = s[i + 1];
    i += 2;
    if (c == 0) {
      for (int k = 0; k < n && !out.Done(); k++) out.Colour(0, 0);
    } else if (c == 255) {
      for (int k = 0; k < n && !out.Done(); k++) {
        if (i >= size) break;
        out.Colour(s[i++], 255);
      }
    } else {
      out.Colour(n, c);
    }
  }
  bool whole = out.Done();
  out.ZeroRest();
  return whole;
}

bool DecodePalRle32(const BYTE* s, size_t size, const BYTE* pal, int w, int h, const Target32& t) {
  PixelCursor out(w, h, t);
  auto put = [&](BYTE index, BYTE alpha) {
    const BYTE* e = pal + 4 * static_cast<size_t>(index);
    out.Pixel(e[0], e[1], e[2], alpha);
  };
  size_t i = 0;
  while (!out.Done() && i + 2 <= size) {
    BYTE c = s[i], n = s[i + 1];
    i += 2;
    if (c == 0) {
      for (int k = 0; k < n && !out.Done(); k++) put(0, 0);
    } else if (c == 255) {
      for (int k = 0; k < n && !out.Done(); k++) {
        if (i >= size) break;
        put(s[i++], 255);
      }
    } else {
      put(n, c);
    }
  }
  bool whole = out.Done();
  out.ZeroRest();
  return whole;
}

bool DecodePalRlePlanes(const BYTE* s, size_t size, size_t count, BYTE* index, BYTE* alpha) {
  size_t p = 0, i = 0;
  while (p < count && i + 2 <= size) {
    BYTE c = s[i], n = s[i + 1];
    i += 2;
    if (c == 0) {
      size_t k = std::min<size_t>(n, count - p);
      memset(index + p, 0, k);
      memset(alpha + p, 0, k);
      p += k;
    } else if (c == 255) {
      size_t k = std::min<size_t>({static_cast<size_t>(n), count - p, size - i});
      memcpy(index + p, s + i, k);
      memset(alpha + p, 255, k);
      p += k;
      i += k;
      if (k < n && p < count) break;  // the literals end with the data
    } else {
      index[p] = n;
      alpha[p] = c;
      p++;
    }
  }
  bool whole = p == count;
  memset(index + p, 0, count - p);
  memset(alpha + p, 0, count - p);
  return whole;
}

namespace {

// One row of cw 32-bit pixels: the first `whole` B, G, R from put(d, j),
// the others 0; with kSetAlpha every fourth byte 255.
template <bool kSetAlpha, class Put>
void ConvertRow(BYTE* d, int whole, int cw, Put put) {
  int j = 0;
  for (; j < whole; j++, d += 4) {
    put(d, j);
    if (kSetAlpha) d[3] = 255;
  }
  for (; j < cw; j++, d += 4) {
    d[0] = d[1] = d[2] = 0;
    if (kSetAlpha) d[3] = 255;
  }
}

// Rows of w x h pixels of bytesPerPixel (3 or 1) bytes, srcStride apart, into t.
template <class Put>
void ConvertRows(const BYTE* data, size_t size, size_t offset, int w, int h, size_t srcStride, int bytesPerPixel,
                 bool bottomUp, bool setAlpha, const Target32& t, Put put) {
  if (!t.pixels) return;
  int cw = std::min(w, t.width), ch = std::min(h, t.height);
  for (int i = 0; i < ch; i++) {
    size_t avail;
    const BYTE* src = SourceRow(data, size, offset, srcStride, h, bottomUp, i, &avail);
    int whole = static_cast<int>(std::min<size_t>(avail / bytesPerPixel, static_cast<size_t>(cw)));
    BYTE* d = t.pixels + static_cast<size_t>(i) * t.stride;
    auto from = [&](BYTE* p, int j) { put(p, src, j); };
    if (setAlpha)
      ConvertRow<true>(d, whole, cw, from);
    else
      ConvertRow<false>(d, whole, cw, from);
  }
}

}  // namespace

void CopyBgrRows(const BYTE* data, size_t size, size_t offset, int w, int h, size_t srcStride, bool bottomUp,
                 bool setAlpha, const Target32& t) {
  ConvertRows(data, size, offset, w, h, srcStride, 3, bottomUp, setAlpha, t, [](BYTE* d, const BYTE* src, int j) {
    d[0] = src[3 * j];
    d[1] = src[3 * j + 1];
    d[2] = src[3 * j + 2];
  });
}

void CopyPal8Rows(const BYTE* data, size_t size, size_t offset, const BYTE* pal, int w, int h, bool bottomUp,
                  bool setAlpha, const Target32& t) {
  ConvertRows(data, size, offset, w, h, RowBytes8(w), 1, bottomUp, setAlpha, t, [pal](BYTE* d, const BYTE* src, int j) {
    const BYTE* e = pal + 4 * static_cast<size_t>(src[j]);
    d[0] = e[0];
    d[1] = e[1];
    d[2] = e[2];
  });
}

void CopyIndexRows(const BYTE* data, size_t size, size_t offset, int w, int h, bool bottomUp, BYTE* plane) {
  size_t stride = RowBytes8(w);
  for (int i = 0; i < h; i++) {
    size_t avail;
    const BYTE* src = SourceRow(data, size, offset, stride, h, bottomUp, i, &avail);
    size_t n = std::min<size_t>(avail, static_cast<size_t>(w));
    BYTE* d = plane + static_cast<size_t>(i) * w;
    if (n) memcpy(d, src, n);
    memset(d + n, 0, static_cast<size_t>(w) - n);
  }
}

void DecodeFrameStrip(const BYTE* data, size_t size, const ImageInfo& info, const Target32& strip) {
  for (int k = 0; k < info.frames; k++) {
    int64_t top = static_cast<int64_t>(k) * info.height;
    if (top >= strip.height) break;
    Target32 frame{strip.pixels + static_cast<size_t>(top) * strip.stride, strip.stride, strip.width,
                   static_cast<int>(std::min<int64_t>(info.height, strip.height - top))};
    size_t off = FrameOffset(data, k);
    if (info.kind == kKindAnim && k == 0)
      CopyBgrRows(data, size, off, info.width, info.height, static_cast<size_t>(info.width) * 3, false, true, frame);
    else
      DecodeRle32(data + off, size - off, info.width, info.height, frame);
  }
}

bool FindAnimEntry(const BYTE* table, size_t size, int n, AnimEntry* entry) {
  if (!table || n < 0) return false;
  size_t pos = 0;
  for (int i = 0;; i++) {
    if (size < 4 || pos > size - 4) return false;
    size_t count = ReadLe16(table + pos + 2);
    if (i == n) {
      entry->type = table[pos + 1];
      entry->count = static_cast<int>(std::min(count, (size - pos - 4) / 2));
      entry->cells = table + pos + 4;
      return true;
    }
    pos += 4 + 2 * count;
  }
}

PartsPicture::~PartsPicture() {
  for (BYTE* block : cells) EngineFree(block);
}

void PartsPicture::Release() {
  cells.clear();
  cellBytes.clear();
}

namespace {

// A zero-filled block of w x h pixels (never null on success, also for 0).
BYTE* AllocPixels(const PartRect& r, uint64_t* total, DWORD* bytes) {
  if (r.w < 0 || r.h < 0 || r.w > kMaxPictureSide || r.h > kMaxPictureSide) return nullptr;
  uint64_t n = static_cast<uint64_t>(r.w) * static_cast<uint64_t>(r.h) * 4;
  *total += n;
  if (*total > kMaxPictureBytes) return nullptr;
  *bytes = static_cast<DWORD>(n);
  return static_cast<BYTE*>(EngineAlloc(n ? n : 4));
}

// The columns and rows of rectangle r (at r.x, r.y) that lie inside a w x h block.
bool Overlap(const PartRect& r, int w, int h, int* x0, int* x1, int* y0, int* y1) {
  *x0 = std::max<int64_t>(r.x, 0);
  *y0 = std::max<int64_t>(r.y, 0);
  *x1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(r.x) + r.w, w));
  *y1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(r.y) + r.h, h));
  return *x0 < *x1 && *y0 < *y1;
}

}  // namespace

bool DecodeParts(const BYTE* data, size_t size, const ImageInfo& info, PartsPicture* out) {
  PartsPicture pic;
  pic.rects.assign(static_cast<size_t>(info.tracks), PartRect{0, 0, 0, 0});
  std::vector<PartRect> own(static_cast<size_t>(info.frames));
  uint64_t total = 0;
  int track = 0;
  for (int f = 0; f < info.frames; f++) {
    size_t off = FrameOffset(data, f);
    const BYTE* p = data + off;
    PartRect r{static_cast<int32_t>(ReadLe32(p)), static_cast<int32_t>(ReadLe32(p + 4)),
               static_cast<int32_t>(ReadLe32(p + 8)), static_cast<int32_t>(ReadLe32(p + 12))};
    DWORD bytes = 0;
    BYTE* block = AllocPixels(r, &total, &bytes);
    if (!block) return false;
    pic.cells.push_back(block);
    pic.cellBytes.push_back(bytes);
    DecodeRle32(p + kPartHeaderSize, size - off - kPartHeaderSize, r.w, r.h,
                Target32{block, static_cast<size_t>(r.w) * 4, r.w, r.h});
    if (f > 0 && p[16] != data[FrameOffset(data, f - 1) + 16]) track++;
    // Frames past the last track keep their pixels but give no rectangle.
    if (track < info.tracks) pic.rects[static_cast<size_t>(track)] = r;
    own[static_cast<size_t>(f)] = r;
  }
  // The resting images: each track's rectangle cut from frame 0, whose rows
  // are frame 0's own width long.
  const PartRect& base = own[0];
  for (int t = 1; t < info.tracks; t++) {
    const PartRect& r = pic.rects[static_cast<size_t>(t)];
    DWORD bytes = 0;
    BYTE* block = AllocPixels(r, &total, &bytes);
    if (!block) return false;
    pic.cells.push_back(block);
    pic.cellBytes.push_back(bytes);
    int x0, x1, y0, y1;
    if (!Overlap(r, base.w, base.h, &x0, &x1, &y0, &y1)) continue;
    for (int y = y0; y < y1; y++)
      memcpy(block + (static_cast<size_t>(y - r.y) * r.w + (x0 - r.x)) * 4,
             pic.cells[0] + (static_cast<size_t>(y) * base.w + x0) * 4, static_cast<size_t>(x1 - x0) * 4);
  }
  // The cells of the base sequence show the parts of the tracks from 1 on
  // transparent, except track 3, whose area stays as drawn.
  AnimEntry base0;
  if (FindAnimEntry(data + info.tableOffset, info.tableSize, 0, &base0)) {
    for (int t = 1; t < info.tracks; t++) {
      if (t == 3) continue;
      const PartRect& r = pic.rects[static_cast<size_t>(t)];
      for (int i = 0; i < base0.count; i++) {
        int c = base0.Cell(i);
        if (c >= info.frames) continue;
        const PartRect& fr = own[static_cast<size_t>(c)];
        int x0, x1, y0, y1;
        if (!Overlap(r, fr.w, fr.h, &x0, &x1, &y0, &y1)) continue;
        for (int y = y0; y < y1; y++)
          memset(pic.cells[static_cast<size_t>(c)] + (static_cast<size_t>(y) * fr.w + x0) * 4, 0,
                 static_cast<size_t>(x1 - x0) * 4);
      }
    }
  }
  out->cells.swap(pic.cells);
  out->cellBytes.swap(pic.cellBytes);
  out->rects.swap(pic.rects);
  return true;
}
