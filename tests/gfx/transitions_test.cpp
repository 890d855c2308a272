// Transition kernels: values at chosen progress values on small and full
// pictures, the rule mask on both paths and every vector form, and the ends
// of every transition.
#include "gfx/transitions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "gfx/blit.h"
#include "gfx/scale.h"
#include "gfx/simd.h"
#include "kernel_calls.h"
#include "pixels.h"
#include "trans_fixture.h"

namespace {

using namespace trans;
using kernels::VectorLevelGuard;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(TransitionTables, WaveDotsAndDissolve) {
  for (int i = 0; i <= 64; i++) {
    int want = (int)std::lround(32 + 32 * std::sin(2 * M_PI * i / 64));
    EXPECT_EQ(g_WaveTable[i], want) << i;
    EXPECT_EQ(g_WaveTable[130 + i], want) << i;
  }
  EXPECT_EQ(g_WaveTable[15], 64);
  EXPECT_EQ(g_WaveTable[47] + g_WaveTable[48] + g_WaveTable[49], 0);
  EXPECT_EQ(g_WaveTable[65], 0);
  for (int i = 66; i < 130; i++) EXPECT_TRUE(g_WaveTable[i] >= 0 && g_WaveTable[i] <= 32767) << i;
  for (int k = 0; k < 1024; k++) {
    EXPECT_EQ(g_DotTables[0][k], 12 + 25 * (k % 32));
    EXPECT_EQ(g_DotTables[1][k], (int)(9 + 18.75 * (k / 32)));
    EXPECT_TRUE(g_DotTables[2][k] >= 1 && g_DotTables[2][k] <= 799) << k;
    EXPECT_TRUE(g_DotTables[3][k] >= 0 && g_DotTables[3][k] <= 599) << k;
  }
  EXPECT_EQ(g_DotTables[1][1023], 590);
  // Cells taking the next picture per level (level 7 drops cell 6 again).
  const int counts[16] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16};
  for (int l = 0; l < 16; l++) {
    int n = 0;
    for (int c = 0; c < 16; c++) n += g_DissolvePattern[l][c] == 0;
    EXPECT_EQ(n, counts[l]) << "level " << l;
  }
}

// ---- cross blend and rule mask ----------------------------------------------------------

TEST(TransCrossBlend, LevelsOnBothPaths) {
  const uint32_t kOld = Bgra(200, 100, 0, 11), kNext = Bgra(0, 100, 255, 22);
  struct {
    float x;
    uint32_t plain, mmx;
  } cases[] = {
      {0, kOld, kOld},
      {0.5f, Bgra(100, 100, 127, 11), Bgra(100, 100, 127, 16)},
      {0.999f, Bgra(0, 100, 254, 11), Bgra(1, 100, 253, 21)},
      {2, Bgra(0, 100, 254, 11), Bgra(1, 100, 253, 21)},
      {-1, kOld, kOld},
      {kNaN, kOld, kOld},
  };
  for (int sw : {0, 1}) {
    for (auto& c : cases) {
      Pic old = Solid(14, 3, kOld), next = Solid(14, 3, kNext), dst = Solid(14, 3, kSentinel, &sw);
      TransCrossBlend(&old.buf, &dst.buf, &next.buf, c.x);
      EXPECT_TRUE(AllAre(dst, sw ? c.mmx : c.plain)) << "x " << c.x << " switch " << sw;
    }
  }
}

const uint32_t kMaskOld = Bgra(255, 0, 200, 40), kMaskNext = Bgra(0, 255, 100, 90);

