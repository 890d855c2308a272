// Message windows: hiding and showing by the right click and the left click,
// the hover of the window buttons, their functions and pressed look, the
// window select, the menu bar of the full-screen modes, and one typed window
// as the player sees it.
#include "base/globals.h"
#include "scene/message_window.h"

#include <sys/stat.h>

#include <string>

#include "app/app_base.h"
#include "app/display.h"
#include "app/key_manager.h"
#include "gfx/virtual_screen.h"
#include "platform/internal/backend.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/scene.h"
#include "scene_fixture.h"
#include "screens/config.h"

namespace plat::user {
EventSink* TheSink();
}

namespace scene_test {
namespace {

class Windows : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // A message typed and waiting at its line prompt.
    g_nTextSpeed = 3;
    StartMessage("波の音が聞こえる。");
    Pass();
    ASSERT_EQ(g_nWaitState, PND_PPROMPT);
  }
  // The colour at the middle of a button's cell on the presented screen.
  static uint32_t ButtonPx(int buttonX) { return ScreenPx(kWinX + buttonX + kButtonW / 2, kWinY + kButtonY + 10); }
  static uint32_t Cell(int n) { return kButtonCells[n] & 0xFFFFFF; }
  void Hover(int buttonX) {
    Pointer(kWinX + buttonX + 5, kWinY + kButtonY + 5);
    OnMouseMove(mainWindow->m_hWnd);
  }
  // Pixels of the window's rectangle that differ from the scene.
  static int WindowVersusScene() {
    int n = 0;
    for (int y = kWinY; y < kWinY + kWinH; y++)
      for (int x = kWinX; x < kWinX + kWinW; x++) n += ScreenPx(x, y) != ScenePx(x, y);
    return n;
  }
};

TEST_F(Windows, RightClickHidesTheWindowAndAClickBringsItBack) {
  std::vector<uint32_t> typed = ScreenCopy();
  OnRightClick();
  EXPECT_EQ(window()->shown, kWindowHiddenByPlayer);
  EXPECT_EQ(WindowVersusScene(), 0);
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
  // The presented picture too.
  std::vector<uint8_t> picture = CapturePicture();
  EXPECT_EQ(WindowPx(picture, kWinX + 100, kWinY + 100), ScenePx(kWinX + 100, kWinY + 100));

  // The left click shows the window with its page and does not end the prompt.
  OnClick(1);
  EXPECT_EQ(window()->shown, kWindowShown);
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);
  // The page is back as it was typed (the prompt icon aside).
  EXPECT_EQ(ChangedPixels(typed, kWinX + kOriginX, kWinY + kOriginY, 9 * g_nGlyphWidth, g_nFontSize), 0);
  OnClick(1);
  EXPECT_EQ(g_nWaitState, PND_NONE);
}

TEST_F(Windows, RightClickTogglesAndLeavesWindowsHiddenForAnEffect) {
  OnRightClick();
  OnRightClick();
  EXPECT_EQ(window()->shown, kWindowShown);
  EXPECT_GT(WindowVersusScene(), 1000);
  window()->shown = kWindowHiddenForEffect;
  OnRightClick();
  EXPECT_EQ(window()->shown, kWindowHiddenForEffect);
}

TEST_F(Windows, HoverDrawsTheButtonUnderThePointer) {
  EXPECT_TRUE(Near(ButtonPx(kAutoX), Cell(0)));
  Hover(kAutoX);
  EXPECT_TRUE(Near(ButtonPx(kAutoX), Cell(1)));
  EXPECT_TRUE(Near(ButtonPx(kLogX), Cell(0)));
  Hover(kLogX);
  EXPECT_TRUE(Near(ButtonPx(kAutoX), Cell(0)));
  EXPECT_TRUE(Near(ButtonPx(kLogX), Cell(1)));
  // Overlapping buttons: the later one in the chain is hovered.
  ButtonRecord* log = window()->buttons->next;
  log->image.x = kAutoX + 20;
  Pointer(kWinX + kAutoX + 30, kWinY + kButtonY + 5);
  OnMouseMove(mainWindow->m_hWnd);
  EXPECT_TRUE(Near(ScreenPx(kWinX + kAutoX + 40, kWinY + kButtonY + 10), Cell(1)));
  EXPECT_TRUE(Near(ScreenPx(kWinX + kAutoX + 5, kWinY + kButtonY + 10), Cell(0)));
  // The hover reached the window.
  std::vector<uint8_t> picture = CapturePicture();
  EXPECT_TRUE(Near(WindowPx(picture, kWinX + kAutoX + 40, kWinY + kButtonY + 10), Cell(1)));
}

