// The window, button and gauge commands on small scripts: the records they
// fill, their boxes, and the script-button wait. (Fades, "cls" and the gauge
// bar need the screens: tests/scene/window_commands_test.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "scene/message_text.h"
#include "scene/scene.h"
#include "scene/scene_records.h"
#include "script/line_step.h"
#include "script/loader.h"
#include "script/script.h"
#include "tests/script/script_fixture.h"
#include "tools/imagegen/image_write.h"

namespace {

using scripttest::ScriptTest;
using scripttest::U8;
using BoxList = std::vector<std::string>;

// Fixture for small scripts run line by line. SetUp puts the globals the commands read into a
// known state. Within a test the records outlive a single Run, so a later script can change what
// an earlier one made.
class WindowCommands : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    int32_t zero = 0;
    // The control stack starts with one integer entry of 0, put there before any line is executed.
    ListAppend("top", &g_ScriptFrame.controlStack, '%', &zero, nullptr);
    AppendPredefinedVariables();
    AppendPredefinedConstants();
    g_nWaitState = PND_NONE;
    g_nMessageMode = MM_NORMAL;
    g_nFontSize = 20;
    // The font size and the opacity turn up again in expected values: 20 in the backlog's line
    // count, 70 as the opacity of a window whose background line gives none.
    g_nWindowOpacity = 70;
    g_app.m_pEngine->m_nRbtnValue = -1;
  }
  void TearDown() override {
    // The window records are freed while the base fixture is still up, so they do not reach the
    // next test.
    FreeWindowRecords();
    g_nWaitState = PND_NONE;
    ScriptTest::TearDown();
  }
  // Runs the lines as a START section and returns the boxes they showed.
  BoxList Run(const std::string& body) {
    // Every call overwrites the same T.TXT, with CRLF line ends. The body has to end its own last
    // line, or "::END" would join it.
    WriteFile("txt/T.TXT", "::START\r\n" + body + "::END\r\n");
    EXPECT_EQ(LoadScript("T", "START"), 1);
    SetScriptPosition("T", "START", "");
    // Cleared after loading, so that the returned boxes come from the executed lines alone.
    ResetBoxes();
    // Stops at the section's last line without executing it. The cap of 1000 steps ends a script
    // that never gets there.
    for (int i = 0; i < 1000 && g_ScriptFrame.curLine && g_ScriptFrame.curLine->next; i++)
      ExecScriptLine(&g_ScriptFrame);
    return Boxes();
  }
  // A loose 24-bit picture of w x h in GRP.
  void Picture(const std::string& name, int w, int h) {
    WriteFile("GRP/" + name + ".bmp", imagegen::WriteBmp24(imagegen::Picture(w, h, imagegen::Argb(255, 40, 80, 160))));
  }
  // The full text of a debug box: its title, the separator, then the message.
  static std::string Debug(const char8_t* text) { return U8(u8"デバッグ | ") + U8(text); }
  static NamedValue* Reg() { return ListFind(g_ScriptFrame.variables, "reg"); }
};

