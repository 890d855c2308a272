// The blending and tinting kernels behind one call, and a per-pixel model of
// their formulas, shared by the value and the clipping tests.
#pragma once

#include <algorithm>
#include <cstdint>

#include "gfx/blit.h"
#include "gfx/simd.h"
#include "pixels.h"

namespace kernels {

// Call runs one kernel, picked by K, on whole buffers, and Model works out from single packed
// pixels what that kernel should give. Both take the same K and param, and K decides whether param
// is an opacity, a tint level, a packed colour or unused. The fixed colour of ColorRect and
// ColorRef is written in both functions and must agree.
enum class K {
  Alpha,
  Const,
  Level,
  Add,
  BlendBlit,
  AlphaAdd,
  ColorRect,
  ColorRef,
  TintCopy,
  TintComposite,
  Packed0,
  Packed1,
  ConstOver
};

// Kept by hand: an enumerator missing here is skipped by loops over the array.
inline constexpr K kAllKernels[] = {K::Alpha,     K::Const,    K::Level,    K::Add,           K::BlendBlit, K::AlphaAdd,
                                    K::ColorRect, K::ColorRef, K::TintCopy, K::TintComposite, K::Packed0,   K::Packed1,
                                    K::ConstOver};

// Depends on enumerator order: Alpha to AlphaAdd must stay together at the front.
inline bool HasMmxPath(K k) { return k <= K::AlphaAdd || k == K::ConstOver; }

inline void Call(K k, long long param, CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy,
                 CBuffer* src2 = nullptr, int sx2 = 0, int sy2 = 0) {
  // Levels may be negative, so they go through int; the packed tints take param's low 32 bits
  // instead.
  int p = (int)param;
  switch (k) {
    case K::Alpha:
      AlphaBlend32(src, dst, dx, dy, w, h, sx, sy);
      break;
    case K::Const:
      AlphaBlendConst32(src, dst, dx, dy, w, h, sx, sy, p);
      break;
    case K::Level:
      BlendBlitLevel(src, dst, dx, dy, w, h, sx, sy, p);
      break;
    case K::Add:
      AddBlit(src, dst, dx, dy, w, h, sx, sy);
      break;
    case K::BlendBlit:
      AlphaBlendBlit(src, dst, dx, dy, w, h, sx, sy, src2, sx2, sy2);
      break;
    case K::AlphaAdd:
      AlphaAddBlit(src, dst, dx, dy, w, h, sx, sy, src2, sx2, sy2);
      break;
    case K::ColorRect:
      BlendColorByAlphaRect(src, dst, dx, dy, w, h, sx, sy, 255, 0, 10);
      break;
    case K::ColorRef:
      BlendColorByAlpha(src, dst, dx, dy, w, h, sx, sy, RGB(255, 0, 10));
      break;
    case K::TintCopy:
      TintCopy(src, dst, dx, dy, w, h, sx, sy, 0, 0, 0, p);
      break;
    case K::TintComposite:
      TintComposite(src, dst, dx, dy, w, h, sx, sy, 0, 0, 0, p);
      break;
    case K::Packed0:
      TintDrawPacked(src, dst, dx, dy, w, h, sx, sy, (DWORD)param, 0);
      break;
    case K::Packed1:
      TintDrawPacked(src, dst, dx, dy, w, h, sx, sy, (DWORD)param, 1);
      break;
    case K::ConstOver:
      AlphaBlendConst32Over(src, dst, dx, dy, w, h, sx, sy, p, src2, sx2, sy2);
      break;
  }
}

// ---- the formulas, one pixel at a time --------------------------------------------
inline int B8(int d, int s, int a) { return d + (((s - d) * a) >> 8); }
// The weight is at most 127 when it comes from a >> 1, so a full blend falls short: d = 0, s = 255
// gives 32385 >> 7 = 253.
inline int B7(int d, int s, int w) { return std::clamp(d + (((s - d) * w) >> 7), 0, 255); }

inline uint32_t Model(K k, long long param, bool mmx, uint32_t sp, uint32_t dp, uint32_t tp) {
  int s[4], d[4], t[4], r[4] = {};
  for (int c = 0; c < 4; c++) {
    s[c] = (sp >> (8 * c)) & 255;
    d[c] = (dp >> (8 * c)) & 255;
    t[c] = (tp >> (8 * c)) & 255;
  }
  int p = (int)param;
  // With mmx the alpha channel is blended like the colours; without it r[3] becomes the weight
  // itself, which some cases then overwrite.
  auto blend = [&](const int* base, int a) {
    for (int c = 0; c < 4; c++) r[c] = mmx ? B7(base[c], s[c], a >> 1) : (c < 3 ? B8(base[c], s[c], a) : a);
  };
  switch (k) {
    case K::Alpha:
      blend(d, s[3]);
      break;
    case K::Const:
    case K::ConstOver: {
      // ConstOver blends over the second source, as over a copy of it.
      const int* base = k == K::ConstOver ? t : d;
      int a = std::clamp(p, 0, 255);
      blend(base, a);
      if (!mmx) r[3] = base[3];
      break;
    }
    case K::Level:
      // From 255 up the source alpha is used unscaled, since 255 * 255 >> 8 would lose a step and
      // give 254. A level of 128 with alpha 200 gives 100.
      blend(d, p >= 255 ? s[3] : (std::max(p, 0) * s[3]) >> 8);
      break;
    case K::Add:
      for (int c = 0; c < 4; c++) r[c] = std::min(d[c] + s[c], 255);
      if (!mmx) r[3] = d[3];
      break;
    case K::BlendBlit:
      blend(t, s[3]);
      break;
    case K::AlphaAdd:
      // Source over second source first, then the destination is added, capped at 255. Without mmx
      // alpha stays out of the sum.
      blend(t, s[3]);
      for (int c = 0; c < 4; c++)
        if (mmx || c < 3) r[c] = std::min(r[c] + d[c], 255);
      break;
    case K::ColorRect:
    case K::ColorRef: {
      int col[3] = {10, 0, 255};
      for (int c = 0; c < 3; c++) r[c] = B8(d[c], col[c], s[3]);
      r[3] = d[3];
      break;
    }
    case K::TintCopy:
    case K::TintComposite:
    case K::Packed0:
    case K::Packed1: {
      // The level sits in the top byte; the unpacked kernels tint towards black, so their colour
      // bits are 0.
      uint32_t tint = (k == K::TintCopy || k == K::TintComposite) ? (uint32_t)p << 24 : (uint32_t)param;
      int col[3] = {(int)(tint >> 16) & 255, (int)(tint >> 8) & 255, (int)tint & 255};
      int level = (int)(tint >> 24);
      bool composite = k == K::TintComposite || k == K::Packed1;
      for (int c = 0; c < 3; c++) {
        // Tint before compositing: s = 200 towards 0 at level 128 gives 100, which at alpha 128
        // over 0 gives 50.
        int u = B8(s[c], col[c], level);
        r[c] = composite ? B8(d[c], u, s[3]) : u;
      }
      r[3] = s[3];
      break;
    }
  }
  return Bgra(r[0], r[1], r[2], r[3]);
}

// Resets the level when the scope ends, even if a failed ASSERT returns early.
struct VectorLevelGuard {
  ~VectorLevelGuard() { gfx_detail::SetVectorLevel(-1); }
};

}  // namespace kernels
