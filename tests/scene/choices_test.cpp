// Choices and script buttons: the layout of a choice line in the window,
// the grey and highlighted items, the keyboard navigation (no wrap for
// choices, wrap for buttons), the pick into `reg`, the script-button click,
// the right click of the button wait, and the input actions.
#include "scene/choices.h"

#include <functional>
#include <string>

#include "app/display.h"
#include "app/key_manager.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "scene/scene_records.h"
#include "scene_fixture.h"
#include "script/frame.h"
#include "script/line_step.h"
#include "script/lists.h"

namespace scene_test {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

class Choices : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ListAppend("reg", &g_ScriptFrame.variables, '$', "", nullptr);
    window()->shown = kWindowShown;
  }
  void TearDown() override {
    FreeWindowRecords();
    g_nCurWindow = -1;
    SceneTest::TearDown();
  }
  void Choose(const char* line) { RunChoiceLine(&g_ScriptFrame, line); }
  static ChoiceRecord* Item(int n) { return g_apChoices[n]; }
  // Pixels of the item's rectangle in that colour.
  static int PixelsOf(int n, uint32_t colour) {
    const ChoiceRecord* c = Item(n);
    int count = 0;
    for (int y = kWinY + c->y; y < kWinY + c->y + c->h; y++)
      for (int x = kWinX + c->x; x < kWinX + c->x + c->w; x++) count += Near(ScreenPx(x, y), colour);
    return count;
  }
  static POINT PointerNow() {
    POINT p;
    GetMouseGamePos(&p);
    return p;
  }
  static void PointAt(int n) {
    const ChoiceRecord* c = Item(n);
    SetCursorGamePosXY(kWinX + c->x + 10, kWinY + c->y + 10);
  }
  static int Reg() {
    NamedValue* reg = ListFind(g_ScriptFrame.variables, "reg");
    EXPECT_EQ(reg->tag, '%');
    return NodeInt(reg);
  }
};

TEST_F(Choices, ChoiceLineLaysOutItsItemsInGreyAndWaits) {
  g_nMessageMode = MM_SKIP;
  window()->cursorY = kOriginY + 26;  // below one line of text
  Choose("/はい/いいえ/たぶん//");
  EXPECT_EQ(g_nWaitState, PND_SLCT);
  EXPECT_EQ(g_nChoiceCount, 3);
  EXPECT_EQ(g_nCurChoice, -1);
  EXPECT_EQ(g_nMessageMode, MM_NORMAL);  // a choice always stops skipping
  const int cell = g_nGlyphWidth, line = g_nFontSize + kLineGap;
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Item(i)->x, kOriginX);
    EXPECT_EQ(Item(i)->y, kOriginY + 26 + i * line);
    EXPECT_EQ(Item(i)->w, cell * kColumns);
    EXPECT_EQ(Item(i)->h, line);
    EXPECT_GT(PixelsOf(i, kChoiceGrey), 20);
    EXPECT_EQ(PixelsOf(i, kWhite), 0);
  }
  EXPECT_STREQ(Item(1)->text, "いいえ");
}

TEST_F(Choices, ALongItemGrowsAndPushesTheLaterItemsDown) {
  std::string text;
  for (int i = 0; i < kColumns + 3; i++) text += "波";
  Choose(("/" + text + "/いいえ//").c_str());
  const int line = g_nFontSize + kLineGap;
  EXPECT_EQ(Item(0)->h, 2 * line);
  EXPECT_EQ(Item(1)->y, kOriginY + 2 * line);
  EXPECT_EQ(Item(1)->h, line);
}

TEST_F(Choices, MoreThanFifteenItemsShowFifteenAndStillWait) {
  std::string line;
  for (int i = 0; i < 16; i++) line += "/あ";
  Choose((line + "//").c_str());
  EXPECT_EQ(g_nChoiceCount, kMaxChoices);
  EXPECT_EQ(g_nWaitState, PND_SLCT);
}

