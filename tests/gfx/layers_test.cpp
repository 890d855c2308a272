// The weather and overlay layers: the particle images and start positions,
// the kinds, the fade-out with a queued start, each particle move with its
// wrap and return, the cut of a particle at the screen's edges, the
// overlay's fade-in, its four tiles and the wrap of its scroll, and the
// effect-cut setting freezing both; each particle kind shows over bright
// and dark scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/base.h"
#include "gfx/buffer.h"
#include "gfx/layers.h"
#include "gfx/transitions.h"
#include "pixels.h"

namespace {

bool Near(uint32_t a, uint32_t b, int steps = 2) {
  for (int shift = 0; shift < 24; shift += 8) {
    int d = (int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF);
    if (std::abs(d) > steps) return false;
  }
  return true;
}

std::vector<Particle*> Particles(CWeather& w) {
  std::vector<Particle*> v;
  for (Particle* p = w.m_pParticles ? w.m_pParticles->next : nullptr; p; p = p->next) v.push_back(p);
  return v;
}

class Layers : public ::testing::Test {
 protected:
  void SetUp() override {
    savedMmx = g_pGround->m_bMmx;
    g_pGround->m_bMmx = 0;
    ASSERT_EQ(weather.Init(&effectCut), 1);
    overlay.SetEffectCut(&effectCut);
  }
  void TearDown() override { g_pGround->m_bMmx = savedMmx; }

  int effectCut = 0;
  int savedMmx = 0;
  CWeather weather;
  COverlay overlay;
  Pic screen{800, 600};
};

TEST_F(Layers, ImagesAndStartPositions) {
  const int sizes[6][2] = {{16, 16}, {24, 24}, {16, 64}, {24, 128}, {16, 256}, {24, 384}};
  for (int kind = 0; kind < 3; kind++) {
    ASSERT_NE(weather.m_pcPix[kind], nullptr) << kind;
    ASSERT_NE(weather.m_pcPixBig[kind], nullptr) << kind;
    EXPECT_EQ(weather.m_pcPix[kind]->Width(), sizes[2 * kind][0]);
    EXPECT_EQ(weather.m_pcPix[kind]->Height(), sizes[2 * kind][1]);
    EXPECT_EQ(weather.m_pcPixBig[kind]->Width(), sizes[2 * kind + 1][0]);
    EXPECT_EQ(weather.m_pcPixBig[kind]->Height(), sizes[2 * kind + 1][1]);
  }
  std::vector<Particle*> ps = Particles(weather);
  ASSERT_EQ(ps.size(), 64u);
  for (int i = 0; i < 64; i++) {
    EXPECT_EQ(ps[i]->isNear, i < 16 ? 1 : 0);
    EXPECT_EQ(ps[i]->startX, i < 16 ? 25 + 50 * i : -248 + 16 * i);
    EXPECT_EQ(ps[i]->startY, -(g_WaveTable[130 - i] % 600));
    EXPECT_EQ(ps[i]->phase, g_WaveTable[66 + i] % 65);
    EXPECT_EQ(ps[i]->x, ps[i]->startX);
  }
  EXPECT_EQ(ps[0]->startY, -32);
  EXPECT_EQ(ps[15]->startX, 775);
  EXPECT_EQ(ps[16]->startX, 8);
  EXPECT_EQ(ps[63]->startX, 760);
}

TEST_F(Layers, KindsAndPetalFrames) {
  const int cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {99, 0}, {-1, 2}, {-50, 2}};
  for (auto [asked, kind] : cases) {
    weather.SwitchOff();
    weather.Start(asked);
    EXPECT_EQ(weather.m_nKind, kind) << asked;
    EXPECT_EQ(weather.m_nState, 1);
    EXPECT_EQ(weather.m_nLevel, 255);
    EXPECT_EQ(weather.m_nQueuedKind, CWeather::kNoKind);
  }
  // Petals: the far particles count frames 0, 1, 2 ... and the near ones on
  // their own, each wrapping at 16; sizes are the petal images'.
  std::vector<Particle*> ps = Particles(weather);
  for (int i = 0; i < 64; i++) {
    EXPECT_EQ(ps[i]->frame, i < 16 ? i : (i - 16) % 16) << i;
    EXPECT_EQ(ps[i]->height, i < 16 ? 384 : 256);
  }
  weather.Start(0);
  for (Particle* p : ps) EXPECT_EQ(p->frame, 0);
}

