// Transition, distortion and raster kernels over the 800x600 screens.
#include "gfx/transitions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "gfx/blit.h"
#include "gfx/clip.h"
#include "gfx/scale.h"
#include "gfx/simd.h"
#include "gfx/sprites.h"
#include "gfx/transitions_avx2.h"

using namespace gfx_detail;

// ---- tables -------------------------------------------------------------------------

namespace {

// round(32 + 32 sin(2 pi i / 64)), i = 0..64.
constexpr int kSine[65] = {32, 35, 38, 41, 44, 47, 50, 52, 55, 57, 59, 60, 62, 63, 63, 64, 64, 64, 63, 63, 62, 60,
                           59, 57, 55, 52, 50, 47, 44, 41, 38, 35, 32, 29, 26, 23, 20, 17, 14, 12, 9,  7,  5,  4,
                           2,  1,  1,  0,  0,  0,  1,  1,  2,  4,  5,  7,  9,  12, 14, 17, 20, 23, 26, 29, 32};

// A fixed xorshift sequence for the tables' pseudo-random parts.
constexpr uint32_t NextRandom(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

constexpr std::array<int, 195> MakeWaveTable() {
  std::array<int, 195> t{};
  for (int i = 0; i <= 64; i++) t[i] = t[130 + i] = kSine[i];
  t[65] = 0;
  uint32_t s = 0x6A09E667u;
  for (int i = 66; i < 130; i++) t[i] = (int)(NextRandom(s) >> 17);
  return t;
}

constexpr std::array<std::array<int, 1024>, 4> MakeDotTables() {
  std::array<std::array<int, 1024>, 4> t{};
  uint32_t s = 0xBB67AE85u;
  for (int k = 0; k < 1024; k++) {
    t[0][k] = 12 + 25 * (k % 32);
    t[1][k] = (int)(9 + 18.75 * (k / 32));
    t[2][k] = 1 + (int)(NextRandom(s) % 799);
    t[3][k] = (int)(NextRandom(s) % 600);
  }
  return t;
}

}  // namespace

const std::array<int, 195> g_WaveTable = MakeWaveTable();
const std::array<std::array<int, 1024>, 4> g_DotTables = MakeDotTables();

const BYTE g_DissolvePattern[16][16] = {
    {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
    {255, 255, 255, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
    {255, 255, 255, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 255},
    {255, 255, 255, 255, 0, 255, 0, 255, 255, 255, 255, 255, 255, 255, 0, 255},
    {255, 255, 255, 255, 0, 255, 0, 255, 255, 255, 255, 255, 0, 255, 0, 255},
    {255, 255, 255, 255, 0, 255, 0, 255, 255, 0, 255, 255, 0, 255, 0, 255},
    {255, 255, 255, 0, 0, 255, 0, 255, 255, 0, 255, 255, 0, 255, 0, 255},
    {255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255, 0, 0, 255, 0, 255},
    {255, 0, 255, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0, 255},
    {255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0, 255},
    {0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0, 255},
    {0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0, 0, 255, 0, 255},
    {0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255},
    {0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255},
    {0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

float g_fWavePhase = 0;
int g_nRasterAmplitude = 0;
int g_nRasterRowPhase = 0;
int g_nBandPhase = 0;

// ---- shared helpers -------------------------------------------------------------------

namespace {

constexpr int kW = kFrameW, kH = kFrameH;
constexpr float kTwoPi = 6.2831855f;

// Truncation toward zero of a value that may be NaN or beyond int.
int Trunc(double v) {
  if (std::isnan(v)) return 0;
  return (int)std::clamp(v, -1e9, 1e9);
}

// A progress value limited to [0, 1]; NaN counts as 0.
float Unit(float x) { return x > 0 ? (x < 1 ? x : 1.0f) : 0.0f; }

// The frame cut to every buffer of a kernel: each surface's size becomes the
// common width and height. False when a buffer cannot be drawn.
struct Area {
  Surf s[3];
  int w = kW, h = kH;
};

bool MakeArea(Area* a, std::initializer_list<const CBuffer*> bufs) {
  int k = 0;
  for (const CBuffer* b : bufs) {
    Surf s = SurfOf(b, 4);
    if (s.Empty()) return false;
    a->w = std::min(a->w, s.w);
    a->h = std::min(a->h, s.h);
    a->s[k++] = s;
  }
  for (int i = 0; i < k; i++) {
    a->s[i].w = a->w;
    a->s[i].h = a->h;
  }
  return k > 0;
}

// A view of the area over a buffer: its pixels, stride and switch.
void AreaView(CBuffer* view, const CBuffer* b, const Area& a) {
  InitImageHeader(view, a.w, 32, a.h, b->m_pPixels);
  view->m_nStride = b->m_nStride;
  view->m_pMmx = b->m_pMmx;
}

void CopyPx(BYTE* d, const BYTE* s, int n) {
  if (n > 0) memmove(d, s, (size_t)n * 4);
}
void BlackPx(BYTE* d, int n) {
  if (n > 0) memset(d, 0, (size_t)n * 4);
}

// Columns [x0, x1) of row y copied from src, cut to the area width.
void CopyCols(const Surf& D, const Surf& S, int y, int x0, int x1) {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, D.w);
  if (x1 > x0) CopyPx(D.At(x0, y, 4), S.At(x0, y, 4), x1 - x0);
}

// Rows [y0, y1) of the area black.
void BlackRows(const Surf& D, int y0, int y1) {
  y0 = std::max(y0, 0);
  y1 = std::min(y1, D.h);
  for (int y = y0; y < y1; y++) BlackPx(D.At(0, y, 4), D.w);
}

// A row of the area shifted right by f pixels (left when negative); what no
// source pixel covers turns black. Safe when d and s are the same row.
void ShiftRow(BYTE* d, const BYTE* s, int w, int f) {
  if (f >= w || f <= -w) {
    BlackPx(d, w);
  } else if (f >= 0) {
    CopyPx(d + 4 * f, s, w - f);
    BlackPx(d, f);
  } else {
    CopyPx(d, s - 4 * f, w + f);
    BlackPx(d + 4 * (w + f), -f);
  }
}

// Nearest-neighbour stretch of the sw x sh source rectangle at (sx, sy) over
// the dw x dh rectangle at (dx, dy), sampled as StretchBlit samples it; the
// positions outside the area are skipped and source indices are held inside
// it. B, G, R are written, the fourth byte kept.
void StretchInArea(const Surf& D, const Surf& S, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) {
  if (dw <= 0 || dh <= 0) return;
  int j0 = std::max(0, -dx), j1 = (int)std::min<int64_t>(dw, (int64_t)D.w - dx);
  int i0 = std::max(0, -dy), i1 = (int)std::min<int64_t>(dh, (int64_t)D.h - dy);
  if (j1 <= j0 || i1 <= i0) return;
  int n = j1 - j0;  // at most the area width (800)
  int cols[kW];
  uint32_t run[kW];
  bool straight = true;  // columns one to one: rows are copied as they are
  for (int j = 0; j < n; j++) {
    cols[j] = std::clamp(ScaleIndex(sx, sw, dw, j0 + j), 0, S.w - 1);
    straight = straight && cols[j] == cols[0] + j;
  }
  for (int i = i0; i < i1; i++) {
    const BYTE* srow = S.At(0, std::clamp(ScaleIndex(sy, sh, dh, i), 0, S.h - 1), 4);
    BYTE* d = D.At(dx + j0, dy + i, 4);
    if (straight) {
      RowCopyKeep(d, srow + 4 * cols[0], n);
      continue;
    }
    for (int j = 0; j < n; j++) run[j] = Load32(srow + 4 * cols[j]);
    RowCopyKeep(d, reinterpret_cast<const BYTE*>(run), n);
  }
}

// The integer midpoint circle: span(dy, half) for every span in walk order;
// a span covers [centre - half, centre + half) of row centre + dy.
template <class F>
void MidpointWalk(int r, F span) {
  int64_t x = r, y = 0, d = r;
  while (x >= y) {
    span(y, x);
    span(-y, x);
    span(x, y);
    span(-x, y);
    d -= 2 * y + 1;
    y++;
    if (d < 0) {
      d += 2 * x - 2;
      x--;
    }
  }
}

// Radii beyond these cover everything the walk can reach on any buffer the
// same way (the iris) or are taken as the largest (a disc copy).
constexpr int kIrisMaxRadius = 4096;
constexpr int kDiscMaxRadius = 65535;

// Spans of the disc copy, clipped to both surfaces.
void CircleCopy(const Surf& D, const Surf& S, int64_t dx, int64_t dy, int r, int64_t sx, int64_t sy) {
  MidpointWalk(std::min(r, kDiscMaxRadius), [&](int64_t oy, int64_t half) {
    int64_t drow = dy + oy, srow = sy + oy;
    if (drow < 0 || drow >= D.h || srow < 0 || srow >= S.h) return;
    int64_t dl = dx - half, sl = sx - half, n = 2 * half;
    int64_t cut = std::max<int64_t>({0, -dl, -sl});
    dl += cut;
    sl += cut;
    n = std::min({n - cut, (int64_t)D.w - dl, (int64_t)S.w - sl});
    if (n > 0) CopyPx(D.At((int)dl, (int)drow, 4), S.At((int)sl, (int)srow, 4), (int)n);
  });
}

// ---- rule mask rows -------------------------------------------------------------------

// k = 256 - f.
void RowMaskPlain(BYTE* d, const BYTE* n, const BYTE* o, const BYTE* m, int count, int k) {
  for (int i = 0; i < count; i++, d += 4, n += 4, o += 4) {
    int v = m[i] + k;
    int h = v < 0 ? 0 : std::min(v >> 1, 128);
    for (int c = 0; c < 3; c++) d[c] = (BYTE)(n[c] + (((o[c] - n[c]) * h) >> 7));
  }
}

void MaskMmxPixel(BYTE* d, const BYTE* n, const BYTE* o, int m, int k) {
  int h = std::clamp(m + k, 0, 255) >> 1;
  for (int c = 0; c < 4; c++) d[c] = (BYTE)(n[c] + (((o[c] - n[c]) * h) >> 7));
}

void RowMaskMmx(BYTE* d, const BYTE* n, const BYTE* o, const BYTE* m, int count, int k) {
  int i = 0;
  int level = VectorLevel();
#if KIV_GFX_AVX2
  if (level >= 2) i = RowMaskMmxAvx2(d, n, o, m, count, k);
#endif
#if KIV_GFX_SSE2
  if (level >= 1) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i kk = _mm_set1_epi16((short)k);
    const __m128i max = _mm_set1_epi16(255);
    for (; i + 4 <= count; i += 4) {
      int mm;
      memcpy(&mm, m + i, 4);
      // h of pixels 0..3 in 16-bit lanes 0..3, then each spread over the
      // four lanes of its pixel.
      __m128i h = _mm_unpacklo_epi8(_mm_cvtsi32_si128(mm), zero);
      h = _mm_srli_epi16(_mm_min_epi16(_mm_max_epi16(_mm_add_epi16(h, kk), zero), max), 1);
      h = _mm_unpacklo_epi16(h, h);
      __m128i hl = _mm_unpacklo_epi32(h, h), hh = _mm_unpackhi_epi32(h, h);
      __m128i nv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n + 4 * i));
      __m128i ov = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + 4 * i));
      __m128i nl = _mm_unpacklo_epi8(nv, zero), nh = _mm_unpackhi_epi8(nv, zero);
      __m128i ol = _mm_unpacklo_epi8(ov, zero), oh = _mm_unpackhi_epi8(ov, zero);
      __m128i rl = _mm_add_epi16(nl, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(ol, nl), hl), 7));
      __m128i rh = _mm_add_epi16(nh, _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(oh, nh), hh), 7));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_packus_epi16(rl, rh));
    }
  }
