// The sprite side of the effect step on the virtual clock: a red layer over
// the scene picture slides, fades, shakes, quakes, turns and follows queued
// paths; the squeeze's black band; each motion's end (stored position, the
// queue, the wait released); and the recomposition of the scene for the
// weather with the window put back on top.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "app/kiv_base.h"
#include "base/base.h"
#include "gfx/sprite_record.h"
#include "gfx/virtual_screen.h"
#include "scene/effects.h"
#include "scene/layer_motions.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene_fixture.h"
#include "screens/config.h"

namespace {

using scene_test::ScenePixel;
using scene_test::SceneTest;

constexpr int kLayerW = 100, kLayerH = 20;

struct Box {
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
  bool empty() const { return right < 0; }
};

bool Red(uint32_t p) { return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) < 40 && (p & 0xFF) < 40; }
bool Green(uint32_t p) { return (p >> 16 & 0xFF) < 40 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) < 40; }

class LayerMotions : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    g_bEffectCut = 0;
    savedMmx = g_pGround->m_bMmx;
    g_pGround->m_bMmx = 0;
    saved = g_ppSprites;
    g_ppSprites = static_cast<SpriteRecord**>(EngineAlloc(3 * sizeof(SpriteRecord*)));
    g_ppSprites[0] = saved[0];
    g_ppSprites[1] = NewSpriteRecord(0, 0);
    g_ppSprites[2] = ListEnd<SpriteRecord>();
    // A red bar with a green right end, opaque.
    scene_test::MakeImage(layer(), "bar", kLayerW, kLayerH, 1,
                          [](int x, int) -> uint32_t { return x >= 90 ? 0xFF00FF00u : 0xFFFF0000u; });
    layer()->x = 300;
    layer()->y = 200;
    g_nWaitState = PND_BUSY;
    engine->m_bSpriteChanged = 0;
    engine->m_nSpriteChangeState = 0;
    engine->m_nRasterPhase = 0;
  }
  void TearDown() override {
    FreeSpriteRecord(g_ppSprites[1]);
    EngineFree(g_ppSprites);
    g_ppSprites = saved;
    engine->m_Weather.SwitchOff();
    engine->m_Overlay.SwitchOff();
    g_nMessageMode = MM_NORMAL;
    g_bEffectCut = 0;
    g_pGround->m_bMmx = savedMmx;
    SceneTest::TearDown();
  }
  SpriteRecord* layer() { return g_ppSprites[1]; }
  int Now() { return (int)GetProgramTime(); }
  int Step(int ms = 0) {
    if (ms) Advance(ms);
    return RunFrameEffects();
  }
  // Steps every 33 ms until slot 0 is empty: the count of steps, or -1.
  int StepsToEnd(int limit = 200) {
    for (int n = 1; n <= limit; n++) {
      Step(33);
      if (g_EffectQueue[0].code == 0) return n;
    }
    return -1;
  }
  static Box Find(bool (*match)(uint32_t), bool scene = false) {
    Box b;
    for (int y = 0; y < 600; y++)
      for (int x = 0; x < 800; x++)
        if (match(scene ? ScenePx(x, y) : ScreenPx(x, y))) {
          b.left = std::min(b.left, x), b.top = std::min(b.top, y);
          b.right = std::max(b.right, x), b.bottom = std::max(b.bottom, y);
        }
    return b;
  }
  void ExpectEnded() {
    EXPECT_EQ(g_EffectQueue[0].code, 0);
    EXPECT_EQ(g_nFxProgress, 0);
    EXPECT_EQ(g_nWaitState, PND_NONE);
  }

  SpriteRecord** saved = nullptr;
  int savedMmx = 0;
};

TEST_F(LayerMotions, SlidesAtHalfTimeAndAtTheirEnd) {
  struct Case {
    int code, x, y;  // the bar's corner at half time
  } cases[] = {{39, 400, 200}, {40, 200, 200}, {41, 300, 300}, {42, 300, 100}};
  for (const Case& c : cases) {
    layer()->x = 300, layer()->y = 200;
    g_nWaitState = PND_BUSY;
    SetEffect(c.code, 1, 300, 200, 200, 1000, Now());
    Step(500);
    Box b = Find(Red);
    EXPECT_EQ(b.left, c.x) << c.code;
    EXPECT_EQ(b.top, c.y) << c.code;
    Step(500);
    ExpectEnded();
    const int endX = 300 + (c.x - 300) * 2, endY = 200 + (c.y - 200) * 2;
    EXPECT_EQ(layer()->x, endX) << c.code;
    EXPECT_EQ(layer()->y, endY) << c.code;
    // The final picture is the scene's and the old picture's too.
    EXPECT_EQ(Find(Red, true).left, endX);
    EXPECT_TRUE(Red(reinterpret_cast<uint32_t*>(g_pPixPrev)[(endY + 5) * 800 + endX + 5] & 0xFFFFFF));
  }
}

