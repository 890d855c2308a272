// The brand logo screen: its fades and holds step by step, Ctrl and cancel,
// missing pictures, a sound on the first sound-effect channel that holds the
// logos, and that leaving the screen stops that channel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/key_manager.h"
#include "screens/bland_logo.h"
#include "screens_fixture.h"
#include "sound/sound.h"

namespace {

using plat::Key;
using screens_test::GamePixel;
using screens_test::ScreenTest;
using screens_test::Step;

// Solid logos; the first byte of a pixel (blue) tells them apart.
constexpr int kBlue1 = 200, kBlue2 = 30;

imagegen::Bytes SolidBmp(int b, int g, int r) {
  imagegen::Picture p(800, 600, imagegen::Argb(255, r, g, b));
  return imagegen::WriteBmp24(p);
}

// Records each present: the time and the blue byte of the display's first pixel.
struct RecordingLogo : CBlandLogo {
  struct Shown {
    DWORD at;
    int blue;
  };
  std::vector<Shown> shown;
  void Present(int x, int y, int w, int h, int sx, int sy, HDC dc) override {
    if (m_nResult != -1) shown.push_back({GetProgramTime(), static_cast<BYTE*>(m_Display.pBits)[0]});
    CBlandLogo::Present(x, y, w, h, sx, sy, dc);
  }
};

class BlandLogo : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    PutPicture("ld_logo.bmp", SolidBmp(kBlue1, 100, 50));
    PutPicture("ld_logo2.bmp", SolidBmp(kBlue2, 160, 220));
  }
  // Runs the logo as the start-up step does.
  int Run(std::vector<Step> steps = {}) {
    steps.insert(steps.begin(), Step{0, [] { SwallowClosesFromHere(); }});
    steps.push_back(Step{20000, [] { PostMessageA(mainWindow->m_hWnd, WM_CLOSE, 0, 0); }});
    Drive(steps);
    logo.m_hWnd = mainWindow->m_hWnd;
    logo.m_pHookList = &mainWindow->m_HookList;
    logo.m_pKeyManager = g_app.m_pKeyManager;
    logo.m_Display = engine->DisplayDesc();
    logo.m_pTables = &engine->m_MulTable[0][0];
    mainWindow->m_HookList.Add(&logo);
    start = GetProgramTime();
    int result = logo.Execute(engine->DisplayDesc(), engine->BaseDesc(), mainWindow->m_hWnd);
    ended = GetProgramTime() - start;
    StopDriving();
    mainWindow->m_HookList.Remove(&logo);
    return result;
  }
  std::vector<int> Blues() {
    std::vector<int> out;
    for (auto& s : logo.shown) out.push_back(s.blue);
    return out;
  }
  // The levels of a fade in by 8 and out by 16.
  std::vector<int> FadeIn(int blue, int steps = 31) {
    std::vector<int> out;
    for (int k = 1; k <= steps; k++) out.push_back(engine->m_MulTable[8 * k][blue]);
    out.push_back(blue);
    return out;
  }
  std::vector<int> FadeOut(int blue, int steps = 15) {
    std::vector<int> out;
    for (int k = 0; k < steps; k++) out.push_back(engine->m_MulTable[240 - 16 * k][blue]);
    out.push_back(0);
    return out;
  }
  static std::vector<int> Cat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }
  DWORD At(size_t present) const { return logo.shown.at(present).at - start; }

  RecordingLogo logo;
  DWORD start = 0, ended = 0;
};

TEST_F(BlandLogo, BothLogosFadeInHoldASecondAndFadeOut) {
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Blues(), Cat({FadeIn(kBlue1), FadeOut(kBlue1), FadeIn(kBlue2), FadeOut(kBlue2)}));
  ASSERT_EQ(logo.shown.size(), 96u);
  for (size_t i = 1; i < 31; i++) EXPECT_GE(At(i) - At(i - 1), 15u);
  // The holds: one second between the end of a fade-in and the first step out.
  EXPECT_GE(At(32) - At(31), 1000u);
  EXPECT_LE(At(32) - At(31), 1010u);
  EXPECT_GE(At(80) - At(79), 1000u);
  EXPECT_LE(At(80) - At(79), 1040u);
  // The game's picture went to the back buffer; the display ends black.
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(engine->m_pBackBuffer->m_pPixels)[0] & 0xFFFFFF, GamePixel(0, 0));
  EXPECT_EQ(DisplayPx(400, 300), 0u);
  EXPECT_EQ(logo.m_Logo.m_pPixels, nullptr);
}

