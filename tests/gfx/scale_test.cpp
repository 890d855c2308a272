// Scaling and rotation: the scale tables, the stretches, the zoom, the box
// reductions, the 8-bit stretches and both rotations, against per-pixel
// models of their formulas, including rectangles that leave the buffers.
#include "gfx/scale.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "kernel_calls.h"
#include "pixels.h"
#include "tests/gfx/stretch8_reference.h"

namespace {

using kernels::VectorLevelGuard;

int Idx(int start, int length, int count, int k) {
  return start + (int)((float)length * (float)k / (float)count + 0.5f);
}

TEST(ScaleTables, AnExactHalfGoesUp) {
  // 400 source columns over 800: 0, 1, 1, 2, 2, ..., 399, 399, 400.
  std::vector<int> t(800), x4(800), rows(800);
  MakeScaleTable(t.data(), 0, 400, 800);
  MakeScaleTableX4(x4.data(), 10, 400, 800);
  MakeScaleTableRows(rows.data(), 0, 400, 800, 3200);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 1);
  EXPECT_EQ(t[2], 1);
  EXPECT_EQ(t[3], 2);
  EXPECT_EQ(t[798], 399);
  EXPECT_EQ(t[799], 400);
  for (int k = 0; k < 800; k++) {
    EXPECT_EQ(t[k], (k + 1) / 2);
    EXPECT_EQ(x4[k], (10 + t[k]) * 4);
    EXPECT_EQ(rows[k], t[k] * 3200);
  }
  // Shrinking 800 onto 600 and 3 onto 7.
  EXPECT_EQ(ScaleIndex(0, 800, 600, 1), 1);
  EXPECT_EQ(ScaleIndex(0, 800, 600, 599), 799);
  EXPECT_EQ(ScaleIndex(5, 3, 7, 6), 8);
}

// StretchBlit of one row: the model samples Idx() clamped into the source.
TEST(StretchBlit, NearestSamplesAndTheEdgeIndex) {
  for (int srcW : {400, 401}) {
    Pic src(srcW, 1), dst(800, 1);
    for (int x = 0; x < srcW; x++) src.Set(x, 0, Bgra(x & 255, x >> 8, 7, 255));
    dst.Fill(Bgra(0, 0, 0, 33));
    StretchBlit(&dst.buf, 0, 0, 800, 1, &src.buf, 0, 0, 400, 1, 0);
    for (int k = 0; k < 800; k++) {
      int x = std::min((k + 1) / 2, srcW - 1);  // index 400 exists only in the wider source
      ASSERT_EQ(Hex(dst.Px(k, 0)), Hex(Bgra(x & 255, x >> 8, 7, 33))) << srcW << " " << k;
    }
  }
}

TEST(StretchBlit, AlphaBlendsColourAndNeverWritesTheFourthByte) {
  Pic src(2, 2), dst(4, 4);
  src.Fill(Bgra(200, 100, 0, 128));
  src.Set(1, 1, Bgra(255, 255, 255, 0));
  dst.Fill(Bgra(100, 200, 50, 9));
  StretchBlit(&dst.buf, 0, 0, 4, 4, &src.buf, 0, 0, 2, 2, 1);
  EXPECT_EQ(Hex(dst.Px(0, 0)), Hex(Bgra(150, 150, 25, 9)));
  EXPECT_EQ(Hex(dst.Px(3, 3)), Hex(Bgra(100, 200, 50, 9)));  // alpha 0: unchanged
  StretchBlit(&dst.buf, 0, 0, 4, 4, &src.buf, 0, 0, 2, 2, 0);
  EXPECT_EQ(Hex(dst.Px(0, 0)), Hex(Bgra(200, 100, 0, 9)));
  EXPECT_EQ(Hex(dst.Px(3, 3)), Hex(Bgra(255, 255, 255, 9)));
}