TEST_F(Layers, FadeOutThenQueuedStart) {
  weather.Start(0);
  weather.m_nState = 2;  // what "fall 0" does
  weather.Start(1);      // queued while fading
  EXPECT_EQ(weather.m_nKind, 0);
  EXPECT_EQ(weather.m_nQueuedKind, 1);
  const int levels[] = {192, 144, 108, 81, 61, 46, 35, 27, 21, 16};
  for (int level : levels) {
    weather.Update(&screen.buf, 1);
    ASSERT_EQ(weather.m_nLevel, level);
    ASSERT_EQ(weather.m_nState, 2);
  }
  // The eleventh step reaches 0: off, and the queued kind starts at once.
  weather.Update(&screen.buf, 1);
  EXPECT_EQ(weather.m_nState, 1);
  EXPECT_EQ(weather.m_nKind, 1);
  EXPECT_EQ(weather.m_nLevel, 255);
  EXPECT_EQ(weather.m_nQueuedKind, CWeather::kNoKind);
  // Without a queued kind the layer stays off; frames without advance do not fade.
  weather.m_nState = 2;
  weather.Update(&screen.buf, 0);
  EXPECT_EQ(weather.m_nLevel, 255);
  for (int i = 0; i < 11; i++) weather.Update(&screen.buf, 1);
  EXPECT_EQ(weather.m_nState, 0);
  EXPECT_EQ(weather.m_nLevel, 0);
}

TEST_F(Layers, SwayAndRainMoves) {
  const WeatherImage& snowFar = g_WeatherImages[0];
  const WeatherImage& petalNear = g_WeatherImages[5];
  const WeatherImage& rainFar = g_WeatherImages[2];
  const WeatherImage& rainNear = g_WeatherImages[3];
  Particle p{};
  // On screen: the drift follows the sine; far particles fall 2, near 3.
  for (int phase : {0, 16, 48, 64}) {
    p = Particle{nullptr, 100, 50, 7, -9, 16, 16, 0, 0, phase};
    EXPECT_EQ(weather.MoveSway(snowFar, &p), 1);
    const int t = g_WaveTable[phase];
    const int drift = t < 16 ? -1 : t < 48 ? 0 : 1;
    EXPECT_EQ(p.x, 100 + drift) << phase;
    EXPECT_EQ(p.y, 52);
    EXPECT_EQ(p.phase, phase == 64 ? 0 : phase + 1);
  }
  // Above the screen there is no drift; the frame wraps after the last one.
  p = Particle{nullptr, 100, -5, 7, -9, 24, 384, 1, 15, 16};
  EXPECT_EQ(weather.MoveSway(petalNear, &p), 1);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, -2);
  EXPECT_EQ(p.frame, 0);
  // Past the right edge the particle comes back at the left.
  p = Particle{nullptr, 800, -5, 7, -9, 16, 16, 0, 0, 0};
  weather.MoveSway(snowFar, &p);
  EXPECT_EQ(p.x, 800 - 16 - 800);
  // At the bottom: hidden for a step, then back at the start.
  p = Particle{nullptr, 300, 599, 7, -9, 16, 16, 0, 0, 0};
  EXPECT_EQ(weather.MoveSway(snowFar, &p), 0);
  EXPECT_EQ(p.y, 601);
  EXPECT_EQ(weather.MoveSway(snowFar, &p), 0);
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, -9);

  // Rain: 24 to the left once on screen, 64 (far) or 128 (near) down.
  p = Particle{nullptr, 400, 10, 5, -70, 16, 64, 0, 0, 0};
  EXPECT_EQ(weather.MoveRain(rainFar, &p), 1);
  EXPECT_EQ(p.x, 376);
  EXPECT_EQ(p.y, 74);
  p = Particle{nullptr, 10, 10, 5, -70, 24, 128, 1, 0, 0};
  EXPECT_EQ(weather.MoveRain(rainNear, &p), 1);
  EXPECT_EQ(p.x, -14);
  EXPECT_EQ(p.y, 138);
  // Left of its own width it wraps to the right.
  p = Particle{nullptr, -1, 10, 5, -70, 24, 128, 1, 0, 0};
  weather.MoveRain(rainNear, &p);
  EXPECT_EQ(p.x, -25 + 24 + 800);
  // Below 64 n + 664 it returns to the start.
  p = Particle{nullptr, 300, 590, 5, -70, 16, 64, 0, 0, 0};
  EXPECT_EQ(weather.MoveRain(rainFar, &p), 0);
  EXPECT_EQ(p.y, 654);
  EXPECT_EQ(weather.MoveRain(rainFar, &p), 0);
  EXPECT_EQ(p.y, -70);
}

