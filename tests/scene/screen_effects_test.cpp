// The screen side of the effect step on the virtual clock: every transition
// from its start to its end (a middle frame unlike both pictures, the end
// with the new or the transformed picture), the frame-counted blinds and
// stripes, zero and negative durations, the finish-at-once rules, the fades,
// the release rule, the page starts and the resumption of a loaded game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/kiv_base.h"
#include "base/base.h"
#include "gfx/virtual_screen.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene_fixture.h"
#include "screens/config.h"

namespace {

using scene_test::SceneTest;

std::vector<uint32_t> Copy(const BYTE* pixels) {
  const uint32_t* p = reinterpret_cast<const uint32_t*>(pixels);
  std::vector<uint32_t> v(p, p + 800 * 600);
  for (uint32_t& x : v) x &= 0xFFFFFF;
  return v;
}

class ScreenEffects : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    g_bEffectCut = 0;
    savedMmx = g_pGround->m_bMmx;
    g_pGround->m_bMmx = 0;
    // The old picture and the new one: two patterns that differ everywhere.
    uint32_t* prev = reinterpret_cast<uint32_t*>(g_pPixPrev);
    uint32_t* next = reinterpret_cast<uint32_t*>(g_pPixNext);
    for (int y = 0; y < 600; y++)
      for (int x = 0; x < 800; x++) {
        prev[y * 800 + x] = (uint32_t)((x * 7 + y * 3) & 0x7F) << 16 | (uint32_t)(y & 0x7F);
        next[y * 800 + x] = 0x808080u | (uint32_t)(x & 0x7F) << 8 | (uint32_t)((x + y) & 0x7F);
      }
    oldPicture = Copy(g_pPixPrev);
    newPicture = Copy(g_pPixNext);
    g_nWaitState = PND_BUSY;
    window()->shown = kWindowHiddenForEffect;
  }
  void TearDown() override {
    g_bEffectCut = 0;
    g_pGround->m_bMmx = savedMmx;
    SceneTest::TearDown();
  }
  // A transition as "ud" sets it: the duration (or band period) in p4, the start now.
  void Start(int code, int p4) { SetEffect(code, 0, 0, 800, 600, p4, (int)GetProgramTime()); }
  // The old picture back on the old screen (an effect's end puts the new one there).
  void RestoreOld() {
    uint32_t* prev = reinterpret_cast<uint32_t*>(g_pPixPrev);
    for (size_t i = 0; i < oldPicture.size(); i++) prev[i] = oldPicture[i];
  }
  // One frame update of the effects after `ms` of virtual time.
  int Step(int ms = 0) {
    if (ms) Advance(ms);
    return RunFrameEffects();
  }
  // Steps every 33 ms until slot 0 is empty; the count of steps, or -1.
  int StepsToEnd(int limit = 400) {
    for (int n = 1; n <= limit; n++) {
      Step(33);
      if (g_EffectQueue[0].code == 0) return n;
    }
    return -1;
  }

  std::vector<uint32_t> oldPicture, newPicture;
  int savedMmx = 0;
};

struct Timed {
  int code;
  bool doubleRate;
  bool transformedEnd;  // the zoom-in, shrink and rotation keep what they show
};
const Timed kTimed[] = {
    {6, false, false},  {7, true, false},   {17, false, true},  {18, false, false}, {19, false, true},
    {20, false, false}, {21, false, true},  {22, false, false}, {23, false, false}, {24, false, false},
    {25, false, false}, {26, false, false}, {27, false, false}, {28, false, false}, {29, true, false},
    {30, true, false},  {31, false, false}, {32, true, false},  {33, true, false},  {34, true, false},
    {35, true, false},  {36, true, false},  {37, false, false},
};