#endif
  (void)level;
  for (; i < count; i++) MaskMmxPixel(d + 4 * i, n + 4 * i, o + 4 * i, m[i], k);
}

// ---- quadrants ----------------------------------------------------------------------------

// 20/3 and 80/9 as single-precision floats.
constexpr double kC1 = 6.666666507720947;
constexpr double kC2 = 8.88888931274414;

// Pixels from the vertical centre line to the boundary at row distance k for
// the angle a (degrees): a straight line through the centre, 0..400. At
// a = 90 the limit: the whole half-row, except the row through the centre.
int SweepCut(int k, double a) {
  double v;
  if (a <= 45) {
    v = k * (a * kC1) / 300;
  } else {
    double den = (90 - a) * kC2;
    if (!(den > 0)) return k > 0 ? 400 : 0;
    v = k * 400.0 / den;
  }
  return std::clamp(Trunc(v), 0, 400);
}

// Quadrant q (0 top-right, 1 bottom-right, 2 bottom-left, 3 top-left): in the
// row at distance k from the centre (row 299 - k, k = 0..299, above; row
// 299 + k, k = 1..300, below) the SweepCut pixels next to the centre line
// come from near, the rest of the half-row from far.
void DrawQuadrant(const Area& A, int q, double a, const Surf& near, const Surf& far) {
  const Surf& D = A.s[0];
  bool upper = q == 0 || q == 3, right = q <= 1;
  for (int k = upper ? 0 : 1; k <= (upper ? 299 : 300); k++) {
    int y = upper ? 299 - k : 299 + k;
    if (y >= A.h) continue;
    int s = SweepCut(k, a);
    if (right) {
      CopyCols(D, near, y, 400, 400 + s);
      CopyCols(D, far, y, 400 + s, 800);
    } else {
      CopyCols(D, near, y, 400 - s, 400);
      CopyCols(D, far, y, 0, 400 - s);
    }
  }
}

