// The raster effects' phases and pictures, and the clipping of every
// transition and raster kernel against its buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "app/kiv_base.h"
#include "gfx/scale.h"
#include "gfx/transitions.h"
#include "gfx/virtual_screen.h"
#include "pixels.h"
#include "tests/gfx/grp_fixture.h"
#include "trans_fixture.h"

namespace {

using namespace trans;

// Points g_bufScene at a view for the test's life and resets the kernels'
// state afterwards.
class SceneBinding {
 public:
  explicit SceneBinding(const CBuffer* view) {
    m_pPixels = g_bufScene.m_pPixels;
    m_Header = g_bufScene.m_Header;
    m_nStride = g_bufScene.m_nStride;
    m_wBpp = g_bufScene.m_wBytesPerPixel;
    Bind(view);
  }
  static void Bind(const CBuffer* view) {
    g_bufScene.m_pPixels = view->m_pPixels;
    g_bufScene.m_Header = view->m_Header;
    g_bufScene.m_nStride = view->m_nStride;
    g_bufScene.m_wBytesPerPixel = view->m_wBytesPerPixel;
  }
  ~SceneBinding() {
    g_bufScene.m_pPixels = m_pPixels;
    g_bufScene.m_Header = m_Header;
    g_bufScene.m_nStride = m_nStride;
    g_bufScene.m_wBytesPerPixel = m_wBpp;
    g_nRasterAmplitude = g_nRasterRowPhase = g_nBandPhase = 0;
    g_fWavePhase = 0;
  }

