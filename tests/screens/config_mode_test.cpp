// The settings screen: each kind of item changes its setting and what the
// setting drives at once, the pages keep the working record, the sliders
// follow the pointer, "initialize" asks first (and a close during the
// question answers nothing), the font face follows on leaving, and the
// screen ends at once without its pictures.
#include "screens/config_mode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/app_base.h"
#include "app/display.h"
#include "app/key_manager.h"
#include "gfx/anti_font.h"
#include "gfx/sprites.h"
#include "scene/scene.h"
#include "screens/config.h"
#include "screens/msg_mode.h"
#include "screens/screens.h"
#include "screens_fixture.h"
#include "script/frame.h"
#include "script/lists.h"
#include "sound/sound.h"

namespace {

using screens_test::ScreenTest;
using screens_test::Step;

constexpr uint32_t kPage0 = 0x204060, kPage1 = 0x603020;

imagegen::Bytes Background(uint32_t colour) {
  imagegen::Picture p(800, 600);
  for (uint32_t& px : p.px) px = 0xFF000000u | colour;
  return imagegen::WriteBmp24(p);
}

// Every chip pixel tells where it lies: red = x, green = y, so the look an
// item shows reads back from its top-left pixel.
imagegen::Bytes Chip() {
  imagegen::Picture p(264, 232);
  for (int y = 0; y < 232; y++)
    for (int x = 0; x < 264; x++) p.At(x, y) = imagegen::Argb(255, x & 255, y, 200);
  return imagegen::WriteAbm32(p);
}

imagegen::Bytes Question() {
  imagegen::Picture p(344, 256);
  for (uint32_t& px : p.px) px = 0xFF3050A0u;
  return imagegen::WriteAbm32(p);
}

// The chip point whose look an item shows at (x, y), to within the
// blend's rounding.
std::pair<int, int> LookAt(int x, int y) {
  uint32_t c = ScreenTest::DisplayPx(x, y);
  auto round = [](int v) { return (v + 2) / 8 * 8; };
  return {round((int)(c >> 16 & 0xFF)), round((int)(c >> 8 & 0xFF))};
}

POINT Centre(int item) {
  const ButtonInfo& b = g_aConfigItems[item];
  return {b.x + b.w / 2, b.y + b.h / 2};
}

const char* const kFaces[] = {"ＭＳ ゴシック", "FaceB", "FaceC"};

class ConfigScreen : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    PutPicture("cfm_bk0.bmp", Background(kPage0));
    PutPicture("cfm_bk1.bmp", Background(kPage1));
    PutPicture("cfm_cp.abm", Chip());
    PutPicture("init_yn.abm", Question());
    ApplyConfigRecord(g_ConfigDefault);
    g_pFontNames = (char(*)[256])calloc(1024, 256);
    for (const char* f : kFaces) strcpy(g_pFontNames[g_nFontCount++], f);
  }
  void TearDown() override {
    mainWindow->m_HookList.Remove(&screen);
    mainWindow->m_HookList.Remove(&screen.m_MsgMode);
    FreeFontList();
    ApplyConfigRecord(g_ConfigDefault);
    g_app.m_pKeyManager->m_bCursorGlide = 0;
    for (int ch : {SOUND_BGM, SOUND_ENV, SOUND_SE}) SoundStopChannel(ch);
    ScreenTest::TearDown();
  }
  // Runs the screen as its runner does, with the test's steps; a screen
  // still open after 8 s is closed, so that a fault fails the test.
  int Open(std::vector<Step> steps, bool swallowAtOnce = true) {
    if (swallowAtOnce) steps.insert(steps.begin(), Step{0, [] { SwallowClosesFromHere(); }});
    steps.push_back(Step{8000, [] {
                           SwallowClosesFromHere();
                           PostMessageA(mainWindow->m_hWnd, WM_CLOSE, 0, 0);
                         }});
    Drive(steps);
    screen.m_pTables = &engine->m_MulTable[0][0];
    int result = screen.Execute(mainWindow->m_hWnd, &mainWindow->m_HookList, engine->DisplayDesc(), engine->BaseDesc(),
                                engine->PreviousDesc(), g_app.m_pKeyManager);
    ended = Elapsed();
    StopDriving();
    mainWindow->m_HookList.Remove(&screen);
    return result;
  }
  // A click at a game point: pressed at `at`, released `hold` ms later.
  static std::vector<Step> ClickAt(DWORD at, int x, int y, int button = 0, DWORD hold = 60) {
    return {{at,
             [=] {
               // Game coordinates: the click lands there in any display mode.
               POINT c = GameToClient(POINT{x, y});
               MoveTo(c.x, c.y);
               SetButton(button, true);
             }},
            {at + hold, [button] { SetButton(button, false); }}};
  }
  static std::vector<Step> ClickItem(DWORD at, int item, DWORD hold = 60) {
    POINT c = Centre(item);
    return ClickAt(at, c.x, c.y, 0, hold);
  }
  static std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }

  CConfigMode screen;
  DWORD ended = 0;
};

