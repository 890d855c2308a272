// Nearest-neighbour stretching, box reductions and rotations.
#include "gfx/scale.h"

#include <climits>
#include <cmath>
#include <vector>

#include "gfx/clip.h"

using namespace gfx_detail;

namespace {

// start + floor(length x k / count + 1/2) in single precision, kept inside
// the range of int before the truncation.
int64_t Index64(int64_t start, int length, int64_t count, int64_t k) {
  float v = (float)length * (float)k / (float)count + 0.5f;
  double d = std::isnan(v) ? 0.0 : std::clamp((double)v, -4e9, 4e9);
  return start + (int64_t)d;
}

int ClampIndex(int64_t v, int size) { return (int)std::clamp<int64_t>(v, 0, size - 1); }

// The visible part [lo, hi) of a span of count positions starting at pos in
// a surface of size positions.
bool VisibleSpan(int64_t pos, int64_t count, int size, int* lo, int* hi) {
  int64_t a = std::max<int64_t>(0, -pos);
  int64_t b = std::min<int64_t>(count, (int64_t)size - pos);
  if (b <= a) return false;
  *lo = (int)a;
  *hi = (int)b;
  return true;
}

// Source indices of the positions [lo, hi) of a span, clamped into the
// source.
void SpanTable(std::vector<int>* out, int start, int length, int count, int lo, int hi, int size) {
  out->resize((size_t)(hi - lo));
  for (int k = lo; k < hi; k++) (*out)[(size_t)(k - lo)] = ClampIndex(Index64(start, length, count, k), size);
}

// Pixels are gathered into a short run on the stack, then blended or copied
// onto the destination row by the vector row operations.
constexpr int kRun = 256;

// The shortest mean run of equal columns that StretchBlit8 fills with
// memset instead of gathering byte by byte.
constexpr size_t kMinFillRun = 8;

void PutRun(BYTE* d, const uint32_t* run, int n, bool alpha) {
  if (alpha) {
    RowAlphaKeep(d, reinterpret_cast<const BYTE*>(run), n);
  } else {
    RowCopyKeep(d, reinterpret_cast<const BYTE*>(run), n);
  }
}

// The run's pixels whose fourth byte is not 0 copied; the others leave the
// destination.
void PutOpaqueRun(BYTE* d, const uint32_t* run, int n) {
  for (int k = 0; k < n;) {
    int end = k;
    while (end < n && run[end] >> 24) end++;
    if (end > k) RowCopyKeep(d + 4 * k, reinterpret_cast<const BYTE*>(run + k), end - k);
    for (k = end; k < n && !(run[k] >> 24); k++) {
    }
  }
}

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Box reduction by f (2 or 4): destination pixels whose whole block lies in
// the source.
void Downscale(CBuffer* dst, CBuffer* src, int dx, int dy, int w, int h, int sx, int sy, int f, int shift) {
  Surf D = SurfOf(dst, 4), S = SurfOf(src, 4);
  if (D.Empty() || S.Empty() || w <= 0 || h <= 0) return;
  auto range = [f](int64_t d, int64_t s, int64_t n, int dsize, int ssize, int* lo, int* hi) {
    int64_t a = std::max<int64_t>({0, -d, -FloorDiv(s, f)});
    int64_t b = std::min<int64_t>({n, (int64_t)dsize - d, FloorDiv((int64_t)ssize - s - f, f) + 1});
    if (b <= a) return false;
    *lo = (int)a;
    *hi = (int)b;
    return true;
  };
  int j0, j1, i0, i1;
  if (!range(dx, sx, w, D.w, S.w, &j0, &j1) || !range(dy, sy, h, D.h, S.h, &i0, &i1)) return;
  for (int i = i0; i < i1; i++) {
    BYTE* d = D.At(dx + j0, dy + i, 4);
    const BYTE* srow = S.At(sx + f * j0, sy + f * i, 4);
    for (int j = j0; j < j1; j++, d += 4, srow += 4 * f) {
      for (int c = 0; c < 3; c++) {
        int sum = 0;
        for (int y = 0; y < f; y++)
          for (int x = 0; x < f; x++) sum += srow[y * S.stride + 4 * x + c];
        d[c] = (BYTE)(sum >> shift);
      }
    }
  }
}

}  // namespace

