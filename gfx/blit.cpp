// Copies, fills and the byte-table blend.
#include "gfx/blit.h"

#include <cstdint>
#include <cstring>

#include "gfx/clip.h"
#include "gfx/simd.h"

using namespace gfx_detail;

namespace {

// memcpy where the two runs do not overlap: the same bytes, and under
// AddressSanitizer a fast copy (its memmove moves the bytes one by one).
void MoveBytes(BYTE* d, const BYTE* s, size_t n) {
  const uintptr_t dp = (uintptr_t)d, sp = (uintptr_t)s;
  if (dp + n <= sp || sp + n <= dp)
    memcpy(d, s, n);
  else
    memmove(d, s, n);
}

// Copies b.h rows of b.w pixels. Rows are moved as whole byte runs, all rows
// as one run where they follow each other without a gap in both surfaces;
// when both rectangles lie in the same pixels and the destination is lower,
// the rows go bottom-up so that an overlapping copy reads no row it has
// already written.
void CopyRows(const Surf& D, const Surf& S, const Blit& b) {
  const size_t bytes = (size_t)b.w * 4;
  BYTE* d = D.At(b.x[0], b.y[0], 4);
  const BYTE* s = S.At(b.x[1], b.y[1], 4);
  if ((int64_t)bytes == D.stride && D.stride == S.stride) {
    MoveBytes(d, s, bytes * b.h);
    return;
  }
  int64_t dStep = D.stride, sStep = S.stride;
  if (D.p == S.p && b.y[0] > b.y[1]) {
    d += (b.h - 1) * dStep;
    s += (b.h - 1) * sStep;
    dStep = -dStep;
    sStep = -sStep;
  }
  for (int i = 0; i < b.h; i++) MoveBytes(d + i * dStep, s + i * sStep, bytes);
}

void FillRows(const Surf& D, int x, int y, int w, int h, uint32_t word) {
  for (int row = 0; row < h; row++) {
    BYTE* d = D.At(x, y + row, 4);
    int i = 0;
#if KIV_GFX_SSE2
    __m128i v = _mm_set1_epi32((int)word);
    for (; i + 4 <= w; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), v);
#endif
    for (; i < w; i++) Store32(d + 4 * i, word);
  }
}

// Copies an inclusive frame rectangle between two frames at the same place.
void CopyFrameRect(const RECT& rect, BYTE* dst, const BYTE* src) {
  int left, top, width, rows;
  if (!ClipFrameRect(rect, &left, &top, &width, &rows)) return;
  Surf D = FrameSurf(dst), S = FrameSurf(src);
  Blit b;
  b.w = width;
  b.h = rows;
  b.x[0] = b.x[1] = left;
  b.y[0] = b.y[1] = top;
  CopyRows(D, S, b);
}

}  // namespace

void CopyImageRect(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy) {
  Surf S[2] = {SurfOf(dst, 4), SurfOf(src, 4)};
  int xs[2] = {dx, sx}, ys[2] = {dy, sy};
  Blit b;
  if (!ClipBlit(2, S, xs, ys, w, h, &b)) return;
  CopyRows(S[0], S[1], b);
}

void FillRectColor(CBuffer* dst, int dx, int dy, int w, int h, COLORREF colour) {
  Surf S[1] = {SurfOf(dst, 4)};
  int xs[1] = {dx}, ys[1] = {dy};
  Blit b;
  if (!ClipBlit(1, S, xs, ys, w, h, &b)) return;
  FillRows(S[0], b.x[0], b.y[0], b.w, b.h, colour & 0x00FFFFFFu);
}

void BlendByTable(const BYTE* a, const BYTE* b, BYTE* out, int bytesPerRow, int rows, int gapA, int gapB, int gapOut,
                  const BYTE* table) {
  if (!a || !b || !out || !table || bytesPerRow <= 0 || rows <= 0) return;
  // A copy of the table whose diagonal holds x itself: one lookup then gives
  // both cases (x = y keeps x) without a branch or a select.
  alignas(64) BYTE local[65536];
  memcpy(local, table, sizeof local);
  for (int x = 0; x < 256; x++) local[x * 257] = (BYTE)x;
  for (int row = 0; row < rows; row++) {
    int i = 0;
#if KIV_GFX_SSE2
    if (VectorLevel() >= 1) {
      // The indices x * 256 + y of 16 bytes are the bytes of b and a
      // interleaved. out may be a or b itself: a step reads all its bytes
      // before it writes any.
      alignas(16) uint16_t idx[16];
      for (; i + 16 <= bytesPerRow; i += 16) {
        __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        _mm_store_si128(reinterpret_cast<__m128i*>(idx), _mm_unpacklo_epi8(vb, va));
        _mm_store_si128(reinterpret_cast<__m128i*>(idx + 8), _mm_unpackhi_epi8(vb, va));
        for (int k = 0; k < 16; k++) out[i + k] = local[idx[k]];
      }
    }
#endif
    for (; i < bytesPerRow; i++) out[i] = local[a[i] * 256 + b[i]];
    a += bytesPerRow + gapA;
    b += bytesPerRow + gapB;
    out += bytesPerRow + gapOut;
  }
}

void CopyBufferRectBack(const RECT* rect, BYTE* dst, const BYTE* src) {
  if (!rect || !dst || !src) return;
  CopyFrameRect(*rect, dst, src);
}

void CopyBufferRect(const RECT* rect, const BYTE* src, BYTE* dst, const RECT* fallback) {
  if (!src || !dst) return;
  if (!rect) rect = fallback;
  if (!rect) return;
  CopyFrameRect(*rect, dst, src);
}