TEST_F(Windows, HoverDrawsTheButtonsAgainOnlyWhenTheirLookMayHaveChanged) {
  // A mark on a button's pixels of the presented screen, not presented: the
  // hover of the next pass leaves it only if it draws nothing.
  auto mark = [](int buttonX) {
    reinterpret_cast<uint32_t*>(g_pPixScreen)[(kWinY + kButtonY + 10) * 800 + kWinX + buttonX + kButtonW / 2] =
        0x123456;
  };
  const uint32_t kMark = 0x123456;
  Hover(kAutoX);
  ASSERT_TRUE(Near(ButtonPx(kAutoX), Cell(1)));
  mark(kAutoX);
  for (int i = 0; i < 3; i++) OnMouseMove(mainWindow->m_hWnd);
  EXPECT_EQ(ButtonPx(kAutoX), kMark) << "drawn again with the pointer still";

  // Another button under the pointer: both are drawn anew.
  Hover(kLogX);
  EXPECT_TRUE(Near(ButtonPx(kAutoX), Cell(0)));
  EXPECT_TRUE(Near(ButtonPx(kLogX), Cell(1)));

  // Something put on the window away from the buttons changes nothing; over
  // a button, the next pass draws its hover look again.
  mark(kLogX);
  PresentArea(0, 0, 40, 40);
  OnMouseMove(mainWindow->m_hWnd);
  EXPECT_EQ(ButtonPx(kLogX), kMark);
  PresentArea(kWinX + kLogX, kWinY + kButtonY, 8, 8);
  OnMouseMove(mainWindow->m_hWnd);
  EXPECT_TRUE(Near(ButtonPx(kLogX), Cell(1)));

  // Auto mode switched on elsewhere (the hot key) shows on the next pass.
  g_bAutoMode = 1;
  OnMouseMove(mainWindow->m_hWnd);
  EXPECT_TRUE(Near(ButtonPx(kAutoX), Cell(2)));
  g_bAutoMode = 0;
}

TEST_F(Windows, AutoModeButtonTogglesAndShowsItsPressedCell) {
  Hover(kAutoX);
  OnClick(1);
  EXPECT_EQ(g_bAutoMode, 1);
  EXPECT_EQ(g_nWaitState, PND_PPROMPT);  // the button took the click
  Hover(kLogX);
  EXPECT_TRUE(Near(ButtonPx(kAutoX), Cell(2)));  // pressed while auto mode is on
  Hover(kAutoX);
  EXPECT_TRUE(Near(ButtonPx(kAutoX), Cell(2)));
  OnClick(1);
  EXPECT_EQ(g_bAutoMode, 0);
  Hover(kLogX);
  EXPECT_TRUE(Near(ButtonPx(kAutoX), Cell(0)));
}

TEST_F(Windows, CallLogPostsOneWheelStepUp) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE)) {
  }
  Hover(kLogX);
  OnClick(1);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 0x10000u);
  EXPECT_EQ(msg.lParam, 0);
}

TEST_F(Windows, StartSkipDoesNothingWhenLocked) {
  snprintf(window()->buttons->name, sizeof window()->buttons->name, "startskip");
  Hover(kAutoX);
  g_nMessageMode = MM_LOCKED;
  OnClick(1);
  EXPECT_EQ(g_nMessageMode, MM_LOCKED);
  g_nMessageMode = MM_NORMAL;
  OnClick(1);
  EXPECT_EQ(g_nMessageMode, MM_SKIP);
}

TEST_F(Windows, ButtonDownLooksPressedAndAReleaseOffItLeavesNoLatch) {
  snprintf(window()->buttons->name, sizeof window()->buttons->name, "none");
  Hover(kAutoX);
  OnClickPress();
  EXPECT_TRUE(Near(ButtonPx(kAutoX), Cell(2)));
  EXPECT_EQ(window()->buttons->pressLatch, 2);
  // Released elsewhere: the click ends the prompt and the button is normal again.
  Pointer(5, 5);
  OnClick(1);
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_EQ(window()->buttons->pressLatch, 0);
  g_nWaitState = PND_PPROMPT;
  Hover(kAutoX);
  EXPECT_TRUE(Near(ButtonPx(kAutoX), Cell(1)));
}

// A press where the pointer has only just arrived: the button hovered before
// looks normal again and the one under the press looks pressed.
TEST_F(Windows, APressTakesTheButtonUnderIt) {
  for (ButtonRecord* b = window()->buttons; b; b = b->next) snprintf(b->name, sizeof b->name, "none");
  Hover(kAutoX);
  Pointer(kWinX + kLogX + 5, kWinY + kButtonY + 5);
  OnClickPress();
  EXPECT_TRUE(Near(ButtonPx(kAutoX), Cell(0)));
  EXPECT_TRUE(Near(ButtonPx(kLogX), Cell(2)));
  EXPECT_EQ(window()->buttons->next->pressLatch, 2);
}

TEST_F(Windows, WindowSelectTakesTheShownState) {
  ASSERT_EQ(CreateMessageWindows(3), 1);
  MessageWindow(0)->shown = kWindowShown;
  SelectMessageWindow(2);
  EXPECT_EQ(g_nCurWindow, 2);
  EXPECT_EQ(MessageWindow(2)->shown, kWindowShown);
  SelectMessageWindow(3);
  EXPECT_EQ(g_nCurWindow, 2);
  SelectMessageWindow(-1);
  EXPECT_EQ(g_nCurWindow, 2);
  EXPECT_EQ(AnyMsgWindowShown(), 1);
  EXPECT_EQ(AnyMsgWindowHiddenByPlayer(), 0);
  MessageWindow(1)->shown = kWindowHiddenByPlayer;
  EXPECT_EQ(AnyMsgWindowHiddenByPlayer(), 1);
}