TEST_F(ScreenEffects, EveryTimedTransitionRunsOnTheClockAndEndsWithItsPicture) {
  // A rule mask of a horizontal gradient for code 7.
  std::vector<BYTE> plane(800 * 600);
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) plane[y * 800 + x] = (BYTE)(x * 255 / 799);
  SpriteRecord maskRecord{};
  maskRecord.pixels = plane.data();
  maskRecord.pixelBytes = (DWORD)plane.size();
  SpriteRecord* maskList[2] = {&maskRecord, ListEnd<SpriteRecord>()};
  SpriteRecord** savedMask = g_ppMaskSprite;
  g_ppMaskSprite = maskList;

  for (const Timed& t : kTimed) {
    SCOPED_TRACE(t.code);
    RestoreOld();
    memcpy(g_pPixScreen, g_pPixPrev, 800 * 600 * 4);
    g_nWaitState = PND_BUSY;
    engine->m_bSpriteChanged = 0;
    // 1000 ms; the double-rate codes are through after 500.
    Start(t.code, 1000);
    const int half = t.doubleRate ? 250 : 500, whole = t.doubleRate ? 500 : 1000;
    EXPECT_EQ(Step(half - 100), 1);
    EXPECT_EQ(Step(100), 1);
    std::vector<uint32_t> middle = Copy(g_pPixScreen);
    EXPECT_NE(middle, oldPicture);
    EXPECT_NE(middle, newPicture);
    EXPECT_EQ(Step(whole - half - 1), 1);
    EXPECT_EQ(g_EffectQueue[0].code, t.code);
    EXPECT_EQ(g_nWaitState, (uint32_t)PND_BUSY);
    EXPECT_EQ(Step(1), 1);
    EXPECT_EQ(g_EffectQueue[0].code, 0);
    EXPECT_EQ(g_nWaitState, (uint32_t)PND_NONE);
    EXPECT_EQ(g_bRunFrameProc, 0);
    const std::vector<uint32_t> shown = Copy(g_pPixScreen);
    EXPECT_EQ(Copy(g_pPixPrev), shown);
    EXPECT_EQ(engine->m_bSpriteChanged, t.transformedEnd ? 1 : 0);
    // The shrink leaves nothing of the old picture; the zoom-in and the
    // rotation keep it magnified.
    if (t.transformedEnd && t.code != 19) {
      EXPECT_NE(shown, newPicture);
    } else {
      EXPECT_EQ(shown, newPicture);
    }
    g_bRunFrameProc = 1;
  }
  g_ppMaskSprite = savedMask;
}

TEST_F(ScreenEffects, CrossFadeHalfWayIsTheNewPictureAtLevel128) {
  memset(g_pPixPrev, 0, 800 * 600 * 4);
  memset(g_pPixNext, 0xFF, 800 * 600 * 4);
  Start(6, 1000);
  Step(500);
  EXPECT_EQ(ScreenPx(0, 0), 0x7F7F7Fu);
  EXPECT_EQ(ScreenPx(799, 599), 0x7F7F7Fu);
}

TEST_F(ScreenEffects, ZeroAndNegativeDurationsEndAtOnce) {
  for (int duration : {0, -1, -1000}) {
    for (const Timed& t : kTimed) {
      if (t.code == 7) continue;  // needs a mask; the same progress rule
      SCOPED_TRACE(t.code * 10000 + duration);
      g_nWaitState = PND_BUSY;
      Start(t.code, duration);
      EXPECT_EQ(Step(), 1);
      EXPECT_EQ(g_EffectQueue[0].code, 0);
      EXPECT_EQ(g_nWaitState, (uint32_t)PND_NONE);
    }
    for (int code : {71, 72, 73, 74}) {
      SCOPED_TRACE(code * 10000 + duration);
      g_nWaitState = PND_BUSY;
      SetEffect(code, duration, (int)GetProgramTime());
      EXPECT_EQ(Step(), 1);
      EXPECT_EQ(g_EffectQueue[0].code, 0);
    }
  }
}

