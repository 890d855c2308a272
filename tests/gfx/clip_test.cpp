// Clipping: every kernel against rectangles partly or wholly outside its
// destination and its sources, negative positions and empty or negative
// sizes. What lies inside both buffers is drawn exactly as by the same call
// with the rectangle cut by hand; nothing else changes.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "gfx/blit.h"
#include "kernel_calls.h"
#include "pixels.h"

namespace {

using namespace kernels;

// One axis: the positions j of [0, len) with 0 <= d + j < dn and, for each
// source, 0 <= s + j < sn. Returns the cut start offset and length.
bool CutAxis(int64_t d, int dn, const int64_t* s, const int* sn, int nsrc, int64_t len, int64_t* off, int64_t* n) {
  int64_t lo = std::max<int64_t>(0, -d), hi = std::min<int64_t>(len, dn - d);
  for (int k = 0; k < nsrc; k++) {
    lo = std::max(lo, -s[k]);
    hi = std::min(hi, (int64_t)sn[k] - s[k]);
  }
  *off = lo;
  *n = hi - lo;
  return hi > lo;
}

struct Rect6 {
  int dx, dy, w, h, sx, sy, sx2, sy2;
};

// Rectangles against a 12x9 destination, a 10x8 source and a 9x10 second
// source.
const Rect6 kCases[] = {
    {-10, 0, 100, 5, 0, 0, 0, 0},  // past the left and the right edge
    {-9, 1, 100, 5, 0, 0, 0, 0},   // the same with an odd cut width
    {0, -3, 5, 100, 1, 1, 0, 0},   // past the top and the bottom
    {8, 7, 10, 10, 0, 0, 0, 0},    // past the right and bottom of the destination
    {0, 0, 10, 10, 5, 4, 0, 0},    // past the right and bottom of the source
    {2, 2, 5, 5, -3, -2, 0, 0},    // negative source position
    {1, 1, 6, 6, 0, 0, -2, 7},     // the second source cut at its left and bottom
    {1, 1, 6, 6, 0, 0, 6, -1},     // ... and at its right and top
    {3, 3, 0, 4, 0, 0, 0, 0},      // empty
    {3, 3, 4, 0, 0, 0, 0, 0},      // empty
    {3, 3, -4, 4, 0, 0, 0, 0},     // negative width
    {3, 3, 4, -1, 0, 0, 0, 0},     // negative height
    {12, 0, 4, 4, 0, 0, 0, 0},     // wholly right of the destination
    {0, 9, 4, 4, 0, 0, 0, 0},      // wholly below
    {-4, 0, 4, 4, 0, 0, 0, 0},     // wholly left
    {0, -4, 4, 4, 0, 0, 0, 0},     // wholly above
    {0, 0, 4, 4, 10, 0, 0, 0},     // source wholly outside
    {0, 0, 4, 4, 0, -4, 0, 0},     // source wholly outside
    {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 0, 0},
    {INT_MAX, 0, INT_MAX, 1, 0, 0, 0, 0},
    {0, 0, INT_MAX, INT_MAX, INT_MIN, INT_MIN, 0, 0},
    {1, 1, INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0, 0},
    {-2, -2, INT_MAX, INT_MAX, 0, 0, INT_MIN, INT_MAX},
};

TEST(Clipping, EveryKernelAtEveryEdge) {
  const int DW = 12, DH = 9;
  int on = 1;
  std::vector<std::function<void(CBuffer*, CBuffer*, const Rect6&, CBuffer*)>> kernels;
  for (K k : kAllKernels)
    kernels.push_back([k](CBuffer* s, CBuffer* d, const Rect6& r, CBuffer* s2) {
      Call(k, k == K::Packed0 || k == K::Packed1 ? 0x80112233 : 100, s, d, r.dx, r.dy, r.w, r.h, r.sx, r.sy, s2, r.sx2,
           r.sy2);
    });
  kernels.push_back(
      [](CBuffer* s, CBuffer* d, const Rect6& r, CBuffer*) { CopyImageRect(s, d, r.dx, r.dy, r.w, r.h, r.sx, r.sy); });
  // The fill has no source: give it the whole destination as its "source".
  std::vector<bool> noSource(kernels.size(), false);
  kernels.push_back(
      [](CBuffer*, CBuffer* d, const Rect6& r, CBuffer*) { FillRectColor(d, r.dx, r.dy, r.w, r.h, 0x123456); });
  noSource.push_back(true);
  std::vector<bool> twoSources(kernels.size(), false);
  for (size_t i = 0; i < std::size(kAllKernels); i++)
    twoSources[i] = kAllKernels[i] == K::BlendBlit || kAllKernels[i] == K::AlphaAdd || kAllKernels[i] == K::ConstOver;

  for (size_t ki = 0; ki < kernels.size(); ki++) {
    for (const Rect6& r : kCases) {
      Pic src(10, 8), src2(9, 10), got(DW, DH, &on);
      src.RandomSprite(11);
      src2.Random(12);
      got.Random(13);
      Pic want = got, srcBefore = src, src2Before = src2;

      int64_t sx[2] = {r.sx, r.sx2}, sy[2] = {r.sy, r.sy2};
      int swd[2] = {src.w, src2.w}, sht[2] = {src.h, src2.h};
      int nsrc = noSource[ki] ? 0 : (twoSources[ki] ? 2 : 1);
      int64_t ox, nx, oy, ny;
      bool any = CutAxis(r.dx, DW, sx, swd, nsrc, r.w, &ox, &nx) && CutAxis(r.dy, DH, sy, sht, nsrc, r.h, &oy, &ny);
      if (any) {
        Rect6 cut = {(int)(r.dx + ox), (int)(r.dy + oy), (int)nx,           (int)ny,
                     (int)(r.sx + ox), (int)(r.sy + oy), (int)(r.sx2 + ox), (int)(r.sy2 + oy)};
        kernels[ki](&src.buf, &want.buf, cut, &src2.buf);
      }
      kernels[ki](&src.buf, &got.buf, r, &src2.buf);
      ASSERT_EQ(got.mem, want.mem) << "kernel " << ki << " rect " << r.dx << "," << r.dy << " " << r.w << "x" << r.h
                                   << " from " << r.sx << "," << r.sy;
      ASSERT_EQ(src.mem, srcBefore.mem);
      ASSERT_EQ(src2.mem, src2Before.mem);
    }
  }
}

// A sprite at dx = -10 with w = 100 writes 90 columns from destination
// column 0, starting at source column sx + 10.
TEST(Clipping, LeftCutMovesTheSourceStart) {
  Pic src(200, 1), dst(128, 1);
  for (int x = 0; x < 200; x++) src.Set(x, 0, Bgra(x, 0, 0, 0));
  AddBlit(&src.buf, &dst.buf, -10, 0, 100, 1, 5, 0);
  for (int x = 0; x < 128; x++) EXPECT_EQ(dst.At(x, 0)[0], x < 90 ? 15 + x : 0) << x;
}

// A buffer the kernels cannot draw: no pixels, another depth, a header
// cleared by Destroy. Nothing is drawn and nothing is read.
TEST(Clipping, UndrawableBuffersDrawNothing) {
  Pic src(4, 4), dst(4, 4), pal(4, 4, nullptr, 1);
  src.Fill(Bgra(1, 2, 3, 255));
  Pic before = dst;
  CBuffer empty;
  AlphaBlend32(&empty, &dst.buf, 0, 0, 4, 4, 0, 0);
  AlphaBlend32(&pal.buf, &dst.buf, 0, 0, 4, 4, 0, 0);
  AlphaBlend32(nullptr, &dst.buf, 0, 0, 4, 4, 0, 0);
  CopyImageRect(&src.buf, &pal.buf, 0, 0, 4, 4, 0, 0);
  AlphaBlendBlit(&src.buf, &dst.buf, 0, 0, 4, 4, 0, 0, nullptr, 0, 0);
  FillRectColor(&empty, 0, 0, 4, 4, 0);
  EXPECT_EQ(dst.mem, before.mem);
  EXPECT_EQ(pal.mem, std::vector<uint8_t>(pal.mem.size(), 0));
}

// Copies within one picture read every row before it is overwritten, the
// whole-row ones (one run of bytes) as well as part rows, downward and
// upward; a copy between two pictures of whole rows is the same copy.
TEST(Clipping, OverlappingCopyInOnePicture) {
  struct Case {
    int dx, dy, w, h, sx, sy;
  } cases[] = {
      {1, 2, 5, 4, 0, 0}, {0, 0, 5, 4, 1, 2}, {0, 2, 6, 4, 0, 0},
      {0, 0, 6, 4, 0, 2}, {0, 1, 6, 5, 0, 0}, {0, 0, 6, 6, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " " << c.w << "x" << c.h << " from " << c.sx << ","
                                    << c.sy);
    Pic p(6, 6);
    for (int y = 0; y < 6; y++)
      for (int x = 0; x < 6; x++) p.Set(x, y, Bgra(x, y, 7, 9));
    Pic before = p, other(6, 6);
    CopyImageRect(&p.buf, &p.buf, c.dx, c.dy, c.w, c.h, c.sx, c.sy);
    CopyImageRect(&before.buf, &other.buf, c.dx, c.dy, c.w, c.h, c.sx, c.sy);
    for (int y = 0; y < 6; y++)
      for (int x = 0; x < 6; x++) {
        const bool inside = x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h;
        const uint32_t want = inside ? before.Px(x - c.dx + c.sx, y - c.dy + c.sy) : before.Px(x, y);
        EXPECT_EQ(Hex(p.Px(x, y)), Hex(want)) << x << "," << y;
        EXPECT_EQ(Hex(other.Px(x, y)), Hex(inside ? want : 0)) << x << "," << y;
      }
  }
}

}  // namespace
