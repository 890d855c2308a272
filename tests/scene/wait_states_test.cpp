// The wait-state machine: what each event does in each state, the frame
// procedures' steps (timed waits, auto mode, the skip fast-forward), the
// scene resets.
#include <functional>
#include <string>

#include "base/base.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene_fixture.h"
#include "screens/config.h"
#include "script/frame.h"

namespace scene_test {
namespace {

// Each test sets the global wait state, message mode or window visibility by hand, fires one event
// handler or frame procedure directly, and compares the globals afterwards. No script runs, so
// nothing else moves the state machine between those steps. The fixture starts every test with the
// window shown, because a hidden window changes what a click does. Timed cases measure against
// GetProgramTime and move it forward with Sleep.
class WaitStates : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    window()->shown = kWindowShown;
  }
};

TEST_F(WaitStates, Transitions) {
  struct Case {
    const char* what;
    uint32_t state;
    int mode;
    // Runs after the row's state and mode are set, so time stamps taken inside it are current
    // rather than those of the moment the table was built.
    std::function<void()> event;
    uint32_t wantState;
    int wantMode;
  } cases[] = {
      {"pause, click", PND_PAUSE, MM_NORMAL, [] { OnClick(1); }, PND_NONE, MM_NORMAL},
      {"pause, auto advance", PND_PAUSE, MM_NORMAL, [] { OnClick(0); }, PND_NONE, MM_NORMAL},
      {"line prompt, click", PND_PPROMPT, MM_NORMAL, [] { OnClick(1); }, PND_NONE, MM_NORMAL},
      {"line prompt, click while skipping", PND_PPROMPT, MM_SKIP, [] { OnClick(1); }, PND_PPROMPT, MM_SKIP},
      {"page prompt, click", PND_FPROMPT, MM_PAGE, [] { OnClick(1); }, PND_NONE, MM_NORMAL},
      {"typing, click", PND_TEXT, MM_NORMAL, [] { OnClick(1); }, PND_TEXT, MM_PAGE},
      {"typing locked, click", PND_TEXT, MM_LOCKED, [] { OnClick(1); }, PND_TEXT, MM_LOCKED},
      {"movie, auto advance", PND_AVI, MM_NORMAL, [] { OnClick(0); }, PND_NONE, MM_NORMAL},
      {"busy, click", PND_BUSY, MM_NORMAL, [] { OnClick(1); }, PND_BUSY, MM_NORMAL},
      {"skip mode, right click", PND_PPROMPT, MM_SKIP, [] { OnRightClick(); }, PND_PPROMPT, MM_NORMAL},
      {"timer running", PND_TIMER, MM_NORMAL,
       [] {
         g_dwWaitStart = GetProgramTime();
         g_dwWaitDuration = 500;
         // One millisecond short of the duration: 499 of 500 has passed, so the wait must hold.
         Sleep(499);
         AdvFrameCallback();
       },
       PND_TIMER, MM_NORMAL},
      {"timer elapsed", PND_TIMER, MM_NORMAL,
       [] {
         g_dwWaitStart = GetProgramTime();
         g_dwWaitDuration = 500;
         // The end is inclusive: exactly 500 of 500 elapsed already ends the wait.
         Sleep(500);
         AdvFrameCallback();
       },
       PND_NONE, MM_NORMAL},
      {"timer while skipping", PND_TIMER, MM_SKIPHELD,
       [] {
         // No Sleep follows, so about 0 of 500 ms has passed and only the skip mode can end this
         // wait.
         g_dwWaitStart = GetProgramTime();
         g_dwWaitDuration = 500;
         AdvFrameCallback();
       },
       PND_NONE, MM_SKIPHELD},
      {"auto mode at the deadline", PND_PPROMPT, MM_NORMAL,
       [] {
         g_bAutoMode = 1;
         // A deadline equal to the current time already counts as reached.
         g_dwAutoDeadline = GetProgramTime();
         AdvFrameCallback();
       },
       PND_NONE, MM_NORMAL},
      {"auto mode before the deadline", PND_FPROMPT, MM_NORMAL,
       [] {
         g_bAutoMode = 1;
         g_dwAutoDeadline = GetProgramTime() + 100;
         AdvFrameCallback();
       },
       PND_FPROMPT, MM_NORMAL},
      {"skip fast-forward of a page start", PND_FPROMPT, MM_SKIP,
       [] {
         // One frame callback has to carry the queued page start through to PND_NONE while leaving
         // skip mode on.
         SetEffect(kEffectPageStart);
         AdvFrameCallback();
       },
       PND_NONE, MM_SKIP},
      {"scene reset", PND_SLCT, MM_SKIP, [] { ResetSceneCallback(); }, PND_NONE, MM_NORMAL},
      {"reset after a load", PND_BTN, MM_NORMAL, [] { ResetActiveWindow(); }, PND_NONE, MM_NORMAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The framework has already run SetUp once and runs TearDown once more after the loop, so both
    // must bear being nested and repeated.
    SetUp();
    g_nWaitState = c.state;
    g_nMessageMode = c.mode;
    c.event();
    // EXPECT rather than ASSERT, so a failing row still reaches its TearDown and the remaining
    // rows run.
    EXPECT_EQ(g_nWaitState, c.wantState);
    EXPECT_EQ(g_nMessageMode, c.wantMode);
    // Two rows switch auto mode on; it must not carry over into the next row.
    g_bAutoMode = 0;
    TearDown();
  }
}

TEST_F(WaitStates, ScenesResetClearsTheQueueAndHidesTheWindows) {
  // This and the following assignments move values away from what the reset should leave, so the
  // checks cannot pass by default.
  SetEffect(kEffectMessageOutput, 0);
  g_EffectQueue[0].p[9] = 7;
  window()->cursorX = 300;
  window()->column = 5;
  g_nQuoteDepth = 2;
  g_nScriptMode = 0;
  engine->m_bSaveAllowed = 0;
  ResetSceneCallback();
  EXPECT_EQ(g_EffectQueue[0].code, 0);
  EXPECT_EQ(g_EffectQueue[0].p[9], 7);  // the working values stay
  EXPECT_EQ(window()->shown, kWindowHiddenForEffect);
  EXPECT_EQ(window()->cursorX, kOriginX);
  EXPECT_EQ(window()->column, 0);
  EXPECT_EQ(g_nQuoteDepth, 0);
  EXPECT_EQ(engine->m_bSaveAllowed, 1);
  EXPECT_EQ(g_pfnFrameProc, &AdvFrameCallback);
  EXPECT_EQ(ScreenPx(400, 300), 0u);
}

TEST_F(WaitStates, PromptsWithoutACurrentWindowShowTheirBox) {
  g_nCurWindow = -1;
  // Three states with two calls each give the six boxes counted below, and the state must survive
  // both calls.
  for (uint32_t state : {PND_PPROMPT, PND_FPROMPT, PND_SLCT}) {
    g_nWaitState = state;
    OnClick(1);
    OnClickPress();
    EXPECT_EQ(g_nWaitState, state);
  }
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 6u);
  // Boxes 0 and 1 come from PND_PPROMPT, 2 and 3 from PND_FPROMPT; both states report the same
  // text.
  for (int i = 0; i < 4; i++)
    EXPECT_NE(boxes[i].find(U8(u8"デバッグ | PND_FPROMPT がアクティブなウィンドウのない状態で発行されました。")),
              std::string::npos);
  for (int i = 4; i < 6; i++)
    EXPECT_NE(boxes[i].find(U8(u8"PND_SLCT がアクティブなウィンドウのない状態で発行されました。")), std::string::npos);
  g_nCurWindow = 0;
}