TEST_F(Windows, MenuBarFollowsThePointerInTheFullScreenModes) {
  HWND hWnd = mainWindow->m_hWnd;
  int x = 0, y = 0;
  g_nDisplayMode = 1;
  g_bMenuShown = 1;
  Pointer(100, 300);
  EXPECT_EQ(TrackMenuBar(hWnd, &y, &x), 1);
  EXPECT_EQ(g_bMenuShown, 0);
  EXPECT_EQ(GetMenu(hWnd), nullptr);
  Pointer(100, 0);
  TrackMenuBar(hWnd, &y, &x);
  EXPECT_EQ(g_bMenuShown, 1);
  EXPECT_EQ(GetMenu(hWnd), g_hMenu);
  // In window mode the bar stays as it is.
  g_nDisplayMode = 0;
  Pointer(100, 300);
  TrackMenuBar(hWnd, &y, &x);
  EXPECT_EQ(g_bMenuShown, 1);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 300);
  EXPECT_EQ(TrackMenuBar(nullptr, &y, &x), 0);
}

TEST_F(Windows, RedrawWithoutWindowsLeavesTheSystemSpritesPending) {
  RedrawScene(1);
  EXPECT_EQ(engine->m_bSystemSpritesPending, 1);
  EXPECT_EQ(WindowVersusScene(), 0);
  // The next window shown rebuilds the scene with them first.
  ShowMessageWindow(window(), 1, 1);
  EXPECT_EQ(engine->m_bSystemSpritesPending, 0);
  EXPECT_GT(WindowVersusScene(), 1000);
}

// The inputs releasing themselves a few passes after the handler started
// waiting for them.
int g_releaseIn = 0;
void ReleasingFrameProc() {
  if (g_releaseIn > 0 && --g_releaseIn == 0) {
    plat::user::TheSink()->OnKey(plat::Key::Return, false);
    POINT o = plat::user::TheSink()->ClientOrigin();
    plat::user::TheSink()->OnPointerButton(1, false, 400 + o.x, 300 + o.y);
  }
  AdvFrameCallback();
}

TEST_F(Windows, TheDecideAndCancelInputsThroughTheDispatch) {
  CKeyManager keys;
  ASSERT_EQ(keys.Init(mainWindow->m_hWnd), 1);
  keys.SetClientSize(800, 600);
  CKeyManager* unreadKeys = g_app.m_pKeyManager;
  g_app.m_pKeyManager = engine->m_pKeyManager = &keys;
  g_pfnFrameProc = ReleasingFrameProc;
  plat::EventSink* sink = plat::user::TheSink();
  POINT o = sink->ClientOrigin();
  sink->OnPointerMove(400 + o.x, 300 + o.y);
  // A right click hides the window; Return shows it again; Return ends the prompt.
  sink->OnPointerButton(1, true, 400 + o.x, 300 + o.y);
  g_releaseIn = 3;
  engine->DispatchInput();
  EXPECT_EQ(window()->shown, kWindowHiddenByPlayer);
  for (uint32_t after : {PND_PPROMPT, PND_NONE}) {
    sink->OnKey(plat::Key::Return, true);
    g_releaseIn = 3;
    engine->DispatchInput();
    EXPECT_EQ(window()->shown, kWindowShown);
    EXPECT_EQ(g_nWaitState, after);
  }
  g_pfnFrameProc = AdvFrameCallback;
  engine->m_pKeyManager = nullptr;
  g_app.m_pKeyManager = unreadKeys;
  keys.Release();
}

// One typed window as the player sees it, written beside the build for a
// look: the frame, the name in its plate, the text, the buttons.
TEST_F(Windows, TypedWindowPicture) {
  SceneTest::SetUp();
  g_nTextSpeed = 3;
  g_crShadow = 0x02000000;
  snprintf(g_szSpeakerName, sizeof g_szSpeakerName, "葵");
  StartMessage("[葵]「ねえ、聞こえる？　遠くで波が歌っているみたい。」");
  Pass();
  ASSERT_EQ(g_nWaitState, PND_PPROMPT);
  // The prompt icon's first frame.
  Advance(40);
  Pass();
  Pass();
  std::vector<uint8_t> picture = CapturePicture();
  const std::string dir = std::string(KIV_BINARY_DIR) + "/scene-captures";
  mkdir(dir.c_str(), 0755);
  EXPECT_TRUE(WriteBmp(dir + "/typed_window.bmp", picture));
  // The presented picture is the screen.
  int mismatches = 0;
  for (int y = kWinY; y < kWinY + kWinH; y++)
    for (int x = kWinX; x < kWinX + kWinW; x++) mismatches += WindowPx(picture, x, y) != ScreenPx(x, y);
  EXPECT_EQ(mismatches, 0);
  // Two lines of text: the quotation wrapped in a line of 20.
  EXPECT_EQ(window()->line, 2);
}

}  // namespace
}  // namespace scene_test