// Whole pictures against the model, with rectangles that leave the
// destination (the size is cut at the right and bottom first, the scale
// follows the cut size) and source rectangles that leave the source.
TEST(StretchBlit, ClipsAgainstBothBuffers) {
  struct Case {
    int dx, dy, w, h, sx, sy, sw, sh;
  } cases[] = {
      {0, 0, 20, 15, 0, 0, 9, 7}, {-5, -3, 20, 15, 0, 0, 9, 7},   {10, 8, 20, 15, 1, 1, 5, 5},
      {2, 2, 7, 5, 3, 2, 9, 7},   {0, 0, 13, 11, -4, -4, 20, 20}, {-100, 3, 150, 4, 0, 0, 9, 7},
      {0, 0, -3, 5, 0, 0, 9, 7},  {20, 0, 5, 5, 0, 0, 9, 7},      {INT_MIN, 0, INT_MAX, 5, 0, 0, 9, 7},
      {0, 0, 16, 12, 0, 0, 0, 7}, {0, 0, 16, 12, 8, 6, -8, -6},
  };
  VectorLevelGuard guard;
  for (int level = 0; level <= 2; level++) {
    gfx_detail::SetVectorLevel(level);
    for (const Case& c : cases) {
      for (int alpha = 0; alpha <= 1; alpha++) {
        Pic src(9, 7), dst(16, 12);
        src.RandomSprite(3);
        dst.Random(4);
        Pic want = dst;
        int64_t cw = std::min<int64_t>(c.w, 16 - (int64_t)c.dx), ch = std::min<int64_t>(c.h, 12 - (int64_t)c.dy);
        for (int y = 0; y < 12; y++)
          for (int x = 0; x < 16; x++) {
            int64_t j = x - (int64_t)c.dx, i = y - (int64_t)c.dy;
            if (j < 0 || i < 0 || j >= cw || i >= ch) continue;
            int sx = std::clamp(Idx(c.sx, c.sw, (int)cw, (int)j), 0, 8);
            int sy = std::clamp(Idx(c.sy, c.sh, (int)ch, (int)i), 0, 6);
            uint8_t* d = want.At(x, y);
            const uint8_t* s = src.At(sx, sy);
            for (int k = 0; k < 3; k++) d[k] = (uint8_t)(alpha ? kernels::B8(d[k], s[k], s[3]) : s[k]);
          }
        StretchBlit(&dst.buf, c.dx, c.dy, c.w, c.h, &src.buf, c.sx, c.sy, c.sw, c.sh, alpha);
        ASSERT_EQ(dst.mem, want.mem) << c.dx << "," << c.dy << " " << c.w << "x" << c.h << " alpha " << alpha;
      }
    }
  }
}

TEST(ZoomBlit, CentredOnTheScreen) {
  Pic src(800, 600), dst(800, 600);
  src.Random(8);
  // 0.5: a 400x300 picture at (200, 150), reported through the out rect.
  dst.Fill(0x01020304);
  int rect[4] = {-1, -1, -1, -1};
  ZoomBlit(&src.buf, &dst.buf, 0.5, rect, 1);
  EXPECT_EQ(rect[0], 200);
  EXPECT_EQ(rect[1], 150);
  EXPECT_EQ(rect[2], 400);
  EXPECT_EQ(rect[3], 300);
  EXPECT_EQ(dst.Px(199, 300), 0x01020304u);
  EXPECT_EQ(dst.Px(600, 300), 0x01020304u);
  EXPECT_EQ(dst.Px(400, 149), 0x01020304u);
  EXPECT_EQ(dst.Px(200, 150) & 0xFFFFFF, src.Px(0, 0) & 0xFFFFFF);
  EXPECT_EQ(dst.Px(201, 151) & 0xFFFFFF, src.Px(Idx(0, 800, 400, 1), Idx(0, 600, 300, 1)) & 0xFFFFFF);
  // 2: the centre 400x300 region over the whole screen.
  ZoomBlit(&src.buf, &dst.buf, 2.0, nullptr, 1);
  EXPECT_EQ(dst.Px(0, 0) & 0xFFFFFF, src.Px(200, 150) & 0xFFFFFF);
  EXPECT_EQ(dst.Px(3, 5) & 0xFFFFFF, src.Px(202, 153) & 0xFFFFFF);
  EXPECT_EQ(dst.Px(799, 599) & 0xFFFFFF, src.Px(600, 450) & 0xFFFFFF);
  // Factor 0 and the measuring mode draw nothing.
  Pic before = dst;
  ZoomBlit(&src.buf, &dst.buf, 0.0, rect, 1);
  EXPECT_EQ(rect[0], 400);
  EXPECT_EQ(rect[2], 0);
  ZoomBlit(&src.buf, &dst.buf, 0.25, rect, 0);
  EXPECT_EQ(rect[0], 300);
  EXPECT_EQ(rect[1], 225);
  ZoomBlit(&src.buf, &dst.buf, -3.0, rect, 1);
  ZoomBlit(&src.buf, &dst.buf, NAN, rect, 1);  // treated as 1: a plain copy
  EXPECT_EQ(dst.Px(5, 5) & 0xFFFFFF, src.Px(5, 5) & 0xFFFFFF);
}

