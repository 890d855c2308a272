// The commands that draw: "wndon" and "wndoff" fade the current window in
// and out on the virtual clock, "cls" clears a window, and "ggon" draws a
// gauge's bar.
#include <cstring>
#include <string>

#include "base/base.h"
#include "gfx/virtual_screen.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_records.h"
#include "scene_fixture.h"
#include "screens/config.h"
#include "script/commands.h"
#include "script/line_step.h"

namespace scene_test {
namespace {

class WindowFades : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    g_bEffectCut = 0;
    window()->shown = kWindowHiddenForEffect;
  }
  void TearDown() override {
    FreeWindowRecords();
    g_nCurWindow = -1;
    g_bEffectCut = 0;
    SceneTest::TearDown();
  }
  // Runs a command handler on an argument list such as "(0, 500)"; the
  // virtual milliseconds it took.
  static DWORD Command(void (*handler)(), const char* args) {
    const char* p = args;
    ParseArgList(g_ArgSlots, &p, g_ArgTypes);
    const DWORD start = GetProgramTime();
    handler();
    return GetProgramTime() - start;
  }
  // A pixel inside the window's frame, away from its border and buttons.
  static constexpr int kInX = kWinX + 300, kInY = kWinY + 120;
};

TEST_F(WindowFades, WndOnFadesTheWindowInOverTheDefaultTime) {
  ASSERT_EQ(ScreenPx(kInX, kInY), ScenePx(kInX, kInY));
  const DWORD took = Command(CmdWndOn, "(0)");
  EXPECT_GE(took, 100u);
  EXPECT_LT(took, 200u);
  EXPECT_EQ(window()->shown, kWindowShown);
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_EQ(g_bRunFrameProc, 0);
  // The window over the scene, on the presented screen and the picture.
  const uint32_t shown = ScreenPx(kInX, kInY);
  EXPECT_FALSE(Near(shown, ScenePixel(kInX, kInY), 8));
  EXPECT_TRUE(Near(WindowPx(CapturePicture(), kInX, kInY), shown));
  // A window that is shown already is left alone.
  EXPECT_LT(Command(CmdWndOn, "(500)"), 33u);
}

TEST_F(WindowFades, WndOnEndsAtOnceWithTheEffectCutOrWhileSkipping) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    window()->shown = kWindowHiddenForEffect;
    g_bEffectCut = mode == 0 ? 1 : 0;
    g_nMessageMode = mode == 0 ? MM_NORMAL : MM_SKIP;
    EXPECT_LT(Command(CmdWndOn, "(2000)"), 33u);
    EXPECT_EQ(window()->shown, kWindowShown);
    EXPECT_EQ(g_nWaitState, PND_NONE);
  }
}

TEST_F(WindowFades, WndOffHidesAtOnceOrFadesOut) {
  Command(CmdWndOn, "(0)");
  // 0: at once, without a wait state.
  EXPECT_LT(Command(CmdWndOff, "(0)"), 33u);
  EXPECT_EQ(window()->shown, kWindowHiddenForEffect);
  EXPECT_EQ(ScreenPx(kInX, kInY), ScenePixel(kInX, kInY));

  Command(CmdWndOn, "(0)");
  const DWORD took = Command(CmdWndOff, "(300)");
  EXPECT_GE(took, 300u);
  EXPECT_LT(took, 400u);
  EXPECT_EQ(window()->shown, kWindowHiddenForEffect);
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_EQ(ScreenPx(kInX, kInY), ScenePixel(kInX, kInY));
  // Hidden already: nothing.
  EXPECT_LT(Command(CmdWndOff, "(300)"), 33u);
}

TEST_F(WindowFades, WithoutACurrentWindowTheFadesShowTheirBox) {
  g_nCurWindow = -1;
  Command(CmdWndOn, "(0)");
  Command(CmdWndOff, "(0)");
  const std::string box = U8(u8"box デバッグ | カレントウィンドウが指定されていません。 -> IDOK");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{box, box}));
}

TEST_F(WindowFades, ClsClearsTheTextAndRedrawsTheWindow) {
  g_nTextSpeed = 3;
  StartMessage("波の音が聞こえる。");
  Pass();
  const int textX = kWinX + kOriginX + g_nGlyphWidth / 2, textY = kWinY + kOriginY + g_nFontSize / 2;
  int before = 0;
  for (int x = kWinX + kOriginX; x < kWinX + kOriginX + 9 * g_nGlyphWidth; x++)
    before += Near(ScreenPx(x, textY), 0xFFFFFF, 8);
  ASSERT_GT(before, 5);
  Command(CmdCls, "(0)");
  int after = 0;
  for (int x = kWinX + kOriginX; x < kWinX + kOriginX + 9 * g_nGlyphWidth; x++)
    after += Near(ScreenPx(x, textY), 0xFFFFFF, 8);
  EXPECT_EQ(after, 0);
  EXPECT_NE(ScreenPx(textX, textY), ScenePx(textX, textY));  // the frame is there
  EXPECT_EQ(std::vector<int>({window()->cursorX, window()->cursorY, window()->column, window()->line}),
            std::vector<int>({kOriginX, kOriginY, 0, 0}));
}

TEST_F(WindowFades, GgOnTintsTheFilledPartOfTheBar) {
  Command(CmdGg, "(1, 0)");
  Command(CmdGg, "(0, 1, 200, 10)");
  Command(CmdGg, "(0, 2, 100, 50)");
  Command(CmdGg, "(0, 4, 200)");
  Command(CmdGg, "(0, 8, 50)");
  Command(CmdGg, "(0, 6, 0xFF0000)");
  Command(CmdGgOn, "(0, 0)");
  EXPECT_EQ(Gauge(0)->shown, 1);
  // Half the width, from the top row to two rows below the bottom row.
  for (int y : {50, 59, 61}) {
    EXPECT_EQ(ScreenPx(100, y), 0xFF0000u) << y;
    EXPECT_EQ(ScreenPx(199, y), 0xFF0000u) << y;
    EXPECT_EQ(ScreenPx(200, y), ScenePx(200, y)) << y;
  }
  EXPECT_EQ(ScreenPx(150, 62), ScenePx(150, 62));
  EXPECT_EQ(ScreenPx(150, 49), ScenePx(150, 49));

  // With a duration only the area is restored; slot 0 carries the gauge.
  Command(CmdGgOn, "(0, 500)");
  EXPECT_EQ(ScreenPx(150, 55), ScenePx(150, 55));
  EXPECT_EQ(g_EffectQueue[0].code, kEffectGauge);
  EXPECT_EQ(std::vector<int>(g_EffectQueue[0].p, g_EffectQueue[0].p + 5), std::vector<int>({100, 50, 200, 10, 500}));
  EXPECT_EQ(g_nWaitState, PND_NONE);

  // A bar that reaches past the screen is cut at its edge.
  Command(CmdGg, "(0, 2, 700, 595)");
  Command(CmdGg, "(0, 7, 400)");
  Command(CmdGgOn, "(0, 0)");
  EXPECT_EQ(ScreenPx(799, 599), 0xFF0000u);
}

}  // namespace
}  // namespace scene_test