int ScaleIndex(int start, int length, int count, int k) {
  if (count <= 0) return start;
  return (int)std::clamp<int64_t>(Index64(start, length, count, k), INT_MIN, INT_MAX);
}

void MakeScaleTable(int* table, int start, int length, int count) {
  for (int k = 0; k < count; k++) table[k] = ScaleIndex(start, length, count, k);
}

void MakeScaleTableX4(int* table, int start, int length, int count) {
  for (int k = 0; k < count; k++) table[k] = ScaleIndex(start, length, count, k) * 4;
}

void MakeScaleTableRows(int* table, int start, int length, int count, int stride) {
  for (int k = 0; k < count; k++) table[k] = ScaleIndex(start, length, count, k) * stride;
}

void StretchBlit(CBuffer* dst, int dx, int dy, int w, int h, CBuffer* src, int sx, int sy, int sw, int sh, int alpha) {
  Surf D = SurfOf(dst, 4), S = SurfOf(src, 4);
  if (D.Empty() || S.Empty()) return;
  // Cut to the right and bottom edges; the scale follows the cut size.
  int64_t cw = std::min<int64_t>(w, (int64_t)D.w - dx);
  int64_t ch = std::min<int64_t>(h, (int64_t)D.h - dy);
  if (cw <= 0 || ch <= 0) return;
  int j0, j1, i0, i1;
  if (!VisibleSpan(dx, cw, D.w, &j0, &j1) || !VisibleSpan(dy, ch, D.h, &i0, &i1)) return;
  std::vector<int> cols;
  SpanTable(&cols, sx, sw, (int)cw, j0, j1, S.w);
  int n = j1 - j0;
  uint32_t run[kRun];
  for (int i = i0; i < i1; i++) {
    const BYTE* srow = S.At(0, ClampIndex(Index64(sy, sh, ch, i), S.h), 4);
    BYTE* d = D.At(dx + j0, dy + i, 4);
    for (int k0 = 0; k0 < n; k0 += kRun) {
      int m = std::min(kRun, n - k0);
      for (int k = 0; k < m; k++) run[k] = Load32(srow + 4 * cols[(size_t)(k0 + k)]);
      PutRun(d + 4 * k0, run, m, alpha != 0);
    }
  }
}

void ScaledBlit(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, int sw, int sh) {
  StretchBlit(dst, dx, dy, w, h, src, sx, sy, sw, sh, 0);
}

void ZoomBlit(CBuffer* src, CBuffer* dst, double factor, int* outRect, int draw) {
  if (!src) return;
  int W = src->Width(), H = src->Height();
  auto trunc = [](double v) { return std::isnan(v) ? 0 : (int)std::clamp(v, (double)INT_MIN, (double)INT_MAX); };
  int sw = W, sh = H, dw = W, dh = H;
  if (factor > 1) {
    sw = trunc(W / factor);
    sh = trunc(H / factor);
  } else if (factor < 1) {
    dw = trunc(W * factor);
    dh = trunc(H * factor);
  }
  int sx = 400 - (sw >> 1), sy = 300 - (sh >> 1);
  int dx = 400 - (dw >> 1), dy = 300 - (dh >> 1);
  if (factor < 1 && outRect) {
    outRect[0] = dx;
    outRect[1] = dy;
    outRect[2] = dw;
    outRect[3] = dh;
  }
  if (factor != 0 && draw == 1) ScaledBlit(src, dst, dx, dy, dw, dh, sx, sy, sw, sh);
}

void DownscaleHalf(CBuffer* dst, CBuffer* src, int dx, int dy, int w, int h, int sx, int sy) {
  Downscale(dst, src, dx, dy, w, h, sx, sy, 2, 2);
}

