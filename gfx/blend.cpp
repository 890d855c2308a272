// The blending and tinting kernels: clipping, the choice of path, and the
// row loops over the operations of blend_ops.h.
#include <atomic>

#include "gfx/blit.h"
#include "gfx/run.h"

namespace gfx_detail {

namespace {
// AVX2 is asked of the processor at run time, while SSE2 is settled when the program is built. The
// result is 2, 1 or 0, a higher number meaning wider vectors.
int DetectVectorLevel() {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx2")) return 2;
#endif
#if KIV_GFX_SSE2
  return 1;
#else
  return 0;
#endif
}
int DetectedLevel() {
  // The function-local static runs the detection once, on the first call, and C++ guards that
  // initialisation between threads.
  static const int level = DetectVectorLevel();
  return level;
}
// -1: the detected level.
std::atomic<int> g_nVectorLevel{-1};
}  // namespace

// A negative stored value means no override. Relaxed order is enough because the number stands
// alone and publishes no other data.
int VectorLevel() {
  int v = g_nVectorLevel.load(std::memory_order_relaxed);
  return v < 0 ? DetectedLevel() : v;
}

void SetVectorLevel(int level) {
  // An override can lower the level but not raise it past the detected one: with 1 detected,
  // asking for 2 stores 1. Any negative level returns to detection.
  g_nVectorLevel.store(level < 0 ? -1 : std::min(level, DetectedLevel()), std::memory_order_relaxed);
}

}  // namespace gfx_detail

using namespace gfx_detail;

namespace {

// The MMX rule: the destination's switch reads 1 and the width is even.
bool UseMmx(const CBuffer* dst, int width) { return dst->m_pMmx && *dst->m_pMmx == 1 && (width & 1) == 0; }

// Clips a two-buffer blit (destination, source). False: nothing to draw.
bool Clip2(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, Surf* S, Blit* b) {
  S[0] = SurfOf(dst, 4);
  S[1] = SurfOf(src, 4);
  // Start points stand in the same order as S, destination first, because the row loops pair S[i]
  // with b.x[i] and b.y[i].
  int xs[2] = {dx, sx}, ys[2] = {dy, sy};
  return ClipBlit(2, S, xs, ys, w, h, b);
}

bool Clip3(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, CBuffer* src2, int sx2, int sy2,
           Surf* S, Blit* b) {
  // The second source must be S[2]: the row loops hand it to the operations as t.
  S[0] = SurfOf(dst, 4);
  S[1] = SurfOf(src, 4);
  S[2] = SurfOf(src2, 4);
  int xs[3] = {dx, sx, sx2}, ys[3] = {dy, sy, sy2};
  return ClipBlit(3, S, xs, ys, w, h, b);
}

// Dresses two bare pixel rows as surfaces one row high, so that row callers share the operations
// of the full blits. n counts pixels, not bytes.
template <class Op>
void RunRow(BYTE* d, const BYTE* s, int n, const Op& op) {
  if (n <= 0) return;
  Surf S[2];
  S[0].p = d;
  // Surf holds a writable pointer; the operations take the source as const and only read it.
  S[1].p = const_cast<BYTE*>(s);
  S[0].w = S[1].w = n;
  S[0].h = S[1].h = 1;
  Blit b;
  b.w = n;
  b.h = 1;
  Run(S, b, 2, op);
}

}  // namespace

// Unlike AlphaBlend32, this leaves the fourth byte of d as it was.
void gfx_detail::RowAlphaKeep(BYTE* d, const BYTE* s, int n) { RunRow(d, s, n, OpAlphaKeep{}); }
void gfx_detail::RowCopyKeep(BYTE* d, const BYTE* s, int n) { RunRow(d, s, n, OpCopyKeep{}); }

// The two paths differ in their bytes. With d = 0, s = 255 and A = 255, the plain one gives 255 x
// 255 >> 8 = 254, the MMX one 255 x 127 >> 7 = 253. The MMX path also blends the fourth byte,
// where the plain one stores A.
void AlphaBlend32(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy) {
  Surf S[2];
  Blit b;
  if (!Clip2(src, dst, dx, dy, w, h, sx, sy, S, &b)) return;
  // The test uses the clipped width, so a picture 64 wide that loses one column at an edge takes
  // the plain path.
  if (UseMmx(dst, b.w)) {
    Run(S, b, 2, OpAlphaMmx{});
  } else {
    Run(S, b, 2, OpAlphaPlain{});
  }
}