TEST(TransMask, ChosenValuesOnBothPaths) {
  const uint32_t kOldKeep = (kMaskOld & 0xFFFFFF) | 0x77000000, kNextKeep = (kMaskNext & 0xFFFFFF) | 0x77000000;
  struct {
    int m, f;
    uint32_t plain, mmx;
  } cases[] = {
      // f = 0: old everywhere (the MMX weight stops at 127 of 128).
      {0, 0, kOldKeep, Bgra(253, 1, 199, 40)},
      {255, 0, kOldKeep, Bgra(253, 1, 199, 40)},
      {100, 50, kOldKeep, Bgra(253, 1, 199, 40)},
      // 128 is half-way at f = 256.
      {128, 256, Bgra(127, 127, 150, 0x77), Bgra(127, 127, 150, 65)},
      {100, 200, Bgra(155, 99, 160, 0x77), Bgra(155, 99, 160, 59)},
      {0, 256, kNextKeep, kMaskNext},
      {255, 256, Bgra(253, 1, 199, 0x77), Bgra(253, 1, 199, 40)},
      // f = 512: next everywhere.
      {255, 512, kNextKeep, kMaskNext},
      {0, 512, kNextKeep, kMaskNext},
  };
  VectorLevelGuard guard;
  std::vector<BYTE> mask((size_t)kW * kH);
  for (int level = 0; level <= 2; level++) {
    gfx_detail::SetVectorLevel(level);
    for (int sw : {0, 1}) {
      for (auto& c : cases) {
        // 14 pixels: a vector of 8, one of 4 and 2 alone.
        Pic old = Solid(14, 3, kMaskOld), next = Solid(14, 3, kMaskNext), dst = Solid(14, 3, kSentinel, &sw);
        std::fill(mask.begin(), mask.end(), (BYTE)c.m);
        TransMask(&next.buf, &old.buf, &dst.buf, mask.data(), c.f / 512.0f);
        EXPECT_TRUE(AllAre(dst, sw ? c.mmx : c.plain)) << "m " << c.m << " f " << c.f << " switch " << sw;
      }
    }
  }
  // An odd width takes the plain path with the switch on; no mask draws
  // nothing.
  int on = 1;
  Pic old = Solid(799, 2, kMaskOld), next = Solid(799, 2, kMaskNext), dst = Solid(799, 2, kSentinel, &on);
  std::fill(mask.begin(), mask.end(), 0);
  TransMask(&next.buf, &old.buf, &dst.buf, mask.data(), 0);
  EXPECT_TRUE(AllAre(dst, kOldKeep));
  TransMask(&next.buf, &old.buf, &dst.buf, nullptr, 1);
  EXPECT_TRUE(AllAre(dst, kOldKeep));
}

// Every vector form gives the bytes of its path's formula; the two paths
// agree in B, G, R wherever the weight is below full, and lie at most two
// steps apart where the plain weight is full (128 against 127).
TEST(TransMask, EveryFormAndThePathsAgainstTheFormula) {
  const int W = 798, H = 5;  // 99 vectors of 8, one of 4, then 2 pixels
  Pic old(W, H), next(W, H);
  old.Random(1);
  next.Random(2);
  std::vector<BYTE> mask((size_t)kW * kH);
  std::mt19937 rng(3);
  for (BYTE& b : mask) b = (BYTE)rng();
  VectorLevelGuard guard;
  int worst = 0;
  for (int f : {-40, 0, 1, 100, 255, 256, 300, 511, 512, 700}) {
    Pic plain(W, H);
    int off = 0;
    plain.buf.m_pMmx = &off;
    TransMask(&next.buf, &old.buf, &plain.buf, mask.data(), f / 512.0f);
    for (int level = 0; level <= 2; level++) {
      gfx_detail::SetVectorLevel(level);
      int on = 1;
      Pic dst(W, H, &on);
      dst.Random(4);
      TransMask(&next.buf, &old.buf, &dst.buf, mask.data(), f / 512.0f);
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
          int v = mask[(size_t)y * kW + x] + 256 - f;
          int hp = v < 0 ? 0 : std::min(v >> 1, 128), hm = std::clamp(v, 0, 255) >> 1;
          for (int c = 0; c < 4; c++) {
            int o = old.At(x, y)[c], n = next.At(x, y)[c];
            ASSERT_EQ(dst.At(x, y)[c], n + (((o - n) * hm) >> 7)) << "level " << level << " f " << f << " " << x;
            if (c == 3) continue;
            ASSERT_EQ(plain.At(x, y)[c], n + (((o - n) * hp) >> 7)) << "f " << f << " " << x;
            int diff = std::abs(plain.At(x, y)[c] - dst.At(x, y)[c]);
            if (v < 256) {
              ASSERT_EQ(diff, 0) << "f " << f << " " << x;
            }
            worst = std::max(worst, diff);
          }
        }
    }
  }
  EXPECT_EQ(worst, 2);
}

// ---- geometry ---------------------------------------------------------------------------