TEST_F(BlandLogo, CtrlHeldFromTheStartTakesOneStepAFade) {
  EXPECT_EQ(Run({{0, [] { SetKey(Key::LCtrl, true); }}}), 0);
  EXPECT_EQ(Blues(), Cat({FadeIn(kBlue1, 1), FadeOut(kBlue1, 1), FadeIn(kBlue2, 1), FadeOut(kBlue2, 1)}));
  EXPECT_LT(ended, 150u);
}

TEST_F(BlandLogo, CancelEndsAtOnceAfterTheFadeItInterrupts) {
  // During the first hold: no fade-out, the first logo stays.
  EXPECT_EQ(Run({{800, [] { SetKey(Key::Space, true); }}}), 0);
  EXPECT_EQ(Blues(), FadeIn(kBlue1));
  EXPECT_LT(ended, 820u);
  EXPECT_EQ(DisplayPx(0, 0) & 0xFF, (uint32_t)kBlue1);
  ReleaseAll();
  // During the first fade: the fade shows its final picture, then the end.
  logo.shown.clear();
  EXPECT_EQ(Run({{60, [] { SetButton(1, true); }}}), 0);
  std::vector<int> blues = Blues();
  ASSERT_GE(blues.size(), 2u);
  EXPECT_LT(blues.size(), 10u);
  EXPECT_EQ(blues.back(), kBlue1);
  EXPECT_LT(ended, 150u);
}

TEST_F(BlandLogo, DecideDoesNotShortenTheFadesOrTheHolds) {
  EXPECT_EQ(Run({{100, [] { SetKey(Key::Return, true); }}, {200, [] { SetKey(Key::Return, false); }},
                 {1000, [] { SetButton(0, true); }}, {1100, [] { SetButton(0, false); }}}),
            0);
  EXPECT_EQ(logo.shown.size(), 96u);
  EXPECT_GE(ended, 2 * (31 * 15 + 1000 + 15 * 15u));
}

TEST_F(BlandLogo, MissingPictures) {
  RemovePicture("ld_logo.bmp");
  EXPECT_EQ(Run(), -1);
  EXPECT_TRUE(logo.shown.empty());
  EXPECT_EQ(DisplayPx(10, 10), GamePixel(10, 10));
  EXPECT_TRUE(Boxes().empty());

  // Without the second logo the screen ends on black after the first.
  PutPicture("ld_logo.bmp", SolidBmp(kBlue1, 100, 50));
  RemovePicture("ld_logo2.bmp");
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Blues(), Cat({FadeIn(kBlue1), FadeOut(kBlue1)}));
  EXPECT_EQ(DisplayPx(10, 10), 0u);
}

TEST_F(BlandLogo, ASoundOnTheFirstEffectChannelHoldsTheLogos) {
  SoundChannel& se = g_SoundSystem.m_aChannel[SOUND_SE];
  const std::string sound = PutSound("logo_se.wav", 1500);
  DWORD lastHeard = 0, silentAt = 0;
  auto watch = [&] {
    if (se.m_szName[0]) lastHeard = GetProgramTime() - start;
    if (!silentAt && !se.m_szName[0]) silentAt = GetProgramTime() - start;
  };
  std::vector<Step> steps{{0, [&] { ASSERT_EQ(SoundPlayFile(sound.c_str(), SOUND_SE), 1); }}};
  for (DWORD t = 100; t < 8000; t += 5) steps.push_back({t, watch});
  EXPECT_EQ(Run(steps), 0);
  ASSERT_GE(silentAt, 1500u);
  ASSERT_EQ(logo.shown.size(), 96u);
  // The first hold lasts until a second after the sound was last heard
  // (stopping the ended sound itself takes a while).
  EXPECT_GE(At(32), lastHeard + 1000u);
  EXPECT_LE(At(32), silentAt + 1000u + 10u);

  // A sound still playing keeps the second logo until the player decides;
  // leaving stops it.
  const std::string longSound = PutSound("logo_long.wav", 8000);
  logo.shown.clear();
  EXPECT_EQ(Run({{0, [] { SetKey(Key::LCtrl, true); }},
                 {40, [&] { ASSERT_EQ(SoundPlayFile(longSound.c_str(), SOUND_SE), 1); }},
                 {50, [] { SetKey(Key::LCtrl, false); }},
                 {1500, [] { SetKey(Key::Return, true); }},
                 {1560, [] { SetKey(Key::Return, false); }}}),
            0);
  EXPECT_GE(ended, 1560u);
  EXPECT_LT(ended, 1560u + 15 * 16 + 50);
  EXPECT_EQ(se.m_szName[0], 0);
}

}  // namespace