TEST_F(LayerMotions, MovesWithOpacity) {
  // Fade-in move (44) at half time: halfway along, half blended.
  SetEffect(44, 1, 300, 200, 100, -50, 1000, Now());
  Step(500);
  const uint32_t p = ScreenPx(355, 180);
  const uint32_t bg = ScenePixel(355, 180);
  EXPECT_NEAR((int)(p >> 8 & 0xFF), (int)(bg >> 8 & 0xFF) / 2, 3);
  EXPECT_NEAR((int)(p >> 16 & 0xFF), ((int)(bg >> 16 & 0xFF) + 255) / 2, 3);
  EXPECT_EQ(StepsToEnd(), 16);
  EXPECT_EQ(layer()->x, 400);
  EXPECT_EQ(layer()->y, 150);
  ExpectEnded();

  // A fade-out move (45) while skipping ends at its next step, the layer hidden.
  g_nWaitState = PND_BUSY;
  SetEffect(45, 1, 400, 150, 100, 0, 1000, Now());
  g_nMessageMode = MM_SKIP;
  Step();
  ExpectEnded();
  EXPECT_EQ(layer()->name[0], 0);
  EXPECT_TRUE(Find(Red).empty());
  EXPECT_TRUE(Find(Red, true).empty());
}

TEST_F(LayerMotions, DoubleImagesConverge) {
  SetEffect(46, 1, 300, 200, 40, 0, 1000, Now());
  Step(500);
  // Two faint bars 20 pixels either side of the place; nothing fully red.
  EXPECT_TRUE(Find(Red).empty());
  EXPECT_NE(ScreenPx(285, 205), ScenePixel(285, 205) & 0xFFFFFF);
  Step(600);
  ExpectEnded();
  EXPECT_EQ(Find(Red).left, 300);
}

TEST_F(LayerMotions, HorizontalShakeTakesSixSteps) {
  SetEffect(48, 1);
  for (int k = 0; k < 6; k++) {
    Step(33);
    EXPECT_EQ(Find(Red).left, 300 + (k % 2 == 0 ? -8 : 8)) << k;
  }
  Step(33);
  ExpectEnded();
  EXPECT_EQ(Find(Red).left, 300);
  EXPECT_EQ(layer()->x, 300);

  // The whole scene (-1): the background moves with the layers.
  g_nWaitState = PND_BUSY;
  SetEffect(50, -1);
  Step(33);  // (0, +8)
  EXPECT_EQ(Find(Red).top, 208);
  EXPECT_TRUE(scene_test::Near(ScreenPx(400, 300), ScenePixel(400, 292)));
  EXPECT_EQ(StepsToEnd(), 4);
}

TEST_F(LayerMotions, QuakeEndsAtWhicheverLimitComesFirst) {
  struct Case {
    int steps, limitMs, draws;
  } cases[] = {{10, 100, 3}, {3, 10000, 3}, {0, 1000, 0}};
  for (const Case& c : cases) {
    g_nWaitState = PND_BUSY;
    SetEffect(52, 1, 10, 6, c.steps, c.limitMs, Now());
    int draws = 0;
    for (int n = 0; n < 50 && g_EffectQueue[0].code; n++) {
      Step(33);
      if (g_EffectQueue[0].code) {
        if (draws == 0) {  // step 0: (-ax, -ay) at full amplitude
          EXPECT_EQ(Find(Red).left, 290);
          EXPECT_EQ(Find(Red).top, 194);
        }
        draws++;
      }
    }
    EXPECT_EQ(draws, c.draws) << c.steps << " " << c.limitMs;
    ExpectEnded();
    EXPECT_EQ(Find(Red).left, 300);
  }
}