void CopyArea(CBuffer* src, CBuffer* dst, const Area& A) { CopyImageRect(src, dst, 0, 0, A.w, A.h, 0, 0); }

// ---- noise runs ---------------------------------------------------------------------------

template <bool kAverage>
void NoiseRuns(CBuffer* dst, CBuffer* src, float x) {
  Area A;
  if (!MakeArea(&A, {dst, src})) return;
  int f = Trunc(256.0f * Unit(x) + 16.0f);
  for (int y = 0; y < A.h; y++) {
    BYTE* d = A.s[0].At(0, y, 4);
    const BYTE* s = A.s[1].At(0, y, 4);
    for (int p = 0; p < A.w;) {
      int len = std::min(rand() % f + 1, A.w - p);
      uint32_t colour;
      if (kAverage) {
        int sum[3] = {0, 0, 0};
        for (int j = p; j < p + len; j++)
          for (int c = 0; c < 3; c++) sum[c] += s[4 * j + c];
        colour = (uint32_t)(sum[0] / len) | (uint32_t)(sum[1] / len) << 8 | (uint32_t)(sum[2] / len) << 16;
      } else {
        colour = Load32(s + 4 * (p + len / 2)) & 0x00FFFFFFu;
      }
      for (int j = p; j < p + len; j++) Store32(d + 4 * j, colour);
      p += len;
    }
  }
}