TEST(TransRotoZoom, ZoomsAndTurnsAboutTheCentre) {
  Pic src(kW, kH);
  FillCoords(src);
  auto run = [&](float zoom, float angle) {
    Pic dst = Solid(kW, kH, kSentinel);
    TransRotoZoom(&dst.buf, &src.buf, zoom, angle);
    return dst;
  };
  Pic same = run(1, 0);
  for (int y = 0; y < kH; y += 7)
    for (int x = 0; x < kW; x += 3) ASSERT_EQ(Rgb(same.Px(x, y)), Coord(x, y)) << x << "," << y;
  // Twice: the centred 400x300 fills the screen.
  Pic in = run(2, 0);
  EXPECT_EQ(Rgb(in.Px(0, 0)), Coord(200, 150));
  EXPECT_EQ(Rgb(in.Px(400, 300)), Coord(400, 300));
  EXPECT_EQ(Rgb(in.Px(799, 599)), Coord(600, 450));
  // Half: the whole picture in the centred 400x300; the rest untouched.
  Pic out = run(0.5f, 0);
  EXPECT_EQ(Rgb(out.Px(200, 150)), Coord(0, 0));
  EXPECT_EQ(Rgb(out.Px(599, 449)), Coord(798, 598));
  for (auto [x, y] :
       std::initializer_list<std::pair<int, int>>{{0, 0}, {199, 300}, {600, 300}, {400, 149}, {400, 450}, {799, 599}})
    EXPECT_EQ(out.Px(x, y), kSentinel) << x << "," << y;
  // A quarter turn leaves the corners off the source: black, fourth byte kept.
  Pic turned = run(1, 90);
  EXPECT_EQ(turned.Px(0, 0), kSentinel & 0xFF000000u);
  EXPECT_EQ(Rgb(turned.Px(400, 300)), Coord(400, 300));
  for (float zoom : {0.0f, -1.0f, kNaN}) {
    Pic none = run(zoom, 30);
    EXPECT_TRUE(AllAre(none, kSentinel)) << zoom;
  }
}

const uint32_t kIn = 0x00AA0000, kOut = 0x000000BB;

Pic Iris(int radius) {
  Pic dst = Solid(kW, kH, kSentinel), in = Solid(kW, kH, kIn), out = Solid(kW, kH, kOut);
  TransIris(radius, &dst.buf, &in.buf, &out.buf);
  return dst;
}

TEST(TransIris, TheMidpointCircleRowByRow) {
  // Radius 2: rows 298 and 302 get [399, 401), rows 299-301 [398, 402).
  Pic two = Iris(2);
  for (int y : {298, 302}) EXPECT_TRUE(RowIs(two, y, {{0, 399, kOut}, {399, 401, kIn}, {401, 800, kOut}}));
  for (int y : {299, 300, 301}) EXPECT_TRUE(RowIs(two, y, {{0, 398, kOut}, {398, 402, kIn}, {402, 800, kOut}}));
  for (int y : {0, 297, 303, 599}) EXPECT_TRUE(RowIs(two, y, {{0, 800, Rgb(kSentinel)}}));
  // Radius 0 reaches only the centre row, with an empty span.
  Pic zero = Iris(0);
  EXPECT_TRUE(RowIs(zero, 300, {{0, 800, kOut}}));
  EXPECT_TRUE(RowIs(zero, 299, {{0, 800, Rgb(kSentinel)}}));
  // Radius 100: rows 200..400, symmetric spans close to the circle.
  Pic hundred = Iris(100);
  for (int y = 0; y < kH; y++) {
    int dy = y - 300;
    if (std::abs(dy) > 100) {
      ASSERT_TRUE(RowIs(hundred, y, {{0, 800, Rgb(kSentinel)}}));
      continue;
    }
    int half = 0;
    while (half < 400 && Rgb(hundred.Px(400 + half, y)) == kIn) half++;
    ASSERT_TRUE(RowIs(hundred, y, {{0, 400 - half, kOut}, {400 - half, 400 + half, kIn}, {400 + half, 800, kOut}}));
    EXPECT_NEAR(std::hypot(half, dy), 100, 1.5) << y;
  }
  // Large radii cover the screen; a negative one draws nothing.
  for (int r : {600, std::numeric_limits<int>::max()}) {
    Pic all = Iris(r);
    EXPECT_TRUE(AllRgb(all, kIn)) << r;
  }
  Pic none = Iris(-1);
  EXPECT_TRUE(AllAre(none, kSentinel));
}