TEST_F(WindowCommands, WndCreatesWindowsAndSetsTheirFields) {
  // The fifth line selects the background by the number 5 where the others use a name. The last
  // one addresses a window that does not exist, which shows no box and changes nothing here.
  EXPECT_TRUE(Run("wnd(2,MEMBER)\r\n"
                  "wnd(0,SIZE,300,100)\r\n"
                  "wnd(0,POS,20,400)\r\n"
                  "wnd(-1,TXT,24,20,4,2,3,16)\r\n"
                  "wnd(1,5,1,2,280,90,0x102040)\r\n"
                  "wnd(5,SIZE,1,1)\r\n")
                  .empty());
  // A count of 2 makes windows 0 and 1.
  ASSERT_NE(MessageWindow(1), nullptr);
  EXPECT_EQ(MessageWindow(2), nullptr);
  EXPECT_EQ(g_nCurWindow, 0);
  const MsgWindowRecord* a = MessageWindow(0);
  const MsgWindowRecord* b = MessageWindow(1);
  EXPECT_EQ(a->shown, kWindowHiddenForEffect);
  EXPECT_EQ(std::vector<int>({a->width, a->height, a->x, a->y}), std::vector<int>({300, 100, 20, 400}));
  // Window -1: every window.
  for (const MsgWindowRecord* w : {a, b}) {
    // TXT takes the origin, the line and character gaps, then lines and columns. Setting the
    // origin moves the cursor there too, hence each of 24 and 20 twice.
    EXPECT_EQ(std::vector<int>({w->originX, w->cursorX, w->originY, w->cursorY, w->lineGap, w->charGap, w->lines,
                                w->columns}),
              std::vector<int>({24, 24, 20, 20, 4, 2, 3, 16}));
  }
  EXPECT_EQ(std::vector<int>({b->bgX, b->bgY, b->bgWidth, b->bgHeight}), std::vector<int>({1, 2, 280, 90}));
  // The colour splits from its high byte down: 0x102040 gives 0x10, 0x20, 0x40. The line names no
  // opacity, so the 70 of SetUp applies.
  EXPECT_EQ(std::vector<int>({b->bgColor[0], b->bgColor[1], b->bgColor[2], b->opacity}),
            std::vector<int>({0x10, 0x20, 0x40, 70}));
  // SIZE went to window 0 alone, and a background 280 wide does not give window 1 a width.
  EXPECT_EQ(b->width, 0);
}

TEST_F(WindowCommands, WndCountBelowOneShowsItsBoxAndMakesOneWindow) {
  const std::string box = Debug(u8"wnd 数指定に 0 以下は渡せません。");
  // Both forms of the count are tried, with MEMBER and as a lone number. Either falls back to one
  // window after its box.
  for (const char* line : {"wnd(0,MEMBER)\r\n", "wnd(-3)\r\n"}) {
    EXPECT_EQ(Run(line), BoxList{box}) << line;
    EXPECT_NE(MessageWindow(0), nullptr);
    EXPECT_EQ(MessageWindow(1), nullptr);
  }
}

TEST_F(WindowCommands, WndLoadsFramePromptsAndButtons) {
  Picture("frame", 400, 150);
  Picture("pp", 24, 96);
  Picture("lp", 20, 60);
  Picture("btn", 60, 60);
  Picture("hov", 30, 10);
  EXPECT_TRUE(Run("wnd(1,MEMBER)\r\n"
                  "wnd(0,SIZE,300,200)\r\n"
                  "wnd(0,FRM,\"frame\",4,6)\r\n"
                  "wnd(0,FP,\"pp\",-1,10)\r\n"
                  "wnd(0,PP,\"lp\")\r\n"
                  "wnd(0,BTN,\"btn\",\"automode\",500,10,\"hov\",490,2)\r\n"
                  "wnd(0,BTN,\"btn\",\"calllog\",560,10)\r\n"
                  "wnd(-1,BTN,\"btn\",\"config\",0,0)\r\n")
                  .empty());
  // SIZE gave 300 x 200 and the frame is 400 x 150, so the width becomes 400 and the height stays
  // 200.
  MsgWindowRecord* w = MessageWindow(0);
  ASSERT_NE(w, nullptr);
  // The window grows to the frame, never shrinks.
  EXPECT_EQ(std::vector<int>({w->width, w->height, w->frame.x, w->frame.y}), std::vector<int>({400, 200, 4, 6}));
  EXPECT_TRUE(ImageLoaded(w->frame));
  // Square cells: 96 / 24 = 4 cells, 60 / 20 = 3; -1 makes the page icon follow the cursor.
  EXPECT_EQ(w->pagePrompt.cells, 3);
  // FP fills pagePrompt and PP fills linePrompt. The -1 given as x is kept in the anchor field.
  EXPECT_EQ(w->pagePromptAnchor, -1);
  EXPECT_EQ(w->pagePrompt.y, 10);
  // The cells field holds one less than the number of cells: 60 / 20 = 3 cells are stored as 2.
  EXPECT_EQ(w->linePrompt.cells, 2);
  // Two buttons (window -1 adds none), three cells each; the first with its hover image.
  ButtonRecord* first = w->buttons;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->next->next, nullptr);
  EXPECT_STREQ(first->name, "automode");
  EXPECT_STREQ(first->next->name, "calllog");
  EXPECT_EQ(first->image.cells, 2);
  // A button picture is three cells stacked in its height: 60 / 3 = 20.
  EXPECT_EQ(ImageCellHeight(first->image), 20);
  EXPECT_EQ(std::vector<int>({first->image.x, first->image.y}), std::vector<int>({500, 10}));
  ASSERT_NE(first->hoverImage, nullptr);
  EXPECT_EQ(std::vector<int>({first->hoverImage->x, first->hoverImage->y, first->hoverImage->width}),
            std::vector<int>({490, 2, 30}));
  EXPECT_EQ(first->next->hoverImage, nullptr);

  // Empty names remove the buttons and the frame.
  EXPECT_TRUE(Run("wnd(0,BTN,\"\")\r\nwnd(0,FRM,\"\")\r\n").empty());
  // The same record is read after a second script, so w must still be valid: loading a script does
  // not remake the windows.
  EXPECT_EQ(w->buttons, nullptr);
  EXPECT_FALSE(ImageLoaded(w->frame));
  // Taking the frame away does not undo the growth it caused.
  EXPECT_EQ(w->width, 400);
}