TEST_F(LayerMotions, SqueezeBandAtStepEight) {
  SetEffect(54, -1);
  for (int s = 0; s <= 8; s++) Step(33);
  // a = 8: the top 300 rows black, the picture squeezed below them.
  EXPECT_EQ(ScreenPx(400, 0), 0u);
  EXPECT_EQ(ScreenPx(400, 299), 0u);
  EXPECT_NE(ScreenPx(400, 300), 0u);
  EXPECT_EQ(StepsToEnd(), 8);
  ExpectEnded();

  // One layer (54 at a = 8): a quarter of its width out on the left, as wide as twice its width.
  g_nWaitState = PND_BUSY;
  SetEffect(54, 1);
  for (int s = 0; s <= 8; s++) Step(33);
  const Box b = Find(Red);
  EXPECT_EQ(b.left, 300 - 50);
  EXPECT_EQ(b.top, 200 + 10);
  EXPECT_EQ(StepsToEnd(), 8);
  EXPECT_EQ(Find(Red).left, 300);
}

TEST_F(LayerMotions, RotationTurnsThenHidesTheLayer) {
  for (int direction : {1, 0}) {
    layer()->x = 300, layer()->y = 290;
    snprintf(layer()->name, sizeof layer()->name, "bar");
    g_nWaitState = PND_BUSY;
    SetEffect(64, 1, 350, 300, 1000, Now(), direction);
    Step(500);
    // About 90 degrees: clockwise brings the green end below the centre,
    // counter-clockwise above it, past the layer's own top edge.
    EXPECT_EQ(Green(ScreenPx(350, 345)), direction == 1) << direction;
    EXPECT_EQ(Green(ScreenPx(350, 255)), direction == 0) << direction;
    EXPECT_TRUE(Red(ScreenPx(350, direction == 1 ? 270 : 330))) << direction;
    EXPECT_FALSE(Green(ScreenPx(395, 300)));
    Step(600);
    ExpectEnded();
    EXPECT_EQ(layer()->name[0], 0);
    EXPECT_TRUE(Find(Red).empty());
  }
}

TEST_F(LayerMotions, AnOpaqueLayerTurnsAsACopyOfItsPixels) {
  // A 24-bit picture (its fourth bytes 0) is copied where it turns to, at
  // every angle, also where it passes its own top and left edges; only a
  // 32-bit one is blended.
  scene_test::MakeImage(layer(), "bar", kLayerW, kLayerH, 1,
                        [](int x, int) -> uint32_t { return x >= 90 ? 0x0000FF00u : 0x00FF0000u; });
  layer()->kind = kKindBgr24;
  layer()->x = 300, layer()->y = 290;
  SetEffect(64, 1, 350, 300, 1000, Now(), 0);
  for (int step = 1; step <= 3; step++) {
    Step(250);
    int bar = 0, off = 0;
    for (int y = 0; y < 600; y++)
      for (int x = 0; x < 800; x++) {
        const uint32_t p = ScreenPx(x, y) & 0xFFFFFF;
        if (!Red(p) && !Green(p)) continue;
        bar++;
        off += p != 0xFF0000 && p != 0x00FF00;
      }
    EXPECT_GT(bar, 1500) << step;
    EXPECT_EQ(off, 0) << step;
  }
  Step(300);
  ExpectEnded();
}

TEST_F(LayerMotions, PathMovesFollowTheirRecords) {
  QueueEffect(68, 1, 300, 200, 500, 100);
  QueueEffect(70, 7, 0, 0, 10, 10);  // a layer that is not there
  EffectSlot& slot = g_EffectQueue[0];
  slot.code = 65;
  slot.p[0] = 1000;
  slot.p[1] = Now();
  Step(500);
  EXPECT_EQ(Find(Red).left, 400);
  EXPECT_EQ(Find(Red).top, 150);
  Step(500);
  ExpectEnded();
  EXPECT_EQ(layer()->x, 500);
  EXPECT_EQ(layer()->y, 100);
  for (const EffectSlot& s : g_EffectQueue) EXPECT_EQ(s.code, 0);

  // Move and hide (70) under a fading path move (67).
  g_nWaitState = PND_BUSY;
  QueueEffect(70, 1, 500, 100, 600, 100);
  slot.code = 67;
  slot.p[0] = 1;  // a duration equal to the layer's index names no layer
  slot.p[1] = Now();
  Step(33);
  ExpectEnded();
  EXPECT_EQ(layer()->name[0], 0);
}