TEST(FillCircleCopy, ClippedAtEveryEdgeOfBothBuffers) {
  // The disc's shape from a copy that nothing cuts.
  Pic big(64, 64), free = Solid(64, 64, kSentinel);
  FillCoords(big);
  FillCircleCopy(32, 32, 9, 32, 32, &free.buf, &big.buf);
  std::vector<std::pair<int, int>> shape;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++)
      if (free.Px(x, y) != kSentinel) {
        ASSERT_EQ(free.Px(x, y), big.Px(x, y));
        shape.push_back({x - 32, y - 32});
      }
  ASSERT_GT(shape.size(), 200u);
  ASSERT_LT(shape.size(), 400u);
  struct {
    int dw, dh, dx, dy, sw, sh, sx, sy;
  } cases[] = {
      {20, 15, 0, 0, 64, 64, 32, 32},    // destination top-left corner
      {20, 15, 19, 14, 64, 64, 32, 32},  // destination bottom-right corner
      {20, 15, 10, 7, 12, 10, 0, 0},     // source top-left corner
      {20, 15, 10, 7, 12, 10, 11, 9},    // source bottom-right corner
      {20, 15, -30, 7, 64, 64, 32, 32},  // wholly left of the destination
      {20, 15, 10, 40, 64, 64, 32, 32},  // wholly below
      {3, 2, 1, 1, 3, 2, 1, 0},          // tiny pictures
  };
  for (auto& c : cases) {
    Pic dst = Solid(c.dw, c.dh, kSentinel), src(c.sw, c.sh);
    FillCoords(src);
    Pic want = dst;
    for (auto [ox, oy] : shape) {
      int x = c.dx + ox, y = c.dy + oy, u = c.sx + ox, v = c.sy + oy;
      if (x >= 0 && x < c.dw && y >= 0 && y < c.dh && u >= 0 && u < c.sw && v >= 0 && v < c.sh)
        want.Set(x, y, src.Px(u, v));
    }
    FillCircleCopy(c.dx, c.dy, 9, c.sx, c.sy, &dst.buf, &src.buf);
    ASSERT_EQ(dst.mem, want.mem) << c.dw << "x" << c.dh << " at " << c.dx << "," << c.dy;
  }
  // Huge radii end quickly and copy all that both pictures hold.
  Pic dst = Solid(30, 20, kSentinel), src(40, 40);
  FillCoords(src);
  FillCircleCopy(15, 10, std::numeric_limits<int>::max(), 20, 20, &dst.buf, &src.buf);
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 30; x++) ASSERT_EQ(dst.Px(x, y), src.Px(x + 5, y + 10));
}

TEST(TransDots, DiscsLeaveTheirGridAndShrink) {
  Pic src(kW, kH);
  FillCoords(src);
  // At the start every disc lies on its grid point: the pixels written are
  // the source's own, and every grid point is written.
  Pic start = Solid(kW, kH, kSentinel);
  TransDots(&start.buf, &src.buf, 0);
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++)
      if (start.Px(x, y) != kSentinel) {
        ASSERT_EQ(start.Px(x, y), src.Px(x, y));
      }
  for (int k = 0; k < 1024; k++)
    ASSERT_EQ(start.Px(g_DotTables[0][k], g_DotTables[1][k]), src.Px(g_DotTables[0][k], g_DotTables[1][k]));
  // Half-way: the last disc (drawn last) has radius 4 and carries its grid
  // point's pixels half-way to its target.
  Pic half = Solid(kW, kH, kSentinel);
  TransDots(&half.buf, &src.buf, 0.5f);
  int gx = g_DotTables[0][1023], gy = g_DotTables[1][1023], tx = g_DotTables[2][1023], ty = g_DotTables[3][1023];
  int cx = gx - (int)(0.5f * (gx - tx)), cy = gy - (int)(0.5f * (gy - ty));
  for (int o : {-3, 0, 3}) {
    EXPECT_EQ(half.Px(cx + o, cy), src.Px(gx + o, gy));
    EXPECT_EQ(half.Px(cx, cy + o), src.Px(gx, gy + o));
  }
  // At the end the discs have no radius left.
  Pic end = Solid(kW, kH, kSentinel);
  TransDots(&end.buf, &src.buf, 1);
  EXPECT_TRUE(AllAre(end, kSentinel));
}

// ---- quadrants ---------------------------------------------------------------------------

const uint32_t kOldC = 0x00102030, kNextC = 0x00C0B0A0, kS = Rgb(kSentinel);

struct Trio {
  Pic old, next, dst;
  explicit Trio(int w = kW, int h = kH)
      : old(Solid(w, h, kOldC | 0x11000000)), next(Solid(w, h, kNextC | 0x22000000)), dst(Solid(w, h, kSentinel)) {}
};