TEST(Downscale, BoxMeansAndBlocksOutsideTheSource) {
  Pic src(8, 8), dst(4, 4);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) src.Set(x, y, Bgra(x * 10 + y, 255 - x, y * 30, 1));
  dst.Fill(Bgra(0, 0, 0, 77));
  DownscaleHalf(&dst.buf, &src.buf, 0, 0, 4, 4, 0, 0);
  // Block (2,1): x 4..5, y 2..3.
  int b = (42 + 52 + 43 + 53) >> 2, g = (251 + 250 + 251 + 250) >> 2, r = (60 + 60 + 90 + 90) >> 2;
  EXPECT_EQ(Hex(dst.Px(2, 1)), Hex(Bgra(b, g, r, 77)));
  DownscaleQuarter(&dst.buf, &src.buf, 1, 1, 2, 2, 0, 0);
  int sum = 0;
  for (int y = 4; y < 8; y++)
    for (int x = 4; x < 8; x++) sum += x * 10 + y;
  EXPECT_EQ(dst.At(2, 2)[0], sum >> 4);
  // Blocks that reach past the source (sx = 7) or start before it, and
  // destination pixels off the buffer, are skipped.
  Pic before = dst;
  DownscaleHalf(&dst.buf, &src.buf, 0, 0, 4, 4, 7, 7);
  DownscaleHalf(&dst.buf, &src.buf, -2, -2, 2, 2, 0, 0);
  DownscaleHalf(&dst.buf, &src.buf, 0, 0, 1, 1, -1, 0);
  EXPECT_EQ(dst.mem, before.mem);
  DownscaleHalf(&dst.buf, &src.buf, 3, 3, 100, 100, 6, 6);  // one pixel fits
  EXPECT_EQ(dst.At(3, 3)[0], (66 + 76 + 67 + 77) >> 2);
  DownscaleHalf(&dst.buf, &src.buf, INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MIN, 0);
}

// A bottom-up 8-bit picture: memory row m holds the picture's row sh-1-m.
TEST(StretchBlit8, TurnsTheBottomUpPictureUpright) {
  for (auto [sw, sh] : {std::pair{640, 480}, std::pair{320, 240}, std::pair{13, 7}}) {
    Pic src(sw, sh, nullptr, 1), dst(800, 600, nullptr, 1);
    for (int m = 0; m < sh; m++)
      for (int x = 0; x < sw; x++) *src.At(x, m) = (uint8_t)(m * 7 + x);
    StretchBlit8(&dst.buf, 800, 600, &src.buf, sw, sh);
    // The top row comes from the picture's top (the last memory row).
    EXPECT_EQ(*dst.At(0, 0), (uint8_t)((sh - 1) * 7));
    for (int i : {1, 17, 300, 598, 599}) {
      int r = Idx(0, sh, 600, i);
      int m = std::clamp(sh - 1 - r, 0, sh - 1);  // magnified 2x or more: row -1 clamps to 0
      for (int j : {0, 5, 799}) {
        int x = std::min(Idx(0, sw, 800, j), sw - 1);
        ASSERT_EQ(*dst.At(j, i), (uint8_t)(m * 7 + x)) << sw << "x" << sh << " at " << j << "," << i;
      }
    }
  }
  // The size is cut to the plane.
  Pic src(4, 4, nullptr, 1), dst(6, 5, nullptr, 1);
  src.Random(2);
  StretchBlit8(&dst.buf, 100, 100, &src.buf, 4, 4);
  EXPECT_EQ(*dst.At(5, 4), *src.At(std::min(Idx(0, 4, 6, 5), 3), 3 - std::min(Idx(0, 4, 5, 4), 3)));
}