TEST_F(WindowCommands, ButtonsTheirBoxesAndTheButtonWait) {
  Picture("btn", 80, 90);
  // No buttons exist yet, so even number 0 is out of range.
  EXPECT_EQ(Run("btn(0,POS,1,1)\r\n"), BoxList{Debug(u8"btn コマンドのボタン番号指定が間違っています。")});
  EXPECT_TRUE(Run("btn(3,MEMBER)\r\n"
                  "btn(-1,POS,100,200)\r\n"
                  "btnset(1,\"btn\",10,20,\"はじめる\",4,5)\r\n"
                  "btnset(2,\"btn\",30,40)\r\n")
                  .empty());
  // These pointers are used down to the end of the test, which holds only while no later script
  // sets the button count again.
  ButtonRecord* b0 = ScriptButton(0);
  ButtonRecord* b1 = ScriptButton(1);
  ASSERT_NE(ScriptButton(2), nullptr);
  EXPECT_EQ(ScriptButton(3), nullptr);
  // Button 0 has its place from the -1 line, which addresses all buttons. Placing a button does
  // not show it.
  EXPECT_EQ(std::vector<int>({b0->image.x, b0->image.y, b0->shown}), std::vector<int>({100, 200, 0}));
  // btnset replaces the 100, 200 of the -1 line. The 90 pixels of height make three cells of 30,
  // and cells holds 2.
  EXPECT_EQ(std::vector<int>({b1->image.x, b1->image.y, b1->image.cells, ImageCellHeight(b1->image), b1->state}),
            std::vector<int>({10, 20, 2, 30, 0}));
  EXPECT_STREQ(b1->caption, "はじめる");
  EXPECT_EQ(std::vector<int>({b1->captionX, b1->captionY}), std::vector<int>({4, 5}));

  // Each wrong argument its box; a wrong first argument stops the command.
  const struct {
    const char* line;
    std::vector<int> boxes;  // the argument numbers the boxes name
  } cases[] = {
      {"btnset(\"x\",\"btn\",0,0)", {1}},
      {"btnset(0,5,\"a\",0)", {2, 3}},
      {"btnset(0,\"btn\",0,0,\"キャプション\",1)", {6}},
      {"btnset(0,\"btn\",0,0,7,\"a\",1)", {4, 5}},
  };
  for (const auto& c : cases) {
    BoxList expected;
    // The boxes are compared in order, so the numbers in a case must stand in the order the
    // command checks its arguments.
    for (int n : c.boxes)
      expected.push_back(U8(u8"デバッグ | btnsetコマンドの第") + std::to_string(n) + U8(u8"引数に不正な値が渡されました。"));
    EXPECT_EQ(Run(std::string(c.line) + "\r\n"), expected) << c.line;
  }
  // It was 100 before the cases: a call that shows a box for one argument can still store the
  // position.
  EXPECT_EQ(b0->image.x, 0);

  EXPECT_TRUE(Run("rbtn(5)\r\n").empty());
  EXPECT_EQ(g_app.m_pEngine->m_nRbtnValue, 5);
  EXPECT_EQ(Run("btnreset(\"a\")\r\n"), BoxList{Debug(u8"btnresetコマンドに不正な値が渡されました。")});
  EXPECT_TRUE(Run("btnreset(1)\r\n").empty());
  // btnreset(1) touches button 1 alone: state 3 and an empty caption. The rbtn value stays until
  // every button is reset.
  EXPECT_EQ(std::vector<int>({b0->state, b1->state, b1->caption[0]}), std::vector<int>({0, 3, 0}));
  EXPECT_EQ(g_app.m_pEngine->m_nRbtnValue, 5);
  EXPECT_TRUE(Run("btnreset(-1)\r\nbtnon(2)\r\n").empty());
  // btnon comes after the reset and takes button 2 from state 3 back to 0, while button 0 stays at
  // 3.
  EXPECT_EQ(std::vector<int>({b0->state, ScriptButton(2)->state}), std::vector<int>({3, 0}));
  EXPECT_EQ(g_app.m_pEngine->m_nRbtnValue, -1);

  // The button wait: 1 does nothing, 0 waits (MM_LOCKED stays), btndisable ends it.
  g_nMessageMode = MM_SKIP;
  Run("btnenable(1)\r\n");
  EXPECT_EQ(g_nWaitState, PND_NONE);
  Run("btnenable(0)\r\n");
  EXPECT_EQ(g_nWaitState, PND_BTN);
  // Starting the wait ends skipping.
  EXPECT_EQ(g_nMessageMode, MM_NORMAL);
  g_nMessageMode = MM_LOCKED;
  Run("btnenable(0)\r\n");
  EXPECT_EQ(g_nMessageMode, MM_LOCKED);
  Run("btndisable\r\n");
  EXPECT_EQ(g_nWaitState, PND_NONE);
}