TEST(TransQuadrantSweep, BoundariesThroughTheCentre) {
  // Cut s at row distance k: 22.5 degrees gives k / 2 - a hair, 67.5 twice k
  // (the constants are single-precision).
  Trio q;
  TransQuadrantSweep(&q.dst.buf, &q.next.buf, &q.old.buf, 0.25f);
  // Row 399 (k = 100 below): bottom-left s = 49 next, bottom-right s = 199 old.
  EXPECT_TRUE(RowIs(q.dst, 399, {{0, 351, kOldC}, {351, 400, kNextC}, {400, 599, kOldC}, {599, 800, kNextC}}));
  // Row 199 (k = 100 above): top-left s = 199 old, top-right s = 49 next.
  EXPECT_TRUE(RowIs(q.dst, 199, {{0, 201, kNextC}, {201, 400, kOldC}, {400, 449, kNextC}, {449, 800, kOldC}}));
  // Row 302 (k = 3): 1 and 5.
  EXPECT_TRUE(RowIs(q.dst, 302, {{0, 399, kOldC}, {399, 400, kNextC}, {400, 405, kOldC}, {405, 800, kNextC}}));
  // Row 299 (k = 0) and row 0 (k = 299, the steep side limited to 400).
  EXPECT_TRUE(RowIs(q.dst, 299, {{0, 400, kNextC}, {400, 800, kOldC}}));
  EXPECT_TRUE(RowIs(q.dst, 0, {{0, 400, kOldC}, {400, 549, kNextC}, {549, 800, kOldC}}));
  // At 45 degrees both sides cut k - 1.
  Trio h;
  TransQuadrantSweep(&h.dst.buf, &h.next.buf, &h.old.buf, 0.5f);
  EXPECT_TRUE(RowIs(h.dst, 399, {{0, 301, kOldC}, {301, 400, kNextC}, {400, 499, kOldC}, {499, 800, kNextC}}));
  // The ends show one picture; NaN counts as the start.
  for (float x : {0.0f, -3.0f, kNaN, 1.0f, 7.0f}) {
    Trio e;
    TransQuadrantSweep(&e.dst.buf, &e.next.buf, &e.old.buf, x);
    EXPECT_TRUE(AllRgb(e.dst, x >= 1 ? kNextC : kOldC)) << x;
  }
}

TEST(TransClock, TheHandPassesTheQuadrantsInTurn) {
  // Hand at 45 degrees past each quadrant's start: s = k - 1 at row distance
  // k = 100 (rows 199 above, 399 below); quadrants not reached are untouched.
  struct {
    float x;
    std::vector<Span> upper, lower;
  } cases[] = {
      {0, {{0, 400, kS}, {400, 800, kOldC}}, {{0, 800, kS}}},
      {0.125f, {{0, 400, kS}, {400, 499, kNextC}, {499, 800, kOldC}}, {{0, 800, kS}}},
      {0.375f, {{0, 400, kS}, {400, 800, kNextC}}, {{0, 400, kS}, {400, 499, kOldC}, {499, 800, kNextC}}},
      {0.625f, {{0, 400, kS}, {400, 800, kNextC}}, {{0, 301, kOldC}, {301, 800, kNextC}}},
      {0.875f, {{0, 301, kNextC}, {301, 400, kOldC}, {400, 800, kNextC}}, {{0, 800, kNextC}}},
      {1, {{0, 800, kNextC}}, {{0, 800, kNextC}}},
  };
  for (auto& c : cases) {
    Trio t;
    TransClock(&t.dst.buf, &t.next.buf, &t.old.buf, c.x);
    EXPECT_TRUE(RowIs(t.dst, 199, c.upper)) << "x " << c.x;
    EXPECT_TRUE(RowIs(t.dst, 399, c.lower)) << "x " << c.x;
  }
}

// ---- bands and pattern -------------------------------------------------------------------