TEST_F(ConfigScreen, PageZeroItemsChangeTheLiveSettingsAtOnce) {
  std::pair<int, int> speedLooks[2], glideLook{}, autoKnob{};
  char faceDuringRun[32] = {};
  const POINT ret = Centre(CFG_RETURN0);
  std::vector<Step> steps = Join({
      ClickItem(150, 9),                      // text speed 0
      ClickItem(300, 6),                      // effect cut on
      ClickItem(450, 7),                      // glide on
      ClickItem(600, 18),                     // skip everything
      ClickItem(750, 19),                     // a click stops the voice
      ClickAt(900, 364 + 4 + 156, 326 + 12),  // the auto slider's track, half way
      ClickItem(1050, CFG_FONT_NEXT),         // FaceB
      ClickItem(1200, CFG_FONT_PREVIOUS),     // back to the first face
      ClickItem(1350, CFG_FONT_PREVIOUS),     // wraps to the last
      ClickItem(1500, CFG_TAB1),
      ClickItem(1650, CFG_TAB0),
      {{1850,
        [&] {
          MoveTo(10, 590);
          speedLooks[0] = LookAt(348, 277);
          speedLooks[1] = LookAt(435, 277);
          glideLook = LookAt(401, 205);
          const ButtonInfo& knob = screen.m_aItem[CFG_AUTO_SPEED];
          autoKnob = LookAt(knob.x + knob.state, knob.y);
          memcpy(faceDuringRun, g_szFontFace, sizeof faceDuringRun);
        }}},
      ClickAt(2000, ret.x, ret.y),
  });
  EXPECT_EQ(Open(steps), 0);
  EXPECT_EQ(g_nTextSpeed, 0);
  EXPECT_EQ(g_bEffectCut, 1);
  EXPECT_EQ(g_bCursorGlide, 1);
  EXPECT_EQ(g_app.m_pKeyManager->m_bCursorGlide, 1);
  EXPECT_EQ(g_bSkipReadOnly, 0);
  EXPECT_EQ(g_bClickStopsVoice, 1);
  // Value 50 of the reversed slider.
  EXPECT_EQ(g_nAutoCharMs, 100);
  EXPECT_EQ(g_nAutoBaseSec, 2);
  EXPECT_EQ(screen.m_aItem[CFG_AUTO_SPEED].state, 156);
  // Back from page 1, page 0 shows the working record: the chosen radio in
  // its pressed look, the others normal; the knob where it was put.
  EXPECT_EQ(speedLooks[0], (std::pair<int, int>{72, 144}));
  EXPECT_EQ(speedLooks[1], (std::pair<int, int>{0, 144}));
  EXPECT_EQ(glideLook, (std::pair<int, int>{72, 144}));
  EXPECT_EQ(autoKnob, (std::pair<int, int>{96, 144}));
  // The face changes the message font only on leaving.
  EXPECT_STREQ(faceDuringRun, kFaces[0]);
  EXPECT_STREQ(g_szFontFace, "FaceC");
  // Left, the game picture is back.
  EXPECT_EQ(DisplayPx(400, 300), screens_test::GamePixel(400, 300) & 0xFFFFFF);
}

TEST_F(ConfigScreen, DisplayModeRadiosSwitchTheDisplay) {
  int during = -1;
  // Long presses: the full-screen switch takes its time.
  EXPECT_EQ(Open(Join({ClickItem(150, 4, 300),
                       {{800, [&] { during = g_nDisplayMode; }}},
                       ClickItem(1000, 2, 300),
                       ClickItem(2000, CFG_RETURN0, 300)})),
            0);
  EXPECT_EQ(during, 2);
  EXPECT_EQ(g_nDisplayMode, 0);
}