 private:
  BYTE* m_pPixels;
  BITMAPINFOHEADER m_Header;
  int m_nStride;
  WORD m_wBpp;
};

// Row y of dst is row y of src shifted right by f (left when negative), the
// uncovered pixels black.
::testing::AssertionResult Shifted(Pic& dst, Pic& src, int y, int f) {
  for (int x = 0; x < kW; x++) {
    uint32_t want = x - f >= 0 && x - f < kW ? src.Px(x - f, y) : 0;
    if (dst.Px(x, y) != want) return ::testing::AssertionFailure() << "row " << y << " shift " << f << " column " << x;
  }
  return ::testing::AssertionSuccess();
}

TEST(RasterWave, AmplitudeRampsUpAndStopsWhenStraight) {
  Pic src(kW, kH), scene = Solid(kW, kH, kSentinel);
  FillCoords(src);
  SceneBinding bind(&scene.buf);
  g_nRasterAmplitude = 40;
  g_nRasterRowPhase = 17;
  // Start: amplitude and row phase from 0, then one advance.
  EXPECT_EQ(RasterWave(&src.buf, 0, 1), 0);
  EXPECT_EQ(g_nRasterAmplitude, 2);
  EXPECT_EQ(g_nRasterRowPhase, 1);
  // Run: 2 more per advancing step up to 64; the row phase wraps after 63.
  for (int step = 2; step <= 70; step++) {
    EXPECT_EQ(RasterWave(&src.buf, 1, 1), 0);
    ASSERT_EQ(g_nRasterAmplitude, std::min(2 * step, 64)) << step;
    ASSERT_EQ(g_nRasterRowPhase, step % 64) << step;
  }
  EXPECT_EQ(RasterWave(&src.buf, 1, 0), 0);
  EXPECT_EQ(g_nRasterAmplitude, 64);
  EXPECT_EQ(g_nRasterRowPhase, 6);
  // Stop with advancing steps: 2 less each, ended when back at 0.
  for (int a = 62; a >= 0; a -= 2) {
    ASSERT_EQ(RasterWave(&src.buf, 2, 1), a == 0 ? 1 : 0) << a;
    ASSERT_EQ(g_nRasterAmplitude, a);
  }
  // Stop without advancing: 4 less each.
  g_nRasterAmplitude = 64;
  for (int a = 60; a >= 0; a -= 4) ASSERT_EQ(RasterWave(&src.buf, 2, 0), a == 0 ? 1 : 0) << a;
  // A stop step that passes 0 rests at -2, with straight rows: ended too.
  g_nRasterAmplitude = 2;
  EXPECT_EQ(RasterWave(&src.buf, 2, 0), 1);
  EXPECT_EQ(g_nRasterAmplitude, -2);
  EXPECT_EQ(scene.mem, src.mem);
  // Stored values out of range are limited.
  g_nRasterAmplitude = 1000;
  g_nRasterRowPhase = -9;
  EXPECT_EQ(RasterWave(&src.buf, 1, 0), 0);
  EXPECT_EQ(g_nRasterAmplitude, 64);
  EXPECT_EQ(g_nRasterRowPhase, 0);
  g_nRasterAmplitude = -1000;
  RasterWave(&src.buf, 1, 0);
  EXPECT_EQ(g_nRasterAmplitude, -2);
}

TEST(RasterWave, RowPairsShiftAlongTheSine) {
  Pic src(kW, kH), scene = Solid(kW, kH, kSentinel);
  FillCoords(src);
  SceneBinding bind(&scene.buf);
  // Amplitude 64, row phase 0: rows 2g and 2g + 1 use phase g; the row drawn
  // with phase 63 is followed by phase 0 at once.
  g_nRasterAmplitude = 64;
  g_nRasterRowPhase = 0;
  EXPECT_EQ(RasterWave(&src.buf, 1, 0), 0);
  struct {
    int row, shift;
  } rows[] = {{0, 0},   {1, 0},   {2, -1},  {3, -1},   {32, -16}, {33, -16}, {64, 0},  {96, 16},
              {97, 16}, {126, 1}, {127, 0}, {128, -1}, {129, -1}, {130, -3}, {599, 16}};
  for (auto& r : rows) EXPECT_TRUE(Shifted(scene, src, r.row, r.shift));
  // A row phase of 10 starts with 64 x (59 - 32) / 128 = 13 to the left.
  g_nRasterRowPhase = 10;
  RasterWave(&src.buf, 1, 0);
  EXPECT_TRUE(Shifted(scene, src, 0, -13));
  EXPECT_TRUE(Shifted(scene, src, 2, -14));
}

// Pieces (destination row, rows drawn, source row, source rows) for three
// band phases.
struct Piece {
  int y, rows, sy, srows;
};

TEST(BandWave, BandsStretchedAlongTheSine) {
  Pic src(kW, kH);
  FillCoords(src);
  struct {
    int phase;
    int total;  // rows below stay as they were
    std::vector<Piece> pieces;
  } cases[] = {
      // clang-format off
      {0, 597, {{0, 30, 0, 30}, {30, 45, 30, 50}, {75, 8, 80, 10}, {83, 45, 90, 50}, {128, 50, 140, 50},
                {178, 55, 190, 50}, {233, 12, 240, 10}, {245, 55, 250, 50}, {300, 60, 300, 60}, {360, 45, 360, 50},
                {405, 8, 410, 10}, {413, 45, 420, 50}, {458, 50, 470, 50}, {508, 55, 520, 50}, {563, 12, 570, 10},
                {575, 22, 580, 20}}},
      // The last piece crosses row 600 and is squeezed into 18 rows.
      {5, 600, {{0, 27, 0, 30}, {27, 8, 30, 10}, {515, 12, 520, 10}, {527, 55, 530, 50}, {582, 18, 580, 20}}},
      {20, 599, {{0, 44, 0, 40}, {44, 12, 40, 10}, {111, 60, 100, 60}, {554, 45, 550, 50}}},
      // clang-format on
  };
  for (auto& c : cases) {
    Pic scene = Solid(kW, kH, kSentinel);
    SceneBinding bind(&scene.buf);
    g_nBandPhase = c.phase;
    EXPECT_EQ(BandWave(&src.buf, 1, 0), 0);
    for (const Piece& p : c.pieces)
      for (int i = 0; i < p.rows; i++) {
        // Whole source rows, B, G, R only (the fourth byte is kept).
        int sy = ScaleIndex(p.sy, p.srows, p.rows, i);
        for (int x = 0; x < kW; x++) ASSERT_EQ(scene.Px(x, p.y + i), Coord(x, sy) | 0x77000000u) << p.y + i;
      }
    for (int y = c.total; y < kH; y++) ASSERT_TRUE(RowIs(scene, y, {{0, kW, Rgb(kSentinel)}})) << c.phase;
    if (c.total < kH) {
      ASSERT_NE(Rgb(scene.Px(0, c.total - 1)), Rgb(kSentinel));
    }
  }
  // Start, run, stop: the band phase moves on each advancing step and comes
  // back to 0 after 32; the first stop step ends the effect.
  Pic scene = Solid(kW, kH, kSentinel);
  SceneBinding bind(&scene.buf);
  g_nRasterAmplitude = 30;
  g_nRasterRowPhase = 5;
  EXPECT_EQ(BandWave(&src.buf, 0, 1), 0);
  EXPECT_EQ(g_nRasterAmplitude, 0);
  EXPECT_EQ(g_nRasterRowPhase, 0);
  EXPECT_EQ(g_nBandPhase, 1);
  g_nBandPhase = 32;
  EXPECT_EQ(BandWave(&src.buf, 1, 1), 0);
  EXPECT_EQ(g_nBandPhase, 33);
  EXPECT_EQ(BandWave(&src.buf, 1, 1), 0);
  EXPECT_EQ(g_nBandPhase, 1);
  EXPECT_EQ(BandWave(&src.buf, 2, 1), 1);
  EXPECT_EQ(g_nRasterAmplitude, 0);
}

// The screen wrappers: a start request becomes the running phase at the
// first step; a stop request keeps the effect running until the kernel ends
// it, and only then is the phase 0.
using RasterWrapper = grptest::GrpTest;

TEST_F(RasterWrapper, StartRunAndStopThroughTheEnginePhase) {
  Pic next(kW, kH), scene = Solid(kW, kH, kSentinel);
  FillCoords(next);
  SceneBinding bind(&scene.buf);
  VirtualScreen screen{};
  screen.pixels = next.mem.data();
  CKivBase* engine = Engine();
  engine->m_nRasterPhase = 1;
  EXPECT_EQ(VsRasterWaveStep(&screen, 1), 0);
  EXPECT_EQ(engine->m_nRasterPhase, 2);
  for (int i = 0; i < 10; i++) EXPECT_EQ(VsRasterWaveStep(&screen, 1), 0);
  EXPECT_EQ(g_nRasterAmplitude, 22);
  EXPECT_NE(scene.mem, next.mem);
  engine->m_nRasterPhase = 3;
  int steps = 0;
  while (VsRasterWaveStep(&screen, 1) == 0 && steps < 100) {
    EXPECT_EQ(engine->m_nRasterPhase, 3);
    steps++;
  }
  EXPECT_EQ(steps, 10);
  EXPECT_EQ(engine->m_nRasterPhase, 0);
  EXPECT_EQ(g_nRasterAmplitude, 0);
  EXPECT_TRUE(Shifted(scene, next, 40, 0));

  engine->m_nRasterPhase = 1;
  EXPECT_EQ(VsBandWaveStep(&screen, 1), 0);
  EXPECT_EQ(engine->m_nRasterPhase, 2);
  EXPECT_EQ(VsBandWaveStep(&screen, 1), 0);
  engine->m_nRasterPhase = 3;
  EXPECT_EQ(VsBandWaveStep(&screen, 1), 1);
  EXPECT_EQ(engine->m_nRasterPhase, 0);
}

// ---- clipping -----------------------------------------------------------------------------

struct Kernel {
  const char* name;
  // Draws into dst from a (old, or the only source) and b (next).
  std::function<void(CBuffer* dst, CBuffer* a, CBuffer* b)> draw;
  // The picture at every position depends only on that position: a smaller
  // buffer shows the top-left of the full picture.
  bool samePosition;
  // b is read too.
  bool twoSources;
};

std::vector<BYTE> g_mask = [] {
  std::vector<BYTE> m((size_t)kW * kH);
  std::mt19937 rng(8);
  for (BYTE& b : m) b = (BYTE)rng();
  return m;
}();

const Kernel kKernels[] = {
    {"TransCrossBlend", [](CBuffer* d, CBuffer* a, CBuffer* b) { TransCrossBlend(a, d, b, 0.37f); }, true, true},
    {"TransMask", [](CBuffer* d, CBuffer* a, CBuffer* b) { TransMask(b, a, d, g_mask.data(), 0.37f); }, true, true},
    {"TransRotoZoom>1", [](CBuffer* d, CBuffer* a, CBuffer*) { TransRotoZoom(d, a, 1.3f, 20); }, false, false},
    {"TransRotoZoom<1", [](CBuffer* d, CBuffer* a, CBuffer*) { TransRotoZoom(d, a, 0.6f, -50); }, false, false},
    {"TransIris", [](CBuffer* d, CBuffer* a, CBuffer* b) { TransIris(250, d, b, a); }, true, true},
    {"TransDots", [](CBuffer* d, CBuffer* a, CBuffer*) { TransDots(d, a, 0.37f); }, false, false},
    {"TransQuadrantSweep", [](CBuffer* d, CBuffer* a, CBuffer* b) { TransQuadrantSweep(d, b, a, 0.37f); }, true, true},
    {"TransClock", [](CBuffer* d, CBuffer* a, CBuffer* b) { TransClock(d, b, a, 0.61f); }, true, true},
    {"TransBandsTopBottom", [](CBuffer* d, CBuffer* a, CBuffer* b) { TransBandsTopBottom(b, d, a, 0.37f); }, true,
     true},
    {"TransBandsLeftRight", [](CBuffer* d, CBuffer* a, CBuffer* b) { TransBandsLeftRight(b, d, a, 0.61f); }, true,
     true},
    {"TransPattern", [](CBuffer* d, CBuffer* a, CBuffer* b) { TransPattern(d, b, a, 0.37f); }, true, true},
    {"TransMosaic", [](CBuffer* d, CBuffer* a, CBuffer*) { TransMosaic(d, a, 0.37f); }, false, false},
    {"TransBlur", [](CBuffer* d, CBuffer* a, CBuffer*) { TransBlur(d, a, 0.37f); }, false, false},
    {"TransWave", [](CBuffer* d, CBuffer* a, CBuffer*) { TransWave(d, a, 0.37f); }, false, false},
    {"TransSqueezeVertical", [](CBuffer* d, CBuffer* a, CBuffer*) { TransSqueezeVertical(d, a, 0.37f); }, false, false},
    {"TransSqueezeHorizontal", [](CBuffer* d, CBuffer* a, CBuffer*) { TransSqueezeHorizontal(d, a, 0.37f); }, false,
     false},
    {"TransNoiseRuns", [](CBuffer* d, CBuffer* a, CBuffer*) { TransNoiseRuns(d, a, 0.37f); }, false, false},
    {"TransNoiseAverage", [](CBuffer* d, CBuffer* a, CBuffer*) { TransNoiseAverage(d, a, 0.37f); }, false, false},
    {"RasterWave",
     [](CBuffer* d, CBuffer* a, CBuffer*) {
       SceneBinding::Bind(d);
       g_nRasterAmplitude = 64;
       RasterWave(a, 1, 1);
     },
     false, false},
    {"BandWave",
     [](CBuffer* d, CBuffer* a, CBuffer*) {
       SceneBinding::Bind(d);
       g_nBandPhase = 5;
       BandWave(a, 1, 1);
     },
     false, false},
};

Pic Crop(Pic& full, int w, int h) {
  Pic p(w, h);
  for (int y = 0; y < h; y++) memcpy(Row(p, y), Row(full, y), (size_t)w * 4);
  return p;
}

// Row y of p: columns [0, w) as in want (when given), the rest untouched.
::testing::AssertionResult RowSplit(Pic& p, int y, int w, Pic* want) {
  const uint32_t* row = Row(p, y);
  if (want && memcmp(row, Row(*want, y), (size_t)w * 4) != 0)
    return ::testing::AssertionFailure() << "row " << y << " differs from the full picture";
  for (int x = w; x < p.w; x++)
    if (row[x] != kSentinel) return ::testing::AssertionFailure() << "written outside at " << x << "," << y;
  return ::testing::AssertionSuccess();
}

TEST(TransitionClipping, EveryKernelStaysInsideItsBuffers) {
  Pic old(1000, 700), next(1000, 700);
  old.Random(41);
  next.Random(42);
  Pic empty(4, 4);
  SceneBinding restore(&empty.buf);
  struct Shape {
    int dw, dh, aw, ah, bw, bh;
  } shapes[] = {
      {13, 7, kW, kH, kW, kH},                                     // destination inside the frame's top-left
      {kW, kH, 5, kH, kW, kH},                                     // a narrow source
      {kW, kH, kW, kH, kW, 3},                                     // a short source
      {1, 1, 1, 1, 1, 1},      {1000, 700, 1000, 700, 1000, 700},  // beyond the frame nothing is drawn
  };
  for (const Kernel& k : kKernels) {
    Pic full = Solid(k.samePosition ? kW : 1, k.samePosition ? kH : 1, kSentinel);
    if (k.samePosition) {
      Pic a = Crop(old, kW, kH), b = Crop(next, kW, kH);
      k.draw(&full.buf, &a.buf, &b.buf);
    }
    for (const Shape& s : shapes) {
      Pic dst = Solid(s.dw, s.dh, kSentinel), a = Crop(old, s.aw, s.ah), b = Crop(next, s.bw, s.bh);
      k.draw(&dst.buf, &a.buf, &b.buf);
      int w = std::min({s.dw, s.aw, k.twoSources ? s.bw : kW, kW});
      int h = std::min({s.dh, s.ah, k.twoSources ? s.bh : kH, kH});
      for (int y = 0; y < s.dh; y++)
        ASSERT_TRUE(RowSplit(dst, y, y < h ? w : 0, k.samePosition ? &full : nullptr))
            << k.name << " " << s.dw << "x" << s.dh;
    }
    // A view narrower than its rows: the memory beside it stays as it was.
    Pic wide = Solid(kW, kH, kSentinel), a = Crop(old, kW, kH), b = Crop(next, kW, kH);
    SubView view(wide, 500, 400);
    k.draw(&view.buf, &a.buf, &b.buf);
    for (int y = 0; y < kH; y++)
      ASSERT_TRUE(RowSplit(wide, y, y < 400 ? 500 : 0, k.samePosition ? &full : nullptr)) << k.name << " in a view";
    // Buffers without pixels draw nothing.
    CBuffer none;
    k.draw(&none, &a.buf, &b.buf);
    k.draw(&view.buf, &none, &none);
  }
}

}  // namespace