TEST(TransBands, HalfMixedBandsFromTheEdges) {
  // Old over next or next over old at level 128 give the same mix.
  const uint32_t kOldB = Bgra(200, 0, 100, 1), kNextB = Bgra(0, 200, 50, 2), mix = Bgra(100, 100, 75, 0);
  for (int sw : {0, 1}) {
    // Rows need the frame's height, columns its width.
    auto tb = [&](float x) {
      Pic old = Solid(16, kH, kOldB), next = Solid(16, kH, kNextB), dst = Solid(16, kH, kSentinel, &sw);
      TransBandsTopBottom(&next.buf, &dst.buf, &old.buf, x);
      return dst;
    };
    auto lr = [&](float x) {
      Pic old = Solid(kW, 3, kOldB), next = Solid(kW, 3, kNextB), dst = Solid(kW, 3, kSentinel, &sw);
      TransBandsLeftRight(&next.buf, &dst.buf, &old.buf, x);
      return dst;
    };
    const uint32_t o = Rgb(kOldB), n = Rgb(kNextB);
    Pic half = tb(0.5f);
    EXPECT_TRUE(AllRgb(half, mix));
    Pic quarter = tb(0.25f);  // b = 150
    for (int y : {0, 149, 450, 599}) EXPECT_TRUE(RowIs(quarter, y, {{0, 16, mix}}));
    for (int y : {150, 449}) EXPECT_TRUE(RowIs(quarter, y, {{0, 16, o}}));
    Pic late = tb(0.75f);  // b = 450: next, with old mixed outside rows 150..449
    for (int y : {0, 149, 450, 599}) EXPECT_TRUE(RowIs(late, y, {{0, 16, mix}}));
    for (int y : {150, 449}) EXPECT_TRUE(RowIs(late, y, {{0, 16, n}}));
    Pic start = tb(0), end = tb(1);
    EXPECT_TRUE(AllRgb(start, o));
    EXPECT_TRUE(AllRgb(end, n));
    // Columns: b = 200; 3.5 columns are raised to 4.
    Pic cols = lr(0.25f);
    EXPECT_TRUE(RowIs(cols, 0, {{0, 200, mix}, {200, 600, o}, {600, 800, mix}}));
    Pic thin = lr(3.5f / 800);
    EXPECT_TRUE(RowIs(thin, 2, {{0, 4, mix}, {4, 796, o}, {796, 800, mix}}));
    Pic wide = lr(0.75f);  // b = 600
    EXPECT_TRUE(RowIs(wide, 1, {{0, 200, mix}, {200, 600, n}, {600, 800, mix}}));
    Pic lrEnd = lr(1);
    EXPECT_TRUE(AllRgb(lrEnd, n));
  }
}

TEST(TransPattern, LevelsOfTheDissolveCell) {
  for (float x : {0.0f, 1 / 16.0f, 7 / 16.0f, 15 / 16.0f, 0.9999f, 1.0f, 5.0f}) {
    Trio t(64, 40);
    TransPattern(&t.dst.buf, &t.next.buf, &t.old.buf, x);
    int level = std::min((int)(16 * x), 15);
    for (int y = 0; y < 40; y++)
      for (int x0 = 0; x0 < 64; x0++) {
        int cell = ((x0 / 4) % 4) * 4 + (y / 4) % 4;
        uint32_t want = (kSentinel & 0xFF000000u) | (g_DissolvePattern[level][cell] ? kOldC : kNextC);
        ASSERT_EQ(t.dst.Px(x0, y), want) << "x " << x << " at " << x0 << "," << y;
      }
  }
  // Level 1: only cell 4 (block column 1, block row 0 of each 4x4 group).
  Trio one(kW, 8);
  TransPattern(&one.dst.buf, &one.next.buf, &one.old.buf, 1 / 16.0f);
  EXPECT_TRUE(RowIs(one.dst, 3, {{0, 4, kOldC}, {4, 8, kNextC}, {8, 20, kOldC}, {20, 24, kNextC}}));
  EXPECT_TRUE(RowIs(one.dst, 4, {{0, 800, kOldC}}));
}

// ---- pictures of one source --------------------------------------------------------------

// The integer means of B, G, R over a rectangle.
uint32_t Mean(Pic& p, int x0, int y0, int w, int h) {
  int sum[3] = {0, 0, 0};
  for (int y = y0; y < y0 + h; y++)
    for (int x = x0; x < x0 + w; x++)
      for (int c = 0; c < 3; c++) sum[c] += p.At(x, y)[c];
  int n = w * h;
  return (uint32_t)(sum[0] / n) | (uint32_t)(sum[1] / n) << 8 | (uint32_t)(sum[2] / n) << 16;
}

