// The effect queue's operations and the start and end of an effect.
#include <gtest/gtest.h>

#include <cstring>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "scene/effects.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "script/frame.h"

namespace {

// Fills the global queue with a known pattern before each test: slot 3, for instance, holds code
// 103 and parameters 30 to 39. The expected values below are worked out from that pattern.
class EffectQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every field distinct, so that a move or a clear shows.
    for (int s = 0; s < kEffectSlots; s++) {
      g_EffectQueue[s].code = 100 + s;
      for (int k = 0; k < 10; k++) g_EffectQueue[s].p[k] = s * 10 + k;
    }
  }
  // The queue is global, so it is emptied here for the tests that run after.
  void TearDown() override { ResetEffectQueue(); }
};

TEST_F(EffectQueue, ClearKeepsTheWorkingValuesResetDoesNot) {
  ClearEffectQueue();
  for (const EffectSlot& s : g_EffectQueue) {
    EXPECT_EQ(s.code, 0);
    for (int k = 0; k < 8; k++) EXPECT_EQ(s.p[k], 0);
  }
  // Slot 3 was filled with 3 * 10 + k, so 38 and 39 are its untouched p[8] and p[9].
  EXPECT_EQ(g_EffectQueue[3].p[8], 38);
  EXPECT_EQ(g_EffectQueue[3].p[9], 39);
  ResetEffectQueue();
  EXPECT_EQ(g_EffectQueue[3].p[9], 0);
}

TEST_F(EffectQueue, SetEffectDiscardsQueuedMoves) {
  // Eight arguments fill p[0] to p[7]. The fixture left 8 and 9 in p[8] and p[9], so the zeros
  // below show that the call writes those two as well.
  EXPECT_EQ(SetEffect(6, 1, 2, 3, 4, 5, 6, 7, 8), 0);
  const EffectSlot& s = g_EffectQueue[0];
  EXPECT_EQ(s.code, 6);
  for (int k = 0; k < 8; k++) EXPECT_EQ(s.p[k], k + 1);
  EXPECT_EQ(s.p[8], 0);
  EXPECT_EQ(s.p[9], 0);
  for (int i = 1; i < kEffectSlots; i++) {
    EXPECT_EQ(g_EffectQueue[i].code, 0);
    EXPECT_EQ(g_EffectQueue[i].p[0], i * 10);  // only the codes go
  }
}

TEST_F(EffectQueue, QueueEffectFillsSlotsOneToSevenAndDropsTheEighth) {
  ResetEffectQueue();
  SetEffect(65, 1000);
  // Eight calls meet seven free slots: i = 0 lands in slot 1 and i = 6 in slot 7, while i = 7
  // finds no room and must not disturb slot 0.
  for (int i = 0; i < 8; i++) QueueEffect(68, i, 10, 20, 30, 40);
  for (int i = 1; i < kEffectSlots; i++) {
    EXPECT_EQ(g_EffectQueue[i].code, 68);
    EXPECT_EQ(g_EffectQueue[i].p[0], i - 1);
    EXPECT_EQ(g_EffectQueue[i].p[4], 40);
  }
  EXPECT_EQ(g_EffectQueue[0].code, 65);
  // A code below 68 overwrites slot 0 and leaves the moves; p5 to p9 are 0.
  g_EffectQueue[0].p[7] = 9;
  QueueEffect(1, 2);
  EXPECT_EQ(g_EffectQueue[0].code, 1);
  EXPECT_EQ(g_EffectQueue[0].p[0], 2);
  EXPECT_EQ(g_EffectQueue[0].p[7], 0);
  // Unlike SetEffect, which zeroes the codes of slots 1 to 7, this path keeps the queued moves.
  EXPECT_EQ(g_EffectQueue[7].code, 68);
}

TEST_F(EffectQueue, PopMovesCodesAndParametersButNotTheWorkingValues) {
  // Each slot takes the code and p[0] to p[7] of the next: slot 2 gets code 103 and 30 to 37 but
  // keeps its own 28 in p[8].
  PopEffect();
  for (int i = 0; i < kEffectSlots - 1; i++) {
    EXPECT_EQ(g_EffectQueue[i].code, 101 + i);
    for (int k = 0; k < 8; k++) EXPECT_EQ(g_EffectQueue[i].p[k], (i + 1) * 10 + k);
    EXPECT_EQ(g_EffectQueue[i].p[8], i * 10 + 8);
  }
  // Nothing follows the last slot, so it is left empty.
  EXPECT_EQ(g_EffectQueue[7].code, 0);
  EXPECT_EQ(g_EffectQueue[7].p[0], 0);
  ResetEffectQueue();
  SetEffect(5);
  PopEffect();
  for (const EffectSlot& s : g_EffectQueue) EXPECT_EQ(s.code, 0);
}