void AlphaBlendConst32(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, int alpha) {
  Surf S[2];
  Blit b;
  if (!Clip2(src, dst, dx, dy, w, h, sx, sy, S, &b)) return;
  // The vector forms need this range: a weight above 255, halved, would pass 127 and overflow the
  // 16-bit products of the MMX operation.
  alpha = Clamp255(alpha);
  if (UseMmx(dst, b.w)) {
    Run(S, b, 2, OpConstMmx{alpha});
  } else {
    Run(S, b, 2, OpConstPlain{alpha});
  }
}

// Blends over back and writes to dst in one pass, so the old pixels of dst are not read. The area
// is clipped against all three buffers.
void AlphaBlendConst32Over(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, int alpha,
                           CBuffer* back, int bx, int by) {
  Surf S[3];
  Blit b;
  if (!Clip3(src, dst, dx, dy, w, h, sx, sy, back, bx, by, S, &b)) return;
  alpha = Clamp255(alpha);
  if (UseMmx(dst, b.w)) {
    Run(S, b, 3, OpConstOverMmx{alpha});
  } else {
    Run(S, b, 3, OpConstOverPlain{alpha});
  }
}

void BlendBlitLevel(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, int level) {
  Surf S[2];
  Blit b;
  if (!Clip2(src, dst, dx, dy, w, h, sx, sy, S, &b)) return;
  // Level 255 and above draw exactly as AlphaBlend32 (255 x A >> 8 would
  // lose a step on opaque pixels); negative levels give weight 0.
  bool full = level >= 255;
  // Below full, the weight is level x A >> 8: level 128 on an opaque pixel gives 127. The largest
  // product, 254 x 255 = 64770, still fits an unsigned 16-bit lane.
  level = full ? 255 : std::max(level, 0);
  if (UseMmx(dst, b.w)) {
    Run(S, b, 2, OpLevelMmx{level, full});
  } else {
    Run(S, b, 2, OpLevelPlain{level, full});
  }
}

// The source's alpha does not weight the sum: 200 + 100 gives 255 whatever A is. Only the MMX path
// adds the fourth bytes too.
void AddBlit(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy) {
  Surf S[2];
  Blit b;
  if (!Clip2(src, dst, dx, dy, w, h, sx, sy, S, &b)) return;
  if (UseMmx(dst, b.w)) {
    Run(S, b, 2, OpAddMmx{});
  } else {
    Run(S, b, 2, OpAddPlain{});
  }
}

void AlphaBlendBlit(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, CBuffer* src2, int sx2,
                    int sy2) {
  Surf S[3];
  Blit b;
  if (!Clip3(src, dst, dx, dy, w, h, sx, sy, src2, sx2, sy2, S, &b)) return;
  if (UseMmx(dst, b.w)) {
    Run(S, b, 3, OpBlendBlitMmx{});
  } else {
    Run(S, b, 3, OpBlendBlitPlain{});
  }
}

// First blends src over src2, then adds that to dst: t = 50, s = 150, A = 128 gives 100, and a
// destination of 200 ends at 255.
void AlphaAddBlit(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, CBuffer* src2, int sx2,
                  int sy2) {
  Surf S[3];
  Blit b;
  if (!Clip3(src, dst, dx, dy, w, h, sx, sy, src2, sx2, sy2, S, &b)) return;
  if (UseMmx(dst, b.w)) {
    Run(S, b, 3, OpAlphaAddMmx{});
  } else {
    Run(S, b, 3, OpAlphaAddPlain{});
  }
}

void BlendColorByAlphaRect(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, int r, int g,
                           int b) {
  Surf S[2];
  Blit bl;
  if (!Clip2(src, dst, dx, dy, w, h, sx, sy, S, &bl)) return;
  // The operation is filled by position in memory order, blue first; swapped arguments would
  // compile and exchange the colours.
  Run(S, bl, 2, OpColorByAlpha{Clamp255(b), Clamp255(g), Clamp255(r)});
}