// ---- raster state -------------------------------------------------------------------------

// Entry i of the second sine copy.
int WaveT(int i) { return g_WaveTable[130 + i]; }

// Band phase p (0..32): the step t (0..2) and the drawn height of its band.
int BandStep(int p) { return p <= 15 ? (WaveT(2 * p) - 32) / 16 : (32 - WaveT(2 * p)) / 16; }
int BandHeight(int p) { return p <= 15 ? 10 - BandStep(p) : 10 + BandStep(p); }

}  // namespace

// ---- kernels ------------------------------------------------------------------------------

void TransCrossBlend(CBuffer* old, CBuffer* dst, CBuffer* next, float x) {
  Area A;
  if (!MakeArea(&A, {dst, old, next})) return;
  if (A.s[0].p == A.s[2].p) {
    // Drawn over the new picture itself: the copy comes first.
    CopyArea(old, dst, A);
    AlphaBlendConst32(next, dst, 0, 0, A.w, A.h, 0, 0, Trunc(256.0 * x));
    return;
  }
  AlphaBlendConst32Over(next, dst, 0, 0, A.w, A.h, 0, 0, Trunc(256.0 * x), old, 0, 0);
}

void TransMask(CBuffer* next, CBuffer* old, CBuffer* dst, const BYTE* mask, float x) {
  Area A;
  if (!mask || !MakeArea(&A, {dst, next, old})) return;
  // Beyond this range every weight is at its end already.
  int f = std::clamp(Trunc(512.0 * x), -1024, 1024);
  int k = 256 - f;
  bool mmx = dst->m_pMmx && *dst->m_pMmx == 1 && (A.w & 1) == 0;
  for (int y = 0; y < A.h; y++) {
    BYTE* d = A.s[0].At(0, y, 4);
    const BYTE* n = A.s[1].At(0, y, 4);
    const BYTE* o = A.s[2].At(0, y, 4);
    const BYTE* m = mask + (size_t)y * kW;
    if (mmx) {
      RowMaskMmx(d, n, o, m, A.w, k);
    } else {
      RowMaskPlain(d, n, o, m, A.w, k);
    }
  }
}

void TransRotoZoom(CBuffer* dst, CBuffer* src, float zoom, float angle) {
  Area A;
  if (!(zoom > 0) || !MakeArea(&A, {dst, src})) return;
  CBuffer to, from;
  AreaView(&to, dst, A);
  AreaView(&from, src, A);
  int dw = kW, dh = kH, sw = kW, sh = kH;
  if (zoom > 1) {
    sw = Trunc(kW / (double)zoom);
    sh = Trunc(kH / (double)zoom);
  } else if (zoom < 1) {
    dw = Trunc(kW * (double)zoom);
    dh = Trunc(kH * (double)zoom);
  }
  RotoZoomBlit(&to, 400 - dw / 2, 300 - dh / 2, dw, dh, &from, 400 - sw / 2, 300 - sh / 2, sw, sh, angle);
}

