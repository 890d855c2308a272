// Per-pixel operations of the blending kernels, each in a scalar form (One)
// and a vector form over V::kPixels pixels (Vec), giving the same bytes.
//
// V is a vector traits class (SSE2 in simd.h, AVX2 in blend_avx2.cpp). Every
// function here is a template over V, so that the translation unit compiled
// for AVX2 instantiates copies of its own and never lends AVX2 code to the
// others; the only other functions called are those of clip.h, which that
// unit compiles for the base instruction set.
//
// Vector arithmetic runs on 16-bit lanes, one lane a byte: lanes 0..3 hold
// B, G, R, A of the first pixel of a half, and so on.
#pragma once

#include "gfx/clip.h"

namespace gfx_detail {

// ---- drivers --------------------------------------------------------------------
// Runs op over every row of a clipped blit. S[0] is the destination, S[1] the
// source, S[2] the second source (when n is 3).
template <class V, class Op>
inline void RunBlit(const Surf* S, const Blit& b, int n, const Op& op) {
  for (int row = 0; row < b.h; row++) {
    BYTE* d = S[0].At(b.x[0], b.y[0] + row, 4);
    const BYTE* s = S[1].At(b.x[1], b.y[1] + row, 4);
    const BYTE* t = n > 2 ? S[2].At(b.x[2], b.y[2] + row, 4) : s;
    int i = 0;
    for (; i + V::kPixels <= b.w; i += V::kPixels) op.template Vec<V>(d + 4 * i, s + 4 * i, t + 4 * i);
    for (; i < b.w; i++) op.template One<V>(d + 4 * i, s + 4 * i, t + 4 * i);
  }
}

// Scalar only (machines without a vector unit); V only names the instance.
template <class V, class Op>
inline void RunBlitScalar(const Surf* S, const Blit& b, int n, const Op& op) {
  for (int row = 0; row < b.h; row++) {
    BYTE* d = S[0].At(b.x[0], b.y[0] + row, 4);
    const BYTE* s = S[1].At(b.x[1], b.y[1] + row, 4);
    const BYTE* t = n > 2 ? S[2].At(b.x[2], b.y[2] + row, 4) : s;
    for (int i = 0; i < b.w; i++) op.template One<V>(d + 4 * i, s + 4 * i, t + 4 * i);
  }
}

// ---- vector helpers ---------------------------------------------------------------
// (diff x a) >> 8, arithmetic, exact for diff in -255..255 and a in 0..256:
// bits 8..23 of the 32-bit product.
template <class V>
inline typename V::T MulShr8(typename V::T diff, typename V::T a) {
  return V::Or(V::template Srli16<8>(V::MulLo16(diff, a)), V::template Slli16<8>(V::MulHi16(diff, a)));
}
// (diff x w) >> 7 for w in 0..127 (the product fits 16 bits).
template <class V>
inline typename V::T MulShr7(typename V::T diff, typename V::T w) {
  return V::template Srai16<7>(V::MulLo16(diff, w));
}
// Lanes of the fourth byte of each pixel.
template <class V>
inline typename V::T AlphaLane16() {
  return V::Set64(0xFFFF000000000000ull);
}
// The fourth byte of each pixel in packed form.
template <class V>
inline typename V::T AlphaByte() {
  return V::Set32(0xFF000000u);
}
// a where mask is set, else b.
template <class V>
inline typename V::T Select(typename V::T mask, typename V::T a, typename V::T b) {
  return V::Or(V::And(mask, a), V::AndNot(mask, b));
}

// ---- operations ---------------------------------------------------------------------
// Each op: One(d, s, t) for one pixel, Vec<V>(d, s, t) for V::kPixels pixels.
// s is the source, t the second source (AlphaBlendBlit / AlphaAddBlit).

// AlphaBlend32, plain: B, G, R blended by source A; fourth := A.
struct OpAlphaPlain {
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE*) const {
    int a = s[3];
    for (int c = 0; c < 3; c++) d[c] = (BYTE)Blend8(d[c], s[c], a);
    d[3] = (BYTE)a;
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE*) const {
    using T = typename V::T;
    T s = V::Load(sp), d = V::Load(dp), m = AlphaLane16<V>();
    T sl = V::Lo16(s), sh = V::Hi16(s), dl = V::Lo16(d), dh = V::Hi16(d);
    T al = V::AlphaLanes(sl), ah = V::AlphaLanes(sh);
    T rl = Select<V>(m, al, V::Add16(dl, MulShr8<V>(V::Sub16(sl, dl), al)));
    T rh = Select<V>(m, ah, V::Add16(dh, MulShr8<V>(V::Sub16(sh, dh), ah)));
    V::Store(dp, V::Pack(rl, rh));
  }
};