// Each row gives a wait state and what it becomes at an effect's end and at a page start. PND_HELD
// outlives the effect but not the page start; PND_LOG outlives both.
TEST(EffectEnds, ReleaseRules) {
  struct Case {
    uint32_t state, effectEnd, pageStart;
  } cases[] = {
      {PND_HELD, PND_HELD, PND_NONE},
      {PND_LOG, PND_LOG, PND_LOG},
      {PND_TEXT, PND_NONE, PND_NONE},  // a page end met while skipping
      {PND_FPROMPT, PND_NONE, PND_NONE},
      {PND_PPROMPT, PND_NONE, PND_NONE},
      // Plain waits that script lines set after a choice end with its page start.
      {PND_TIMER, PND_NONE, PND_NONE},
      {PND_PAUSE, PND_NONE, PND_NONE},
      {PND_HOLD, PND_NONE, PND_NONE},
      // Waits whose end belongs to something still running stay.
      {PND_BUSY, PND_NONE, PND_BUSY},
      {PND_SLCT, PND_NONE, PND_SLCT},
      {PND_BTN, PND_NONE, PND_BTN},
      {PND_FADE, PND_NONE, PND_FADE},
      {PND_AVI, PND_NONE, PND_AVI},
  };
  for (const Case& c : cases) {
    g_nWaitState = c.state;
    ReleaseWaitState();
    EXPECT_EQ(g_nWaitState, c.effectEnd) << c.state;
    // The first call may have changed the state, so it is set again for the second.
    g_nWaitState = c.state;
    ReleaseWaitForPageStart();
    EXPECT_EQ(g_nWaitState, c.pageStart) << c.state;
  }
  g_nWaitState = PND_NONE;
}

TEST(EffectEnds, StartAndFinishSetTheWaitAndTheGates) {
  CKivBase* saved = g_app.m_pEngine;
  CKivBase* engine = new CKivBase();
  g_app.m_pEngine = engine;
  for (int mode : {0, 1}) {
    g_nScriptMode = mode;
    engine->m_bSaveAllowed = engine->m_bLoadAllowed = 1;
    // A hold turns into PND_HELD, which ReleaseWaitState leaves alone; with no wait set, the
    // effect gets PND_BUSY instead.
    g_nWaitState = PND_HOLD;
    EnterEffectWait();
    EXPECT_EQ(g_nWaitState, PND_HELD);
    g_nWaitState = PND_NONE;
    EnterEffectWait();
    EXPECT_EQ(g_nWaitState, PND_BUSY);
    // Only script mode 0 closes the save gate during an effect.
    EXPECT_EQ(engine->m_bSaveAllowed, mode == 0 ? 0 : 1);
    SetEffect(6);
    QueueEffect(68, 1);
    FinishEffect();
    EXPECT_EQ(g_nWaitState, PND_NONE);
    // Finishing pops slot 0, so the queued move becomes the running effect.
    EXPECT_EQ(g_EffectQueue[0].code, 68);
    EXPECT_EQ(engine->m_bSaveAllowed, 1);
    EXPECT_EQ(engine->m_bLoadAllowed, 1);
  }
  // Effects hide the windows; shakes and quakes keep the current one shown.
  ASSERT_EQ(CreateMessageWindows(2), 1);
  MessageWindow(0)->shown = kWindowShown;
  MessageWindow(1)->shown = kWindowShown;
  engine->m_bSystemSpritesPending = 0;
  // With 1 the current window stays shown and no system sprite update is requested; with 0 both
  // windows are hidden and the pending flag is set.
  HideWindowsForEffect(1);
  EXPECT_EQ(MessageWindow(0)->shown, kWindowShown);
  EXPECT_EQ(engine->m_bSystemSpritesPending, 0);
  HideWindowsForEffect(0);
  EXPECT_EQ(MessageWindow(0)->shown, kWindowHiddenForEffect);
  EXPECT_EQ(MessageWindow(1)->shown, kWindowHiddenForEffect);
  EXPECT_EQ(engine->m_bSystemSpritesPending, 1);
  FreeMessageWindows();
  EXPECT_EQ(g_nCurWindow, -1);
  ResetEffectQueue();
  g_nScriptMode = 0;
  // The saved engine goes back before the delete, so g_app does not point at freed memory.
  g_app.m_pEngine = saved;
  delete engine;
}

}  // namespace
