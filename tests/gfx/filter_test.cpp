// The eight colour filters on a known picture.
#include "gfx/filter.h"

#include <gtest/gtest.h>

#include "kernel_calls.h"
#include "pixels.h"

namespace {

// Blue, red, green, white, black, grey 128 and one mixed colour; the fourth
// byte differs per pixel and must stay.
const uint32_t kPicture[] = {Bgra(255, 0, 0, 1), Bgra(0, 0, 255, 2),     Bgra(0, 255, 0, 3),   Bgra(255, 255, 255, 4),
                             Bgra(0, 0, 0, 5),   Bgra(128, 128, 128, 6), Bgra(10, 100, 200, 7)};

// The filters work in place, so each case needs a fresh copy.
Pic Picture() {
  Pic p(7, 1);
  for (int x = 0; x < 7; x++) p.Set(x, 0, kPicture[x]);
  return p;
}

TEST(ColorFilters, KnownPicture) {
  struct Case {
    const char* name;
    void (*filter)(CBuffer*, int, int);
    uint32_t want[7];
  } cases[] = {
      // y = (151 B + 77 G + 28 R) >> 8: blue weighs most, red least.
      {"gray",
       FilterGray,
       {Bgra(150, 150, 150, 1), Bgra(27, 27, 27, 2), Bgra(76, 76, 76, 3), Bgra(255, 255, 255, 4), Bgra(0, 0, 0, 5),
        Bgra(128, 128, 128, 6), Bgra(57, 57, 57, 7)}},
      {"sepia",
       FilterSepia,
       {Bgra(118, 146, 169, 1), Bgra(22, 27, 69, 2), Bgra(60, 74, 109, 3), Bgra(200, 248, 255, 4), Bgra(0, 0, 47, 5),
        Bgra(100, 124, 151, 6), Bgra(45, 56, 94, 7)}},
      {"reddish",
       FilterReddish,
       {Bgra(205, 0, 0, 1), Bgra(0, 0, 255, 2), Bgra(0, 205, 0, 3), Bgra(205, 205, 255, 4), Bgra(0, 0, 0, 5),
        Bgra(103, 103, 128, 6), Bgra(9, 81, 200, 7)}},
      {"bluish",
       FilterBluish,
       {Bgra(255, 0, 0, 1), Bgra(31, 0, 192, 2), Bgra(31, 192, 0, 3), Bgra(255, 192, 192, 4), Bgra(31, 0, 0, 5),
        Bgra(143, 96, 96, 6), Bgra(40, 75, 150, 7)}},
      {"negative",
       FilterNegative,
       {Bgra(0, 255, 255, 1), Bgra(255, 255, 0, 2), Bgra(255, 0, 255, 3), Bgra(0, 0, 0, 4), Bgra(255, 255, 255, 5),
        Bgra(127, 127, 127, 6), Bgra(245, 155, 55, 7)}},
      {"red",
       FilterRed,
       {Bgra(255, 0, 95, 1), Bgra(0, 0, 255, 2), Bgra(0, 176, 95, 3), Bgra(255, 176, 255, 4), Bgra(0, 0, 95, 5),
        Bgra(128, 88, 175, 6), Bgra(10, 69, 220, 7)}},
      {"greenish",
       FilterGreenish,
       {Bgra(160, 31, 0, 1), Bgra(0, 31, 160, 2), Bgra(0, 255, 0, 3), Bgra(160, 255, 160, 4), Bgra(0, 31, 0, 5),
        Bgra(80, 143, 80, 6), Bgra(7, 119, 125, 7)}},
      {"deep red",
       FilterDeepRed,
       {Bgra(64, 0, 31, 1), Bgra(0, 0, 255, 2), Bgra(0, 64, 31, 3), Bgra(64, 64, 255, 4), Bgra(0, 0, 31, 5),
        Bgra(32, 32, 143, 6), Bgra(3, 25, 206, 7)}},
  };
  for (const Case& c : cases) {
    Pic p = Picture();
    // The row count comes before the column count: one row of seven pixels.
    c.filter(&p.buf, 1, 7);
    for (int x = 0; x < 7; x++) EXPECT_EQ(Hex(p.Px(x, 0)), Hex(c.want[x])) << c.name << " pixel " << x;
  }
}

// Every vector form against the formulas, over random pixels at widths that
// leave every remainder after whole vectors.
TEST(ColorFilters, EveryFormMatchesTheFormulas) {
  using F = void (*)(CBuffer*, int, int);
  // The weights add up to 256, so y stays within 0 to 255 and a grey pixel keeps its value: (256 *
  // 128) >> 8 = 128.
  auto y = [](int b, int g, int r) { return (151 * b + 77 * g + 28 * r) >> 8; };
  struct Case {
    F filter;
    void (*model)(int* p, int (*y)(int, int, int));
  } cases[] = {
      {FilterGray, [](int* p, int (*y)(int, int, int)) { p[0] = p[1] = p[2] = y(p[0], p[1], p[2]); }},
      {FilterSepia,
       [](int* p, int (*y)(int, int, int)) {
         // Taken before the writes below, since all three channels derive from the original
         // colour. Pure blue gives (151 * 255) >> 8 = 150.
         int v = y(p[0], p[1], p[2]);
         p[0] = v - ((56 * v) >> 8);
         p[1] = v - (v >> 5);
         // The lift shrinks as v grows, so no clamp is needed: 0 becomes 47, 150 becomes 150 +
         // (315 >> 4) = 169, and 255 stays 255.
         p[2] = v + ((765 - 3 * v) >> 4);
       }},
      {FilterReddish,
       [](int* p, int (*)(int, int, int)) {
         // Takes off about a fifth: for 255, 13005 >> 8 = 50 is removed and 205 is left.
         p[0] -= (51 * p[0]) >> 8;
         p[1] -= (51 * p[1]) >> 8;
       }},
      {FilterBluish,
       [](int* p, int (*)(int, int, int)) {
         // Raises dark values most and cannot pass 255: 0 becomes 31, 128 becomes 128 + 31 - 16 =
         // 143, and 255 stays because 255 >> 3 is 31.
         p[0] = p[0] + 31 - (p[0] >> 3);
         p[1] -= p[1] / 4;
         p[2] -= p[2] / 4;
       }},
      {FilterNegative,
       [](int* p, int (*)(int, int, int)) {
         for (int c = 0; c < 3; c++) p[c] = 255 - p[c];
       }},
      {FilterRed,
       [](int* p, int (*)(int, int, int)) {
         p[1] -= (80 * p[1]) >> 8;
         // Red 0 becomes 95, 200 becomes 200 + (165 >> 3) = 220, and 255 gains nothing, so this
         // needs no clamp either.
         p[2] += (765 - 3 * p[2]) >> 3;
       }},
      {FilterGreenish,
       [](int* p, int (*)(int, int, int)) {
         p[0] -= (96 * p[0]) >> 8;
         p[1] = p[1] + 31 - (p[1] >> 3);
         p[2] -= (96 * p[2]) >> 8;
       }},
      {FilterDeepRed,
       [](int* p, int (*)(int, int, int)) {
         // The part removed is rounded down, so what is left rounds up: 255 loses 765 >> 2 = 191
         // and keeps 64, where 255 >> 2 would give 63. A vector form must round the same way.
         p[0] -= (3 * p[0]) >> 2;
         p[1] -= (3 * p[1]) >> 2;
         p[2] = p[2] + 31 - (p[2] >> 3);
       }},
  };
  kernels::VectorLevelGuard guard;
  for (int level = 0; level <= 2; level++) {
    gfx_detail::SetVectorLevel(level);
    for (size_t ci = 0; ci < std::size(cases); ci++) {
      // The picture is 20 wide and 3 high, so at least column 19 and the last row lie outside the
      // filtered area and reveal writes past its end.
      for (int w = 1; w <= 19; w++) {
        Pic p(20, 3);
        // The seed depends on width and filter but not on the level, so all levels are held to the
        // same pixels.
        p.Random((uint32_t)(w * 31 + ci));
        Pic before = p;
        cases[ci].filter(&p.buf, 2, w);
        for (int yy = 0; yy < 3; yy++)
          for (int x = 0; x < 20; x++) {
            int px[4];
            for (int c = 0; c < 4; c++) px[c] = before.At(x, yy)[c];
            // Outside the two rows and w columns the original pixel is expected. The unary plus
            // turns the captureless lambda into the plain function pointer that the model takes.
            if (yy < 2 && x < w) cases[ci].model(px, +y);
            // The models leave px[3] alone, so this also demands that the fourth byte survives.
            ASSERT_EQ(Hex(p.Px(x, yy)), Hex(Bgra(px[0], px[1], px[2], px[3])))
                << "filter " << ci << " level " << level << " width " << w << " at " << x << "," << yy;
          }
      }
    }
  }
}

TEST(ColorFilters, NegativeTwiceRestores) {
  Pic p(33, 9);
  p.Random(4);
  Pic before = p;
  FilterNegative(&p.buf, 9, 33);
  // Without this check, a filter that did nothing would pass the comparison below.
  EXPECT_NE(p.mem, before.mem);
  FilterNegative(&p.buf, 9, 33);
  EXPECT_EQ(p.mem, before.mem);
}

TEST(ColorFilters, OnlyTheGivenRowsAndColumnsInsideTheView) {
  Pic p(5, 4);
  p.Fill(Bgra(255, 0, 0, 9));
  // Two rows of three columns: (2, 1) is the last pixel inside, and the next two checks look just
  // right of it and just below it.
  FilterGray(&p.buf, 2, 3);
  EXPECT_EQ(Hex(p.Px(2, 1)), Hex(Bgra(150, 150, 150, 9)));
  EXPECT_EQ(Hex(p.Px(3, 1)), Hex(Bgra(255, 0, 0, 9)));
  EXPECT_EQ(Hex(p.Px(2, 2)), Hex(Bgra(255, 0, 0, 9)));
  // Pixels that are already grey come out the same, (256 * 150) >> 8 = 150, so running over them
  // again does no harm.
  FilterGray(&p.buf, 1000, 1000);  // cut to the view
  EXPECT_EQ(Hex(p.Px(4, 3)), Hex(Bgra(150, 150, 150, 9)));
  // A negative row count draws nothing; otherwise pixel (0, 0) would turn from 150 to 105.
  FilterNegative(&p.buf, -1, 5);
  EXPECT_EQ(Hex(p.Px(0, 0)), Hex(Bgra(150, 150, 150, 9)));
}

TEST(ColorFilters, TypeSelectsTheFilter) {
  // Types outside 1 to 8, here 0 and 9, fall back to the grey filter of type 1. Type 4 leaves pure
  // blue as it was, since 255 + 31 - 31 = 255 and the other two channels are 0.
  struct {
    int type;
    uint32_t want;  // the result for pure blue
  } cases[] = {{1, Bgra(150, 150, 150, 1)}, {0, Bgra(150, 150, 150, 1)}, {9, Bgra(150, 150, 150, 1)},
               {2, Bgra(118, 146, 169, 1)}, {3, Bgra(205, 0, 0, 1)},     {4, Bgra(255, 0, 0, 1)},
               {5, Bgra(0, 255, 255, 1)},   {6, Bgra(255, 0, 95, 1)},    {7, Bgra(160, 31, 0, 1)},
               {8, Bgra(64, 0, 31, 1)}};
  for (auto& c : cases) {
    Pic p = Picture();
    ApplyColorFilter(c.type, &p.buf, 1, 1);
    EXPECT_EQ(Hex(p.Px(0, 0)), Hex(c.want)) << c.type;
  }
}

}  // namespace
