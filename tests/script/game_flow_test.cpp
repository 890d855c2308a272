// The sample game's scripts run through the interpreter: from START through
// its set-up, the opening's subroutines (one of them in CH01) and its macro
// to TITLE, and from the title's first choice into CH01 and its loop, the
// first route (CH03) and back to the title; the messages that insert a
// variable on the way read whole.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "scene/backlog.h"
#include "scene/scene_entries.h"
#include "script/commands.h"
#include "script/line_step.h"
#include "script/loader.h"
#include "script/script.h"
#include "tests/script/script_fixture.h"

namespace {

using scripttest::ScriptTest;
using scripttest::U8;

// The rows of "global" and "str" in the command table.
constexpr int kGlobalCommand = 0x10;
constexpr int kStrCommand = 0x9b;

std::vector<std::string> g_commands;
int g_titles = 0;
// "str" runs as well: its text goes into the messages.
CommandHandler g_str = nullptr;

// The commands the game runs, with their first argument ("global" with its
// text: it would write the game's "global.dat").
void RecordCommand() {
  std::string row = CommandNameTable[g_nCommandCode];
  if (g_nCommandCode < kFirstArgCommand) {
    row += std::string(" ") + g_pOutputBuffer;
    // A first launch: the opening has not been seen.
    if (row == "global (%opening,-1)") SetResultVariable(-1);
  } else if (g_ArgTypes[0] == kArgString) {
    row += std::string(" ") + g_ArgSlots[0];
  } else if (g_ArgTypes[0] == kArgInt) {
    int32_t v;
    memcpy(&v, g_ArgSlots[0], 4);
    row += " ";
    row += std::to_string(v);
  }
  g_commands.push_back(row);
  if (g_nCommandCode == kStrCommand) g_str();
  if (row == "memo タイトル") g_titles++;
  // The return to the title, as far as the script sees it.
  if (row == "backtitle") {
    LoadScript("TITLE", "START");
    SetScriptPosition("TITLE", "START", "");
    CutControlStackToTop();
  }
}

class GameFlow : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    snprintf(g_szBaseDir, sizeof g_szBaseDir, "%s", KIV_GAME_DIR);
    ASSERT_EQ(g_app.m_pEngine->m_ScrArc.Open(KIV_GAME_DIR "/SCR.KVA", 0), 1);
    saved_ = CommandHandlerTable;
    g_str = CommandHandlerTable[kStrCommand];
    for (int code = kFirstArgCommand; code < kCommandCount; code++) CommandHandlerTable[code] = RecordCommand;
    CommandHandlerTable[kGlobalCommand] = RecordCommand;
    g_commands.clear();
    g_titles = 0;
    // The engine's set-up.
    AppendPredefinedVariables();
    AppendPredefinedConstants();
    int32_t zero = 0;
    ListAppend("top", &g_ScriptFrame.controlStack, '%', &zero, nullptr);
  }
  void TearDown() override {
    CommandHandlerTable = saved_;
    ScriptTest::TearDown();
  }
  std::array<CommandHandler, kCommandCount> saved_;
};

