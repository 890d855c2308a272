// The sample game's scripts run through the interpreter: from START through
// its subroutines (one of them in CH01) and its macro to TITLE, and from the
// title's first choice into CH01 and its loop, and back to the title.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/globals.h"
#include "app/kiv_base.h"
#include "script/commands.h"
#include "script/line_step.h"
#include "script/loader.h"
#include "script/script.h"
#include "tests/script/script_fixture.h"

namespace {

using scripttest::ScriptTest;
using scripttest::U8;

std::vector<std::string> g_commands;
int g_titles = 0;

// The commands the game runs, with their first argument.
void RecordCommand() {
  std::string row = CommandNameTable[g_nCommandCode];
  if (g_ArgTypes[0] == kArgString) row += std::string(" ") + g_ArgSlots[0];
  if (g_ArgTypes[0] == kArgInt) {
    int32_t v;
    memcpy(&v, g_ArgSlots[0], 4);
    row += " " + std::to_string(v);
  }
  g_commands.push_back(row);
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
    for (int code = kFirstArgCommand; code < kCommandCount; code++) CommandHandlerTable[code] = RecordCommand;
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
  EXPECT_EQ(g_commands,
            (std::vector<std::string>{
                "mode 1", "title TidewalkLumora", "memo プロローグ", "fnt 20", "bgmon bgm02", "wnd 1", "wnd 0",
                "wnd 0", "wnd 0", "wnd 0", "wnd 0", "wnd 0", "wnd 0", "wnd 0", "wnd 0", "wnd 0",
                // the backlog view's window and buttons
                "wbl 5", "wbl 4", "wbl 6", "wbl 9", "wbl 9", "wbl 9", "wbl 9", "wbl 9", "btn 5",
                // CH02's picture scene, called from START
                "spr 4", "ch 1", "bgon bg02", "ud 1", "pause", "chon 1", "ud 2", "pause", "bgon bg01", "ud 1",
                // its petals, mist and walk
                "pause", "fall 3", "filter 1", "ef 1", "pause", "fall 0", "filter 0", "ef 1",
                "wait 300",  // the macro, in the prologue
                "wait 300",  // and in CH01's shore scene, called from START
                "memo タイトル", "bgmon bgm01", "btnset 0", "btnset 1", "btnset 2", "btnset 3", "btnset 4", "wndoff 0", "wndon 300",
                "btnenable 0", "btnreset -1", "wndoff 0", "memo 第一章　浜辺", "bgmon bgm02", "envon env01",
                "wait 500", "seon se01", "envoff 1", "bgmoff 0", "backtitle", "memo タイトル"}));
  // The loops counted down in "reg", which took the integer it was given.
  NamedValue* reg = ListFind(g_ScriptFrame.variables, "reg");
  EXPECT_EQ(reg->tag, '%');
  EXPECT_EQ(NodeInt(reg), 0);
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
