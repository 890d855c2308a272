// The menu-screen framework: the hit test and arrow moves over a button
// table, the screen loop's pacing on the virtual clock and its mapping of
// inputs to handlers, the close of a running screen, and the fades and
// dissolves step by step.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/app_base.h"
#include "app/display.h"
#include "app/key_manager.h"
#include "base/globals.h"
#include "screens/config.h"
#include "screens/msg_mode.h"
#include "screens/prog_mode.h"
#include "screens_fixture.h"
#include "sound/sound.h"

namespace {

using plat::Key;
using screens_test::ScreenTest;
using screens_test::Step;

// ---- tables -------------------------------------------------------------------------
TEST(Buttons, HitTestEdgesIncludedLowestNumberWins) {
  // Two overlapping buttons and one apart.
  const ButtonInfo table[] = {
      {100, 100, 50, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {140, 110, 50, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {400, 300, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  struct Case {
    int x, y, hit;
  } cases[] = {
      {100, 100, 0}, {150, 120, 0}, {151, 120, 1}, {145, 115, 0}, {190, 130, 1}, {191, 130, kNoButton},
      {99, 100, kNoButton}, {410, 310, 2}, {405, 311, kNoButton}, {0, 0, kNoButton},
  };
  for (const Case& c : cases) EXPECT_EQ(HitTestButtons(table, 0, 3, c.x, c.y), c.hit) << c.x << "," << c.y;
  // Only the offered buttons and the given range count.
  EXPECT_EQ(HitTestButtons(table, 0, 3, 145, 115, [](int b) { return b != 0; }), 1);
  EXPECT_EQ(HitTestButtons(table, 1, 1, 120, 105), kNoButton);
  EXPECT_EQ(HitTestButtons(table, 1, 2, 405, 305), 2);
}

TEST(Buttons, NeighboursOfTheDialogAndTheStartingButton) {
  struct Case {
    int key, hovered, next;
  } cases[] = {
      {KEY_UP, 1, -1},         {KEY_DOWN, 1, -1},        {KEY_LEFT, 1, -1},        {KEY_RIGHT, 1, 2},
      {KEY_UP, 2, -1},         {KEY_DOWN, 2, -1},        {KEY_LEFT, 2, 1},         {KEY_RIGHT, 2, -1},
      {KEY_UP, kNoButton, 2},  {KEY_DOWN, kNoButton, 2}, {KEY_LEFT, kNoButton, 2}, {KEY_RIGHT, kNoButton, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseNeighbour(c.key, c.hovered, g_aMsgModeNeighbours, 2), c.next) << c.key << " from " << c.hovered;
  EXPECT_EQ(ButtonCentre(g_aMsgModeButtons[1]).x, 324);
  EXPECT_EQ(ButtonCentre(g_aMsgModeButtons[1]).y, 338);
  EXPECT_EQ(ButtonCentre(g_aMsgModeButtons[2]).x, 476);
  ButtonInfo odd{10, 10, 5, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ButtonCentre(odd).x, 12);
  EXPECT_EQ(ButtonCentre(odd).y, 13);
}

// ---- a screen of the test ------------------------------------------------------------
// Records its passes and handlers and every present (time and the first
// display byte); it ends after `passes` passes unless a handler or a message
// ends it first.
struct TestScreen : IProgMode {
  int passes = 0;
  int endAfter = 1000000;
  std::vector<DWORD> frameTimes;
  std::vector<std::string> handlers;
  std::vector<POINT> pointerAtHandler;
  struct Shown {
    DWORD at;
    BYTE first;
  };
  std::vector<Shown> presents;
  std::function<void(int pass)> onFrame;

  void Load() override {
    m_bRunning = 1;
    m_nResult = 0;
  }
  void Frame() override {
    frameTimes.push_back(GetProgramTime());
    if (onFrame) onFrame(passes);
    if (++passes >= endAfter) m_bRunning = 0;
  }
  void Handler(const char* name) {
    handlers.push_back(name);
    pointerAtHandler.push_back(POINT{m_nPointerX, m_nPointerY});
  }
  void OnDecide() override { Handler("decide"); }
  void OnCancel() override { Handler("cancel"); }
  void OnUp() override { Handler("up"); }
  void OnDown() override { Handler("down"); }
  void OnLeft() override { Handler("left"); }
  void OnRight() override { Handler("right"); }
  void OnSkip() override { Handler("skip"); }
  void Present(int x, int y, int w, int h, int sx, int sy, HDC dc) override {
    if (m_nResult != -1 && m_Display.pBits) presents.push_back({GetProgramTime(), static_cast<BYTE*>(m_Display.pBits)[0]});
    IProgMode::Present(x, y, w, h, sx, sy, dc);
  }
};

class Framework : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    screen.m_pTables = &engine->m_MulTable[0][0];
    screen.Attach(mainWindow->m_hWnd, &mainWindow->m_HookList, engine->DisplayDesc(), g_app.m_pKeyManager);
    SwallowClosesFromHere();
  }
  void TearDown() override {
    mainWindow->m_HookList.Remove(&screen);
    ScreenTest::TearDown();
  }
  TestScreen screen;
};

TEST_F(Framework, PacingSleepsOneMillisecondZeroAfterALongPassThirtyWhileInactive) {
  screen.endAfter = 12;
  screen.onFrame = [&](int pass) {
    if (pass == 3) Sleep(40);  // a pass that takes longer than 33 ms
    if (pass == 6) Focus(false);
    if (pass == 9) Focus(true);
  };
  screen.Run();
  ASSERT_EQ(screen.frameTimes.size(), 12u);
  std::vector<DWORD> gaps;
  for (size_t i = 1; i < screen.frameTimes.size(); i++) gaps.push_back(screen.frameTimes[i] - screen.frameTimes[i - 1]);
  // The pump sleeps between two frames: 1 ms; 40 + 0 after the long pass;
  // 30 ms while no window of the program is active.
  EXPECT_EQ(gaps, (std::vector<DWORD>{1, 1, 1, 40, 1, 1, 30, 30, 30, 1, 1})) << ::testing::PrintToString(gaps);
}

TEST_F(Framework, TheScreensWhosePassesOnlyAnswerInputWaitForItTheLogoAndTheMovieDoNot) {
  const struct {
    const char* name;
    const IProgMode& screen;
    int waits;
  } screens[] = {
      {"logo", engine->m_BlandLogo, 0},     {"movie", engine->m_MovieMode, 0}, {"save", engine->m_SaveMode, 1},
      {"gallery", engine->m_CGMode, 1},     {"replay", engine->m_HMode, 1},    {"music", engine->m_BGMMode, 1},
      {"endings", engine->m_EndMode, 1},    {"question", engine->m_MsgMode, 1},
      {"settings", engine->m_ConfigMode, 1},
  };
  for (const auto& s : screens) EXPECT_EQ(s.screen.m_bWaitsForInput, s.waits) << s.name;

  // How such a screen's loop goes: without input a pass a second; the pass
  // after a move of the pointer or a handler at once; a pass a frame while
  // a sound fade changes a volume.
  const int fadeWas = g_bSoundFadeOut;
  g_bSoundFadeOut = 1;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  screen.m_bWaitsForInput = 1;
  screen.endAfter = 14;
  screen.onFrame = [&](int pass) {
    if (pass == 3) SetCursorGamePos(POINT{300, 200});  // as the arrow keys move it: no message
    if (pass == 5) {
      // What "bgmoff" starts: 100 ms of fading the music out.
      g_abFadeActive[SOUND_BGM] = 1;
      g_anFadeDelta[SOUND_BGM] = 100 - g_nBgmAtten;
      g_anFadeDuration[SOUND_BGM] = 100;
      g_adwFadeStart[SOUND_BGM] = GetProgramTime();
    }
    if (pass == 10) SetKey(Key::Up, true);
    if (pass == 11) SetKey(Key::Up, false);
  };
  screen.Run();
  g_bSoundFadeOut = fadeWas;
  ASSERT_EQ(screen.frameTimes.size(), 14u);
  std::vector<DWORD> gaps;
  for (size_t i = 1; i < screen.frameTimes.size(); i++) gaps.push_back(screen.frameTimes[i] - screen.frameTimes[i - 1]);
  // The first pass reads the pointer where the player left it (a move from
  // 0,0); the fade's 100 ms take four frames, the last one ends it; the
  // key's handler, and its release (a message), bring a pass each at once.
  EXPECT_EQ(gaps, (std::vector<DWORD>{1, 1000, 1000, 1, 1000, 33, 33, 33, 33, 1000, 1, 1, 1000}))
      << ::testing::PrintToString(gaps);
  EXPECT_EQ(screen.handlers, (std::vector<std::string>{"up"}));
  EXPECT_EQ(g_abFadeActive[SOUND_BGM], 0);
}

// Display mode 2 as switching to it leaves the main window: frameless,
// its menu bar away (the pointer at the top brings it), the picture 112
// pixels to the right in the client. Afterwards the window as it was.
class DisplayModeTwo {
 public:
  explicit DisplayModeTwo(CWindow* window)
      : window_(window),
        style_(GetWindowLongA(window->m_hWnd, GWL_STYLE)),
        menu_(GetMenu(window->m_hWnd)),
        menuShown_(g_bMenuShown) {
    g_nDisplayMode = 2;
    const DWORD frame = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    SetWindowLongA(window->m_hWnd, GWL_STYLE, (LONG)(((DWORD)style_ & ~frame) | WS_POPUP));
    SetMenu(window->m_hWnd, nullptr);
    g_bMenuShown = 0;
    window->SetOffsetX(112);
  }
  ~DisplayModeTwo() {
    window_->SetOffsetX(0);
    SetWindowLongA(window_->m_hWnd, GWL_STYLE, style_);
    SetMenu(window_->m_hWnd, menu_);
    g_bMenuShown = menuShown_;
    g_nDisplayMode = 0;
  }

 private:
  CWindow* window_;
  LONG style_;
  HMENU menu_;
  int menuShown_;
};

TEST_F(Framework, OneHandlerAPassInTheFixedOrderWithThePointerInGameCoordinates) {
  const DisplayModeTwo mode(mainWindow);
  struct Case {
    std::vector<Key> keys;
    int button;  // -1 none
    const char* handler;
  } cases[] = {
      {{Key::Return, Key::Space, Key::Up}, -1, "decide"},
      {{Key::Space, Key::Down}, -1, "cancel"},
      {{}, 1, "cancel"},
      {{}, 0, "decide"},
      {{Key::Kp8, Key::Down, Key::Left}, -1, "up"},
      {{Key::Kp2, Key::Right}, -1, "down"},
      {{Key::Left, Key::Right, Key::LCtrl}, -1, "left"},
      {{Key::Kp6, Key::RCtrl}, -1, "right"},
      {{Key::LCtrl, Key::LShift}, -1, "skip"},
      {{Key::Escape, Key::Tab, Key::LShift}, -1, nullptr},
  };
  for (const Case& c : cases) {
    screen.handlers.clear();
    screen.pointerAtHandler.clear();
    screen.passes = 0;
    screen.endAfter = 1;
    MoveTo(112 + 300, 200);
    for (Key k : c.keys) SetKey(k, true);
    if (c.button >= 0) SetButton(c.button, true);
    screen.Run();
    ReleaseAll();
    if (!c.handler) {
      EXPECT_TRUE(screen.handlers.empty()) << screen.handlers.front();
      continue;
    }
    ASSERT_EQ(screen.handlers.size(), 1u) << c.handler;
    EXPECT_EQ(screen.handlers[0], c.handler);
    EXPECT_EQ(screen.pointerAtHandler[0].x, 300) << c.handler;
    EXPECT_EQ(screen.pointerAtHandler[0].y, 200) << c.handler;
  }
}

TEST_F(Framework, CloseOrDestroyEndsTheScreenWithMinusOneAndNothingIsPresentedAfter) {
  for (UINT msg : {WM_CLOSE, WM_DESTROY}) {
    TestScreen s;
    s.m_pTables = &engine->m_MulTable[0][0];
    s.Attach(mainWindow->m_hWnd, &mainWindow->m_HookList, engine->DisplayDesc(), g_app.m_pKeyManager);
    SwallowClosesFromHere();
    s.onFrame = [&](int pass) {
      if (pass == 2) PostMessageA(mainWindow->m_hWnd, msg, 0, 0);
    };
    EXPECT_EQ(s.Run(), -1) << msg;
    mainWindow->m_HookList.Remove(&s);
    EXPECT_EQ(s.m_bCloseRequested, 1);
    EXPECT_LE(s.passes, 4);
    s.presents.clear();
    s.PresentWhole();
    EXPECT_TRUE(s.presents.empty());
  }
}

// ---- fades ---------------------------------------------------------------------------
class Fades : public Framework {
 protected:
  void SetUp() override {
    Framework::SetUp();
    ASSERT_EQ(source.Create(1, 800, 600), 0);
    memset(source.m_pPixels, 200, 800 * 600 * 4);
    ASSERT_EQ(work.Create(1, 800, 600), 0);
    screen.Load();
  }
  void TearDown() override {
    source.Destroy();
    work.Destroy();
    Framework::TearDown();
  }
  BYTE Mul(int level, int v) { return engine->m_MulTable[level][v]; }
  std::vector<int> Firsts() {
    std::vector<int> out;
    for (auto& p : screen.presents) out.push_back(p.first);
    return out;
  }
  CBuffer source, work;
};

TEST_F(Fades, ToBlackAndFromBlackStepByStepAtLeastFifteenMillisecondsApart) {
  EXPECT_EQ(screen.FadeToBlack(&source), 1);
  std::vector<int> expected;
  for (int level = 224; level >= 32; level -= 32) expected.push_back(Mul(level, 200));
  expected.push_back(0);
  EXPECT_EQ(Firsts(), expected);
  for (size_t i = 1; i < screen.presents.size(); i++)
    EXPECT_GE(screen.presents[i].at - screen.presents[i - 1].at, 15u);
  // Every byte of the display, alpha included, went through the table.
  EXPECT_EQ(DisplayPx(799, 599), 0u);

  screen.presents.clear();
  EXPECT_EQ(screen.FadeFromBlack(&source), 1);
  expected.clear();
  for (int level = 32; level <= 224; level += 32) expected.push_back(Mul(level, 200));
  expected.push_back(200);
  EXPECT_EQ(Firsts(), expected);
  EXPECT_EQ(DisplayPx(400, 300), 0xC8C8C8u);

  // The 33 ms variant.
  screen.presents.clear();
  screen.FadeFromBlack(&source, 0, 33);
  ASSERT_EQ(screen.presents.size(), 7u);
  for (size_t i = 1; i < screen.presents.size(); i++)
    EXPECT_GE(screen.presents[i].at - screen.presents[i - 1].at, 33u);
}

TEST_F(Fades, DissolveBlendsThreeStepsThenShowsTheTarget) {
  memset(work.m_pPixels, 40, 800 * 600 * 4);
  EXPECT_EQ(screen.DissolveIn(&work, &source), 1);
  std::vector<int> expected;
  for (int a : {64, 128, 192}) expected.push_back(std::min(Mul(a, 200) + Mul(255 - a, 40), 255));
  expected.push_back(200);
  EXPECT_EQ(Firsts(), expected);

  // DissolveTo starts from what the display shows.
  FillDisplay([](int, int) { return 0x0A0A0A0Au; });
  screen.presents.clear();
  memset(source.m_pPixels, 90, 800 * 600 * 4);
  EXPECT_EQ(screen.DissolveTo(&source, &work), 1);
  EXPECT_EQ(work.m_pPixels[0], 10);
  ASSERT_EQ(screen.presents.size(), 4u);
  EXPECT_EQ(screen.presents[0].first, std::min(Mul(64, 90) + Mul(191, 10), 255));
  EXPECT_EQ(DisplayPx(10, 10), 0x5A5A5Au);
}

TEST_F(Fades, CtrlCutsAfterOneStepEffectCutShowsOnlyTheEnd) {
  SetKey(Key::LCtrl, true);
  screen.FadeToBlack(&source);
  EXPECT_EQ(Firsts(), (std::vector<int>{Mul(224, 200), 0}));
  screen.presents.clear();
  screen.DissolveIn(&work, &source);
  EXPECT_EQ(screen.presents.size(), 2u);
  SetKey(Key::LCtrl, false);

  g_bEffectCut = 1;
  for (int kind = 0; kind < 3; kind++) {
    screen.presents.clear();
    DWORD t = GetProgramTime();
    if (kind == 0) screen.FadeToBlack(&source);
    if (kind == 1) screen.FadeFromBlack(&source);
    if (kind == 2) screen.DissolveIn(&work, &source);
    EXPECT_EQ(Firsts(), (std::vector<int>{kind == 0 ? 0 : 200})) << kind;
    EXPECT_EQ(GetProgramTime() - t, 0u) << kind;
  }
}

TEST_F(Fades, APointerPositionTheGlideLeftDoesNotHoldAFadeStill) {
  // A question opened by a click: while decide is held the passes do not
  // read the pointer, and the glide's thread has left it a position.
  SetButton(0, true);
  ASSERT_EQ(g_app.m_pKeyManager->Check(KEY_DECIDE, nullptr), 1);
  std::thread([] { SetCursorPos(123, 45); }).join();
  // A fade that never gets its time (the wait ending at once, every time)
  // is ended by a close after five seconds of real time.
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 500 && !done; i++) usleep(10000);
    if (!done) PostMessageA(mainWindow->m_hWnd, WM_CLOSE, 0, 0);
  });
  const DWORD start = GetProgramTime();
  const int finished = screen.FadeToBlack(&source);
  done = true;
  watchdog.join();
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(screen.presents.size(), 8u);
  EXPECT_GE(GetProgramTime() - start, 7 * 15u);
  SetButton(0, false);
}

TEST_F(Fades, AScreenThatEndsMidFadeDrawsNothingMore) {
  screen.onFrame = nullptr;
  int presentsAtClose = 0;
  Drive({{40, [&] {
            presentsAtClose = (int)screen.presents.size();
            PostMessageA(mainWindow->m_hWnd, WM_CLOSE, 0, 0);
          }}});
  EXPECT_EQ(screen.FadeToBlack(&source), 0);
  StopDriving();
  EXPECT_GT(presentsAtClose, 0);
  EXPECT_LT(presentsAtClose, 7);
  // Nothing after the close: neither further steps nor the black end.
  EXPECT_EQ((int)screen.presents.size(), presentsAtClose);
  EXPECT_NE(DisplayPx(0, 0), 0u);
  EXPECT_EQ(screen.DissolveIn(&work, &source), 0);
}

}  // namespace