TEST_F(Choices, ItemsBelowTheWindowsEdgeAreToldWithTheLinesTheWindowLacks) {
  // The window is 200 high, its text starts at 72 and a line takes 26:
  // five items from the origin fit (the last text ends at 196).
  const struct {
    int cursorY;
    const char* line;
    const char* told;  // empty: no line
  } cases[] = {
      {kOriginY, "/あ/い/う/え/お//", ""},
      {kOriginY, "/あ/い/う/え/お/か//",
       "item 6 of the choice's 6 reaches below the window's edge (its height is 200), where nothing of it shows: "
       "the window lacks 1 line of 26 pixels"},
      {kOriginY + 26, "/あ/い/う/え/お/か/き//",
       "items 5 to 7 of the choice's 7 reach below the window's edge (its height is 200), where nothing of them "
       "shows: the window lacks 3 lines of 26 pixels | expected: a window at least 274 pixels high"},
  };
  ASSERT_EQ(g_nFontSize + kLineGap, 26);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    window()->cursorY = (int16_t)c.cursorY;
    testing::internal::CaptureStderr();
    Choose(c.line);
    const std::string lines = testing::internal::GetCapturedStderr();
    if (c.told[0]) {
      EXPECT_NE(lines.find(c.told), std::string::npos) << lines;
    } else {
      EXPECT_EQ(lines, "");
    }
    EXPECT_EQ(g_nWaitState, PND_SLCT);  // the list waits as it always did
    g_nWaitState = PND_NONE;
  }
}

TEST_F(Choices, UpAndDownMoveTheHighlightWithoutWrapping) {
  Choose("/はい/いいえ/たぶん//");
  // Down without a highlight goes to the first item; the pointer follows.
  OnInputAction(8);
  EXPECT_EQ(g_nCurChoice, 0);
  const POINT p = PointerNow();
  EXPECT_EQ(p.x, kWinX + kOriginX + 4);
  EXPECT_EQ(p.y, kWinY + Item(0)->y + Item(0)->h - 5);
  EXPECT_GT(PixelsOf(0, kWhite), 20);
  EXPECT_EQ(PixelsOf(0, kChoiceGrey), 0);
  OnInputAction(4);  // Up at the first item
  EXPECT_EQ(g_nCurChoice, 0);
  OnInputAction(8);
  OnInputAction(8);
  OnInputAction(8);  // Down at the last item
  EXPECT_EQ(g_nCurChoice, 2);
  EXPECT_GT(PixelsOf(0, kChoiceGrey), 20);
  EXPECT_EQ(PixelsOf(0, kWhite), 0);
  OnInputAction(4);
  EXPECT_EQ(g_nCurChoice, 1);
  // Nothing while the player has hidden the window.
  window()->shown = kWindowHiddenByPlayer;
  OnInputAction(8);
  EXPECT_EQ(g_nCurChoice, 1);
  // Without a current window: the box, and nothing else.
  g_nCurWindow = -1;
  OnInputAction(8);
  EXPECT_EQ(g_nCurChoice, 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{U8(
                         u8"box デバッグ | PND_SLCT がアクティブなウィンドウのない状態で発行されました。 -> IDOK")});
}

TEST_F(Choices, AClickOnTheHighlightedItemPicksIt) {
  Choose("/はい/いいえ/たぶん//");
  PointAt(1);
  OnMouseMove(mainWindow->m_hWnd);
  EXPECT_EQ(g_nCurChoice, 1);
  // A click elsewhere, even on another item, does nothing.
  PointAt(2);
  OnClick(1);
  EXPECT_EQ(g_nWaitState, PND_SLCT);
  PointAt(1);
  g_nMessageMode = MM_SKIP;
  OnClick(1);
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_EQ(Reg(), 1);
  EXPECT_EQ(g_nChoiceCount, 0);
  EXPECT_EQ(g_nCurChoice, 0);
  EXPECT_EQ(g_EffectQueue[0].code, kEffectPageStart);
  EXPECT_EQ(g_nMessageMode, MM_NORMAL);
  EXPECT_EQ(std::vector<int>({window()->cursorX, window()->cursorY, window()->line}),
            std::vector<int>({kOriginX, kOriginY, 0}));
  // The window is drawn afresh: the items are gone.
  g_nChoiceCount = 3;
  EXPECT_EQ(PixelsOf(1, kWhite), 0);
  EXPECT_EQ(PixelsOf(0, kChoiceGrey), 0);
  g_nChoiceCount = 0;

  // Holding the skip key keeps skipping.
  Choose("/はい/いいえ//");
  PointAt(0);
  OnMouseMove(mainWindow->m_hWnd);
  g_nMessageMode = MM_SKIPHELD;
  OnClick(1);
  EXPECT_EQ(Reg(), 0);
  EXPECT_EQ(g_nMessageMode, MM_SKIPHELD);
}