TEST_F(GameFlow, FromStartThroughTheTitleIntoTheFirstChapterAndBack) {
  ASSERT_EQ(LoadScript("START", "START"), 1);
  SetScriptPosition("START", "START", "");
  for (int i = 0; i < 2000 && g_titles < 2; i++) {
    ScriptFrame* frame = &g_ScriptFrame;
    while (frame->child) frame = frame->child;
    ExecScriptLine(frame);
  }
  ASSERT_EQ(g_titles, 2);
  // The window's eight buttons, put on after those there are taken off.
  const std::vector<std::string> windowButtons(9, "wnd 0");
  std::vector<std::string> expected = {
      "mode 1", "title TidewalkLumora", "memo プロローグ", "fnt 20", "bgmon bgm02",
      // SETUP: the layers, the window with its frame, icons and eight buttons
      "spr 5", "wnd 1", "wnd 0", "wnd 0", "wnd 0", "wnd 0", "wnd 0", "wnd 0", "wnd 0"};
  expected.insert(expected.end(), windowButtons.begin(), windowButtons.end());
  for (const char* row : {
           // the backlog view's window and buttons, the title's buttons
           "wbl 5", "wbl 4", "wbl 6", "wbl 9", "wbl 9", "wbl 9", "wbl 9", "wbl 9", "btn 6",
           // the first launch plays the opening: CH02's picture scene
           "global (%opening,-1)", "ch 1", "bgon bg02", "ud 1", "chon 1", "ud 2", "bgon bg01", "ud 1",
           // its petals, mist and walk
           "fall 3", "filter 1", "ef 1", "fall 0", "filter 0", "ef 1",
           "wait 300",  // the macro, in the prologue
           "wait 300",  // and in CH01's shore scene, called from START
           "global (%opening,1)", "global (%hs01,1)",
           // the title, which takes the window's buttons off
           "memo タイトル", "wnd 0", "bgmon bgm01", "choff -1", "bgon title01", "ud 1", "btnset 0", "btnset 1", "btnset 2", "btnset 3",
           "btnset 4", "wndoff 0", "wndon 300", "btnenable 0", "btnreset -1", "wndoff 0",
           // the first chapter, its first answer and the voiced conversation
           "memo 第一章　浜辺", "clrbacklog"})
    expected.push_back(row);
  // the first chapter puts the window's buttons back
  expected.insert(expected.end(), windowButtons.begin(), windowButtons.end());
  for (const char* row : {
           "bgmon bgm02", "envon env01", "bgon bg01", "ch 1", "chon 1", "ud 1",
           "seon se01",
           "choff 1", "ch 2", "chon 2", "ud 1", "cv mwd", "choff 2", "ud 1", "cv aa", "cv ha", "str 3",
           // the first route: the letter in sepia, the moonlit night, the ending
           "memo 第二章　瓶の手紙", "cgon bg02", "ch 1", "chon 1", "mono 1", "ud 1", "chon 3", "ud 1", "mono -1",
           "choff 3", "choff 1", "bgon bg01", "ud 2", "envon env02", "bgmon bgm06", "cgon ev01", "ud 1",
           "global (%END01,1)", "global (%hs02,1)", "skipdisable", "skipenable", "movie op", "envoff 1",
           "bgmoff 0", "backtitle", "memo タイトル"})
    expected.push_back(row);
  EXPECT_EQ(g_commands, expected);
  // The messages that insert a variable read whole, with the text after it.
  std::vector<std::string> messages;
  for (NamedValue* e = g_pLogList; e; e = e->next) messages.push_back(LogEntryText(e));
  for (const std::string line : {"今日までに拾った貝がらは、３個になった。", "袋の中から、最初に入れた桜貝が出てきた。"}) {
    bool found = false;
    for (const std::string& m : messages) found = found || m.compare(0, line.size(), line) == 0;
    EXPECT_TRUE(found) << line;
  }
  // The shells' loop counted down in "reg" and up in "shells"; the bag gave
  // its first shell.
  NamedValue* reg = ListFind(g_ScriptFrame.variables, "reg");
  EXPECT_EQ(reg->tag, '$');
  EXPECT_STREQ(NodeText(reg), "桜貝");
  EXPECT_EQ(NodeInt(ListFind(g_ScriptFrame.variables, "shells")), 3);
  EXPECT_STREQ(g_ScriptFrame.fileName, "TITLE");
  EXPECT_EQ(IntNodes(g_ScriptFrame.controlStack), (std::vector<std::pair<std::string, int>>{{"top", 0}}));
  ASSERT_NE(g_pMacroList, nullptr);
  EXPECT_STREQ(g_pMacroList->name, "wave");
  EXPECT_EQ(g_pMacroList->next, nullptr);
  // The window commands were only recorded, so each text line and name
  // label says that no window is current; nothing else is reported.
  std::set<std::string> kinds;
  for (const std::string& box : Boxes()) kinds.insert(box);
  EXPECT_EQ(kinds, (std::set<std::string>{U8(u8"デバッグ | テキストを表示するカレントウィンドウが設定されていません。"),
                                          U8(u8"デバッグ | 名前ラベルを表示するカレントウィンドウが設定されていません。")}));
}

}  // namespace