TEST_F(ConfigScreen, SoundPageSlidersAndToggles) {
  SoundChannel* ch = g_SoundSystem.m_aChannel;
  ASSERT_EQ(system(("mkdir -p '" + gameDir + "/bgm'").c_str()), 0);
  PutSound("bgm/cfgbgm.wav", 3000);
  const std::string se = PutSound("cfg_se.wav", 5000);
  const bool hadVariables = g_ScriptFrame.variables != nullptr;
  NamedValue* bgm = ListAppend("bgm", &g_ScriptFrame.variables, '$', "cfgbgm", nullptr);
  char name[16] = "cfgbgm";
  ASSERT_EQ(PlaySoundByCategory(0, name, "bgm", 0), 1);
  ASSERT_TRUE(ch[SOUND_BGM].m_szName[0]);

  int attenHeld[2] = {-1, -1}, channelHeld[2] = {-1, -1};
  bool musicStopped = false, musicBack = false;
  std::string remembered;
  uint32_t waitAfterSeOff = 0;
  const int musicY = 108 + 12;
  std::vector<Step> steps = Join({
      ClickItem(150, CFG_TAB1),
      // Pressed on the track far left of the knob, dragged past the right end.
      {{300,
        [&] {
          MoveTo(205, musicY);
          SetButton(0, true);
        }},
       {400,
        [&] {
          attenHeld[0] = g_nBgmAtten;
          channelHeld[0] = ch[SOUND_BGM].m_nAttenuation;
          MoveTo(420, musicY);
        }},
       {500,
        [&] {
          attenHeld[1] = g_nBgmAtten;
          channelHeld[1] = ch[SOUND_BGM].m_nAttenuation;
          SetButton(0, false);
        }}},
      ClickAt(650, 200 + 4 + 38, 205 + 12),  // sound effects at 75
      ClickItem(800, CFG_BGM_TOGGLE),        // music off
      {{950,
        [&] {
          musicStopped = !ch[SOUND_BGM].m_szName[0];
          remembered = NodeText(ListFind(g_ScriptFrame.variables, "bgm"));
        }}},
      ClickItem(1000, CFG_BGM_TOGGLE),  // and on again
      {{1150,
        [&] {
          musicBack = ch[SOUND_BGM].m_szName[0] != 0;
          // A script waits for a sound effect on the first slot.
          ASSERT_EQ(SoundPlayFile(se.c_str(), SOUND_SE), 1);
          ch[SOUND_SE].m_nPlayMode = SPM_WAIT;
          g_nSeMode = SPM_WAIT;
          g_nWaitState = PND_BUSY;
        }}},
      ClickItem(1200, CFG_SE_TOGGLE),  // sound effects off
      {{1350, [&] { waitAfterSeOff = g_nWaitState; }}},
      ClickItem(1400, CFG_CHARA_LAST),        // "da" and the "h" voices off
      ClickAt(1550, 383 + 4 + 76, 468 + 12),  // and their level at 50
      ClickItem(1700, 32),                    // table-B voices off
      ClickItem(1850, CFG_DUCK_ON),
      ClickItem(2000, CFG_RETURN1),
  });
  EXPECT_EQ(Open(steps), 0);
  EXPECT_EQ(attenHeld[0], 100);
  EXPECT_EQ(channelHeld[0], 100);
  EXPECT_EQ(attenHeld[1], 0);
  EXPECT_EQ(channelHeld[1], 0);
  EXPECT_EQ(g_nBgmAtten, 0);
  // The movie player follows the music's level.
  EXPECT_EQ(g_app.m_pEngine->m_MovieMode.m_DirectShow.GetVolume(), 0);
  EXPECT_EQ(g_nSeAtten, 75);
  EXPECT_EQ(ch[SOUND_ENV].m_nAttenuation, 75);
  EXPECT_EQ(ch[SOUND_SE].m_nAttenuation, 75);
  EXPECT_TRUE(musicStopped);
  EXPECT_EQ(remembered, "cfgbgm.wav");
  EXPECT_TRUE(musicBack);
  EXPECT_EQ(g_bBgmOn, 1);
  EXPECT_EQ(g_bSeOn, 0);
  EXPECT_EQ(waitAfterSeOff, (uint32_t)PND_NONE);
  EXPECT_FALSE(ch[SOUND_SE].m_szName[0]);
  for (int i = 0; i < 128; i++) {
    const bool shared = i == 4 || (i >= 7 && i <= 20);
    EXPECT_EQ(g_abCharaVoiceOn[i], shared ? 0 : 1) << i;
    EXPECT_EQ(g_anCharaVoiceAtten[i], shared ? 50 : 0) << i;
  }
  EXPECT_EQ(g_nVoiceGroupBits, 2);
  EXPECT_EQ(g_bDuckOnVoice, 1);

  g_nSeMode = 0;
  if (hadVariables)
    ListUnlink(&bgm);
  else
    ListClear(&g_ScriptFrame.variables);
}

