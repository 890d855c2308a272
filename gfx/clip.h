// Clipping, pixel addressing and the row operations shared by the kernels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gfx/buffer.h"

namespace gfx_detail {

// A drawable 32-bit (or 8-bit) surface: its pixels, stride and the size the
// kernels may address. Empty (w or h 0) when the buffer cannot be drawn.
struct Surf {
  BYTE* p = nullptr;
  int64_t stride = 0;
  int w = 0;
  int h = 0;
  BYTE* At(int x, int y, int bytesPerPixel) const { return p + y * stride + (int64_t)x * bytesPerPixel; }
  bool Empty() const { return w <= 0 || h <= 0; }
};

// The surface of a buffer with the given bytes per pixel; empty when the
// buffer is missing, has another depth, or has no pixels.
inline Surf SurfOf(const CBuffer* b, int bytesPerPixel) {
  Surf s;
  if (!b || !b->m_pPixels || b->m_wBytesPerPixel != bytesPerPixel || b->m_nStride <= 0) return s;
  int w = b->Width();
  int h = b->Height();
  if (w <= 0 || h <= 0) return s;
  // A hand-made view whose stride is shorter than its rows is addressed no
  // further than the stride reaches.
  w = std::min<int64_t>(w, b->m_nStride / bytesPerPixel);
  s.p = b->m_pPixels;
  s.stride = b->m_nStride;
  s.w = w;
  s.h = h;
  return s;
}

// A 800x600 frame of 32-bit pixels.
constexpr int kFrameW = 800;
constexpr int kFrameH = 600;
inline Surf FrameSurf(const BYTE* p) {
  Surf s;
  if (!p) return s;
  s.p = const_cast<BYTE*>(p);
  s.stride = kFrameW * 4;
  s.w = kFrameW;
  s.h = kFrameH;
  return s;
}

// One axis of a blit: a span of len positions that starts at pos[k] in
// surface k (limit[k] positions long). Moves every start by the count cut at
// the low edge of any surface and cuts the length at every high edge.
// Returns the remaining length (0 when nothing is left).
inline int ClipAxis(int n, int64_t* pos, const int* limit, int64_t len) {
  if (len <= 0) return 0;
  int64_t shift = 0;
  for (int k = 0; k < n; k++) shift = std::max(shift, -pos[k]);
  len -= shift;
  for (int k = 0; k < n; k++) {
    pos[k] += shift;
    len = std::min(len, (int64_t)limit[k] - pos[k]);
  }
  return len > 0 ? (int)len : 0;
}

// The rectangle of a blit after clipping against every surface involved.
struct Blit {
  int w = 0, h = 0;
  int x[3] = {0, 0, 0};
  int y[3] = {0, 0, 0};
};

// Clips a w x h rectangle at (x[k], y[k]) in n surfaces (destination first).
inline bool ClipBlit(int n, const Surf* s, const int* xs, const int* ys, int w, int h, Blit* out) {
  int64_t px[3], py[3];
  int lx[3], ly[3];
  for (int k = 0; k < n; k++) {
    if (s[k].Empty()) return false;
    px[k] = xs[k];
    py[k] = ys[k];
    lx[k] = s[k].w;
    ly[k] = s[k].h;
  }
  out->w = ClipAxis(n, px, lx, w);
  out->h = ClipAxis(n, py, ly, h);
  if (out->w <= 0 || out->h <= 0) return false;
  for (int k = 0; k < n; k++) {
    out->x[k] = (int)px[k];
    out->y[k] = (int)py[k];
  }
  return true;
}

// An inclusive frame rectangle intersected with the 800x600 frame, as
// left, top, width, rows.
inline bool ClipFrameRect(const RECT& r, int* left, int* top, int* width, int* rows) {
  int64_t l = std::max<int64_t>(r.left, 0);
  int64_t t = std::max<int64_t>(r.top, 0);
  int64_t rt = std::min<int64_t>(r.right, kFrameW - 1);
  int64_t b = std::min<int64_t>(r.bottom, kFrameH - 1);
  if (rt < l || b < t) return false;
  *left = (int)l;
  *top = (int)t;
  *width = (int)(rt - l + 1);
  *rows = (int)(b - t + 1);
  return true;
}

inline uint32_t Load32(const BYTE* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline void Store32(BYTE* p, uint32_t v) { memcpy(p, &v, 4); }

inline int Min255(int v) { return v > 255 ? 255 : v; }
inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The blend of the plain paths: d + ((s - d) x a >> 8).
inline int Blend8(int d, int s, int a) { return d + (((s - d) * a) >> 8); }
// The blend of the MMX paths, weight w = a >> 1, saturated.
inline int Blend7(int d, int s, int w) { return Clamp255(d + (((s - d) * w) >> 7)); }

// Row operations over n pixels (blend.cpp), on the widest vector unit:
// B, G, R of d blended toward s by s's fourth byte, or copied from s; d's
// fourth byte is kept.
void RowAlphaKeep(BYTE* d, const BYTE* s, int n);
void RowCopyKeep(BYTE* d, const BYTE* s, int n);

}  // namespace gfx_detail