TEST_F(ScreenEffects, BlindsAndStripesCountFrameUpdatesNotTime) {
  struct Case {
    int code, period, steps;  // frame updates that draw before the one that ends
  } const cases[] = {
      {9, 20, 20}, {10, 20, 20}, {11, 20, 20}, {12, 20, 20},
      // Stripes from t = -12 until period x t reaches 800 (600 for rows).
      {13, 12, 79}, {14, 12, 79}, {15, 12, 62}, {16, 12, 62},
      {13, 20, 52},
      // A negative stripe period counts by its size; a negative blind ends at once.
      {14, -12, 79}, {9, -3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code * 1000 + c.period);
    g_nWaitState = PND_BUSY;
    Start(c.code, c.period);
    int drawn = 0;
    // Long pauses between updates change nothing.
    while (g_EffectQueue[0].code == c.code && drawn < 1000) {
      Step(drawn % 2 ? 5000 : 1);
      if (g_EffectQueue[0].code == c.code) drawn++;
    }
    EXPECT_EQ(drawn, c.steps);
    EXPECT_EQ(Copy(g_pPixScreen), newPicture);
    EXPECT_EQ(g_nWaitState, (uint32_t)PND_NONE);
  }
  // Half way through the left-to-right blinds every other column of a band is new.
  RestoreOld();
  Start(9, 4);
  memcpy(g_pPixScreen, g_pPixPrev, 800 * 600 * 4);
  Step();
  Step();
  for (int x : {0, 1, 4, 5, 796, 797}) EXPECT_EQ(ScreenPx(x, 300), newPicture[300 * 800 + x]) << x;
  for (int x : {2, 3, 6, 798, 799}) EXPECT_EQ(ScreenPx(x, 300), oldPicture[300 * 800 + x]) << x;
  EXPECT_EQ(StepsToEnd(), 3);
}

TEST_F(ScreenEffects, SkippingAndTheEffectCutFinishEveryTransitionInItsFirstFrame) {
  for (int reason = 0; reason < 3; reason++) {
    for (int code : {6, 9, 13, 17, 18, 19, 21, 29, 37, 72}) {
      SCOPED_TRACE(reason * 100 + code);
      g_bEffectCut = reason == 0 ? 1 : 0;
      g_nMessageMode = reason == 1 ? MM_SKIP : reason == 2 ? MM_SKIPHELD : MM_NORMAL;
      g_nWaitState = PND_BUSY;
      RestoreOld();
      memcpy(g_pPixScene, g_pPixNext, 800 * 600 * 4);
      if (code == 72) {
        SetEffect(72, 1000, (int)GetProgramTime());
      } else {
        Start(code, 1000);
      }
      EXPECT_EQ(Step(), 1);
      EXPECT_EQ(g_EffectQueue[0].code, 0);
      EXPECT_EQ(g_nWaitState, (uint32_t)PND_NONE);
      const std::vector<uint32_t> shown = Copy(g_pPixScreen);
      if (code == 17 || code == 21) {
        // The old picture magnified 255 times: a few of its pixels fill the screen.
        std::vector<uint32_t> colours(shown);
        std::sort(colours.begin(), colours.end());
        EXPECT_LE(std::unique(colours.begin(), colours.end()) - colours.begin(), 20);
        EXPECT_NE(std::find(oldPicture.begin(), oldPicture.end(), shown[300 * 800 + 400]), oldPicture.end());
      } else {
        EXPECT_EQ(shown, newPicture);
      }
      EXPECT_EQ(Copy(g_pPixPrev), shown);
    }
  }
  g_nMessageMode = MM_NORMAL;
}

TEST_F(ScreenEffects, FadesDarkenOrBrightenTheSceneAndLeaveItBlackOrWhite) {
  uint32_t* scene = reinterpret_cast<uint32_t*>(g_pPixScene);
  struct Case {
    int code, at;
    uint32_t middle;  // of a scene pixel 0x806040
    uint32_t end;     // the scene afterwards
    int changeState;
  } const cases[] = {
      {71, 250, 0x402000, 0x000000, 1},  // 64 darker
      {72, 250, 0x000000, 0x806040, 0},  // 192 darker: from black
      {73, 500, 0xFFE0C0, 0xFFFFFF, 2},  // 128 brighter
      {74, 750, 0xC0A080, 0x806040, 0},  // 64 brighter: from white
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    for (int i = 0; i < 800 * 600; i++) scene[i] = 0x806040;
    engine->m_nSpriteChangeState = 0;
    g_nWaitState = PND_BUSY;
    SetEffect(c.code, 1000, (int)GetProgramTime());
    EXPECT_EQ(Step(c.at), 1);
    EXPECT_EQ(ScreenPx(123, 456), c.middle);
    EXPECT_EQ(ScenePx(123, 456), 0x806040u);
    EXPECT_EQ(Step(1000), 1);
    EXPECT_EQ(g_EffectQueue[0].code, 0);
    EXPECT_EQ(ScenePx(0, 0), c.end);
    EXPECT_EQ(ScreenPx(799, 599), c.end);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(g_pPixPrev)[5] & 0xFFFFFF, c.end);
    EXPECT_EQ(engine->m_nSpriteChangeState, c.changeState);
  }
}

