// The yes/no dialog: its picture per question over the darkened screen, the
// answers by click, keys and cancel, the hover and pressed looks, the
// effect-cut setting, a missing picture, a close while it shows, and the
// waits for the first sound-effect channel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/key_manager.h"
#include "scene/scene.h"
#include "screens/config.h"
#include "screens/msg_mode.h"
#include "screens/screens.h"
#include "screens_fixture.h"
#include "sound/sound.h"

namespace {

using plat::Key;
using screens_test::GamePixel;
using screens_test::Near;
using screens_test::ScreenTest;
using screens_test::Step;

// The fixture pictures: an opaque panel of a colour of its own per question,
// solid looks for the buttons.
const uint32_t kPanel[4] = {0x3050A0, 0x207060, 0x804080, 0x606020};
constexpr uint32_t kYesLooks[3] = {0x20A020, 0x40E040, 0x105010};
constexpr uint32_t kNoLooks[3] = {0xA02020, 0xE04040, 0x501010};
constexpr int kYesX = 324, kNoX = 476, kButtonY = 338;

imagegen::Bytes QuestionPicture(int type) {
  imagegen::Picture p(344, 256);
  for (int y = 0; y < 160; y++)
    for (int x = 0; x < 344; x++) p.At(x, y) = 0xFF000000u | kPanel[type];
  for (int k = 0; k < 3; k++)
    for (int y = 0; y < 32; y++)
      for (int x = 0; x < 96; x++) {
        p.At(x, 160 + 32 * k + y) = 0xFF000000u | kYesLooks[k];
        p.At(96 + x, 160 + 32 * k + y) = 0xFF000000u | kNoLooks[k];
      }
  return imagegen::WriteAbm32(p);
}

uint32_t Darkened(uint32_t c) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int s = (int)(c >> shift & 0xFF);
    out |= (uint32_t)(s + ((0 - s) * 128 >> 8)) << shift;
  }
  return out;
}

class MsgMode : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    for (int t = 0; t < 4; t++) PutPicture(g_apszMsgModePictures[t], QuestionPicture(t));
  }
  void TearDown() override {
    mainWindow->m_HookList.Remove(&dialog);
    ScreenTest::TearDown();
  }
  // Runs the dialog as the engine's runner does, with the test's steps; a
  // dialog still open after 5 s is closed, so that a fault fails the test.
  int Ask(int type, std::vector<Step> steps, std::function<void(DWORD)> every = nullptr) {
    steps.insert(steps.begin(), Step{0, [] { SwallowClosesFromHere(); }});
    steps.push_back(Step{5000, [this] { PostMessageA(mainWindow->m_hWnd, WM_CLOSE, 0, 0); }});
    Drive(steps, std::move(every));
    dialog.m_pTables = &engine->m_MulTable[0][0];
    int result = dialog.Execute(type, &mainWindow->m_HookList, mainWindow->m_hWnd, engine->DisplayDesc(),
                                g_app.m_pKeyManager, &engine->m_MovieMode);
    ended = Elapsed();
    StopDriving();
    mainWindow->m_HookList.Remove(&dialog);
    return result;
  }
  static std::vector<Step> Tap(DWORD at, Key key) {
    return {{at, [key] { SetKey(key, true); }}, {at + 60, [key] { SetKey(key, false); }}};
  }
  static std::vector<Step> Click(DWORD at, int button, int x = -1, int y = -1) {
    return {{at,
             [=] {
               if (x >= 0) MoveTo(x, y);
               SetButton(button, true);
             }},
            {at + 60, [button] { SetButton(button, false); }}};
  }
  static std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }
  static bool ShowsTheGame() {
    for (auto [x, y] : {std::pair{0, 0}, {300, 250}, {324, 338}, {799, 599}})
      if (DisplayPx(x, y) != (GamePixel(x, y) & 0xFFFFFF)) return false;
    return true;
  }

  CMsgMode dialog;
  DWORD ended = 0;
};