TEST(TransMosaic, BlocksFromTheTopLeftCutAtTheEdges) {
  Pic src(kW, kH);
  src.Random(11);
  struct {
    float x;
    int n;
  } cases[] = {{0, 8}, {1 / 32.0f, 9}, {0.5f, 24}, {1, 40}, {9, 40}};
  for (auto& c : cases) {
    Pic dst = Solid(kW, kH, kSentinel);
    TransMosaic(&dst.buf, &src.buf, c.x);
    for (int by = 0; by < kH; by += c.n)
      for (int bx = 0; bx < kW; bx += c.n) {
        int bw = std::min(c.n, kW - bx), bh = std::min(c.n, kH - by);
        uint32_t want = Mean(src, bx, by, bw, bh);
        for (int y = by; y < by + bh; y++)
          for (int x = bx; x < bx + bw; x++) ASSERT_EQ(dst.Px(x, y), want) << "n " << c.n << " at " << x << "," << y;
      }
  }
  // Blocks of 9: the last block row has 6 rows and the last column 8.
  Pic dst(kW, kH);
  TransMosaic(&dst.buf, &src.buf, 1 / 32.0f);
  EXPECT_EQ(dst.Px(799, 599), Mean(src, 792, 594, 8, 6));
  EXPECT_EQ(dst.Px(791, 593), Mean(src, 783, 585, 9, 9));
}

TEST(TransBlur, MatchesTheWindowMeansOfEveryPixel) {
  struct {
    int w, h;
    float x;
  } cases[] = {{kW, 3, 0.3f}, {kW, 2, 1.0f}, {kW, 2, 0.01f}, {kW, 2, 0.5f}, {37, 3, 1.0f}, {6, 2, 0.01f},
               {1, 2, 0.5f}};
  VectorLevelGuard guard;
  for (int level = 0; level <= 2; level++) {
    gfx_detail::SetVectorLevel(level);
    for (auto& c : cases) {
      Pic src(c.w, c.h), dst = Solid(c.w, c.h, kSentinel);
      src.Random((uint32_t)c.w + 5);
      // A white row: every window's mean is exactly 255, with no fraction.
      if (c.h == 3)
        for (int x = 0; x < c.w; x++) src.Set(x, 2, 0xFFFFFFFF);
      TransBlur(&dst.buf, &src.buf, c.x);
      int n = (int)(320 * c.x);
      for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) {
          int lo = std::max(x - n, 0), hi = std::min(x + n, c.w - 1);
          ASSERT_EQ(dst.Px(x, y), Mean(src, lo, y, hi - lo + 1, 1))
              << "level " << level << ", " << c.w << " x " << c.x << " at " << x << "," << y;
        }
    }
  }
  // Radius 0 and 1 copy all four bytes.
  for (float x : {0.0f, 1 / 320.0f, kNaN}) {
    Pic src(kW, 2), dst = Solid(kW, 2, kSentinel);
    src.Random(9);
    TransBlur(&dst.buf, &src.buf, x);
    EXPECT_EQ(dst.mem, src.mem) << x;
  }
}

TEST(TransWave, RowsShiftAlongTheSineAndThePhaseMoves) {
  Pic src(kW, kH);
  FillCoords(src);
  auto rowShift = [&](Pic& dst, int y, int f) {
    for (int x = 0; x < kW; x++) {
      uint32_t want = x - f >= 0 && x - f < kW ? src.Px(x - f, y) : 0;
      if (dst.Px(x, y) != want)
        return ::testing::AssertionFailure() << "row " << y << " shift " << f << " column " << x;
    }
    return ::testing::AssertionSuccess();
  };
  g_fWavePhase = 0;
  Pic dst = Solid(kW, kH, kSentinel);
  TransWave(&dst.buf, &src.buf, 0.5f);
  EXPECT_TRUE(rowShift(dst, 0, 0));
  EXPECT_TRUE(rowShift(dst, 10, 191));    // 400 sin 0.5
  EXPECT_TRUE(rowShift(dst, 100, -383));  // 400 sin 5
  for (int y = 0; y < kH; y++) ASSERT_TRUE(rowShift(dst, y, (int)(400.0f * std::sin(0.05f * (float)y))));
  EXPECT_FLOAT_EQ(g_fWavePhase, 0.1f);
  // Past 2 pi back to 0; below 0 (or NaN) to 2 pi.
  g_fWavePhase = 6.25f;
  TransWave(&dst.buf, &src.buf, 0.5f);
  EXPECT_EQ(g_fWavePhase, 0.0f);
  g_fWavePhase = -0.5f;
  TransWave(&dst.buf, &src.buf, 0.5f);
  EXPECT_FLOAT_EQ(g_fWavePhase, 6.2831855f);
  g_fWavePhase = kNaN;
  TransWave(&dst.buf, &src.buf, 0.5f);
  EXPECT_FLOAT_EQ(g_fWavePhase, 6.2831855f);
  // x = 0 copies and keeps the phase.
  g_fWavePhase = 1;
  Pic copy = Solid(kW, kH, kSentinel);
  TransWave(&copy.buf, &src.buf, 0);
  EXPECT_EQ(copy.mem, src.mem);
  EXPECT_EQ(g_fWavePhase, 1.0f);
  g_fWavePhase = 0;
}