TEST_F(ScreenEffects, TheEndOfAnEffectKeepsTheBacklogAndAHeldWait) {
  for (uint32_t state : {(uint32_t)PND_LOG, (uint32_t)PND_HELD, (uint32_t)PND_BUSY}) {
    g_nWaitState = state;
    Start(6, 100);
    Step(200);
    EXPECT_EQ(g_EffectQueue[0].code, 0);
    EXPECT_EQ(g_nWaitState, state == PND_BUSY ? (uint32_t)PND_NONE : state);
  }
  // A code without a screen step is left in place and reports no change.
  SetEffect(76, 1, 2, 3, 4, 5);
  EXPECT_EQ(Step(100), 0);
  EXPECT_EQ(g_EffectQueue[0].code, 76);
}

TEST_F(ScreenEffects, TheCutShowsTheSceneAndPageStartsBeginANewPage) {
  memset(g_pPixScene, 0x22, 800 * 600 * 4);
  g_nWaitState = PND_BUSY;
  SetEffect(5, 0, 0, 800, 600);
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(ScreenPx(10, 10), 0x222222u);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(g_pPixPrev)[10] & 0xFFFFFF, 0x222222u);
  EXPECT_EQ(g_nWaitState, (uint32_t)PND_NONE);

  for (int code : {kEffectPageStartSkip, kEffectPageStart}) {
    for (uint32_t state : {(uint32_t)PND_FPROMPT, (uint32_t)PND_TIMER, (uint32_t)PND_SLCT}) {
      SCOPED_TRACE(code * 1000 + (int)state);
      MsgWindowRecord* w = window();
      w->shown = kWindowShown;
      w->cursorX = 300;
      w->cursorY = 100;
      w->line = 3;
      w->column = 7;
      snprintf(g_pszPageText, kPageTextSize, "前のページ");
      g_nWaitState = state;
      SetEffect(code, 0);
      EXPECT_EQ(Step(), 0);
      EXPECT_EQ(g_EffectQueue[0].code, 0);
      EXPECT_EQ(w->cursorX, scene_test::kOriginX);
      EXPECT_EQ(w->cursorY, scene_test::kOriginY);
      EXPECT_EQ(w->line, 0);
      EXPECT_EQ(w->column, 0);
      EXPECT_STREQ(g_pszPageText, "");
      // A page prompt's wait ends, so does a timed wait that later lines
      // set; a choice they listed stays.
      EXPECT_EQ(g_nWaitState, state == PND_SLCT ? state : (uint32_t)PND_NONE);
    }
  }
}

TEST_F(ScreenEffects, ALoadedGameResumesInItsSavedWait) {
  struct Case {
    uint32_t saved, resumed;
    int slot0;
  } const cases[] = {
      {PND_PPROMPT, PND_PPROMPT, kEffectMessageOutput},
      {PND_SLCT, PND_SLCT, 0},
      // A wait that nothing could end after a load is not resumed.
      {PND_BUSY, PND_NONE, kEffectMessageOutput},
      {PND_FADE | PND_TEXT, PND_NONE, kEffectMessageOutput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((int)c.saved);
    g_nWaitState = PND_BUSY;
    g_nCurChoice = 2;
    g_nChoiceCount = 0;
    window()->shown = kWindowHiddenForEffect;
    SetEffect(kEffectLoadResume, 0, 0, 800, 600, 500, (int)GetProgramTime(), (int)c.saved, 1);
    EXPECT_EQ(Step(250), 1);
    EXPECT_EQ(g_EffectQueue[0].code, kEffectLoadResume);
    EXPECT_EQ(Step(250), 1);
    EXPECT_EQ(Copy(g_pPixPrev), newPicture);
    EXPECT_EQ(g_nWaitState, c.resumed);
    EXPECT_EQ(g_bNewPage, 1);
    EXPECT_EQ(g_EffectQueue[0].code, c.slot0);
    if (c.saved == PND_SLCT) {
      EXPECT_EQ(g_nCurChoice, -1);
      EXPECT_EQ(window()->shown, kWindowShown);
    } else {
      EXPECT_EQ(g_EffectQueue[0].p[0], g_nCurWindow);
    }
  }
}

}  // namespace