TEST_F(WindowCommands, ButtonPixelBlockDropsTheLoadedPicture) {
  Picture("btn", 80, 90);
  Run("btn(1,MEMBER)\r\nbtnset(0,\"btn\",0,0)\r\n");
  ButtonRecord* b = ScriptButton(0);
  // Without a loaded picture at this point the checks below would pass for nothing.
  ASSERT_TRUE(ImageLoaded(b->image));
  // A smaller block must not be read as the 80 x 90 picture.
  Run("btn(0,SIZE,4,3)\r\n");
  EXPECT_FALSE(ImageLoaded(b->image));
  // 4 x 3 pixels of 4 bytes each.
  EXPECT_EQ(b->image.pixelBytes, 48u);
  EXPECT_EQ(b->image.width, 0);
}

TEST_F(WindowCommands, GaugesTheirSelectorsAndBoxes) {
  const std::string noGauge = Debug(u8"gg コマンドのゲージ番号指定が間違っています。");
  EXPECT_EQ(Run("gg(0,SIZE,1,1)\r\n"), BoxList{noGauge});
  // ggon shows the same text as gg for a bad number, while ggoff further down has its own.
  EXPECT_EQ(Run("ggon(0,0)\r\n"), BoxList{noGauge});
  EXPECT_TRUE(Run("gg(2,NUM)\r\n"
                  "gg(-1,SIZE,200,10)\r\n"
                  "gg(1,POS,30,40)\r\n"
                  "gg(1,MAX,200)\r\n"
                  "gg(1,PER,50)\r\n"
                  "gg(0,COLOR,0x204080)\r\n"
                  "gg(0,TRANS,\"x\")\r\n"
                  "gg(0,VALUE,1.5)\r\n"
                  "ggon(1,0)\r\n")
                  .empty());
  ASSERT_EQ(GaugeCount(), 2);
  const GaugeRecord* g0 = Gauge(0);
  const GaugeRecord* g1 = Gauge(1);
  EXPECT_EQ(std::vector<int>({g0->width, g0->height, g1->width, g1->height}), std::vector<int>({200, 10, 200, 10}));
  // 50 percent of the maximum 200 is stored as the value 100. The script sets MAX before PER.
  EXPECT_EQ(std::vector<int>({g1->x, g1->y, g1->maximum, g1->value, g1->shown}),
            std::vector<int>({30, 40, 200, 100, 1}));
  EXPECT_EQ(std::vector<int>({g0->colour[0], g0->colour[1], g0->colour[2]}), std::vector<int>({0x20, 0x40, 0x80}));
  // Only integers count: a text or a float gives 0.
  EXPECT_EQ(g0->tintPercent, 0);
  EXPECT_EQ(g0->value, 0);

  // The two lines show one box between them, and the gauge with the bad direction stays hidden.
  EXPECT_EQ(Run("gg(0,DIR,7)\r\nggon(0,0)\r\n"), BoxList{Debug(u8"ゲージ番号0のゲージに設定された方向が不正です。")});
  EXPECT_EQ(g0->shown, 0);
  EXPECT_EQ(Run("ggoff(5)\r\n"), BoxList{Debug(u8"ggoff コマンドのゲージ番号指定が間違っています。")});
  EXPECT_TRUE(Run("ggoff(-1)\r\n").empty());
  // Gauge 1 was shown by the first script, so this sees -1 reach it.
  EXPECT_EQ(g1->shown, 0);
}