TEST(TransSqueeze, StretchedBetweenBlackEdges) {
  Pic src(kW, kH);
  src.Random(21);
  // The same picture drawn with the public stretch and fill.
  auto reference = [&](bool vertical, float x) {
    Pic want = Solid(kW, kH, kSentinel);
    int b = (int)(x * 600.0 * 0.5), c = (int)(x * 800.0 * 0.5);
    if (vertical) {
      FillRectColor(&want.buf, 0, 0, kW, b, 0);
      FillRectColor(&want.buf, 0, kH - b, kW, b, 0);
      StretchBlit(&want.buf, 0, b, kW, kH - 2 * b, &src.buf, c, 0, kW - 2 * c, kH, 0);
    } else {
      FillRectColor(&want.buf, 0, 0, c, kH, 0);
      FillRectColor(&want.buf, kW - c, 0, c, kH, 0);
      StretchBlit(&want.buf, c, 0, kW - 2 * c, kH, &src.buf, 0, b, kW, kH - 2 * b, 0);
    }
    return want;
  };
  for (bool vertical : {true, false}) {
    for (float x : {0.1f, 0.5f, 0.77f, 0.999f}) {
      Pic dst = Solid(kW, kH, kSentinel);
      (vertical ? TransSqueezeVertical : TransSqueezeHorizontal)(&dst.buf, &src.buf, x);
      Pic want = reference(vertical, x);
      EXPECT_EQ(dst.mem, want.mem) << (vertical ? "vertical " : "horizontal ") << x;
    }
    Pic copy = Solid(kW, kH, kSentinel), black = Solid(kW, kH, kSentinel);
    (vertical ? TransSqueezeVertical : TransSqueezeHorizontal)(&copy.buf, &src.buf, 0);
    (vertical ? TransSqueezeVertical : TransSqueezeHorizontal)(&black.buf, &src.buf, 1);
    EXPECT_EQ(copy.mem, src.mem);
    EXPECT_TRUE(AllAre(black, 0));
  }
}

// Runs: each row is cut into runs of at most f pixels, each filled with its
// middle source pixel (the coordinate colours name it); Average builds the
// same runs from the same rand() sequence and fills them with their means.
TEST(TransNoise, RunsOfTheMiddleColourOrTheMean) {
  Pic coords(kW, kH), random(kW, kH);
  FillCoords(coords);
  random.Random(31);
  for (float x : {0.0f, 0.5f, 1.0f}) {
    int f = (int)(256 * x + 16);
    srand(77);
    Pic runs = Solid(kW, kH, kSentinel);
    TransNoiseRuns(&runs.buf, &coords.buf, x);
    srand(77);
    Pic means = Solid(kW, kH, kSentinel);
    TransNoiseAverage(&means.buf, &random.buf, x);
    int count = 0, longest = 0;
    for (int y = 0; y < kH; y++) {
      for (int p = 0; p < kW;) {
        uint32_t v = runs.Px(p, y);
        int len = 1;
        while (p + len < kW && runs.Px(p + len, y) == v) len++;
        ASSERT_EQ(v, Coord(p + len / 2, y)) << "x " << x << " row " << y << " run at " << p << " of " << len;
        ASSERT_LE(len, f);
        uint32_t mean = Mean(random, p, y, len, 1);
        for (int j = p; j < p + len; j++) ASSERT_EQ(means.Px(j, y), mean) << "row " << y << " at " << j;
        longest = std::max(longest, len);
        count++;
        p += len;
      }
    }
    // Lengths rand() mod f + 1: about 2 x 800 / (f + 1) runs a row, some of
    // the longest length.
    EXPECT_NEAR(count / (double)kH, 2.0 * kW / (f + 1), 0.25 * 2.0 * kW / (f + 1)) << x;
    EXPECT_GE(longest, f - 2) << x;
  }
}

}  // namespace