// AlphaBlend32, MMX: all four bytes by (A >> 1) >> 7.
struct OpAlphaMmx {
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE*) const {
    int w = s[3] >> 1;
    for (int c = 0; c < 4; c++) d[c] = (BYTE)Blend7(d[c], s[c], w);
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE*) const {
    using T = typename V::T;
    T s = V::Load(sp), d = V::Load(dp);
    T sl = V::Lo16(s), sh = V::Hi16(s), dl = V::Lo16(d), dh = V::Hi16(d);
    T wl = V::template Srli16<1>(V::AlphaLanes(sl)), wh = V::template Srli16<1>(V::AlphaLanes(sh));
    T rl = V::Add16(dl, MulShr7<V>(V::Sub16(sl, dl), wl));
    T rh = V::Add16(dh, MulShr7<V>(V::Sub16(sh, dh), wh));
    V::Store(dp, V::Pack(rl, rh));
  }
};

// AlphaBlendConst32, plain: B, G, R by a constant; fourth unchanged.
struct OpConstPlain {
  int a;
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE*) const {
    for (int c = 0; c < 3; c++) d[c] = (BYTE)Blend8(d[c], s[c], a);
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE*) const {
    using T = typename V::T;
    T s = V::Load(sp), d = V::Load(dp), k = V::Set16((short)a);
    T sl = V::Lo16(s), sh = V::Hi16(s), dl = V::Lo16(d), dh = V::Hi16(d);
    T rl = V::Add16(dl, MulShr8<V>(V::Sub16(sl, dl), k));
    T rh = V::Add16(dh, MulShr8<V>(V::Sub16(sh, dh), k));
    V::Store(dp, Select<V>(AlphaByte<V>(), d, V::Pack(rl, rh)));
  }
};

// AlphaBlendConst32, MMX: all four bytes by (alpha >> 1) >> 7.
struct OpConstMmx {
  int a;
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE*) const {
    int w = a >> 1;
    for (int c = 0; c < 4; c++) d[c] = (BYTE)Blend7(d[c], s[c], w);
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE*) const {
    using T = typename V::T;
    T s = V::Load(sp), d = V::Load(dp), w = V::Set16((short)(a >> 1));
    T sl = V::Lo16(s), sh = V::Hi16(s), dl = V::Lo16(d), dh = V::Hi16(d);
    T rl = V::Add16(dl, MulShr7<V>(V::Sub16(sl, dl), w));
    T rh = V::Add16(dh, MulShr7<V>(V::Sub16(sh, dh), w));
    V::Store(dp, V::Pack(rl, rh));
  }
};

// AlphaBlendConst32 of the source over a second picture (t), written to the
// destination: the bytes of copying t there and blending over it.
struct OpConstOverPlain {
  int a;
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE* t) const {
    for (int c = 0; c < 3; c++) d[c] = (BYTE)Blend8(t[c], s[c], a);
    d[3] = t[3];
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE* tp) const {
    using T = typename V::T;
    T s = V::Load(sp), b = V::Load(tp), k = V::Set16((short)a);
    T sl = V::Lo16(s), sh = V::Hi16(s), bl = V::Lo16(b), bh = V::Hi16(b);
    T rl = V::Add16(bl, MulShr8<V>(V::Sub16(sl, bl), k));
    T rh = V::Add16(bh, MulShr8<V>(V::Sub16(sh, bh), k));
    V::Store(dp, Select<V>(AlphaByte<V>(), b, V::Pack(rl, rh)));
  }
};

struct OpConstOverMmx {
  int a;
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE* t) const {
    int w = a >> 1;
    for (int c = 0; c < 4; c++) d[c] = (BYTE)Blend7(t[c], s[c], w);
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE* tp) const {
    using T = typename V::T;
    T s = V::Load(sp), b = V::Load(tp), w = V::Set16((short)(a >> 1));
    T sl = V::Lo16(s), sh = V::Hi16(s), bl = V::Lo16(b), bh = V::Hi16(b);
    T rl = V::Add16(bl, MulShr7<V>(V::Sub16(sl, bl), w));
    T rh = V::Add16(bh, MulShr7<V>(V::Sub16(sh, bh), w));
    V::Store(dp, V::Pack(rl, rh));
  }
};