void DownscaleQuarter(CBuffer* dst, CBuffer* src, int dx, int dy, int w, int h, int sx, int sy) {
  Downscale(dst, src, dx, dy, w, h, sx, sy, 4, 4);
}

void StretchBlit8(CBuffer* dst, int w, int h, CBuffer* src, int sw, int sh) {
  Surf D = SurfOf(dst, 1), S = SurfOf(src, 1);
  if (D.Empty() || S.Empty()) return;
  w = std::min(w, D.w);
  h = std::min(h, D.h);
  if (w <= 0 || h <= 0) return;
  std::vector<int> cols;
  SpanTable(&cols, 0, sw, w, 0, w, S.w);
  const int* col = cols.data();
  // Where each run of equal columns ends. A picture magnified eight times
  // or more across has long runs, and each is filled with its one byte.
  std::vector<int> ends;
  for (int j = 1; j <= w; j++)
    if (j == w || col[j] != col[j - 1]) ends.push_back(j);
  const bool fill = ends.size() * kMinFillRun <= (size_t)w;
  const BYTE* last = nullptr;
  for (int i = 0; i < h; i++) {
    // Row r of the picture counted from its top lies at memory row sh-1-r.
    int64_t r = Index64(0, sh, h, i);
    const BYTE* srow = S.At(0, ClampIndex((int64_t)sh - 1 - r, S.h), 1);
    BYTE* d = D.At(0, i, 1);
    // A row magnified onto several rows is made once and copied.
    if (srow == last) {
      memcpy(d, d - D.stride, (size_t)w);
      continue;
    }
    last = srow;
    if (fill) {
      int j = 0;
      for (int e : ends) {
        memset(d + j, srow[col[j]], (size_t)(e - j));
        j = e;
      }
    } else {
      for (int j = 0; j < w; j++) d[j] = srow[col[j]];
    }
  }
}

void MaskToGray(int dstRow, CBuffer* dst, int w, int h, CBuffer* src, int sw, int sh, double level) {
  Surf D = SurfOf(dst, 4), S = SurfOf(src, 1);
  if (D.Empty() || S.Empty()) return;
  w = std::min(w, D.w);
  int64_t ch = std::min<int64_t>(h, (int64_t)D.h - dstRow);
  if (w <= 0 || ch <= 0) return;
  int i0, i1;
  if (!VisibleSpan(dstRow, ch, D.h, &i0, &i1)) return;
  if (!(level >= 0)) level = 0;
  if (level > 1) level = 1;
  // The whole grey pixel of every index.
  uint32_t grey[256];
  for (int v = 0; v < 256; v++) {
    uint32_t g = (uint32_t)(int)(level * v);
    grey[v] = g ? (g * 0x010101u) | 0xFF000000u : 0;
  }
  std::vector<int> cols;
  SpanTable(&cols, 0, sw, w, 0, w, S.w);
  for (int i = i0; i < i1; i++) {
    const BYTE* srow = S.At(0, ClampIndex(Index64(0, sh, ch, i), S.h), 1);
    BYTE* d = D.At(0, (int)(dstRow + i), 4);
    for (int j = 0; j < w; j++, d += 4) Store32(d, grey[srow[cols[(size_t)j]]]);
  }
}

void RotationSinCos(double degrees, int* s, int* c) {
  double a = degrees * 6.283185307 / 360;
  double vs = 128 * std::sin(a), vc = 128 * std::cos(a);
  *s = std::isnan(vs) ? 0 : (int)vs;
  *c = std::isnan(vc) ? 0 : (int)vc;
}