// A COLORREF keeps red in its low byte, so 0x0000FF is pure red.
void BlendColorByAlpha(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, COLORREF colour) {
  BlendColorByAlphaRect(src, dst, dx, dy, w, h, sx, sy, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

void TintDraw(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, int r, int g, int b, int level,
              int composite) {
  Surf S[2];
  Blit bl;
  if (!Clip2(src, dst, dx, dy, w, h, sx, sy, S, &bl)) return;
  // Clamping keeps colour differences within -255..255 and the level within 0..255, the range in
  // which the 16-bit vector product is exact.
  b = Clamp255(b);
  g = Clamp255(g);
  r = Clamp255(r);
  level = Clamp255(level);
  if (composite) {
    Run(S, bl, 2, OpTint<true>{b, g, r, level});
  } else {
    Run(S, bl, 2, OpTint<false>{b, g, r, level});
  }
}

void TintCopy(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, int r, int g, int b,
              int level) {
  TintDraw(src, dst, dx, dy, w, h, sx, sy, r, g, b, level, 0);
}

// Tints first, then blends by source A: s = 100 toward 200 at level 128 gives 150, and over d = 50
// with A = 128 gives 100.
void TintComposite(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, int r, int g, int b,
                   int level) {
  TintDraw(src, dst, dx, dy, w, h, sx, sy, r, g, b, level, 1);
}

// Red is the low byte and the level the top one: 0x80FF0000 is blue at level 128.
void TintDrawPacked(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, DWORD tint,
                    int composite) {
  TintDraw(src, dst, dx, dy, w, h, sx, sy, tint & 0xFF, (tint >> 8) & 0xFF, (tint >> 16) & 0xFF, (tint >> 24) & 0xFF,
           composite);
}

// ---- 800x600 frames -------------------------------------------------------------------

void AddColorRect(RECT* rect, BYTE* dst, const BYTE* src, int dr, int dg, int db) {
  if (!rect || !dst || !src) return;
  // Larger deltas would saturate to the same result, and the MMX operation needs magnitudes that
  // fit a byte.
  dr = std::clamp(dr, -255, 255);
  dg = std::clamp(dg, -255, 255);
  db = std::clamp(db, -255, 255);
  int left, top, width, rows;
  bool inside = ClipFrameRect(*rect, &left, &top, &width, &rows);
  // The caller's rectangle becomes its intersection with the frame (empty
  // when right < left or bottom < top).
  rect->left = std::max<LONG>(rect->left, 0);
  rect->top = std::max<LONG>(rect->top, 0);
  // Right and bottom are inclusive, hence the last column and row of the frame.
  rect->right = std::min<LONG>(rect->right, kFrameW - 1);
  rect->bottom = std::min<LONG>(rect->bottom, kFrameH - 1);
  // Returns only now, so that the caller's rectangle is updated even when nothing is drawn.
  if (!inside) return;
  Surf S[2] = {FrameSurf(dst), FrameSurf(src)};
  Blit b;
  b.w = width;
  b.h = rows;
  b.x[0] = b.x[1] = left;
  b.y[0] = b.y[1] = top;
  // A saturating byte operation goes one way only, so mixed signs such as (10, -5, 0) take the
  // plain path. Three zeros count as down and subtract nothing.
  bool allUp = dr > 0 && dg > 0 && db > 0;
  bool allDown = dr <= 0 && dg <= 0 && db <= 0;
  // Bare frames carry no switch of their own, so g_pGround must exist here. The fourth byte keeps
  // the source's value on the MMX path and becomes 0 on the plain one.
  if (g_pGround->m_bMmx == 1 && (width & 1) == 0 && (allUp || allDown)) {
    if (allUp) {
      Run(S, b, 2, OpAddColorMmx<true>{db, dg, dr});
    } else {
      // The subtracting form takes magnitudes: a delta of -40 is passed as 40, and 30 - 40 stops
      // at 0.
      Run(S, b, 2, OpAddColorMmx<false>{-db, -dg, -dr});
    }
  } else {
    Run(S, b, 2, OpAddColorPlain{db, dg, dr});
  }
}

void FillTintRect(const RECT* rect, int percent, BYTE* dst, const BYTE* src, int r, int g, int b) {
  if (!rect || !dst || !src) return;
  int left, top, width, rows;
  if (!ClipFrameRect(*rect, &left, &top, &width, &rows)) return;
  Surf S[2] = {FrameSurf(dst), FrameSurf(src)};
  Blit bl;
  bl.w = width;
  bl.h = rows;
  bl.x[0] = bl.x[1] = left;
  bl.y[0] = bl.y[1] = top;
  r = Clamp255(r);
  g = Clamp255(g);
  b = Clamp255(b);
  // Zero percent is a flat fill with the colour; the source pixels are ignored.
  if (percent == 0) {
    Run(S, bl, 2, OpFill{(uint32_t)b | (uint32_t)g << 8 | (uint32_t)r << 16});
    return;
  }
  // Wide products: a script's percentage may be any integer; deltas beyond
  // one full step saturate the same way.
  auto delta = [percent](int c) {
    int64_t p = percent;
    // Positive percentages brighten by a share of the colour: 50 with c = 200 adds 100. Negative
    // ones darken by a share of its complement: -50 with c = 55 takes 100 away, and c = 255 leaves
    // the channel alone.
    int64_t v = percent > 0 ? p * c / 100 : p * (255 - c) / 100;
    return (int)std::clamp<int64_t>(v, -255, 255);
  };
  Run(S, bl, 2, OpAddColorPlain{delta(b), delta(g), delta(r)});
}