void TransIris(int radius, CBuffer* dst, CBuffer* inside, CBuffer* outside) {
  Area A;
  if (radius < 0 || !MakeArea(&A, {dst, inside, outside})) return;
  // Every row is rewritten whole at each visit, so only its last span counts.
  int half[kH];
  std::fill(half, half + kH, -1);
  MidpointWalk(std::min(radius, kIrisMaxRadius), [&](int64_t dy, int64_t h) {
    int64_t y = 300 + dy;
    if (y >= 0 && y < A.h) half[y] = (int)h;
  });
  for (int y = 0; y < A.h; y++) {
    if (half[y] < 0) continue;
    int l = std::clamp(400 - half[y], 0, A.w), r = std::clamp(400 + half[y], 0, A.w);
    CopyCols(A.s[0], A.s[2], y, 0, l);
    CopyCols(A.s[0], A.s[1], y, l, r);
    CopyCols(A.s[0], A.s[2], y, r, A.w);
  }
}

void FillCircleCopy(int dx, int dy, int radius, int sx, int sy, CBuffer* dst, CBuffer* src) {
  Surf D = SurfOf(dst, 4), S = SurfOf(src, 4);
  if (D.Empty() || S.Empty() || radius < 0) return;
  CircleCopy(D, S, dx, dy, radius, sx, sy);
}

void TransDots(CBuffer* dst, CBuffer* src, float x) {
  Area A;
  if (!MakeArea(&A, {dst, src})) return;
  x = Unit(x);
  int r = Trunc((1.0f - x) * 9.0f);
  for (int k = 0; k < 1024; k++) {
    int gx = g_DotTables[0][k], gy = g_DotTables[1][k], tx = g_DotTables[2][k], ty = g_DotTables[3][k];
    int cx = gx - Trunc(x * (float)(gx - tx)), cy = gy - Trunc(x * (float)(gy - ty));
    CircleCopy(A.s[0], A.s[1], cx, cy, r, gx, gy);
  }
}

void TransQuadrantSweep(CBuffer* dst, CBuffer* next, CBuffer* old, float x) {
  Area A;
  if (!MakeArea(&A, {dst, next, old})) return;
  x = Unit(x);
  // The ends, where the boundary of two quadrants is undefined, show one
  // picture whole.
  if (x <= 0 || x >= 1) {
    CopyArea(x <= 0 ? old : next, dst, A);
    return;
  }
  double t = 90.0 * x;
  const Surf &N = A.s[1], &O = A.s[2];
  DrawQuadrant(A, 2, t, N, O);
  DrawQuadrant(A, 0, t, N, O);
  DrawQuadrant(A, 1, 90 - t, O, N);
  DrawQuadrant(A, 3, 90 - t, O, N);
}

void TransClock(CBuffer* dst, CBuffer* next, CBuffer* old, float x) {
  Area A;
  if (!MakeArea(&A, {dst, next, old})) return;
  double angle = 360.0 * Unit(x);
  const Surf &N = A.s[1], &O = A.s[2];
  // Clockwise from 12 o'clock: top-right, bottom-right, bottom-left, top-left.
  for (int q = 0; q < 4; q++) {
    double a = angle - 90.0 * q;
    if (a >= 90) {
      DrawQuadrant(A, q, 90, N, N);
    } else if (a > 0 || q == 0) {
      // The first and third quadrants are passed from the centre line out,
      // the second and fourth from the horizontal in.
      if (q % 2 == 0) {
        DrawQuadrant(A, q, a, N, O);
      } else {
        DrawQuadrant(A, q, 90 - a, O, N);
      }
    }
  }
}

void TransBandsTopBottom(CBuffer* next, CBuffer* dst, CBuffer* old, float x) {
  Area A;
  if (!MakeArea(&A, {dst, next, old})) return;
  int b = Trunc(600.0 * Unit(x));
  bool early = b <= 300;
  CopyArea(early ? old : next, dst, A);
  CBuffer* over = early ? next : old;
  // The top and bottom n rows.
  int n = early ? b : 600 - b;
  auto blend = [&](int y0, int y1) {
    y1 = std::min(y1, A.h);
    if (y1 > y0) AlphaBlendConst32(over, dst, 0, y0, A.w, y1 - y0, 0, y0, 128);
  };
  blend(0, n);
  blend(600 - n, 600);
}

void TransBandsLeftRight(CBuffer* next, CBuffer* dst, CBuffer* old, float x) {
  Area A;
  if (!MakeArea(&A, {dst, next, old})) return;
  int b = (Trunc(800.0 * Unit(x)) + 1) & ~1;
  bool early = b <= 400;
  CopyArea(early ? old : next, dst, A);
  CBuffer* over = early ? next : old;
  int n = early ? b : 800 - b;
  auto blend = [&](int x0, int x1) {
    x1 = std::min(x1, A.w);
    if (x1 > x0) AlphaBlendConst32(over, dst, x0, 0, x1 - x0, A.h, x0, 0, 128);
  };
  blend(0, n);
  blend(800 - n, 800);
}