TEST_F(LayerMotions, RecompositionForTheWeatherPutsTheWindowBack) {
  engine->m_Weather.Init(&g_bEffectCut);
  engine->m_Weather.Start(0);
  for (Particle* p = engine->m_Weather.m_pParticles->next; p; p = p->next) p->y = 100;
  window()->shown = kWindowShown;
  g_nWaitState = PND_PPROMPT;
  memset(g_pPixScreen, 0, 800 * 600 * 4);
  // The scene screen holds the layer as composed before.
  memcpy(g_pPixNext, g_pPixScene, 800 * 600 * 4);

  // Layers changed but not yet shown: nothing is recomposed.
  engine->m_bSpriteChanged = 1;
  EXPECT_EQ(Step(33), 0);
  EXPECT_EQ(ScreenPx(400, 50), 0u);
  engine->m_bSpriteChanged = 0;

  EXPECT_EQ(Step(33), 1);
  int flakes = 0;
  for (int y = 90; y < 140; y++)
    for (int x = 0; x < 800; x++) flakes += ScreenPx(x, y) != (ScenePixel(x, y) & 0xFFFFFF);
  EXPECT_GT(flakes, 200);
  EXPECT_EQ(ScreenPx(400, 50), ScenePixel(400, 50) & 0xFFFFFF);
  // The window's border over it all.
  EXPECT_TRUE(scene_test::Near(ScreenPx(scene_test::kWinX + 1, scene_test::kWinY + 100), 0xD0D8F0, 3));

  // Off layers and nothing animated: no work.
  engine->m_Weather.SwitchOff();
  memset(g_pPixScreen, 0, 800 * 600 * 4);
  EXPECT_EQ(Step(33), 0);
  EXPECT_EQ(ScreenPx(400, 50), 0u);
}

TEST_F(LayerMotions, AMessageTypedAtOnceUnderTheWeatherGoesOnBelowThePage) {
  // A page of one line, and the next message not typed yet when the scene
  // is composed again: the message is typed at once where it begins, and
  // its line icon stands after it.
  engine->m_Weather.Init(&g_bEffectCut);
  engine->m_Weather.Start(0);
  memcpy(g_pPixNext, g_pPixScene, 800 * 600 * 4);
  window()->shown = kWindowShown;
  g_nTextSpeed = 3;
  StartMessage("あいう");
  Pass();
  ASSERT_EQ(g_nWaitState, PND_PPROMPT);
  g_nWaitState = PND_NONE;
  StartMessage("かきくけこ");
  Step(33);
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
  EXPECT_STREQ(g_pszPageText, "あいう\\nかきくけこ\\n");
  const int line = g_nFontSize + scene_test::kLineGap;
  EXPECT_EQ(window()->linePrompt.y, scene_test::kOriginY + line);
  EXPECT_EQ(window()->linePrompt.x, scene_test::kOriginX + 5 * g_nGlyphWidth);
  // The window as a reprint of its page shows it.
  const std::vector<uint32_t> typed = ScreenCopy();
  PrintMessageText(nullptr, 0);
  EXPECT_EQ(ChangedPixels(typed, scene_test::kWinX, scene_test::kWinY, 600, 4 * line), 0);
}

TEST_F(LayerMotions, EveryLayerEffectDrawsAndEndsOnTheEffectCut) {
  for (int code = 39; code <= 67; code++) {
    for (int target : {1, -1, 9}) {
      SCOPED_TRACE(testing::Message() << "code " << code << " layer " << target);
      snprintf(layer()->name, sizeof layer()->name, "bar");
      layer()->x = 300, layer()->y = 200;
      g_nWaitState = PND_BUSY;
      SetEffect(code, target, 10, 6, 30, 5000, Now(), 1);
      if (code >= 65) g_EffectQueue[0].p[0] = 5000, g_EffectQueue[0].p[1] = Now();
      for (int n = 0; n < 3 && g_EffectQueue[0].code; n++) Step(33);
      g_bEffectCut = 1;
      Step();
      g_bEffectCut = 0;
      EXPECT_EQ(g_EffectQueue[0].code, 0);
      EXPECT_EQ(g_nWaitState, PND_NONE);
      EXPECT_EQ(g_nFxProgress, 0);
    }
  }
}

}  // namespace