// BlendBlitLevel: weight a' = level x A >> 8, or A itself when full is set.
// The level is 0..254 when full is 0.
template <class V>
inline typename V::T LevelWeight(typename V::T alphaLanes, typename V::T level, bool full) {
  return full ? alphaLanes : V::template Srli16<8>(V::MulLo16(alphaLanes, level));
}

struct OpLevelPlain {
  int level;
  bool full;
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE*) const {
    int a = full ? s[3] : (level * s[3]) >> 8;
    for (int c = 0; c < 3; c++) d[c] = (BYTE)Blend8(d[c], s[c], a);
    d[3] = (BYTE)a;
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE*) const {
    using T = typename V::T;
    T s = V::Load(sp), d = V::Load(dp), m = AlphaLane16<V>(), k = V::Set16((short)level);
    T sl = V::Lo16(s), sh = V::Hi16(s), dl = V::Lo16(d), dh = V::Hi16(d);
    T al = LevelWeight<V>(V::AlphaLanes(sl), k, full), ah = LevelWeight<V>(V::AlphaLanes(sh), k, full);
    T rl = Select<V>(m, al, V::Add16(dl, MulShr8<V>(V::Sub16(sl, dl), al)));
    T rh = Select<V>(m, ah, V::Add16(dh, MulShr8<V>(V::Sub16(sh, dh), ah)));
    V::Store(dp, V::Pack(rl, rh));
  }
};

struct OpLevelMmx {
  int level;
  bool full;
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE*) const {
    int a = full ? s[3] : (level * s[3]) >> 8;
    int w = a >> 1;
    for (int c = 0; c < 4; c++) d[c] = (BYTE)Blend7(d[c], s[c], w);
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE*) const {
    using T = typename V::T;
    T s = V::Load(sp), d = V::Load(dp), k = V::Set16((short)level);
    T sl = V::Lo16(s), sh = V::Hi16(s), dl = V::Lo16(d), dh = V::Hi16(d);
    T wl = V::template Srli16<1>(LevelWeight<V>(V::AlphaLanes(sl), k, full));
    T wh = V::template Srli16<1>(LevelWeight<V>(V::AlphaLanes(sh), k, full));
    T rl = V::Add16(dl, MulShr7<V>(V::Sub16(sl, dl), wl));
    T rh = V::Add16(dh, MulShr7<V>(V::Sub16(sh, dh), wh));
    V::Store(dp, V::Pack(rl, rh));
  }
};

// AddBlit, plain: B, G, R saturated sums; fourth unchanged.
struct OpAddPlain {
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE*) const {
    for (int c = 0; c < 3; c++) d[c] = (BYTE)Min255(d[c] + s[c]);
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE*) const {
    using T = typename V::T;
    T d = V::Load(dp);
    V::Store(dp, Select<V>(AlphaByte<V>(), d, V::AddsU8(d, V::Load(sp))));
  }
};

// AddBlit, MMX: all four bytes saturated.
struct OpAddMmx {
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE*) const {
    for (int c = 0; c < 4; c++) d[c] = (BYTE)Min255(d[c] + s[c]);
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE*) const {
    V::Store(dp, V::AddsU8(V::Load(dp), V::Load(sp)));
  }
};

// AlphaBlendBlit, plain: t + ((s - t) x A >> 8) for B, G, R; fourth := A.
struct OpBlendBlitPlain {
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE* t) const {
    int a = s[3];
    for (int c = 0; c < 3; c++) d[c] = (BYTE)Blend8(t[c], s[c], a);
    d[3] = (BYTE)a;
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE* tp) const {
    using T = typename V::T;
    T s = V::Load(sp), t = V::Load(tp), m = AlphaLane16<V>();
    T sl = V::Lo16(s), sh = V::Hi16(s), tl = V::Lo16(t), th = V::Hi16(t);
    T al = V::AlphaLanes(sl), ah = V::AlphaLanes(sh);
    T rl = Select<V>(m, al, V::Add16(tl, MulShr8<V>(V::Sub16(sl, tl), al)));
    T rh = Select<V>(m, ah, V::Add16(th, MulShr8<V>(V::Sub16(sh, th), ah)));
    V::Store(dp, V::Pack(rl, rh));
  }
};

struct OpBlendBlitMmx {
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE* t) const {
    int w = s[3] >> 1;
    for (int c = 0; c < 4; c++) d[c] = (BYTE)Blend7(t[c], s[c], w);
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE* tp) const {
    using T = typename V::T;
    T s = V::Load(sp), t = V::Load(tp);
    T sl = V::Lo16(s), sh = V::Hi16(s), tl = V::Lo16(t), th = V::Hi16(t);
    T wl = V::template Srli16<1>(V::AlphaLanes(sl)), wh = V::template Srli16<1>(V::AlphaLanes(sh));
    T rl = V::Add16(tl, MulShr7<V>(V::Sub16(sl, tl), wl));
    T rh = V::Add16(th, MulShr7<V>(V::Sub16(sh, th), wh));
    V::Store(dp, V::Pack(rl, rh));
  }
};

