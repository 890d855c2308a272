// Writers of the game's picture files: 8-bit and 24-bit BMP (and ".msk" rule
// masks, which are 8-bit BMPs), and the ABM kinds 24, 32 and -8 and the frame
// sets 1, 2, 3. Header-only, so that the tests make their fixtures with them.
//
// Pictures are top-down here; files are written bottom row first where the
// format stores rows (kinds 8 and 24), top row first for the streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace imagegen {

using Bytes = std::vector<uint8_t>;

// A 32-bit pixel: 0xAARRGGBB (B, G, R, A in memory).
inline uint32_t Argb(int a, int r, int g, int b) {
  return static_cast<uint32_t>(a & 255) << 24 | static_cast<uint32_t>(r & 255) << 16 |
         static_cast<uint32_t>(g & 255) << 8 | static_cast<uint32_t>(b & 255);
}
inline int A(uint32_t p) { return p >> 24; }
inline int R(uint32_t p) { return (p >> 16) & 255; }
inline int G(uint32_t p) { return (p >> 8) & 255; }
inline int B(uint32_t p) { return p & 255; }

struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // top-down rows
  Picture() = default;
  Picture(int width, int height, uint32_t fill = 0)
      : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
  uint32_t& At(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
  // The w x h part at (x, y); pixels outside are 0.
  Picture Crop(int x, int y, int cw, int ch) const {
    Picture c(cw, ch);
    for (int j = 0; j < ch; j++)
      for (int i = 0; i < cw; i++)
        if (x + i >= 0 && x + i < w && y + j >= 0 && y + j < h) c.At(i, j) = At(x + i, y + j);
    return c;
  }
};

// A palette picture: indices, an alpha byte a pixel (kind -8) and 256
// palette entries 0x00RRGGBB.
struct IndexedPicture {
  int w = 0, h = 0;
  std::vector<uint8_t> index;
  std::vector<uint8_t> alpha;
  uint32_t palette[256] = {};
  IndexedPicture() = default;
  IndexedPicture(int width, int height)
      : w(width),
        h(height),
        index(static_cast<size_t>(width) * height),
        alpha(static_cast<size_t>(width) * height, 255) {}
  uint8_t& At(int x, int y) { return index[static_cast<size_t>(y) * w + x]; }
};

inline void Put16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Set32(Bytes& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The 14-byte file header and the 40-byte BITMAPINFOHEADER. bitCount's low
// byte is the picture kind (-8 is written as 0xF8). bfSize is set by Finish.
inline Bytes Headers(uint32_t offBits, int32_t w, int32_t h, int kind, uint32_t colours = 0) {
  Bytes out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, 0);  // bfSize
  Put32(out, 0);  // reserved
  Put32(out, offBits);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(w));
  Put32(out, static_cast<uint32_t>(h));
  Put16(out, 1);
  Put16(out, static_cast<uint8_t>(kind));
  Put32(out, 0);  // BI_RGB
  Put32(out, 0);  // biSizeImage
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, colours);
  Put32(out, 0);
  return out;
}
inline void Finish(Bytes& file) { Set32(file, 2, static_cast<uint32_t>(file.size())); }

inline void PutPalette(Bytes& out, const uint32_t* palette) {
  for (int i = 0; i < 256; i++) Put32(out, palette[i] & 0xFFFFFFu);
}

// 24-bit BMP (also the plain ABM kind 24). topDown writes a negative height
// and the rows in order.
inline Bytes WriteBmp24(const Picture& p, bool topDown = false) {
  Bytes out = Headers(54, p.w, topDown ? -p.h : p.h, 24);
  size_t stride = (static_cast<size_t>(p.w) * 3 + 3) & ~static_cast<size_t>(3);
  for (int r = 0; r < p.h; r++) {
    int y = topDown ? r : p.h - 1 - r;
    size_t start = out.size();
    for (int x = 0; x < p.w; x++) {
      uint32_t c = p.At(x, y);
      out.push_back(static_cast<uint8_t>(B(c)));
      out.push_back(static_cast<uint8_t>(G(c)));
      out.push_back(static_cast<uint8_t>(R(c)));
    }
    out.resize(start + stride, 0);
  }
  Finish(out);
  return out;
}