// A press where the pointer has only just arrived (no pass saw it move):
// the highlight goes to the item under the press first, which the release
// then picks.
TEST_F(Choices, APressBringsTheHighlightToTheItemUnderIt) {
  Choose("/はい/いいえ//");
  PointAt(0);
  OnMouseMove(mainWindow->m_hWnd);
  ASSERT_EQ(g_nCurChoice, 0);
  PointAt(1);
  OnClickPress();
  EXPECT_EQ(g_nCurChoice, 1);
  EXPECT_GT(PixelsOf(1, kWhite), 0);
  EXPECT_EQ(PixelsOf(0, kWhite), 0);
  OnClick(1);
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_EQ(Reg(), 1);
}

// A choice under a message whose window the player has hidden: drawing
// the items or moving the highlight shows the window again as the re-show
// of two right clicks does, with its page, every item drawn once.
TEST_F(Choices, AHiddenWindowComesBackWithItsPageAndEachItemOnce) {
  const struct {
    const char* name;
    bool highlight;  // the second item lit first on the shown window
    std::function<void()> act;
  } cases[] = {
      {"two right clicks", false, [] { OnRightClick(); }},
      {"the items drawn", false, [this] { DrawChoiceItems(window(), 1, 1); }},
      {"the highlight moved", true, [this] { HighlightChoiceItem(window(), -1, 1, nullptr); }},
  };
  g_nTextSpeed = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window()->shown = kWindowHiddenForEffect;
    ResetCurrentWindowCursor();
    ClearPageText();
    StartMessage("前の文です。");
    Pass();
    ASSERT_EQ(g_nWaitState, PND_PPROMPT);
    OnClick(1);
    Choose("/はい/いいえ//");
    if (c.highlight) HighlightChoiceItem(window(), -1, 1, nullptr);
    const std::vector<uint32_t> shown = ScreenCopy();
    if (c.highlight) HighlightChoiceItem(window(), 1, -1, nullptr);
    OnRightClick();
    ASSERT_EQ(window()->shown, kWindowHiddenByPlayer);
    c.act();
    EXPECT_EQ(window()->shown, kWindowShown);
    EXPECT_EQ(ChangedPixels(shown, kWinX, kWinY, kWinW, kWinH), 0);
    g_nWaitState = PND_NONE;
  }
}

TEST_F(Choices, ResultVariableBecomesAnInteger) {
  NamedValue* reg = ListFind(g_ScriptFrame.variables, "reg");
  ASSERT_EQ(reg->tag, '$');
  SetResultVariable(7);
  EXPECT_EQ(Reg(), 7);
  SetResultVariable(-2);
  EXPECT_EQ(Reg(), -2);
}

