// Auto mode's reading time and advance on the virtual clock, held back by a
// voice and by a pointer on a window button; skipping's start cutting the
// current wait short; the skip key held through the input dispatch.
#include <algorithm>
#include <cstring>
#include <string>

#include "app/app_base.h"
#include "app/key_manager.h"
#include "app/kiv_base.h"
#include "platform/internal/backend.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "scene_fixture.h"
#include "screens/config.h"
#include "script/frame.h"
#include "script/line_step.h"
#include "sound/sound.h"

namespace plat::user {
EventSink* TheSink();
}

namespace scene_test {
namespace {

class AutoSkip : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    g_nAutoCharMs = 50;
    g_nAutoBaseSec = 1;
    g_nAutoMinSec = 0;
    g_bAutoNoDeadline = 0;
  }
  void TearDown() override {
    g_bAutoMode = 0;
    g_SoundSystem.m_aChannel[SOUND_VOICE].m_szName[0] = 0;
    g_SoundSystem.m_aChannel[SOUND_SE].m_szName[0] = 0;
    g_nSeMode = 0;
    SceneTest::TearDown();
  }
  // A message line typed at once, waiting at its line prompt.
  void TypedMessage(const char* text) {
    RunTextLine(&g_ScriptFrame, text);
    g_nTextSpeed = 3;
    Passes(2);
    ASSERT_EQ(g_nWaitState, PND_PPROMPT);
  }
  // The passes of `ms` of virtual time, one every 10 ms.
  void Run(int ms) { Passes(ms / 10, 10); }
};