// 8-bit BMP (and ".msk" rule masks: the indices are the mask levels).
inline Bytes WriteBmp8(const IndexedPicture& p, bool topDown = false) {
  Bytes out = Headers(54 + 1024, p.w, topDown ? -p.h : p.h, 8, 256);
  PutPalette(out, p.palette);
  size_t stride = (static_cast<size_t>(p.w) + 3) & ~static_cast<size_t>(3);
  for (int r = 0; r < p.h; r++) {
    int y = topDown ? r : p.h - 1 - r;
    size_t start = out.size();
    out.insert(out.end(), p.index.begin() + static_cast<ptrdiff_t>(y) * p.w,
               p.index.begin() + static_cast<ptrdiff_t>(y + 1) * p.w);
    out.resize(start + stride, 0);
  }
  Finish(out);
  return out;
}

// The run-length stream of a 32-bit picture (top row first): pixels of
// alpha 0 as zero runs, of alpha 255 as literal runs, others one pair a
// colour byte with the alpha as its code.
inline Bytes EncodeRle32(const Picture& p) {
  Bytes out;
  const size_t n = p.px.size() * 3;
  auto byteAt = [&](size_t i) {
    uint32_t c = p.px[i / 3];
    int k = static_cast<int>(i % 3);
    return static_cast<uint8_t>(k == 0 ? B(c) : k == 1 ? G(c) : R(c));
  };
  auto alphaAt = [&](size_t i) { return A(p.px[i / 3]); };
  size_t i = 0;
  while (i < n) {
    int a = alphaAt(i);
    if (a == 0 || a == 255) {
      size_t j = i;
      while (j < n && j - i < 255 && alphaAt(j) == a) j++;
      out.push_back(static_cast<uint8_t>(a));
      out.push_back(static_cast<uint8_t>(j - i));
      if (a == 255)
        for (size_t k = i; k < j; k++) out.push_back(byteAt(k));
      i = j;
    } else {
      out.push_back(static_cast<uint8_t>(a));
      out.push_back(byteAt(i));
      i++;
    }
  }
  return out;
}

// The palette stream of an indexed picture with alpha.
inline Bytes EncodePalRle(const IndexedPicture& p) {
  Bytes out;
  const size_t n = p.index.size();
  size_t i = 0;
  while (i < n) {
    int a = p.alpha[i];
    if (a == 0 || a == 255) {
      size_t j = i;
      while (j < n && j - i < 255 && p.alpha[j] == a) j++;
      out.push_back(static_cast<uint8_t>(a));
      out.push_back(static_cast<uint8_t>(j - i));
      if (a == 255)
        out.insert(out.end(), p.index.begin() + static_cast<ptrdiff_t>(i), p.index.begin() + static_cast<ptrdiff_t>(j));
      i = j;
    } else {
      out.push_back(static_cast<uint8_t>(a));
      out.push_back(p.index[i]);
      i++;
    }
  }
  return out;
}

// ABM kind 32.
inline Bytes WriteAbm32(const Picture& p) {
  Bytes out = Headers(54, p.w, p.h, 32);
  Bytes s = EncodeRle32(p);
  out.insert(out.end(), s.begin(), s.end());
  Finish(out);
  return out;
}

// ABM kind -8: the palette at 54, the stream after it.
inline Bytes WriteAbmPal(const IndexedPicture& p) {
  Bytes out = Headers(54 + 1024, p.w, p.h, -8, 256);
  PutPalette(out, p.palette);
  Bytes s = EncodePalRle(p);
  out.insert(out.end(), s.begin(), s.end());
  Finish(out);
  return out;
}

// One animation: its type (1 blink, 2 lip sync, other a loop) and cells.
struct Animation {
  int type = 0;
  std::vector<uint16_t> cells;
};
inline Bytes AnimationTable(const std::vector<Animation>& anims) {
  Bytes out;
  for (const Animation& a : anims) {
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(a.type));
    Put16(out, static_cast<uint32_t>(a.cells.size()));
    for (uint16_t c : a.cells) Put16(out, c);
  }
  return out;
}

// A frame set: the headers (biHeight the frame height), the extension header,
// the frame offsets, the table, then the frames' data in order.
inline Bytes WriteFrameSet(int kind, int w, int h, int tracks, const std::vector<Bytes>& frames, const Bytes& table) {
  size_t tableAt = 66 + 4 * frames.size();
  size_t dataAt = tableAt + table.size();
  Bytes out = Headers(static_cast<uint32_t>(dataAt), w, h, kind);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(tracks));
  Put16(out, static_cast<uint32_t>(frames.size()));
  Put16(out, 0);
  Put32(out, static_cast<uint32_t>(table.size()));
  size_t at = dataAt;
  for (const Bytes& f : frames) {
    Put32(out, static_cast<uint32_t>(at));
    at += f.size();
  }
  out.insert(out.end(), table.begin(), table.end());
  for (const Bytes& f : frames) out.insert(out.end(), f.begin(), f.end());
  Finish(out);
  return out;
}