void TransPattern(CBuffer* dst, CBuffer* next, CBuffer* old, float x) {
  Area A;
  if (!MakeArea(&A, {dst, next, old})) return;
  const BYTE* level = g_DissolvePattern[std::min(Trunc(16.0 * Unit(x)), 15)];
  for (int y = 0; y < A.h; y++) {
    // The 16-pixel period of this row: the B, G, R bits taken from old.
    uint32_t fromOld[16];
    for (int j = 0; j < 16; j++) fromOld[j] = level[(j >> 2) * 4 + ((y >> 2) & 3)] ? 0x00FFFFFFu : 0;
    BYTE* d = A.s[0].At(0, y, 4);
    const BYTE* n = A.s[1].At(0, y, 4);
    const BYTE* o = A.s[2].At(0, y, 4);
    auto pixel = [&](int i, uint32_t m) {
      uint32_t v =
          (Load32(d + 4 * i) & 0xFF000000u) | (Load32(o + 4 * i) & m) | (Load32(n + 4 * i) & (~m & 0x00FFFFFFu));
      Store32(d + 4 * i, v);
    };
    // Whole periods in a fixed inner loop the compiler can widen.
    int i = 0;
    for (; i + 16 <= A.w; i += 16)
      for (int j = 0; j < 16; j++) pixel(i + j, fromOld[j]);
    for (; i < A.w; i++) pixel(i, fromOld[i & 15]);
  }
}

void TransMosaic(CBuffer* dst, CBuffer* src, float x) {
  Area A;
  if (!MakeArea(&A, {dst, src})) return;
  int n = Trunc(32.0f * Unit(x) + 8.0f);
  for (int by = 0; by < A.h; by += n) {
    int bh = std::min(n, A.h - by);
    for (int bx = 0; bx < A.w; bx += n) {
      int bw = std::min(n, A.w - bx);
      int sum[3] = {0, 0, 0};
      for (int y = by; y < by + bh; y++) {
        const BYTE* s = A.s[1].At(bx, y, 4);
        for (int j = 0; j < bw; j++)
          for (int c = 0; c < 3; c++) sum[c] += s[4 * j + c];
      }
      int count = bw * bh;
      uint32_t colour = (uint32_t)(sum[0] / count) | (uint32_t)(sum[1] / count) << 8 | (uint32_t)(sum[2] / count) << 16;
      for (int y = by; y < by + bh; y++) {
        BYTE* d = A.s[0].At(bx, y, 4);
        for (int j = 0; j < bw; j++) Store32(d + 4 * j, colour);
      }
    }
  }
}

namespace {

#if KIV_GFX_SSE2
// The window of every column of a row: the running sums it takes (the sum
// of the window is prefix[hi] - prefix[lo]) and the reciprocal of its count.
struct BlurWindows {
  int lo[kW], hi[kW];
  float recip[kW];
};

// One row of the blur with 4-lane sums, one pixel a register: running sums
// of the row (prefix[j] holds pixels 0..j-1), each window's sum as the
// difference of two of them, divided through the float reciprocal of its
// count. For a sum s <= 641 x 255 and a count c <= 641, s x (1 / c) in
// single precision lies within 3.2e-5 of s / c, while a fraction of s / c
// that is not 0 is at least 1 / c >= 1 / 641; adding 1 / 1282 before
// truncating therefore gives floor(s / c) exactly, the plain form's bytes.
void BlurRowSse2(BYTE* d, const BYTE* row, int w, const BlurWindows& win, __m128i* prefix) {
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = zero;
  prefix[0] = zero;
  int j = 0;
  for (; j + 4 <= w; j += 4) {
    __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * j));
    __m128i lo16 = _mm_unpacklo_epi8(four, zero), hi16 = _mm_unpackhi_epi8(four, zero);
    acc = _mm_add_epi32(acc, _mm_unpacklo_epi16(lo16, zero));
    prefix[j + 1] = acc;
    acc = _mm_add_epi32(acc, _mm_unpackhi_epi16(lo16, zero));
    prefix[j + 2] = acc;
    acc = _mm_add_epi32(acc, _mm_unpacklo_epi16(hi16, zero));
    prefix[j + 3] = acc;
    acc = _mm_add_epi32(acc, _mm_unpackhi_epi16(hi16, zero));
    prefix[j + 4] = acc;
  }
  for (; j < w; j++) {
    uint32_t v;
    memcpy(&v, row + 4 * j, 4);
    acc = _mm_add_epi32(acc, _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128((int)v), zero), zero));
    prefix[j + 1] = acc;
  }
  const __m128 half = _mm_set1_ps(1.0f / 1282.0f);
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  auto mean = [&](int k) {
    __m128 sum = _mm_cvtepi32_ps(_mm_sub_epi32(prefix[win.hi[k]], prefix[win.lo[k]]));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(sum, _mm_set1_ps(win.recip[k])), half));
  };
  j = 0;
  for (; j + 4 <= w; j += 4) {
    __m128i a = _mm_packs_epi32(mean(j), mean(j + 1)), b = _mm_packs_epi32(mean(j + 2), mean(j + 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * j), _mm_and_si128(_mm_packus_epi16(a, b), colour));
  }
  for (; j < w; j++) {
    __m128i p = _mm_packs_epi32(mean(j), zero);
    Store32(d + 4 * j, (uint32_t)_mm_cvtsi128_si32(_mm_and_si128(_mm_packus_epi16(p, zero), colour)));
  }
}
#endif

}  // namespace