TEST_F(MsgMode, EachAnswerByClickKeysAndCancel) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int result;
  } cases[] = {
      {"click yes", Join({{{100, [] { MoveTo(kYesX, kButtonY); }}}, Click(200, 0)}), 1},
      {"click no", Join({{{100, [] { MoveTo(kNoX, kButtonY); }}}, Click(200, 0)}), 2},
      {"click yes as the pointer jumps there", Click(150, 0, kYesX, kButtonY), 1},
      {"click the edge of no", Click(150, 0, 428 + 96, 322 + 32), 2},
      {"right, left, Return", Join({Tap(100, Key::Right), Tap(250, Key::Left), Tap(400, Key::Return)}), 1},
      {"down from nothing goes to no", Join({Tap(100, Key::Down), Tap(250, Key::KpEnter)}), 2},
      {"up from nothing, then up stays", Join({Tap(100, Key::Kp8), Tap(250, Key::Up), Tap(400, Key::Return)}), 2},
      {"Space", Tap(150, Key::Space), 2},
      {"right click", Click(150, 1), 2},
      {"a click beside the buttons does nothing", Join({Click(150, 0, 400, 338), Click(400, 0, kYesX, kButtonY)}), 1},
  };
  for (Case& c : cases) {
    MoveTo(10, 10);
    EXPECT_EQ(Ask(MSG_QUIT, c.steps), c.result) << c.name;
    ReleaseAll();
    // Back to the picture of the game, on the display and on the window.
    EXPECT_TRUE(ShowsTheGame()) << c.name;
    EXPECT_EQ(WindowPicture()[338 * 800 + 324], GamePixel(324, 338) & 0xFFFFFF) << c.name;
  }
  // The click beside the buttons left the dialog open until the second click.
  EXPECT_GE(ended, 400u);
}

TEST_F(MsgMode, EachQuestionShowsItsPictureOverTheDarkenedScreen) {
  struct Case {
    int type, picture;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {-1, 0}, {7, 3}};
  engine->m_bInPass = 1;
  for (const Case& c : cases) {
    uint32_t panel = 0, outside = 0, yes = 0, no = 0, shown = 0;
    int inPass = -1;
    auto look = [&] {
      panel = DisplayPx(300, 250);
      outside = DisplayPx(100, 100);
      yes = DisplayPx(kYesX, kButtonY);
      no = DisplayPx(kNoX, kButtonY);
      shown = WindowPicture()[250 * 800 + 300];
      inPass = engine->m_bInPass;
    };
    EXPECT_EQ(Ask(c.type, Join({{{300, look}}, Tap(350, Key::Space)})), 2);
    EXPECT_TRUE(Near(panel, kPanel[c.picture])) << c.type << " " << std::hex << panel;
    EXPECT_TRUE(Near(shown, kPanel[c.picture])) << c.type;
    EXPECT_EQ(outside, Darkened(GamePixel(100, 100))) << c.type;
    EXPECT_TRUE(Near(yes, kYesLooks[0])) << c.type;
    EXPECT_TRUE(Near(no, kNoLooks[0])) << c.type;
    EXPECT_EQ(inPass, 0);
    EXPECT_EQ(engine->m_bInPass, 1);
  }
  engine->m_bInPass = 0;
}

TEST_F(MsgMode, HoverAndPressedLooks) {
  uint32_t hover = 0, pressed = 0, otherWhilePressed = 0;
  EXPECT_EQ(Ask(MSG_TO_TITLE, {{100, [] { MoveTo(kNoX, kButtonY); }},
                               {200, [&] { hover = DisplayPx(kNoX, kButtonY); }},
                               {300, [] { SetButton(0, true); }},
                               {350,
                                [&] {
                                  pressed = DisplayPx(kNoX, kButtonY);
                                  otherWhilePressed = DisplayPx(kYesX, kButtonY);
                                }},
                               {400, [] { SetButton(0, false); }}}),
            2);
  EXPECT_TRUE(Near(hover, kNoLooks[1])) << std::hex << hover;
  EXPECT_TRUE(Near(pressed, kNoLooks[2])) << std::hex << pressed;
  EXPECT_TRUE(Near(otherWhilePressed, kYesLooks[0]));
}

TEST_F(MsgMode, EffectCutShowsAndRemovesTheDialogWithoutDissolves) {
  for (int cut : {0, 1}) {
    g_bEffectCut = cut;
    int between = 0;  // pumps on which the panel point showed neither picture
    auto every = [&](DWORD) {
      uint32_t p = DisplayPx(300, 250);
      if (!Near(p, kPanel[1]) && p != (GamePixel(300, 250) & 0xFFFFFF)) between++;
    };
    EXPECT_EQ(Ask(MSG_QUIT, Tap(200, Key::Space), every), 2);
    if (cut)
      EXPECT_EQ(between, 0);
    else
      EXPECT_GT(between, 0);
  }
}