// A count no memory could hold leaves no records and gives the memory back
// (the second count's table fits, its records do not); the script goes on.
TEST_F(WindowCommands, CountsNoMemoryHoldsLeaveNoButtonsOrGauges) {
  // Two of each are made first, so the huge counts must also drop records that exist.
  EXPECT_TRUE(Run("btn(2,MEMBER)\r\ngg(2,NUM)\r\n"
                  "btn(1000000000,MEMBER)\r\ngg(1000000000,NUM)\r\n")
                  .empty());
  EXPECT_EQ(GaugeCount(), 0);
  EXPECT_EQ(ScriptButton(0), nullptr);
  EXPECT_TRUE(Run("btn(260000000,MEMBER)\r\n").empty());
  EXPECT_EQ(ScriptButton(0), nullptr);
  // An ordinary count has to work again after the failed ones.
  Picture("btn", 80, 90);
  EXPECT_TRUE(Run("btn(1,MEMBER)\r\nbtnset(0,\"btn\",0,0)\r\n").empty());
  ASSERT_NE(ScriptButton(0), nullptr);
  EXPECT_TRUE(ImageLoaded(ScriptButton(0)->image));
  EXPECT_EQ(ScriptButton(1), nullptr);
}

TEST_F(WindowCommands, WblConfiguresTheBacklogWindowAndButtons) {
  Picture("btn", 40, 60);
  // The last line names button 5, which shows no box.
  EXPECT_TRUE(Run("wbl(1,700,500)\r\n"
                  "wbl(4,30,20,5,0,9,24)\r\n"
                  "wbl(5,0,0,700,500,0x000000,40)\r\n"
                  "wbl(9,\"btn\",2,600,500)\r\n"
                  "wbl(9,\"btn\",5,0,0)\r\n")
                  .empty());
  const MsgWindowRecord* w = LogWindow();
  ASSERT_NE(w, nullptr);
  // (500 - 2 x 20) / (5 + 20) lines.
  EXPECT_EQ(std::vector<int>({w->width, w->height, w->originX, w->originY, w->lineGap, w->columns, w->lines}),
            std::vector<int>({700, 500, 30, 20, 5, 24, 18}));
  EXPECT_EQ(std::vector<int>({w->bgWidth, w->opacity, w->tintPercent}), std::vector<int>({700, 40, 32}));
  const ButtonRecord* b = g_ppLogButtons[2];
  EXPECT_TRUE(ImageLoaded(b->image));
  EXPECT_EQ(std::vector<int>({b->image.x, b->image.y, b->image.cells}), std::vector<int>({600, 500, 2}));
  EXPECT_FALSE(ImageLoaded(g_ppLogButtons[0]->image));
  // A line of no height leaves the count as it is.
  Run("wbl(4,30,20,-20,0,0,24)\r\n");
  EXPECT_EQ(w->lines, 18);
}

}  // namespace