TEST_F(WaitStates, AutoAdvanceAndTheWindowHiddenByThePlayer) {
  // A line prompt advances without showing the window; a page prompt waits.
  window()->shown = kWindowHiddenByPlayer;
  g_nWaitState = PND_PPROMPT;
  OnClick(0);
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_EQ(window()->shown, kWindowHiddenByPlayer);
  g_nWaitState = PND_FPROMPT;
  OnClick(0);
  EXPECT_EQ(g_nWaitState, PND_FPROMPT);
  // A real click shows the windows again and is used up.
  OnClick(1);
  // The prompt is still pending because this click was spent on bringing the window back; another
  // would be needed to advance.
  EXPECT_EQ(g_nWaitState, PND_FPROMPT);
  EXPECT_EQ(window()->shown, kWindowShown);
  // The pointer resting on a window button holds auto mode.
  g_nWaitState = PND_PPROMPT;
  Pointer(kWinX + kAutoX + 5, kWinY + kButtonY + 5);
  OnClick(0);
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
  // Resting on the button does not press it, so auto mode stays off.
  EXPECT_EQ(g_bAutoMode, 0);
}

TEST_F(WaitStates, UpdateFrameStartsThePageWhileSkippingAtAPagePrompt) {
  g_nWaitState = PND_FPROMPT;
  g_nMessageMode = MM_SKIPHELD;
  UpdateFrame();
  EXPECT_EQ(g_EffectQueue[0].code, kEffectPageStartSkip);
  g_nWaitState = PND_PPROMPT;
  // Without emptying the queue, the page start from the first half would still sit in slot 0 and
  // fail the last check.
  ResetEffectQueue();
  UpdateFrame();
  EXPECT_EQ(g_EffectQueue[0].code, 0);
}

TEST_F(WaitStates, WaitFramesLetsTimePass) {
  DWORD start = GetProgramTime();
  EXPECT_NE(WaitFrames(2), 0);
  // Only a lower bound, at least 15 ms for each of the two frames; the unsigned difference stays
  // right if the counter wraps.
  EXPECT_GE(GetProgramTime() - start, 30u);
}

}  // namespace
}  // namespace scene_test