// AlphaAddBlit, plain: min(d + t + ((s - t) x A >> 8), 255); fourth := A.
struct OpAlphaAddPlain {
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE* t) const {
    int a = s[3];
    for (int c = 0; c < 3; c++) d[c] = (BYTE)Min255(d[c] + Blend8(t[c], s[c], a));
    d[3] = (BYTE)a;
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE* tp) const {
    using T = typename V::T;
    T s = V::Load(sp), t = V::Load(tp), d = V::Load(dp), m = AlphaLane16<V>();
    T sl = V::Lo16(s), sh = V::Hi16(s), tl = V::Lo16(t), th = V::Hi16(t);
    T al = V::AlphaLanes(sl), ah = V::AlphaLanes(sh);
    // The sums reach at most 510; the pack saturates them at 255.
    T rl = V::Add16(V::Lo16(d), V::Add16(tl, MulShr8<V>(V::Sub16(sl, tl), al)));
    T rh = V::Add16(V::Hi16(d), V::Add16(th, MulShr8<V>(V::Sub16(sh, th), ah)));
    V::Store(dp, V::Pack(Select<V>(m, al, rl), Select<V>(m, ah, rh)));
  }
};

// AlphaAddBlit, MMX: t blended toward s by (A >> 1) >> 7, all four bytes,
// then added to the destination with byte saturation.
struct OpAlphaAddMmx {
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE* t) const {
    int w = s[3] >> 1;
    for (int c = 0; c < 4; c++) d[c] = (BYTE)Min255(d[c] + Blend7(t[c], s[c], w));
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE* tp) const {
    using T = typename V::T;
    T s = V::Load(sp), t = V::Load(tp);
    T sl = V::Lo16(s), sh = V::Hi16(s), tl = V::Lo16(t), th = V::Hi16(t);
    T wl = V::template Srli16<1>(V::AlphaLanes(sl)), wh = V::template Srli16<1>(V::AlphaLanes(sh));
    T ul = V::Add16(tl, MulShr7<V>(V::Sub16(sl, tl), wl));
    T uh = V::Add16(th, MulShr7<V>(V::Sub16(sh, th), wh));
    V::Store(dp, V::AddsU8(V::Load(dp), V::Pack(ul, uh)));
  }
};

// BlendColorByAlpha(Rect): d toward the colour by source A; fourth unchanged.
struct OpColorByAlpha {
  int b, g, r;
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE*) const {
    int a = s[3];
    d[0] = (BYTE)Blend8(d[0], b, a);
    d[1] = (BYTE)Blend8(d[1], g, a);
    d[2] = (BYTE)Blend8(d[2], r, a);
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE*) const {
    using T = typename V::T;
    T s = V::Load(sp), d = V::Load(dp);
    T c = V::Set64((uint64_t)(uint16_t)b | (uint64_t)(uint16_t)g << 16 | (uint64_t)(uint16_t)r << 32);
    T dl = V::Lo16(d), dh = V::Hi16(d);
    T al = V::AlphaLanes(V::Lo16(s)), ah = V::AlphaLanes(V::Hi16(s));
    T rl = V::Add16(dl, MulShr8<V>(V::Sub16(c, dl), al));
    T rh = V::Add16(dh, MulShr8<V>(V::Sub16(c, dh), ah));
    V::Store(dp, Select<V>(AlphaByte<V>(), d, V::Pack(rl, rh)));
  }
};

