// Pictures for the transition and raster kernel tests: 800x600 frames, solid
// or with colours that name their own position, and row checks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pixels.h"

namespace trans {

constexpr int kW = 800, kH = 600;
// What a kernel must not touch.
constexpr uint32_t kSentinel = 0x77123456;

inline uint32_t Rgb(uint32_t v) { return v & 0x00FFFFFFu; }

// Every pixel's colour names its column (bits 0-9) and row (bits 10-19); the
// fourth byte is 0x5A.
inline void FillCoords(Pic& p) {
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) p.Set(x, y, (uint32_t)x | (uint32_t)y << 10 | 0x5A000000u);
}
inline uint32_t Coord(int x, int y) { return (uint32_t)x | (uint32_t)y << 10; }

// The pixel words of a row (the pictures' rows are 4-byte aligned).
inline uint32_t* Row(Pic& p, int y) { return reinterpret_cast<uint32_t*>(p.At(0, y)); }

inline Pic Solid(int w, int h, uint32_t v, int* mmx = nullptr) {
  Pic p(w, h, mmx);
  std::fill(Row(p, 0), Row(p, 0) + w, v);
  for (int y = 1; y < h; y++) memcpy(Row(p, y), Row(p, 0), (size_t)w * 4);
  return p;
}

// Runs [x0, x1) of a row and the colour (B, G, R) each must have.
struct Span {
  int x0, x1;
  uint32_t rgb;
};
inline ::testing::AssertionResult RowIs(Pic& p, int y, std::vector<Span> runs) {
  const uint32_t* row = Row(p, y);
  for (const Span& r : runs)
    for (int x = r.x0; x < r.x1; x++)
      if (Rgb(row[x]) != r.rgb)
        return ::testing::AssertionFailure()
               << "row " << y << " column " << x << ": " << Hex(p.Px(x, y)) << ", want " << Hex(r.rgb);
  return ::testing::AssertionSuccess();
}
// Every pixel of the picture, all four bytes.
inline ::testing::AssertionResult AllAre(Pic& p, uint32_t v) {
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++)
      if (Row(p, y)[x] != v)
        return ::testing::AssertionFailure() << x << "," << y << ": " << Hex(p.Px(x, y)) << ", want " << Hex(v);
  return ::testing::AssertionSuccess();
}
inline ::testing::AssertionResult AllRgb(Pic& p, uint32_t rgb) {
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++)
      if (Rgb(Row(p, y)[x]) != rgb)
        return ::testing::AssertionFailure() << x << "," << y << ": " << Hex(p.Px(x, y)) << ", want " << Hex(rgb);
  return ::testing::AssertionSuccess();
}

// A view of w x h pixels over the top-left of a larger picture (its stride),
// so that the columns beyond it are memory the kernel may not touch.
struct SubView {
  CBuffer buf;
  SubView(Pic& p, int w, int h) {
    InitImageHeader(&buf, w, 32, h, p.mem.data());
    buf.m_nStride = p.Stride();
    buf.m_pMmx = p.buf.m_pMmx;
  }
};

}  // namespace trans
