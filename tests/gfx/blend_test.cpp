// Blending and tinting kernels: values at chosen weights on both paths, the
// rule that picks the MMX path, and every vector form against a per-pixel
// model of the formulas.
#include <gtest/gtest.h>

#include <algorithm>

#include "gfx/blit.h"
#include "gfx/simd.h"
#include "kernel_calls.h"
#include "pixels.h"

namespace {

using namespace kernels;

// ---- chosen values ---------------------------------------------------------------------
struct Case {
  const char* name;
  K kernel;
  // Wide enough for negative levels such as -5 and for packed tint values such as 0x80000000,
  // which do not fit a signed 32-bit int.
  long long param;
  // src2 is the second source. Only the BlendBlit and AlphaAdd rows set it; the others leave it 0.
  uint32_t src, dst, src2;
  // Expected results for the two paths. Kernels whose result does not depend on the switch carry
  // the same value twice.
  uint32_t plain, mmx;
};

TEST(BlendKernels, ValuesOnBothPaths) {
  // BlendBlitLevel 128 traced: the plain path scales the alpha to 255 * 128 >> 8 = 127, then blue
  // is 255 * 127 >> 8 = 126. The MMX path halves that weight to 63, so blue is 255 * 63 >> 7 =
  // 125. Its fourth byte moves from 7 toward the unscaled source alpha: 7 + (248 * 63 >> 7) = 129.
  // Shifts of negative differences round down, so green is 255 - 127 = 128 on the plain path and
  // 255 - 126 = 129 on the other.
  const Case cases[] = {
      // 255 x 255 >> 8 loses a step on the plain path; the MMX path (127 / 128)
      // loses two and blends the fourth byte.
      {"AlphaBlend32 a=255", K::Alpha, 0, Bgra(255, 0, 200, 255), Bgra(0, 255, 100, 7), 0, Bgra(254, 0, 199, 255),
       Bgra(253, 1, 199, 253)},
      {"AlphaBlend32 a=0", K::Alpha, 0, Bgra(9, 8, 7, 0), Bgra(50, 60, 70, 80), 0, Bgra(50, 60, 70, 0),
       Bgra(50, 60, 70, 80)},
      {"AlphaBlend32 a=128", K::Alpha, 0, Bgra(200, 0, 255, 128), Bgra(100, 255, 0, 0), 0, Bgra(150, 127, 127, 128),
       Bgra(150, 127, 127, 64)},
      {"AlphaBlendConst32 300 clamps", K::Const, 300, Bgra(255, 0, 200, 9), Bgra(0, 255, 100, 77), 0,
       Bgra(254, 0, 199, 77), Bgra(253, 1, 199, 9)},
      {"AlphaBlendConst32 -5 clamps", K::Const, -5, Bgra(255, 0, 200, 9), Bgra(0, 255, 100, 77), 0,
       Bgra(0, 255, 100, 77), Bgra(0, 255, 100, 77)},
      {"AlphaBlendConst32 64", K::Const, 64, Bgra(255, 0, 200, 9), Bgra(0, 255, 100, 77), 0, Bgra(63, 191, 125, 77),
       Bgra(63, 191, 125, 60)},
      // Level 255 and more draw exactly as AlphaBlend32.
      {"BlendBlitLevel 255", K::Level, 255, Bgra(255, 0, 200, 255), Bgra(0, 255, 100, 7), 0, Bgra(254, 0, 199, 255),
       Bgra(253, 1, 199, 253)},
      {"BlendBlitLevel 1000", K::Level, 1000, Bgra(255, 0, 200, 255), Bgra(0, 255, 100, 7), 0, Bgra(254, 0, 199, 255),
       Bgra(253, 1, 199, 253)},
      {"BlendBlitLevel 254", K::Level, 254, Bgra(255, 0, 200, 255), Bgra(0, 255, 100, 7), 0, Bgra(252, 2, 198, 253),
       Bgra(251, 3, 198, 251)},
      {"BlendBlitLevel 128", K::Level, 128, Bgra(255, 0, 200, 255), Bgra(0, 255, 100, 7), 0, Bgra(126, 128, 149, 127),
       Bgra(125, 129, 149, 129)},
      {"BlendBlitLevel -3", K::Level, -3, Bgra(255, 0, 200, 255), Bgra(0, 255, 100, 7), 0, Bgra(0, 255, 100, 0),
       Bgra(0, 255, 100, 7)},
      {"AddBlit", K::Add, 0, Bgra(100, 200, 0, 100), Bgra(100, 100, 255, 200), 0, Bgra(200, 255, 255, 200),
       Bgra(200, 255, 255, 255)},
      {"AlphaBlendBlit", K::BlendBlit, 0, Bgra(255, 0, 200, 128), Bgra(1, 2, 3, 4), Bgra(0, 255, 100, 50),
       Bgra(127, 127, 150, 128), Bgra(127, 127, 150, 89)},
      {"AlphaAddBlit", K::AlphaAdd, 0, Bgra(255, 0, 200, 128), Bgra(200, 0, 50, 10), Bgra(0, 255, 100, 50),
       Bgra(255, 127, 200, 128), Bgra(255, 127, 200, 99)},
      {"BlendColorByAlphaRect", K::ColorRect, 0, Bgra(1, 2, 3, 128), Bgra(100, 200, 50, 33), 0, Bgra(55, 100, 152, 33),
       Bgra(55, 100, 152, 33)},
      {"BlendColorByAlpha", K::ColorRef, 0, Bgra(1, 2, 3, 128), Bgra(100, 200, 50, 33), 0, Bgra(55, 100, 152, 33),
       Bgra(55, 100, 152, 33)},
      {"TintCopy", K::TintCopy, 128, Bgra(200, 100, 255, 77), Bgra(1, 2, 3, 4), 0, Bgra(100, 50, 127, 77),
       Bgra(100, 50, 127, 77)},
      {"TintComposite", K::TintComposite, 128, Bgra(200, 100, 255, 128), Bgra(0, 0, 0, 5), 0, Bgra(50, 25, 63, 128),
       Bgra(50, 25, 63, 128)},
      {"TintDrawPacked copy", K::Packed0, 0x80000000, Bgra(200, 100, 255, 77), Bgra(1, 2, 3, 4), 0,
       Bgra(100, 50, 127, 77), Bgra(100, 50, 127, 77)},
      {"TintDrawPacked level 0 composite", K::Packed1, 0x00FFFFFF, Bgra(200, 100, 255, 128), Bgra(0, 0, 0, 5), 0,
       Bgra(100, 50, 127, 128), Bgra(100, 50, 127, 128)},
  };
  // Has to exist before the loop below changes the global vector level, which the test itself
  // never sets back.
  VectorLevelGuard guard;
  // The expected values do not depend on the level: each vector form must give the same bytes.
  for (int level = 0; level <= 2; level++) {
    gfx_detail::SetVectorLevel(level);
    for (const Case& c : cases) {
      for (int sw = 0; sw <= 1; sw++) {
        // Width 1 is odd: the plain path even with the switch on. Width 8
        // fills a whole vector of either width.
        for (int w : {1, 8}) {
          // dst is given the address of this variable, so it is declared before dst and outlives
          // it.
          int mmx = sw;
          Pic src(w, 1), dst(w, 1, &mmx), src2(w, 1);
          src.Fill(c.src);
          dst.Fill(c.dst);
          src2.Fill(c.src2);
          // The numbers are destination x and y, width and height, then the origin in src and,
          // after src2, the origin in src2.
          Call(c.kernel, c.param, &src.buf, &dst.buf, 0, 0, w, 1, 0, 0, &src2.buf, 0, 0);
          uint32_t want = (sw && w % 2 == 0) ? c.mmx : c.plain;
          for (int x = 0; x < w; x++)
            EXPECT_EQ(Hex(dst.Px(x, 0)), Hex(want))
                << c.name << " switch " << sw << " width " << w << " level " << level << " x " << x;
        }
      }
    }
  }
}

// The switch must read exactly 1; a null switch never selects the MMX path.
TEST(BlendKernels, MmxRuleReadsTheDestinationSwitch) {
  int two = 2, one = 1;
  // With these colours the paths differ in blue, green and alpha (254, 0, 255 against 253, 1,
  // 253), so a single pixel tells which one ran.
  const uint32_t s = Bgra(255, 0, 200, 255), d = Bgra(0, 255, 100, 7);
  struct {
    int* sw;
    int width;
    bool mmx;
  } rows[] = {{nullptr, 2, false}, {&two, 2, false}, {&one, 2, true}, {&one, 799, false}, {&one, 800, true}};
  for (auto& r : rows) {
    // The source's switch is on in every row, also where plain output is expected, so a kernel
    // that read the wrong picture's switch would fail.
    Pic src(r.width, 1, &one), dst(r.width, 1, r.sw);
    src.Fill(s);
    dst.Fill(d);
    AlphaBlend32(&src.buf, &dst.buf, 0, 0, r.width, 1, 0, 0);
    EXPECT_EQ(Hex(dst.Px(r.width - 1, 0)), Hex(r.mmx ? Bgra(253, 1, 199, 253) : Bgra(254, 0, 199, 255)))
        << "width " << r.width;
  }
  // The clipped width decides: 801 columns cut to 800 take the MMX path.
  Pic src(801, 1), dst(800, 1, &one);
  src.Fill(s);
  dst.Fill(d);
  AlphaBlend32(&src.buf, &dst.buf, 0, 0, 801, 1, 0, 0);
  EXPECT_EQ(Hex(dst.Px(0, 0)), Hex(Bgra(253, 1, 199, 253)));
}

// Every vector form against the model, at widths that exercise whole vectors
// and every remainder, with the rectangle inside larger pictures.
TEST(BlendKernels, EveryFormMatchesTheModel) {
  const long long params[] = {0, 1, 77, 128, 254, 255, 0x40102030, 0xC0FF00FF};
  VectorLevelGuard guard;
  int on = 1, off = 0;
  for (K k : kAllKernels) {
    for (long long param : params) {
      // Weights up to 255 go to the level kernels and the two large values to the packed tints.
      // Kernels in neither test run with all eight, where the parameter still changes the random
      // pixels.
      if ((k == K::Const || k == K::ConstOver || k == K::Level || k == K::TintCopy || k == K::TintComposite) && param > 255) continue;
      if ((k == K::Packed0 || k == K::Packed1) && param <= 255) continue;
      for (int level = 0; level <= 2; level++) {
        gfx_detail::SetVectorLevel(level);
        for (int* sw : {&off, &on}) {
          // Widths 8 to 15 leave every remainder of an eight-pixel vector, and 19 is two such
          // vectors and three pixels. The odd widths also hold the plain path with the switch on.
          for (int w = 1; w <= 19; w++) {
            const int W = 24, H = 3;
            Pic src(W, H), dst(W, H, sw), src2(W, H);
            // The switch is left out of the seed, so both settings start from the same pixels.
            uint32_t seed = (uint32_t)(w * 131 + level * 7 + (int)k * 1009 + (int)param);
            src.RandomSprite(seed);
            dst.Random(seed + 1);
            src2.Random(seed + 2);
            // The kernel writes dst in place, while the model needs the old destination pixels.
            Pic before = dst;
            // Each picture has its own origin, (3, 1), (2, 0) and (1, 1), so mixed-up offsets
            // show. The widest rectangle ends at column 22 of 24, so nothing is clipped.
            Call(k, param, &src.buf, &dst.buf, 3, 1, w, 2, 2, 0, &src2.buf, 1, 1);
            // Kernels without an MMX path must follow the plain formula even when the switch is on
            // and the width is even.
            bool mmx = HasMmxPath(k) && *sw == 1 && w % 2 == 0;
            for (int y = 0; y < H; y++)
              for (int x = 0; x < W; x++) {
                // Outside the rectangle the old pixel is expected, which catches a vector store
                // that runs past the row's end.
                uint32_t want = before.Px(x, y);
                if (x >= 3 && x < 3 + w && y >= 1 && y < 3)
                  want = Model(k, param, mmx, src.Px(x - 1, y - 1), before.Px(x, y), src2.Px(x - 2, y));
                ASSERT_EQ(Hex(dst.Px(x, y)), Hex(want))
                    << "kernel " << (int)k << " param " << param << " level " << level << " switch " << *sw << " w "
                    << w << " at " << x << "," << y;
              }
          }
        }
      }
    }
  }
}

// The two paths of a blend differ by at most one step in B, G, R.
TEST(BlendKernels, PathsDifferByAtMostOneStep) {
  // Halving the weight drops at most its lowest bit, 1/256 of a colour difference of at most 255.
  // That is less than one step, so the rounded results are at most one apart.
  int on = 1, off = 0;
  for (K k : {K::Alpha, K::Const, K::Level, K::BlendBlit, K::AlphaAdd}) {
    for (int param : {0, 1, 64, 127, 128, 200, 255}) {
      // The width is even, so the switch alone decides: a takes the plain path, b the MMX path.
      Pic src(256, 64), a(256, 64, &off), b(256, 64, &on), src2(256, 64);
      src.Random(param + 5);
      // The same seed for both, because the destination is an input of the blend.
      a.Random(99);
      b.Random(99);
      src2.Random(7);
      Call(k, param, &src.buf, &a.buf, 0, 0, 256, 64, 0, 0, &src2.buf, 0, 0);
      Call(k, param, &src.buf, &b.buf, 0, 0, 256, 64, 0, 0, &src2.buf, 0, 0);
      int worst = 0;
      // Alpha is left out: there the paths follow different rules, as in the AlphaBlend32 a=128
      // case with 128 against 64.
      for (int y = 0; y < 64; y++)
        for (int x = 0; x < 256; x++)
          for (int c = 0; c < 3; c++) worst = std::max(worst, std::abs(a.At(x, y)[c] - b.At(x, y)[c]));
      EXPECT_LE(worst, 1) << "kernel " << (int)k << " param " << param;
    }
  }
}

}  // namespace