TEST_F(Layers, ParticleCutAtTheEdgesKeepsItsFrame) {
  // A near petal image whose 16 frames are opaque colours of their own.
  Pic petals(24, 384);
  for (int y = 0; y < 384; y++)
    for (int x = 0; x < 24; x++) petals.Set(x, y, 0xFF000000u | (uint32_t)(y / 24 * 15) << 16 | (uint32_t)x << 8);
  const WeatherImage& image = g_WeatherImages[5];
  struct Case {
    int x, y, frame;
    int probeX, probeY;  // a screen pixel inside the drawn part
    int srcX;            // the picture column it shows
  } cases[] = {
      {300, 590, 5, 301, 599, 1},  // cut by the bottom: still frame 5
      {-10, 100, 9, 0, 110, 10},   // cut at the left: the source moves right
      {790, -20, 3, 799, 0, 9},    // cut at the right and the top
  };
  for (const Case& c : cases) {
    screen.Fill(0);
    Particle p{nullptr, c.x, c.y, 0, 0, 24, 384, 1, c.frame, 0};
    weather.DrawParticle(image, &p, &petals.buf, &screen.buf, 255);
    const uint32_t want = (uint32_t)(c.frame * 15) << 16 | (uint32_t)c.srcX << 8;
    EXPECT_TRUE(Near(screen.Px(c.probeX, c.probeY), want)) << c.x << "," << c.y << " " << std::hex
                                                            << screen.Px(c.probeX, c.probeY);
  }
  // Nothing outside the screen is touched (AddressSanitizer watches the block).
  Particle far{nullptr, 799, 599, 0, 0, 24, 384, 1, 15, 0};
  weather.DrawParticle(image, &far, &petals.buf, &screen.buf, 255);
}

TEST_F(Layers, WeatherDrawsAtItsLevelAndFreezesOnEffectCut) {
  weather.Start(0);
  std::vector<Particle*> ps = Particles(weather);
  for (Particle* p : ps) p->y = 100;  // every particle on screen
  weather.Update(&screen.buf, 1);
  int lit = 0;
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) lit += (screen.Px(x, y) & 0xFFFFFF) != 0;
  EXPECT_GT(lit, 64 * 20);
  EXPECT_EQ(ps[0]->y, 103);  // near: 3 a step
  EXPECT_EQ(ps[20]->y, 102);

  effectCut = 1;
  screen.Fill(0);
  weather.Update(&screen.buf, 1);
  EXPECT_EQ(ps[0]->y, 103);
  for (int y = 0; y < 600; y += 7)
    for (int x = 0; x < 800; x += 7) ASSERT_EQ(screen.Px(x, y), 0u);
}

TEST_F(Layers, EveryKindShowsOverABrightAndADarkScene) {
  // Particles drawn over a pale sky and over a night scene: each kind must
  // change some pixels clearly, whatever the scene's brightness.
  const char* kinds[] = {"snow", "rain", "petals"};
  const uint32_t scenes[] = {0xE8EEF4, 0x202830};
  auto change = [](uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
      most = std::max(most, std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)));
    return most;
  };
  for (int kind = 0; kind < 3; kind++)
    for (uint32_t scene : scenes) {
      weather.SwitchOff();
      weather.Start(kind);
      for (Particle* p : Particles(weather)) p->y = 100;
      screen.Fill(scene);
      weather.Update(&screen.buf, 0);
      int strongest = 0;
      for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++) strongest = std::max(strongest, change(screen.Px(x, y), scene));
      EXPECT_GE(strongest, 48) << kinds[kind] << " over " << std::hex << scene;
    }
}

class OverlayTiles : public Layers {
 protected:
  // A picture whose pixels tell their column and row apart.
  void Picture(int w, int h) {
    overlay.m_pcPixFr = new CBuffer();
    ASSERT_EQ(overlay.m_pcPixFr->Create(1, w, h, nullptr), 0);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        uint32_t v = 0xFF000000u | (uint32_t)(x % 256) << 16 | (uint32_t)(y % 256) << 8 | (uint32_t)(x / 256 * 16 + y / 256);
        memcpy(overlay.m_pcPixFr->m_pPixels + (size_t)y * overlay.m_pcPixFr->m_nStride + 4 * x, &v, 4);
      }
    overlay.m_nState = 1;
    overlay.m_nLevel = 255;
  }
  static uint32_t PictureAt(int x, int y) {
    return (uint32_t)(x % 256) << 16 | (uint32_t)(y % 256) << 8 | (uint32_t)(x / 256 * 16 + y / 256);
  }
};