TEST_F(AutoSkip, ReadingTimeGrowsWithTheMessageAndHasAMinimum) {
  struct Case {
    int charMs, baseSec, minSec;
    const char* text;
    DWORD want;
  } cases[] = {
      {50, 1, 0, "あいうえおかきくけこ", 1500},
      {50, 1, 3, "あいうえおかきくけこ", 3000},  // the minimum wins
      {0, 0, 0, "あ", 0},
      {200, 4, 0, "あいう", 4600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    g_nAutoCharMs = c.charMs;
    g_nAutoBaseSec = c.baseSec;
    g_nAutoMinSec = c.minSec;
    const DWORD before = GetProgramTime();
    RunTextLine(&g_ScriptFrame, c.text);
    EXPECT_EQ(g_dwAutoDeadline - before, c.want);
  }
}

TEST_F(AutoSkip, AutoModeAdvancesAtTheDeadlineAndAfterTheVoice) {
  g_bAutoMode = 1;
  // Five characters: 1250 ms.
  TypedMessage("あいうえお");
  const DWORD deadline = g_dwAutoDeadline;
  Run(1000);
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
  // A voice longer than the reading time holds the prompt until it ends.
  snprintf(g_SoundSystem.m_aChannel[SOUND_VOICE].m_szName, 32, "aa0001.ogg");
  Run(1000);
  ASSERT_GE(GetProgramTime(), deadline);
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
  g_SoundSystem.m_aChannel[SOUND_VOICE].m_szName[0] = 0;
  Passes(2);
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_EQ(g_dwAutoDeadline, 0u);

  // Without the switch nothing advances; a pointer resting on a window
  // button holds the advance too.
  g_bAutoMode = 0;
  TypedMessage("あいうえお");
  Run(2000);
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
  g_bAutoMode = 1;
  Pointer(kWinX + kAutoX + 10, kWinY + kButtonY + 10);
  Run(500);
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
  Pointer(5, 5);
  Passes(2);
  EXPECT_EQ(g_nWaitState, PND_NONE);

  // Auto mode without a reading time only waits for the voice.
  g_bAutoNoDeadline = 1;
  TypedMessage("あいうえおかきくけこ");
  Passes(2);
  EXPECT_EQ(g_nWaitState, PND_NONE);
}

TEST_F(AutoSkip, TheMainLoopWaitsForInputInAutoModeAsWithoutItButAtAPromptItsDeadline) {
  // A choice, buttons or a pause: auto mode advances none of them, so the
  // loop waits as long as without it (it spun a pass a millisecond).
  for (uint32_t state : {PND_SLCT, PND_BTN, PND_PAUSE}) {
    g_nWaitState = state;
    engine->m_dwLastUpdate = GetProgramTime();
    g_bAutoMode = 0;
    const DWORD without = MainLoopIdleMs();
    g_bAutoMode = 1;
    EXPECT_GT(without, 0u) << state;
    EXPECT_EQ(MainLoopIdleMs(), without) << state;
  }
  // At a prompt: no longer than to the deadline, a frame at a time while
  // the voice plays, not at all once the deadline has passed.
  g_bAutoMode = 1;
  TypedMessage("あいうえお");
  engine->m_dwLastUpdate = GetProgramTime();
  const DWORD toDeadline = g_dwAutoDeadline - GetProgramTime();
  g_bAutoMode = 0;
  const DWORD without = MainLoopIdleMs();
  g_bAutoMode = 1;
  EXPECT_EQ(MainLoopIdleMs(), std::min(without, toDeadline));
  snprintf(g_SoundSystem.m_aChannel[SOUND_VOICE].m_szName, 32, "aa0001.ogg");
  EXPECT_EQ(MainLoopIdleMs(), std::min<DWORD>(without, 33));
  g_SoundSystem.m_aChannel[SOUND_VOICE].m_szName[0] = 0;
  g_dwAutoDeadline = GetProgramTime();
  EXPECT_EQ(MainLoopIdleMs(), 0u);
}

TEST_F(AutoSkip, AnAdvanceThePlayerHoldsBackLeavesTheMainLoopItsWaitForInput) {
  // Past the deadline an advance held back by the pointer on a window
  // button, or at a page's end by the window the player hid, waits for the
  // input that lets it go (a move of the pointer, a click) as a prompt
  // without auto mode does: it spun a pass a millisecond.
  struct Case {
    const char* what;
    const char* text;
    uint32_t state;
    bool onButton;
    uint8_t shown;
  } cases[] = {
      {"line prompt, pointer on a button", "あいうえお", PND_PPROMPT, true, kWindowShown},
      {"page prompt, pointer on a button", "あいうえお\\f", PND_FPROMPT, true, kWindowShown},
      {"page prompt, window hidden", "あいうえお\\f", PND_FPROMPT, false, kWindowHiddenByPlayer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    g_bAutoMode = 1;
    RunTextLine(&g_ScriptFrame, c.text);
    g_nTextSpeed = 3;
    Passes(2);
    ASSERT_EQ(g_nWaitState, c.state);
    if (c.onButton) Pointer(kWinX + kAutoX + 10, kWinY + kButtonY + 10);
    window()->shown = c.shown;
    Run(2000);
    ASSERT_EQ(g_nWaitState, c.state);
    engine->m_dwLastUpdate = GetProgramTime();
    g_bAutoMode = 0;
    const DWORD without = MainLoopIdleMs();
    g_bAutoMode = 1;
    EXPECT_GT(without, 0u);
    EXPECT_EQ(MainLoopIdleMs(), without);
    // Let go, the advance is due at once.
    Pointer(5, 5);
    window()->shown = kWindowShown;
    EXPECT_EQ(MainLoopIdleMs(), 0u);
    Passes(2);
    EXPECT_NE(g_nWaitState, c.state);
  }
}

TEST_F(AutoSkip, SkippingCutsTheCurrentWaitShort) {
  struct Case {
    const char* what;
    uint32_t state;
    uint8_t shown;
    uint32_t wantState;
    int wantMode;
  } cases[] = {
      {"pause", PND_PAUSE, kWindowShown, PND_NONE, MM_SKIP},
      {"pause, window hidden by the player", PND_PAUSE, kWindowHiddenByPlayer, PND_PAUSE, MM_NORMAL},
      {"line prompt", PND_PPROMPT, kWindowShown, PND_NONE, MM_SKIP},
      {"line prompt, window hidden", PND_PPROMPT, kWindowHiddenByPlayer, PND_PPROMPT, MM_NORMAL},
      {"page prompt: the page starts", PND_FPROMPT, kWindowShown, PND_FPROMPT, MM_SKIP},
      {"page prompt, window hidden", PND_FPROMPT, kWindowHiddenByPlayer, PND_FPROMPT, MM_NORMAL},
      {"an effect runs on", PND_BUSY, kWindowShown, PND_BUSY, MM_SKIP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    window()->shown = c.shown;
    g_nWaitState = c.state;
    g_nMessageMode = MM_SKIP;
    strcpy(g_pszPageText, "あい\\n");
    SkipWait();
    EXPECT_EQ(g_nWaitState, c.wantState);
    EXPECT_EQ(g_nMessageMode, c.wantMode);
    const bool pageStart = c.state == PND_FPROMPT && c.shown == kWindowShown;
    EXPECT_EQ(g_EffectQueue[0].code, pageStart ? kEffectPageStart : 0);
    EXPECT_EQ(g_pszPageText[0] == 0, pageStart);
  }
  // The page start then finishes at once and the script goes on.
  TearDown();
  SetUp();
  window()->shown = kWindowShown;
  g_nWaitState = PND_FPROMPT;
  g_nMessageMode = MM_SKIP;
  SkipWait();
  AdvFrameCallback();
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_EQ(g_EffectQueue[0].code, 0);
}

TEST_F(AutoSkip, SkippingReleasesASoundEffectWaitAndStopsTheVoice) {
  for (uint32_t state : {PND_BUSY, PND_LOG, PND_HELD}) {
    SCOPED_TRACE(state);
    g_nSeMode = SPM_WAIT;
    snprintf(g_SoundSystem.m_aChannel[SOUND_SE].m_szName, 32, "se01.ogg");
    g_nWaitState = state;
    SkipWait();
    EXPECT_EQ(g_nWaitState, state == PND_BUSY ? PND_NONE : state);
  }
  // Turning skip mode on at a line prompt ends it; at a choice or while the
  // player hides the window it does nothing.
  window()->shown = kWindowShown;
  g_nSeMode = 0;
  g_nWaitState = PND_PPROMPT;
  ToggleSkipMode();
  EXPECT_EQ(g_nMessageMode, MM_SKIP);
  EXPECT_EQ(g_nWaitState, PND_NONE);
  ToggleSkipMode();
  EXPECT_EQ(g_nMessageMode, MM_NORMAL);
  for (auto [state, shown] : {std::pair{PND_SLCT, kWindowShown}, std::pair{PND_PPROMPT, kWindowHiddenByPlayer}}) {
    window()->shown = shown;
    g_nWaitState = state;
    ToggleSkipMode();
    EXPECT_EQ(g_nMessageMode, MM_NORMAL);
    EXPECT_EQ(g_nWaitState, state);
  }
}

// Ctrl held through the input dispatch: skipping while it is held, normal
// again after the release; nothing while the mode is locked.
int g_ctrlPasses = 0;
int g_modeWhileHeld = -1;
void ReleasingCtrl() {
  if (g_ctrlPasses > 0 && --g_ctrlPasses == 0) {
    g_modeWhileHeld = g_nMessageMode;
    plat::user::TheSink()->OnKey(plat::Key::LCtrl, false);
  }
  AdvFrameCallback();
}

TEST_F(AutoSkip, HeldCtrlSkipsUntilReleased) {
  CKeyManager keys;
  ASSERT_EQ(keys.Init(mainWindow->m_hWnd), 1);
  keys.SetClientSize(800, 600);
  CKeyManager* unreadKeys = g_app.m_pKeyManager;
  g_app.m_pKeyManager = engine->m_pKeyManager = &keys;
  g_pfnFrameProc = ReleasingCtrl;
  window()->shown = kWindowShown;
  for (int mode : {MM_NORMAL, MM_LOCKED}) {
    SCOPED_TRACE(mode);
    g_nMessageMode = mode;
    g_nWaitState = PND_PPROMPT;
    g_modeWhileHeld = -1;
    plat::user::TheSink()->OnKey(plat::Key::LCtrl, true);
    g_ctrlPasses = 4;
    engine->DispatchInput();
    EXPECT_EQ(g_modeWhileHeld, mode == MM_NORMAL ? MM_SKIPHELD : MM_LOCKED);
    EXPECT_EQ(g_nWaitState, mode == MM_NORMAL ? PND_NONE : PND_PPROMPT);
    EXPECT_EQ(g_nMessageMode, mode);
  }
  g_pfnFrameProc = AdvFrameCallback;
  engine->m_pKeyManager = nullptr;
  g_app.m_pKeyManager = unreadKeys;
  keys.Release();
}

}  // namespace
}  // namespace scene_test