TEST_F(ConfigScreen, InitializeAsksFirst) {
  struct Case {
    const char* name;
    bool picture;
    int answerX;  // the yes/no button clicked, 0 for none
    bool restored;
  } cases[] = {
      {"yes", true, 324, true},
      {"no", true, 476, false},
      {"no picture: the box, answered OK", false, 0, true},
  };
  for (const Case& c : cases) {
    if (!c.picture) RemovePicture("init_yn.abm");
    g_nTextSpeed = 0;
    g_nBgmAtten = 10;
    g_abCharaVoiceOn[4] = 0;
    g_nAutoMinSec = 3;
    g_bSoundFadeOut = 0;
    snprintf(g_szFontFace, sizeof g_szFontFace, "%s", "FaceB");
    int speedLook = -1;
    std::vector<Step> steps = ClickItem(150, CFG_INITIALIZE0);
    if (c.answerX) steps = Join({steps, ClickAt(700, c.answerX, 338)});
    steps = Join({steps, {{1400, [&] { speedLook = LookAt(607, 277).first; }}}, ClickItem(1500, CFG_RETURN0)});
    EXPECT_EQ(Open(steps), 0) << c.name;
    EXPECT_EQ(g_nTextSpeed, c.restored ? 3 : 0) << c.name;
    EXPECT_EQ(g_nBgmAtten, c.restored ? 65 : 10) << c.name;
    EXPECT_EQ(g_abCharaVoiceOn[4], c.restored ? 1 : 0) << c.name;
    EXPECT_STREQ(g_szFontFace, c.restored ? kFaces[0] : "FaceB") << c.name;
    // The page is drawn again from the restored record.
    EXPECT_EQ(speedLook, c.restored ? 72 : 0) << c.name;
    // Neither has an item: initialize leaves them.
    EXPECT_EQ(g_nAutoMinSec, 3) << c.name;
    EXPECT_EQ(g_bSoundFadeOut, 0) << c.name;
    std::vector<std::string> boxes = Boxes();
    EXPECT_EQ(boxes.size(), c.picture ? 0u : 1u) << c.name;
    if (!c.picture && !boxes.empty()) {
      EXPECT_NE(boxes[0].find(reinterpret_cast<const char*>(u8"確認 | 初期化してもよろしいですか？")),
                std::string::npos);
    }
    PutPicture("init_yn.abm", Question());
    ReleaseAll();
  }
}

TEST_F(ConfigScreen, ACloseDuringTheQuestionRestoresNothingAndAsksNoMore) {
  g_nTextSpeed = 0;
  // The question, then a hook behind it that keeps the test's window.
  EXPECT_EQ(Open(Join({ClickItem(150, CFG_INITIALIZE0),
                       {{500, [] { SwallowClosesFromHere(); }},
                        {600, [] { PostMessageA(mainWindow->m_hWnd, WM_CLOSE, 0, 0); }}}}),
                 false),
            -1);
  EXPECT_LT(ended, 2000u);
  EXPECT_EQ(g_nTextSpeed, 0);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(screen.m_bCloseRequested, 1);
  EXPECT_EQ(g_bConfigConfirming, 0);
}

TEST_F(ConfigScreen, CancelLeavesAndMissingPicturesEndAtOnce) {
  EXPECT_EQ(Open(Join({ClickItem(150, 10), ClickAt(300, 10, 590, 1)})), 0);
  EXPECT_EQ(g_nTextSpeed, 1);
  for (const char* missing : {"cfm_bk0.bmp", "cfm_cp.abm"}) {
    RemovePicture(missing);
    CConfigMode fresh;
    fresh.m_pTables = &engine->m_MulTable[0][0];
    EXPECT_EQ(fresh.Execute(mainWindow->m_hWnd, &mainWindow->m_HookList, engine->DisplayDesc(), engine->BaseDesc(),
                            engine->PreviousDesc(), g_app.m_pKeyManager),
              -1)
        << missing;
    mainWindow->m_HookList.Remove(&fresh);
    PutPicture(missing, missing[4] == 'b' ? Background(kPage0) : Chip());
  }
}

}  // namespace