TEST_F(MsgMode, AMissingPictureGivesMinusOneWithNothingShown) {
  RemovePicture("title_yn.abm");
  int presentsSeen = 0;
  EXPECT_EQ(Ask(MSG_TO_TITLE, {}, [&](DWORD) { presentsSeen += ShowsTheGame() ? 0 : 1; }), -1);
  EXPECT_EQ(presentsSeen, 0);
  EXPECT_TRUE(ShowsTheGame());
  EXPECT_EQ(WindowPicture()[250 * 800 + 300], GamePixel(300, 250) & 0xFFFFFF);
  EXPECT_TRUE(Boxes().empty());
  // A file that is no picture counts as missing too.
  PutPicture("title_yn.abm", imagegen::Bytes{'B', 'M', 0, 1, 2});
  EXPECT_EQ(Ask(MSG_TO_TITLE, {}), -1);
  EXPECT_TRUE(ShowsTheGame());
}

TEST_F(MsgMode, ACloseWhileItShowsEndsItForGood) {
  const int hooks = mainWindow->m_HookList.Count();
  EXPECT_EQ(Ask(MSG_QUIT, {{200, [] { PostMessageA(mainWindow->m_hWnd, WM_CLOSE, 0, 0); }}}), -1);
  EXPECT_LT(ended, 400u);
  EXPECT_EQ(dialog.m_bCloseRequested, 1);
  // Later questions of this dialog end at once, without joining the hooks.
  mainWindow->m_HookList.Remove(&dialog);
  const int before = mainWindow->m_HookList.Count();
  const DWORD t = GetProgramTime();
  EXPECT_EQ(dialog.Execute(MSG_QUIT, &mainWindow->m_HookList, mainWindow->m_hWnd, engine->DisplayDesc(),
                           g_app.m_pKeyManager, nullptr),
            -1);
  EXPECT_EQ(mainWindow->m_HookList.Count(), before);
  EXPECT_EQ(GetProgramTime(), t);
  EXPECT_LE(before, hooks + 1);
}

// ---- the first sound-effect channel ---------------------------------------------------
TEST_F(MsgMode, TheQuitQuestionWaitsForTheSoundUnlessCancelled) {
  SoundChannel& se = g_SoundSystem.m_aChannel[SOUND_SE];
  const std::string sound = PutSound("se_wait.wav", 700);
  auto play = [sound] { ASSERT_EQ(SoundPlayFile(sound.c_str(), SOUND_SE), 1); };
  // Yes is confirmed at 100 ms; the dialog ends 100 ms after the sound was
  // last heard (stopping the ended sound itself takes a while).
  DWORD lastHeard = 0, silentAt = 0;
  EXPECT_EQ(Ask(MSG_QUIT, Join({{{0, play}}, Click(100, 0, kYesX, kButtonY)}),
                [&](DWORD now) {
                  if (se.m_szName[0]) lastHeard = now;
                  if (!silentAt && !se.m_szName[0]) silentAt = now;
                }),
            1);
  ASSERT_GT(lastHeard, 600u);
  EXPECT_GE(ended, lastHeard + 95);
  EXPECT_LE(ended, silentAt + 105);

  // Cancel during the wait ends it at once, and the sound is stopped.
  EXPECT_EQ(Ask(MSG_QUIT, Join({{{0, play}}, Click(100, 0, kYesX, kButtonY), Tap(300, Key::Space)})), 1);
  EXPECT_LT(ended, 400u);
  EXPECT_EQ(se.m_szName[0], 0);
}

TEST_F(MsgMode, QuickLoadYesStopsAHeldSoundEffectBeforeTheDissolve) {
  SoundChannel& se = g_SoundSystem.m_aChannel[SOUND_SE];
  const std::string sound = PutSound("se_hold.wav", 5000);
  g_nSeMode = SPM_WAIT;
  struct Seen {
    DWORD at;
    bool sounding;
    uint32_t wait;
    uint32_t panel;
  };
  std::vector<Seen> seen;
  EXPECT_EQ(Ask(MSG_QUICK_LOAD,
                Join({{{0,
                        [&] {
                          ASSERT_EQ(SoundPlayFile(sound.c_str(), SOUND_SE), 1);
                          g_nWaitState = PND_BUSY;
                        }}},
                      {{100, [] { MoveTo(kYesX, kButtonY); }}},
                      Tap(200, Key::Return)}),
                [&](DWORD now) { seen.push_back({now, se.m_szName[0] != 0, g_nWaitState, DisplayPx(300, 250)}); }),
            1);
  // The first pump at which the dissolve away has begun.
  const Seen* first = nullptr;
  for (const Seen& s : seen)
    if (s.at > 200 && !Near(s.panel, kPanel[0])) {
      first = &s;
      break;
    }
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->sounding);
  EXPECT_EQ(first->wait, (uint32_t)PND_NONE);
  // The confirm, the dissolve (three steps) and 100 ms of silence, well
  // before the five-second sound would have ended by itself.
  EXPECT_LT(ended, 1000u);
  g_nSeMode = 0;
}

}  // namespace