TEST_F(OverlayTiles, FadeInSettlesBelowFull) {
  Picture(800, 600);
  overlay.m_nLevel = 1;
  const int first[] = {64, 111, 147};
  for (int level : first) {
    overlay.Update(&screen.buf, 1);
    EXPECT_EQ(overlay.m_nLevel, level);
  }
  for (int i = 0; i < 40; i++) overlay.Update(&screen.buf, 1);
  EXPECT_EQ(overlay.m_nLevel, 252);
  overlay.m_nState = 2;
  for (int i = 0; i < 11; i++) overlay.Update(&screen.buf, 1);
  EXPECT_EQ(overlay.m_nLevel, 0);
  EXPECT_EQ(overlay.m_nState, 0);
  EXPECT_NE(overlay.m_pcPixFr, nullptr);  // the picture stays loaded
}

TEST_F(OverlayTiles, FourTilesAtTheScrollPosition) {
  Picture(1000, 700);
  struct Case {
    int ox, oy;
    int screenX, screenY, pictureX, pictureY;
  } cases[] = {
      {1000, 700, 0, 0, 0, 0},        // the start: the picture's corner at the screen's
      {300, 200, 0, 0, 300, 200},     // first tiles
      {300, 200, 699, 499, 999, 699},  // the last column and row of the picture
      {300, 200, 700, 500, 0, 0},      // second column tile, second row tile
      {300, 200, 799, 0, 99, 200},
      {-300, -100, 0, 0, 700, 600},    // negative offsets: the picture's end first
      {-300, -100, 300, 100, 0, 0},
      {-800, -600, 0, 0, 200, 100},
  };
  for (const Case& c : cases) {
    screen.Fill(0);
    overlay.m_nOffsetX = c.ox;
    overlay.m_nOffsetY = c.oy;
    overlay.m_nSpeedX = overlay.m_nSpeedY = 0;
    overlay.Update(&screen.buf, 0);
    EXPECT_TRUE(Near(screen.Px(c.screenX, c.screenY), PictureAt(c.pictureX, c.pictureY)))
        << c.ox << "," << c.oy << " at " << c.screenX << "," << c.screenY;
  }
}

TEST_F(OverlayTiles, ScrollWrapsSeamlesslyForAScreenSizedPicture) {
  Picture(800, 600);
  overlay.m_nSpeedX = -7;
  overlay.m_nSpeedY = 5;
  overlay.m_nOffsetX = -799;
  overlay.m_nOffsetY = 598;
  overlay.Update(&screen.buf, 0);
  EXPECT_EQ(overlay.m_nOffsetX, 800);  // below -800: the width
  EXPECT_EQ(overlay.m_nOffsetY, -600);  // above the height: -600
  // Offsets -800 and 800 (and 600 and -600) show the same picture.
  Pic a(800, 600), b(800, 600);
  overlay.m_nSpeedX = overlay.m_nSpeedY = 0;
  overlay.m_nOffsetX = -800, overlay.m_nOffsetY = 600;
  overlay.Update(&a.buf, 0);
  overlay.m_nOffsetX = 800, overlay.m_nOffsetY = -600;
  overlay.Update(&b.buf, 0);
  EXPECT_EQ(a.mem, b.mem);
  // A huge speed cannot overflow the offset.
  overlay.m_nSpeedX = 0x7FFFFFFF;
  overlay.Update(&screen.buf, 0);
  EXPECT_EQ(overlay.m_nOffsetX, -800);

  // The effect cut: no drawing and the offsets kept.
  effectCut = 1;
  overlay.m_nSpeedX = 10;
  screen.Fill(0);
  overlay.Update(&screen.buf, 0);
  EXPECT_EQ(overlay.m_nOffsetX, -800);
  EXPECT_EQ(screen.Px(400, 300), 0u);
}

TEST_F(OverlayTiles, SmallPictureDrawsNothing) {
  Picture(640, 600);
  overlay.Update(&screen.buf, 0);
  EXPECT_EQ(screen.Px(10, 10), 0u);
  overlay.m_nState = 1;
  EXPECT_EQ(overlay.Start(nullptr), 0);
  EXPECT_EQ(overlay.m_nState, 0);
}

}  // namespace