void RotateBlit(CBuffer* dst, int dx, int dy, CBuffer* src, int w, int h, int cx, int cy, double degrees, int alpha) {
  Surf D = SurfOf(dst, 4), S = SurfOf(src, 4);
  if (D.Empty() || S.Empty()) return;
  int j0, j1, i0, i1;
  if (!VisibleSpan(dx, w, D.w, &j0, &j1) || !VisibleSpan(dy, h, D.h, &i0, &i1)) return;
  int sn, cs;
  RotationSinCos(degrees, &sn, &cs);
  uint32_t run[kRun];
  for (int i = i0; i < i1; i++) {
    // Source point of column j: E and F are linear in j, so x and y are
    // monotonic and the columns that land on the source form one run.
    int64_t e0 = (int64_t)cs * (j0 - (int64_t)cx) + (int64_t)sn * (i - (int64_t)cy);
    int64_t f0 = (int64_t)cs * (i - (int64_t)cy) - (int64_t)sn * (j0 - (int64_t)cx);
    auto inside = [&](int j) {
      int64_t x = cx + ((e0 + (int64_t)cs * (j - j0)) >> 7);
      int64_t y = cy + ((f0 - (int64_t)sn * (j - j0)) >> 7);
      return x >= 0 && x < S.w && y >= 0 && y < S.h;
    };
    int a = j0, b = j1;
    while (a < b && !inside(a)) a++;
    while (b > a && !inside(b - 1)) b--;
    int64_t e = e0 + (int64_t)cs * (a - j0), f = f0 - (int64_t)sn * (a - j0);
    BYTE* d = D.At(dx + a, dy + i, 4);
    for (int k0 = a; k0 < b; k0 += kRun) {
      int m = std::min(kRun, b - k0);
      for (int k = 0; k < m; k++, e += cs, f -= sn)
        run[k] = Load32(S.At((int)(cx + (e >> 7)), (int)(cy + (f >> 7)), 4));
      if (alpha == 2)
        PutOpaqueRun(d + 4 * (k0 - a), run, m);
      else
        PutRun(d + 4 * (k0 - a), run, m, alpha != 0);
    }
  }
}

void RotoZoomBlit(CBuffer* dst, int dx, int dy, int w, int h, CBuffer* src, int sx, int sy, int sw, int sh,
                  double degrees) {
  Surf D = SurfOf(dst, 4), S = SurfOf(src, 4);
  if (D.Empty() || S.Empty()) return;
  int j0, j1, i0, i1;
  if (!VisibleSpan(dx, w, D.w, &j0, &j1) || !VisibleSpan(dy, h, D.h, &i0, &i1)) return;
  int sn, cs;
  RotationSinCos(degrees, &sn, &cs);
  // C x X and S x X of every column (X = the scaled column - 400).
  int n = j1 - j0;
  std::vector<int64_t> cX((size_t)n), sX((size_t)n);
  for (int j = 0; j < n; j++) {
    int64_t X = Index64(sx, sw, w, j0 + j) - 400;
    cX[(size_t)j] = cs * X;
    sX[(size_t)j] = sn * X;
  }
  uint32_t run[kRun];
  for (int i = i0; i < i1; i++) {
    int64_t Y = Index64(sy, sh, h, i) - 300;
    int64_t sY = sn * Y, cY = cs * Y;
    // The scaled column is monotonic in j, so P and Q are, and the columns
    // that land on the source form one run; the rest turn black.
    auto inside = [&](int j) {
      int64_t p = sY + cX[(size_t)j], q = cY - sX[(size_t)j];
      return p >= -51200 && q >= -38400 && (p >> 7) + 400 < S.w && (q >> 7) + 300 < S.h;
    };
    BYTE* d = D.At(dx + j0, dy + i, 4);
    int a = 0, b = n;
    for (; a < b && !inside(a); a++) Store32(d + 4 * a, Load32(d + 4 * a) & 0xFF000000u);
    for (; b > a && !inside(b - 1); b--) Store32(d + 4 * (b - 1), Load32(d + 4 * (b - 1)) & 0xFF000000u);
    for (int k0 = a; k0 < b; k0 += kRun) {
      int m = std::min(kRun, b - k0);
      for (int k = 0; k < m; k++) {
        int64_t p = sY + cX[(size_t)(k0 + k)], q = cY - sX[(size_t)(k0 + k)];
        run[k] = Load32(S.At((int)((p >> 7) + 400), (int)((q >> 7) + 300), 4));
      }
      RowCopyKeep(d + 4 * k0, reinterpret_cast<const BYTE*>(run), m);
    }
  }
}