// Every byte of the plane as the plain per-pixel stretch gives it: pictures
// magnified a little (rows gathered) and eight times or more (runs filled),
// shrunk, as large as the plane, one pixel wide or high, and sizes cut to a
// smaller plane.
TEST(StretchBlit8, EveryByteAsThePlainStretch) {
  struct {
    int sw, sh, pw, ph, w, h;
  } cases[] = {{640, 480, 800, 600, 800, 600}, {320, 240, 800, 600, 800, 600}, {100, 75, 800, 600, 800, 600},
               {13, 7, 800, 600, 800, 600},    {1, 1, 800, 600, 800, 600},     {1, 600, 800, 600, 800, 600},
               {800, 1, 800, 600, 800, 600},   {27, 600, 800, 600, 800, 600},  {99, 601, 800, 600, 800, 600},
               {1600, 1200, 800, 600, 800, 600}, {801, 599, 800, 600, 800, 600}, {800, 600, 800, 600, 800, 600},
               {4, 4, 6, 5, 100, 100},         {3, 9, 61, 37, 50, 30},         {90, 2, 7, 40, 7, 40}};
  for (auto& c : cases) {
    Pic src(c.sw, c.sh, nullptr, 1), got(c.pw, c.ph, nullptr, 1);
    src.Random((uint32_t)(c.sw * 1000 + c.sh));
    got.Random(9);
    Pic want = got;
    StretchBlit8(&got.buf, c.w, c.h, &src.buf, c.sw, c.sh);
    stretch8ref::StretchBlit8(&want.buf, c.w, c.h, &src.buf, c.sw, c.sh);
    ASSERT_EQ(got.mem, want.mem) << c.sw << "x" << c.sh << " onto " << c.w << "x" << c.h;
  }
}

TEST(MaskToGray, LevelsAndRows) {
  Pic src(2, 1, nullptr, 1), dst(4, 6);
  *src.At(0, 0) = 1;
  *src.At(1, 0) = 255;
  dst.Fill(0xEEEEEEEE);
  MaskToGray(2, &dst.buf, 4, 2, &src.buf, 2, 1, 0.5);
  EXPECT_EQ(dst.Px(0, 2), 0u);  // 0.5 x 1 truncates to 0: clear
  EXPECT_EQ(Hex(dst.Px(2, 2)), Hex(Bgra(127, 127, 127, 255)));
  EXPECT_EQ(Hex(dst.Px(3, 3)), Hex(Bgra(127, 127, 127, 255)));
  EXPECT_EQ(dst.Px(0, 1), 0xEEEEEEEEu);
  EXPECT_EQ(dst.Px(0, 4), 0xEEEEEEEEu);
  // Level above 1 counts as 1; the height is cut below the start row.
  MaskToGray(4, &dst.buf, 4, 10, &src.buf, 2, 1, 7.0);
  EXPECT_EQ(Hex(dst.Px(3, 5)), Hex(Bgra(255, 255, 255, 255)));
  MaskToGray(0, &dst.buf, 4, 1, &src.buf, 2, 1, -1.0);
  EXPECT_EQ(dst.Px(3, 0), 0u);
  // Rows above the buffer are skipped.
  MaskToGray(-3, &dst.buf, 9, 5, &src.buf, 2, 1, 1.0);
  EXPECT_EQ(Hex(dst.Px(3, 1)), Hex(Bgra(255, 255, 255, 255)));
  EXPECT_EQ(dst.Px(0, 2), 0u);
}

TEST(Rotation, SineAndCosineInSevenBits) {
  struct {
    double deg;
    int s, c;
  } cases[] = {{0, 0, 128}, {30, 63, 110}, {90, 128, 0}, {180, 0, -128}, {-30, -63, 110}, {45, 90, 90}};
  for (auto& c : cases) {
    int s, co;
    RotationSinCos(c.deg, &s, &co);
    EXPECT_EQ(s, c.s) << c.deg;
    EXPECT_EQ(co, c.c) << c.deg;
  }
}

uint32_t RotateModel(Pic& src, Pic& before, int X, int Y, int dx, int dy, int w, int h, int cx, int cy, int S, int C,
                     int alpha) {
  uint32_t d = before.Px(X, Y);
  int64_t j = X - (int64_t)dx, i = Y - (int64_t)dy;
  if (j < 0 || i < 0 || j >= w || i >= h) return d;
  int64_t E = C * (j - cx) + S * (i - cy), F = C * (i - cy) - S * (j - cx);
  int64_t x = cx + (E >> 7), y = cy + (F >> 7);
  if (x < 0 || y < 0 || x >= src.w || y >= src.h) return d;
  const uint8_t* s = src.At((int)x, (int)y);
  uint8_t out[4];
  memcpy(out, &d, 4);
  if (alpha == 2 && s[3] == 0) return d;
  for (int k = 0; k < 3; k++) out[k] = (uint8_t)(alpha == 1 ? kernels::B8(out[k], s[k], s[3]) : s[k]);
  memcpy(&d, out, 4);
  return d;
}