// TintCopy: u = s + ((c - s) x L >> 8); fourth := source A.
// TintComposite: d + ((u - d) x A >> 8); fourth := A.
template <bool kComposite>
struct OpTint {
  int b, g, r, level;
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE*) const {
    int a = s[3];
    int u0 = Blend8(s[0], b, level), u1 = Blend8(s[1], g, level), u2 = Blend8(s[2], r, level);
    if (kComposite) {
      d[0] = (BYTE)Blend8(d[0], u0, a);
      d[1] = (BYTE)Blend8(d[1], u1, a);
      d[2] = (BYTE)Blend8(d[2], u2, a);
    } else {
      d[0] = (BYTE)u0;
      d[1] = (BYTE)u1;
      d[2] = (BYTE)u2;
    }
    d[3] = (BYTE)a;
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE*) const {
    using T = typename V::T;
    T s = V::Load(sp), m = AlphaLane16<V>();
    T c = V::Set64((uint64_t)(uint16_t)b | (uint64_t)(uint16_t)g << 16 | (uint64_t)(uint16_t)r << 32);
    T k = V::Set16((short)level);
    T sl = V::Lo16(s), sh = V::Hi16(s);
    T ul = V::Add16(sl, MulShr8<V>(V::Sub16(c, sl), k));
    T uh = V::Add16(sh, MulShr8<V>(V::Sub16(c, sh), k));
    T al = V::AlphaLanes(sl), ah = V::AlphaLanes(sh);
    if (kComposite) {
      T d = V::Load(dp), dl = V::Lo16(d), dh = V::Hi16(d);
      ul = V::Add16(dl, MulShr8<V>(V::Sub16(ul, dl), al));
      uh = V::Add16(dh, MulShr8<V>(V::Sub16(uh, dh), ah));
    }
    V::Store(dp, V::Pack(Select<V>(m, al, ul), Select<V>(m, ah, uh)));
  }
};

// Colour add: B, G, R := clamp(s + delta), fourth := 0 (AddColorRect's plain
// path, FillTintRect). Deltas are -255..255.
struct OpAddColorPlain {
  int db, dg, dr;
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE*) const {
    d[0] = (BYTE)Clamp255(s[0] + db);
    d[1] = (BYTE)Clamp255(s[1] + dg);
    d[2] = (BYTE)Clamp255(s[2] + dr);
    d[3] = 0;
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE*) const {
    using T = typename V::T;
    T s = V::Load(sp);
    T k = V::Set64((uint64_t)(uint16_t)db | (uint64_t)(uint16_t)dg << 16 | (uint64_t)(uint16_t)dr << 32);
    T r = V::Pack(V::Add16(V::Lo16(s), k), V::Add16(V::Hi16(s), k));
    V::Store(dp, V::AndNot(AlphaByte<V>(), r));
  }
};

// AddColorRect's MMX path: the bytes (db, dg, dr, 0) added with saturation
// (kAdd) or (-db, -dg, -dr, 0) subtracted; the fourth byte keeps the source's.
template <bool kAdd>
struct OpAddColorMmx {
  int b, g, r;  // magnitudes 0..255
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE*) const {
    int k[3] = {b, g, r};
    for (int c = 0; c < 3; c++) d[c] = (BYTE)Clamp255(kAdd ? s[c] + k[c] : s[c] - k[c]);
    d[3] = s[3];
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE*) const {
    using T = typename V::T;
    T k = V::Set32((uint32_t)b | (uint32_t)g << 8 | (uint32_t)r << 16);
    T s = V::Load(sp);
    V::Store(dp, kAdd ? V::AddsU8(s, k) : V::SubsU8(s, k));
  }
};

// B, G, R blended by the source's A, the destination's fourth byte kept
// (StretchBlit and RotateBlit with alpha).
struct OpAlphaKeep {
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE*) const {
    int a = s[3];
    for (int c = 0; c < 3; c++) d[c] = (BYTE)Blend8(d[c], s[c], a);
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE*) const {
    using T = typename V::T;
    T s = V::Load(sp), d = V::Load(dp);
    T sl = V::Lo16(s), sh = V::Hi16(s), dl = V::Lo16(d), dh = V::Hi16(d);
    T al = V::AlphaLanes(sl), ah = V::AlphaLanes(sh);
    T rl = V::Add16(dl, MulShr8<V>(V::Sub16(sl, dl), al));
    T rh = V::Add16(dh, MulShr8<V>(V::Sub16(sh, dh), ah));
    V::Store(dp, Select<V>(AlphaByte<V>(), d, V::Pack(rl, rh)));
  }
};

// B, G, R copied, the destination's fourth byte kept.
struct OpCopyKeep {
  template <class V>
  void One(BYTE* d, const BYTE* s, const BYTE*) const {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE* sp, const BYTE*) const {
    V::Store(dp, Select<V>(AlphaByte<V>(), V::Load(dp), V::Load(sp)));
  }
};

// Fill with one pixel word.
struct OpFill {
  uint32_t word;
  template <class V>
  void One(BYTE* d, const BYTE*, const BYTE*) const {
    Store32(d, word);
  }
  template <class V>
  void Vec(BYTE* dp, const BYTE*, const BYTE*) const {
    V::Store(dp, V::Set32(word));
  }
};

}  // namespace gfx_detail
