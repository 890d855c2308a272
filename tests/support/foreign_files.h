// Files as other programs write them, for the readers' tests: BMPs with the
// larger info headers of image editors, plain 32-bit and 4-bit BMPs, and
// RIFF WAVE files of any sample format. Header-only; bytes in a vector.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace foreign {

using Bytes = std::vector<uint8_t>;

inline void Le(Bytes& v, uint32_t x, int n) {
  for (int i = 0; i < n; i++) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
inline void SetLe32(Bytes& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; i++) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
inline uint32_t GetLe32(const Bytes& v, size_t at) {
  return static_cast<uint32_t>(v[at]) | static_cast<uint32_t>(v[at + 1]) << 8 |
         static_cast<uint32_t>(v[at + 2]) << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
}
inline void Tag(Bytes& v, const char* t) {
  for (int i = 0; i < 4; i++) v.push_back(static_cast<uint8_t>(t[i]));
}

// ---- BMP ----------------------------------------------------------------------------

// The file header and a BITMAPINFOHEADER of `infoSize` bytes (40, or 108 and
// 124 as image editors write them, with sRGB as the colour space), the
// palette's `colours` entries following it.
inline Bytes BmpHeaders(int32_t w, int32_t h, int bits, uint32_t colours, uint32_t infoSize = 40) {
  Bytes out{'B', 'M'};
  Le(out, 0, 4);  // bfSize, set by FinishBmp
  Le(out, 0, 4);
  Le(out, 14 + infoSize + 4 * colours, 4);
  Le(out, infoSize, 4);
  Le(out, static_cast<uint32_t>(w), 4);
  Le(out, static_cast<uint32_t>(h), 4);
  Le(out, 1, 2);
  Le(out, static_cast<uint32_t>(bits), 2);
  Le(out, 0, 4);  // BI_RGB
  Le(out, 0, 4);
  Le(out, 2835, 4);
  Le(out, 2835, 4);
  Le(out, colours, 4);
  Le(out, colours, 4);
  if (infoSize > 40) {
    Bytes rest(infoSize - 40, 0);
    // The colour masks are not used with BI_RGB; the colour space follows them.
    rest[16] = 'B', rest[17] = 'G', rest[18] = 'R', rest[19] = 's';
    out.insert(out.end(), rest.begin(), rest.end());
  }
  return out;
}
inline void FinishBmp(Bytes& file) { SetLe32(file, 2, static_cast<uint32_t>(file.size())); }

// A 40-byte-header BMP of the game's writer rewritten as an editor writes it:
// the info header grown to `infoSize` bytes, the palette and the rows behind it.
inline Bytes WithInfoHeader(const Bytes& bmp, uint32_t infoSize) {
  Bytes out(bmp.begin(), bmp.begin() + 54);
  SetLe32(out, 14, infoSize);
  SetLe32(out, 10, GetLe32(bmp, 10) + infoSize - 40);
  Bytes rest(infoSize - 40, 0);
  rest[16] = 'B', rest[17] = 'G', rest[18] = 'R', rest[19] = 's';
  out.insert(out.end(), rest.begin(), rest.end());
  out.insert(out.end(), bmp.begin() + 54, bmp.end());
  FinishBmp(out);
  return out;
}

// A plain 32-bit BMP: bottom row first, B, G, R and a fourth byte a pixel;
// `pixel` gives 0xAARRGGBB for (x, y) counted from the top.
inline Bytes Bmp32(int w, int h, const std::function<uint32_t(int, int)>& pixel) {
  Bytes out = BmpHeaders(w, h, 32, 0);
  for (int y = h - 1; y >= 0; y--)
    for (int x = 0; x < w; x++) Le(out, pixel(x, y), 4);
  FinishBmp(out);
  return out;
}

// A 4-bit BMP of 16 colours (0x00RRGGBB): two pixels a byte, rows aligned
// to 4 bytes, bottom row first; `index` gives the colour of (x, y).
inline Bytes Bmp4(int w, int h, const uint32_t (&palette)[16], const std::function<int(int, int)>& index) {
  Bytes out = BmpHeaders(w, h, 4, 16);
  for (uint32_t c : palette) Le(out, c & 0xFFFFFFu, 4);
  const size_t stride = (static_cast<size_t>(w + 1) / 2 + 3) & ~static_cast<size_t>(3);
  for (int y = h - 1; y >= 0; y--) {
    Bytes row(stride, 0);
    for (int x = 0; x < w; x++) row[x / 2] |= static_cast<uint8_t>((index(x, y) & 15) << (x % 2 ? 0 : 4));
    out.insert(out.end(), row.begin(), row.end());
  }
  FinishBmp(out);
  return out;
}

// An 8-bit BMP run-length packed (BI_RLE8), as image programs write
// palette pictures by default: each row as runs of (count, index) pairs and
// an end-of-line mark, then the end-of-picture mark; bottom row first.
inline Bytes Bmp8Rle(int w, int h, const std::function<int(int, int)>& index) {
  Bytes out = BmpHeaders(w, h, 8, 256);
  SetLe32(out, 30, 1);  // BI_RLE8
  for (uint32_t i = 0; i < 256; i++) Le(out, i * 0x010101u, 4);
  for (int y = h - 1; y >= 0; y--) {
    for (int x = 0; x < w;) {
      const int v = index(x, y) & 255;
      int n = 1;
      while (x + n < w && n < 255 && (index(x + n, y) & 255) == v) n++;
      out.push_back(static_cast<uint8_t>(n));
      out.push_back(static_cast<uint8_t>(v));
      x += n;
    }
    out.push_back(0);
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(1);
  FinishBmp(out);
  return out;
}

// ---- RIFF WAVE ------------------------------------------------------------------------

inline Bytes Chunk(const char* id, const Bytes& body, uint32_t size = UINT32_MAX) {
  Bytes v;
  Tag(v, id);
  Le(v, size == UINT32_MAX ? static_cast<uint32_t>(body.size()) : size, 4);
  v.insert(v.end(), body.begin(), body.end());
  if (body.size() % 2) v.push_back(0);
  return v;
}

inline Bytes Riff(const char* form, const std::vector<Bytes>& chunks) {
  Bytes body;
  Tag(body, form);
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  return Chunk("RIFF", body);
}

// The body of a "fmt " chunk; withSize adds the extra size word and `extra`.
// The block align is channels x bits / 8 (at least 1) unless given.
inline Bytes WaveFormat(uint16_t tag, int channels, uint32_t rate, int bits, const Bytes& extra = {},
                        bool withSize = false, int blockAlign = 0) {
  if (blockAlign == 0) blockAlign = channels * bits / 8 > 0 ? channels * bits / 8 : 1;
  Bytes f;
  Le(f, tag, 2);
  Le(f, static_cast<uint32_t>(channels), 2);
  Le(f, rate, 4);
  Le(f, rate * static_cast<uint32_t>(blockAlign), 4);
  Le(f, static_cast<uint32_t>(blockAlign), 2);
  Le(f, static_cast<uint32_t>(bits), 2);
  if (withSize) {
    Le(f, static_cast<uint32_t>(extra.size()), 2);
    f.insert(f.end(), extra.begin(), extra.end());
  }
  return f;
}

// The extra bytes of WAVE_FORMAT_EXTENSIBLE (0xFFFE) for integer PCM.
inline Bytes ExtensiblePcm(int validBits, uint32_t channelMask) {
  Bytes e;
  Le(e, static_cast<uint32_t>(validBits), 2);
  Le(e, channelMask, 4);
  static const uint8_t kPcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  e.insert(e.end(), kPcm, kPcm + 16);
  return e;
}

inline Bytes Wave(const Bytes& format, const Bytes& data) {
  return Riff("WAVE", {Chunk("fmt ", format), Chunk("data", data)});
}

// Samples in [-1, 1] as little-endian integer PCM of 8 (unsigned), 16, 24
// or 32 bits.
inline Bytes PcmSamples(const std::vector<double>& samples, int bits) {
  Bytes out;
  for (double s : samples) {
    if (bits == 8) {
      out.push_back(static_cast<uint8_t>(128 + static_cast<int>(s * 127)));
    } else {
      const double full = static_cast<double>((int64_t{1} << (bits - 1)) - 1);
      Le(out, static_cast<uint32_t>(static_cast<int64_t>(s * full)), bits / 8);
    }
  }
  return out;
}

}  // namespace foreign