TEST(RotateBlit, MatchesTheFormulaAtEveryAngle) {
  VectorLevelGuard guard;
  struct Place {
    int dx, dy, w, h, cx, cy;
  } places[] = {{0, 0, 31, 23, 15, 11},
                {5, 3, 40, 40, 0, 0},
                {-7, -4, 31, 23, 20, 3},
                {10, 10, 300, 300, 15, 11},
                {-1000, 2, 2000, 5, 500, 7}};
  for (int level : {0, 2}) {
    gfx_detail::SetVectorLevel(level);
    for (double deg : {0.0, 30.0, 90.0, 135.0, 180.0, -77.5, 300.0}) {
      int S, C;
      RotationSinCos(deg, &S, &C);
      for (const Place& p : places)
        for (int alpha = 0; alpha <= 2; alpha++) {
          Pic src(31, 23), dst(36, 28);
          src.RandomSprite(9);
          dst.Random(10);
          Pic before = dst;
          RotateBlit(&dst.buf, p.dx, p.dy, &src.buf, p.w, p.h, p.cx, p.cy, deg, alpha);
          for (int Y = 0; Y < 28; Y++)
            for (int X = 0; X < 36; X++)
              ASSERT_EQ(Hex(dst.Px(X, Y)),
                        Hex(RotateModel(src, before, X, Y, p.dx, p.dy, p.w, p.h, p.cx, p.cy, S, C, alpha)))
                  << deg << " at " << X << "," << Y << " place " << p.dx << "," << p.dy << " alpha " << alpha;
        }
    }
  }
}

TEST(RotateBlit, ZeroDegreesReproducesTheSource) {
  Pic src(20, 10), dst(30, 20);
  src.Random(1);
  dst.Fill(Bgra(0, 0, 0, 5));
  RotateBlit(&dst.buf, 4, 6, &src.buf, 20, 10, 7, 3, 0.0, 0);
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 20; x++) ASSERT_EQ(dst.Px(x + 4, y + 6), (src.Px(x, y) & 0xFFFFFF) | 0x05000000u);
  EXPECT_EQ(dst.Px(3, 6), Bgra(0, 0, 0, 5));
}

TEST(RotoZoomBlit, MatchesTheFormula) {
  VectorLevelGuard guard;
  struct Place {
    int dx, dy, w, h, sx, sy, sw, sh;
  } places[] = {
      {200, 150, 400, 300, 0, 0, 800, 600}, {0, 0, 800, 600, 300, 225, 200, 150}, {-50, -40, 900, 700, 0, 0, 800, 600}};
  Pic src(800, 600);
  src.Random(3);
  for (int level : {0, 2}) {
    gfx_detail::SetVectorLevel(level);
    for (double deg : {0.0, 33.0, 200.0}) {
      int S, C;
      RotationSinCos(deg, &S, &C);
      for (const Place& p : places) {
        Pic dst(800, 600);
        dst.Random(4);
        Pic want = dst;
        for (int Y = 0; Y < 600; Y++)
          for (int X = 0; X < 800; X++) {
            int j = X - p.dx, i = Y - p.dy;
            if (j < 0 || i < 0 || j >= p.w || i >= p.h) continue;
            int64_t x = Idx(p.sx, p.sw, p.w, j) - 400, y = Idx(p.sy, p.sh, p.h, i) - 300;
            int64_t P = S * y + C * x, Q = C * y - S * x;
            uint8_t* d = want.At(X, Y);
            if (P < -51200 || Q < -38400 || (P >> 7) + 400 >= 800 || (Q >> 7) + 300 >= 600) {
              d[0] = d[1] = d[2] = 0;
            } else {
              memcpy(d, src.At((int)((P >> 7) + 400), (int)((Q >> 7) + 300)), 3);
            }
          }
        RotoZoomBlit(&dst.buf, p.dx, p.dy, p.w, p.h, &src.buf, p.sx, p.sy, p.sw, p.sh, deg);
        ASSERT_TRUE(dst.mem == want.mem) << deg << " place " << p.dx << "," << p.dy;
      }
    }
  }
  // 90 degrees keeps the screen centre in place.
  Pic dst(800, 600);
  RotoZoomBlit(&dst.buf, 0, 0, 800, 600, &src.buf, 0, 0, 800, 600, 90.0);
  EXPECT_EQ(dst.Px(400, 300) & 0xFFFFFF, src.Px(400, 300) & 0xFFFFFF);
  EXPECT_EQ(dst.Px(0, 0) & 0xFFFFFF, 0u);  // the corner maps off the source: black
}

}  // namespace