void TransBlur(CBuffer* dst, CBuffer* src, float x) {
  Area A;
  if (!MakeArea(&A, {dst, src})) return;
  int n = std::min(Trunc(320.0 * Unit(x)), 320);
  if (n <= 1) {
    CopyArea(src, dst, A);
    return;
  }
  BYTE row[kW * 4];
  int w = A.w;
#if KIV_GFX_SSE2
  if (VectorLevel() >= 1) {
    BlurWindows win;
    for (int j = 0; j < w; j++) {
      win.lo[j] = std::max(j - n, 0);
      win.hi[j] = std::min(j + n, w - 1) + 1;
      win.recip[j] = 1.0f / (float)(win.hi[j] - win.lo[j]);
    }
    __m128i prefix[kW + 1];
    for (int y = 0; y < A.h; y++) {
      memcpy(row, A.s[1].At(0, y, 4), (size_t)w * 4);
      BlurRowSse2(A.s[0].At(0, y, 4), row, w, win, prefix);
    }
    return;
  }
#endif
  // Exact division of a window sum (below 641 x 255) by its count c through
  // ceil(2^32 / c): the error stays below 1 / c while sum x c < 2^32.
  uint64_t recip[2 * 320 + 2];
  for (int c = 1; c <= 2 * n + 1; c++) recip[c] = ((1ull << 32) + (uint64_t)c - 1) / (uint64_t)c;
  for (int y = 0; y < A.h; y++) {
    memcpy(row, A.s[1].At(0, y, 4), (size_t)w * 4);
    BYTE* d = A.s[0].At(0, y, 4);
    // The window of column j is [j - n, j + n] cut to the row.
    uint32_t sum[3] = {0, 0, 0};
    int hi = std::min(n, w - 1);
    for (int j = 0; j <= hi; j++)
      for (int c = 0; c < 3; c++) sum[c] += row[4 * j + c];
    for (int j = 0; j < w; j++) {
      int lo = j - n;
      uint64_t r = recip[std::min(j + n, w - 1) - std::max(lo, 0) + 1];
      uint32_t v = 0;
      for (int c = 0; c < 3; c++) v |= (uint32_t)(((uint64_t)sum[c] * r) >> 32) << (8 * c);
      Store32(d + 4 * j, v);
      if (j + n + 1 < w)
        for (int c = 0; c < 3; c++) sum[c] += row[4 * (j + n + 1) + c];
      if (lo >= 0)
        for (int c = 0; c < 3; c++) sum[c] -= row[4 * lo + c];
    }
  }
}

void TransWave(CBuffer* dst, CBuffer* src, float x) {
  Area A;
  if (!MakeArea(&A, {dst, src})) return;
  x = Unit(x);
  if (x == 0) {
    CopyArea(src, dst, A);
    return;
  }
  float amplitude = 800.0f * x;
  for (int i = 0; i < A.h; i++) {
    int f = Trunc(amplitude * std::sin(g_fWavePhase + 0.05f * (float)i));
    ShiftRow(A.s[0].At(0, i, 4), A.s[1].At(0, i, 4), A.w, f);
  }
  g_fWavePhase += 0.1f;
  if (g_fWavePhase > kTwoPi) {
    g_fWavePhase = 0;
  } else if (!(g_fWavePhase >= 0)) {
    g_fWavePhase = kTwoPi;
  }
}