class ScriptButtons : public Choices {
 protected:
  void SetUp() override {
    Choices::SetUp();
    ASSERT_EQ(CreateScriptButtons(3), 1);
    for (int i = 0; i < 3; i++) {
      ButtonRecord* b = ScriptButton(i);
      ReleaseImageRecord(&b->image);
      MakeImage(&b->image, "sbtn", kButtonW, kButtonH, 3, [](int, int y) { return kButtonCells[y / kButtonH]; });
      b->image.x = (int16_t)(100 + 100 * i);
      b->image.y = 100;
    }
    ScriptButton(1)->state = 3;  // off
    g_nWaitState = PND_BTN;
  }
  static POINT Centre(int n) {
    const SpriteRecord& r = ScriptButton(n)->image;
    return POINT{r.x + r.width / 2, r.y + ImageCellHeight(r) / 2};
  }
  static void On(int n) {
    const POINT c = Centre(n);
    SetCursorGamePosXY(c.x, c.y);
  }
  static bool PointerAt(int n) {
    const POINT p = PointerNow(), c = Centre(n);
    return p.x == c.x && p.y == c.y;
  }
};

TEST_F(ScriptButtons, UpAndDownSkipButtonsThatAreOffAndWrap) {
  SetCursorGamePosXY(5, 5);
  OnInputAction(4);  // off every button: the first
  EXPECT_TRUE(PointerAt(0));
  OnInputAction(8);
  EXPECT_TRUE(PointerAt(2));
  OnInputAction(8);
  EXPECT_TRUE(PointerAt(0));
  OnInputAction(4);
  EXPECT_TRUE(PointerAt(2));
}

TEST_F(ScriptButtons, PressLooksPressedAndTheClickReturnsTheIndex) {
  On(2);
  EXPECT_EQ(HandleBtnsetClick(1), 1);
  EXPECT_EQ(g_nWaitState, PND_BTN);
  EXPECT_TRUE(Near(ScreenPx(Centre(2).x, Centre(2).y), kButtonCells[2] & 0xFFFFFF));
  // Released off it: back to its normal cell, nothing chosen.
  SetCursorGamePosXY(5, 5);
  OnClick(1);
  EXPECT_EQ(g_nWaitState, PND_BTN);
  EXPECT_EQ(ScriptButton(2)->state, 0);
  EXPECT_TRUE(Near(ScreenPx(Centre(2).x, Centre(2).y), kButtonCells[0] & 0xFFFFFF));
  On(2);
  OnClick(1);
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_EQ(Reg(), 2);
  // A button that is off takes no click.
  g_nWaitState = PND_BTN;
  On(1);
  OnClick(1);
  EXPECT_EQ(g_nWaitState, PND_BTN);
}

// The same for script buttons: the one hovered before looks normal again,
// the one under the press looks pressed and is the one chosen.
TEST_F(ScriptButtons, APressTakesTheButtonUnderIt) {
  On(0);
  OnMouseMove(mainWindow->m_hWnd);
  ASSERT_EQ(ScriptButton(0)->state, 1);
  On(2);
  OnClickPress();
  EXPECT_EQ(ScriptButton(0)->state, 0);
  EXPECT_TRUE(Near(ScreenPx(Centre(0).x, Centre(0).y), kButtonCells[0] & 0xFFFFFF));
  EXPECT_EQ(ScriptButton(2)->state, 2);
  EXPECT_TRUE(Near(ScreenPx(Centre(2).x, Centre(2).y), kButtonCells[2] & 0xFFFFFF));
  OnClick(1);
  EXPECT_EQ(Reg(), 2);
}

TEST_F(ScriptButtons, RightClickReturnsTheRbtnValueUnlessReset) {
  engine->m_nRbtnValue = -1;
  OnRightClick();
  EXPECT_EQ(g_nWaitState, PND_BTN);
  engine->m_nRbtnValue = 5;
  OnRightClick();
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_EQ(Reg(), 5);
}

TEST_F(Choices, InputActionsSkipAndWheel) {
  OnInputAction(128);
  EXPECT_EQ(g_nMessageMode, MM_SKIPHELD);
  g_nMessageMode = MM_LOCKED;
  OnInputAction(128);
  EXPECT_EQ(g_nMessageMode, MM_LOCKED);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE)) {
  }
  OnInputAction(256);
  OnInputAction(512);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 0x10000u);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 0xFFFF0000u);
}

}  // namespace
}  // namespace scene_test
