// The plain 8-bit stretch, as StretchBlit8 was before it copied repeated
// rows and filled runs: a table of source columns, then every pixel of the
// plane gathered through it. StretchBlit8 must give the same bytes; the
// tests and the kernel benchmark compare them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gfx/clip.h"
#include "gfx/scale.h"

namespace stretch8ref {

inline void StretchBlit8(CBuffer* dst, int w, int h, CBuffer* src, int sw, int sh) {
  gfx_detail::Surf D = gfx_detail::SurfOf(dst, 1), S = gfx_detail::SurfOf(src, 1);
  if (D.Empty() || S.Empty()) return;
  w = std::min(w, D.w);
  h = std::min(h, D.h);
  if (w <= 0 || h <= 0) return;
  std::vector<int> col((size_t)w);
  MakeScaleTable(col.data(), 0, sw, w);
  for (int& x : col) x = std::clamp(x, 0, S.w - 1);
  for (int i = 0; i < h; i++) {
    // Row r of the picture counted from its top lies at memory row sh-1-r.
    int64_t m = std::clamp<int64_t>((int64_t)sh - 1 - ScaleIndex(0, sh, h, i), 0, S.h - 1);
    const BYTE* srow = S.At(0, (int)m, 1);
    BYTE* d = D.At(0, i, 1);
    for (int j = 0; j < w; j++) d[j] = srow[col[(size_t)j]];
  }
}

}  // namespace stretch8ref