void TransSqueezeVertical(CBuffer* dst, CBuffer* src, float x) {
  Area A;
  if (!MakeArea(&A, {dst, src})) return;
  x = Unit(x);
  if (x == 0) {
    CopyArea(src, dst, A);
    return;
  }
  int b = Trunc(x * 600.0 * 0.5), c = Trunc(x * 800.0 * 0.5);
  BlackRows(A.s[0], 0, b);
  BlackRows(A.s[0], 600 - b, 600);
  StretchInArea(A.s[0], A.s[1], 0, b, 800, 600 - 2 * b, c, 0, 800 - 2 * c, 600);
}

void TransSqueezeHorizontal(CBuffer* dst, CBuffer* src, float x) {
  Area A;
  if (!MakeArea(&A, {dst, src})) return;
  x = Unit(x);
  if (x == 0) {
    CopyArea(src, dst, A);
    return;
  }
  int d = Trunc(x * 800.0 * 0.5), b = Trunc(x * 600.0 * 0.5);
  for (int y = 0; y < A.h; y++) {
    BYTE* row = A.s[0].At(0, y, 4);
    BlackPx(row, std::min(d, A.w));
    int r = std::max(800 - d, 0);
    if (r < A.w) BlackPx(row + 4 * r, A.w - r);
  }
  StretchInArea(A.s[0], A.s[1], d, 0, 800 - 2 * d, 600, 0, b, 800, 600 - 2 * b);
}

void TransNoiseRuns(CBuffer* dst, CBuffer* src, float x) { NoiseRuns<false>(dst, src, x); }
void TransNoiseAverage(CBuffer* dst, CBuffer* src, float x) { NoiseRuns<true>(dst, src, x); }

// ---- raster effects -----------------------------------------------------------------------

int RasterWave(CBuffer* src, int phase, int advance) {
  int a;
  if (g_nRasterRowPhase < 0 || g_nRasterRowPhase > 63) g_nRasterRowPhase = 0;
  if (phase == 0) {
    a = 0;
    g_nRasterRowPhase = 0;
  } else {
    int64_t stored = g_nRasterAmplitude;
    a = (int)std::clamp<int64_t>(phase == 2 ? stored - 4 : stored, -2, 64);
  }
  if (advance == 1) {
    if (a != 64) a = std::min(a + 2, 64);
    g_nRasterRowPhase = g_nRasterRowPhase >= 63 ? 0 : g_nRasterRowPhase + 1;
  }
  Area A;
  if (MakeArea(&A, {&g_bufScene, src})) {
    int g = g_nRasterRowPhase;
    bool second = false;
    for (int y = 0; y < A.h; y++) {
      // Left by a x (T - 32) / 128 in the rising half of the sine, right by
      // (32 - T) x a / 128 in the falling half; quotients toward zero.
      int t = WaveT(g);
      int f = g <= 31 ? -(a * (t - 32) / 128) : (32 - t) * a / 128;
      ShiftRow(A.s[0].At(0, y, 4), A.s[1].At(0, y, 4), A.w, f);
      if (g == 63) {
        g = 0;
      } else if (second) {
        g++;
      }
      second = !second;
    }
  }
  g_nRasterAmplitude = a;
  // The amplitude rests at -2 when a stop step without an advance passed 0;
  // the rows are straight from 0 down, so the effect has ended there too.
  return phase == 2 && a <= 0 ? 1 : 0;
}

int BandWave(CBuffer* src, int phase, int advance) {
  int a;
  if (phase == 0) {
    a = 0;
    g_nRasterRowPhase = 0;
  } else if (phase == 2) {
    a = 0;
  } else {
    a = std::clamp(g_nRasterAmplitude, -2, 64);
  }
  if (g_nBandPhase > 32 || g_nBandPhase < 0) g_nBandPhase = 0;
  Area A;
  if (MakeArea(&A, {&g_bufScene, src})) {
    // Runs of bands with the same step are stretched in one piece, each piece
    // below the last; a piece crossing row 600 is squeezed into what is left
    // of the screen, as a stretch cut at the bottom edge is.
    int p = g_nBandPhase, band = 0, y = 0;
    while (band < 60 && y < kH) {
      int step = BandStep(p), first = band, height = 0;
      do {
        height += BandHeight(p);
        band++;
        p = p >= 32 ? 0 : p + 1;
      } while (band < 60 && BandStep(p) == step);
      int rows = std::min(height, kH - y);
      StretchInArea(A.s[0], A.s[1], 0, y, kW, rows, 0, 10 * first, kW, 10 * (band - first));
      y += height;
    }
  }
  if (advance == 1) g_nBandPhase++;
  g_nRasterAmplitude = a;
  return phase == 2 && a == 0 ? 1 : 0;
}