// Kind 1 (frame 0 raw B, G, R, unpadded, top row first; later frames as
// streams) or kind 3 (every frame a stream). All frames are w x h.
inline Bytes WriteAbmAnim(int kind, const std::vector<Picture>& frames, int tracks,
                          const std::vector<Animation>& anims) {
  std::vector<Bytes> data;
  for (size_t k = 0; k < frames.size(); k++) {
    const Picture& f = frames[k];
    if (kind == 1 && k == 0) {
      Bytes raw;
      for (uint32_t c : f.px) {
        raw.push_back(static_cast<uint8_t>(B(c)));
        raw.push_back(static_cast<uint8_t>(G(c)));
        raw.push_back(static_cast<uint8_t>(R(c)));
      }
      data.push_back(raw);
    } else {
      data.push_back(EncodeRle32(f));
    }
  }
  int w = frames.empty() ? 0 : frames[0].w, h = frames.empty() ? 0 : frames[0].h;
  return WriteFrameSet(kind, w, h, tracks, data, AnimationTable(anims));
}

// One frame of a multi-part picture: its rectangle, its track byte, pixels.
struct Part {
  int x = 0, y = 0;
  int track = 0;
  Picture pixels;
};
// Kind 2: frame 0 is the whole base picture (its size is the file's).
inline Bytes WriteAbmParts(const std::vector<Part>& parts, int tracks, const std::vector<Animation>& anims) {
  std::vector<Bytes> data;
  for (const Part& p : parts) {
    Bytes f;
    Put32(f, static_cast<uint32_t>(p.x));
    Put32(f, static_cast<uint32_t>(p.y));
    Put32(f, static_cast<uint32_t>(p.pixels.w));
    Put32(f, static_cast<uint32_t>(p.pixels.h));
    f.push_back(static_cast<uint8_t>(p.track));
    Bytes s = EncodeRle32(p.pixels);
    f.insert(f.end(), s.begin(), s.end());
    data.push_back(f);
  }
  int w = parts.empty() ? 0 : parts[0].pixels.w, h = parts.empty() ? 0 : parts[0].pixels.h;
  return WriteFrameSet(2, w, h, tracks, data, AnimationTable(anims));
}

// A palette picture from a 32-bit one: its distinct colours (of pixels that
// show) when there are at most 255, else the colours reduced to 3-3-2 bits.
// Entry 0 is black, kept for transparent pixels.
inline IndexedPicture Quantize(const Picture& p) {
  IndexedPicture q(p.w, p.h);
  std::vector<uint32_t> colours;
  bool exact = true;
  for (uint32_t c : p.px) {
    if (A(c) == 0) continue;
    uint32_t rgb = c & 0xFFFFFFu;
    bool known = false;
    for (uint32_t k : colours)
      if (k == rgb) {
        known = true;
        break;
      }
    if (!known) {
      colours.push_back(rgb);
      if (colours.size() > 255) {
        exact = false;
        break;
      }
    }
  }
  if (exact) {
    for (size_t i = 0; i < colours.size(); i++) q.palette[i + 1] = colours[i];
  } else {
    for (int i = 0; i < 256; i++)
      q.palette[i] = static_cast<uint32_t>((i >> 5) * 255 / 7) << 16 |
                     static_cast<uint32_t>(((i >> 2) & 7) * 255 / 7) << 8 | static_cast<uint32_t>((i & 3) * 255 / 3);
  }
  for (size_t i = 0; i < p.px.size(); i++) {
    uint32_t c = p.px[i];
    q.alpha[i] = static_cast<uint8_t>(A(c));
    if (A(c) == 0) {
      q.index[i] = 0;
    } else if (exact) {
      uint32_t rgb = c & 0xFFFFFFu;
      for (size_t k = 0; k < colours.size(); k++)
        if (colours[k] == rgb) q.index[i] = static_cast<uint8_t>(k + 1);
    } else {
      q.index[i] = static_cast<uint8_t>((R(c) >> 5) << 5 | (G(c) >> 5) << 2 | (B(c) >> 6));
    }
  }
  return q;
}

}  // namespace imagegen
