// The system commands on small scripts: the caption of "title" and "memo",
// the permissions, pauses and waits, "exit", the message font, the value
// commands and their boxes, the return to the title, and "float" with its
// shell "open" kept to web addresses and documents of the game's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/base.h"
#include "base/globals.h"
#include "scene/message_text.h"
#include "scene/scene.h"
#include "script/frame.h"
#include "script/line_step.h"
#include "script/script.h"
#include "script/system.h"
#include "script/width_text.h"
#include "platform/kernel/internal.h"
#include "sound/sound.h"
#include "tests/script/script_fixture.h"

namespace {

using scripttest::ScriptTest;
using scripttest::U8;
using Lines = std::vector<std::string>;

HWND MainWindow() {
  static HWND window = [] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "KivSystemCommandsTest";
    RegisterClassExA(&wc);
    return CreateWindowExA(0, "KivSystemCommandsTest", "start", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                           nullptr, nullptr);
  }();
  return window;
}

class SystemCommands : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    int32_t zero = 0;
    ListAppend("top", &g_ScriptFrame.controlStack, '%', &zero, nullptr);
    AppendPredefinedVariables();
    AppendPredefinedConstants();
    mkdir((dir_ + "/save").c_str(), 0700);
    g_hWnd = MainWindow();
    ASSERT_NE(g_hWnd, nullptr);
    snprintf(g_szWindowTitle, sizeof g_szWindowTitle, "%s", "TidewalkLumora");
    g_szMemo[0] = 0;
    SetWindowTextA(g_hWnd, g_szWindowTitle);
    g_nMessageMode = MM_NORMAL;
    g_nWaitState = PND_NONE;
    ResetBoxes();
  }
  void TearDown() override {
    g_nScriptMode = 0;
    g_nWaitState = PND_NONE;
    g_nMessageMode = MM_NORMAL;
    ListClear(&g_pReadMarkList);
    ListClear(&g_pGlobalVarList);
    MSG msg;
    while (PeekMessageA(&msg, g_hWnd, 0, 0, PM_REMOVE)) {
    }
    g_hWnd = nullptr;
    ScriptTest::TearDown();
  }
  // Loads the lines as the START section of T and runs them one by one.
  void Run(const std::string& body) {
    Load(body);
    for (int i = 0; i < 1000 && g_ScriptFrame.curLine && g_ScriptFrame.curLine->next; i++) {
      ScriptFrame* frame = &g_ScriptFrame;
      while (frame->child) frame = frame->child;
      ExecScriptLine(frame);
    }
  }
  void Load(const std::string& body) {
    WriteFile("txt/T.TXT", "::START\r\n" + body + "::END\r\n");
    ASSERT_EQ(LoadScript("T", "START"), 1);
    SetScriptPosition("T", "START", "");
  }
  // The event log's lines that begin with the prefix, the prefix cut off.
  Lines Events(const std::string& prefix) const {
    Lines lines;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    return lines;
  }
  static NamedValue* Reg() { return ListFind(g_ScriptFrame.variables, "reg"); }
  static std::string Debug(const char8_t* text) { return U8(u8"デバッグ | ") + U8(text); }
};

// ---- caption, mode, permissions -----------------------------------------------------

TEST_F(SystemCommands, TitleAndMemoMakeTheCaption) {
  Run("title(\"潮騒\")\r\n"
      "memo(\"第一章\")\r\n"
      "memo(\"第一章\")\r\n"  // the same caption again: not set
      "memo(\"\")\r\n"
      "memo(\"Ab\")\r\n"
      "memo(\"aB\")\r\n"  // differs only in letter case: not set, but remembered
      "title(\"新\")\r\n");
  EXPECT_EQ(Events("caption "),
            (Lines{U8(u8"潮騒"), U8(u8"潮騒 － 第一章"), U8(u8"潮騒"), U8(u8"潮騒 － Ab"), U8(u8"新")}));
  EXPECT_STREQ(g_szWindowTitle, "新");
  EXPECT_STREQ(g_szMemo, "");  // "title" empties the memo
  // A memo longer than its buffer is cut, never inside a character.
  std::string longMemo;
  for (int i = 0; i < 40; i++) longMemo += "あ";
  Run("memo(\"" + longMemo + "\")\r\n");
  EXPECT_EQ(std::string(g_szMemo), longMemo.substr(0, 62));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SystemCommands, ModeGovernsThePermissionCommands) {
  CKivBase* engine = g_app.m_pEngine;
  struct Row {
    int mode;
    const char* line;
    int save, load;  // expected from save 0 / load 0, or from 1 / 1 for the disable commands
  };
  const Row rows[] = {
      {0, "saveenable", 1, 0}, {0, "loadenable", 0, 1}, {0, "savedisable", 0, 1}, {0, "loaddisable", 1, 0},
      {2, "saveenable", 0, 0}, {2, "loadenable", 0, 0}, {1, "savedisable", 1, 1}, {3, "loaddisable", 1, 1},
  };
  for (const Row& r : rows) {
    const bool disabling = strstr(r.line, "disable") != nullptr;
    engine->m_bSaveAllowed = engine->m_bLoadAllowed = disabling ? 1 : 0;
    Run("mode(" + std::to_string(r.mode) + ")\r\n" + r.line + "\r\n");
    EXPECT_EQ(g_nScriptMode, r.mode);
    EXPECT_EQ(engine->m_bSaveAllowed, r.save) << r.mode << " " << r.line;
    EXPECT_EQ(engine->m_bLoadAllowed, r.load) << r.mode << " " << r.line;
  }
  Run("skipdisable\r\n");
  EXPECT_EQ(g_nMessageMode, MM_LOCKED);
  Run("skipenable\r\n");
  EXPECT_EQ(g_nMessageMode, MM_NORMAL);
}

// ---- pause, wait, exit -----------------------------------------------------------------

TEST_F(SystemCommands, PauseAndWaitSetTheirWaitsAndYield) {
  const struct {
    int messageMode;
    uint32_t state;
  } pauses[] = {{MM_LOCKED, PND_PAUSE},
                {MM_NORMAL, PND_PAUSE},
                {MM_PAGE, PND_NONE},
                {MM_SKIPHELD, PND_NONE},
                {MM_SKIP, PND_NONE}};
  for (const auto& p : pauses) {
    g_nMessageMode = p.messageMode;
    g_nWaitState = PND_NONE;
    Run("pause\r\n");
    EXPECT_EQ(g_nWaitState, p.state) << p.messageMode;
  }
  g_nMessageMode = MM_NORMAL;
  g_nWaitState = PND_NONE;
  Load("wait(250)\r\n");
  g_app.m_pEngine->m_bRepeatFrameProc = 1;
  ExecScriptLine(&g_ScriptFrame);
  EXPECT_EQ(g_app.m_pEngine->m_bRepeatFrameProc, 0);  // the batch ends
  EXPECT_EQ(g_nWaitState, PND_TIMER);
  EXPECT_EQ(g_dwWaitDuration, 250u);
  EXPECT_EQ(g_dwWaitStart, GetProgramTime());
  // No time, or a negative one, is no wait.
  for (const char* line : {"wait(0)\r\n", "wait(-5)\r\n"}) {
    g_nWaitState = PND_NONE;
    Run(line);
    EXPECT_EQ(g_nWaitState, PND_NONE) << line;
  }
}

TEST_F(SystemCommands, ExitAsksTheWindowToClose) {
  Run("exit\r\n");
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, g_hWnd, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_CLOSE));
  EXPECT_EQ(msg.hwnd, g_hWnd);
}

// ---- the message font -----------------------------------------------------------------

TEST_F(SystemCommands, FntChangesTheFontOnlyWhenSomethingDiffers) {
  g_nFontSize = 20;
  g_crText = 0xFFFFFF;
  g_crShadow = 0;
  Run("fnt(24, 0x00FF00, 3, 0xFF000080)\r\n");  // the colour's top byte cannot change the offset
  EXPECT_EQ(g_nFontSize, 24);
  EXPECT_EQ(g_crText, 0x00FF00u);
  EXPECT_EQ(g_crShadow, 0x03000080u);
  EXPECT_EQ(g_nGlyphWidth, 24);  // no screen to measure on
  const struct {
    const char* line;
    bool changes;
  } rows[] = {
      {"fnt(24, 0x00FF00, 0, 0)", false},         // no shadow given: the rest is the same
      {"fnt(24, 0x00FF00, 3, 0x000080)", false},  // the same shadow
      {"fnt(24, 0x00FF00, 2, 0x000080)", true},   // another offset
      {"fnt(24, 0x0000FF, 0, 0)", true},          // another colour; the shadow stays
  };
  for (const auto& r : rows) {
    g_nGlyphWidth = 99;
    Run(std::string(r.line) + "\r\n");
    EXPECT_EQ(g_nGlyphWidth != 99, r.changes) << r.line;
  }
  EXPECT_EQ(g_crText, 0x0000FFu);
  EXPECT_EQ(g_crShadow, 0x02000080u);
  EXPECT_TRUE(Boxes().empty());
  // A size of nothing keeps the font.
  Run("fnt(0, 0xFFFFFF, 0, 0)\r\nfnt(-4, 0xFFFFFF, 0, 0)\r\n");
  EXPECT_EQ(g_nFontSize, 24);
  EXPECT_EQ(Boxes(), (Lines{Debug(u8"fntコマンドの引数が不正です。"), Debug(u8"fntコマンドの引数が不正です。")}));
}

// ---- values in reg ----------------------------------------------------------------------

TEST_F(SystemCommands, ValueCommandsAnswerInReg) {
  // Plain literals are CP932 bytes, as the script's text is.
  const struct {
    const char* line;
    char tag;
    int value;         // for '%'
    const char* text;  // for '$'
  } rows[] = {
      {"max(3, 9, 9, 1)", '%', 1, nullptr},
      {"min(3, -2, 5)", '%', 1, nullptr},
      {"max(7)", '%', 0, nullptr},
      {"min(4, 2.5, 3)", '%', 1, nullptr},
      {"max(1, 2, 1.5, 2)", '%', 1, nullptr},
      {"num(\"－１２\")", '%', -12, nullptr},
      {"num(\"0x1F\")", '%', 31, nullptr},
      {"num(\"~0\")", '%', -1, nullptr},
      {"num(\"０ｘ１ｆ\")", '%', 31, nullptr},
      {"num(\"１２ab\")", '%', 12, nullptr},
      {"num(\"abc\")", '%', 0, nullptr},
      {"num(5)", '%', 0, nullptr},
      {"str(12)", '$', 0, "１２"},
      {"str(-305)", '$', 0, "－３０５"},
      {"str(2.5)", '$', 0, "２．５０００００"},
      {"str(0.05)", '$', 0, "０．０５００００"},    // the fraction keeps its leading zero
      {"str(-2.5)", '$', 0, "－２．５０００００"},  // one sign, before the whole number
      {"str(-0.5)", '$', 0, "－０．５０００００"},
      {"str(\"x\")", '$', 0, "０"},
  };
  for (const auto& r : rows) {
    Run(std::string(r.line) + "\r\n");
    NamedValue* reg = Reg();
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg->tag, r.tag) << r.line;
    if (r.tag == '%')
      EXPECT_EQ(NodeInt(reg), r.value) << r.line;
    else
      EXPECT_STREQ(NodeText(reg), r.text) << r.line;
  }
  EXPECT_TRUE(Boxes().empty());
}

// The 15-bit values a generator state gives, one after the other.
int NextValue(uint32_t* state) {
  *state = *state * 214013u + 2531011u;
  return static_cast<int>((*state >> 16) & 0x7FFF);
}

TEST_F(SystemCommands, RandGoesOnFromOneGeneratorAndRefusesBadArguments) {
  // Many calls within one millisecond of the clock (a loop that does not
  // wait): each goes on from the state the one before left.
  std::string body = "var%v0,%v1,%v2,%v3,%v4,%v5,%v6,%v7\r\n";
  for (int i = 0; i < 8; i++) body += "rand(32768)\r\n%v" + std::to_string(i) + " = %reg\r\n";
  Run(body);
  std::vector<int> values;
  for (int i = 0; i < 8; i++)
    values.push_back(NodeInt(ListFind(g_ScriptFrame.variables, ("v" + std::to_string(i)).c_str())));
  // Some state of the generator gives exactly these values in this order
  // (its bits 16 to 30 are the first value; the others are tried).
  int states = 0;
  for (uint32_t rest = 0; rest < (1u << 17); rest++) {
    uint32_t state = (static_cast<uint32_t>(values[0]) << 16) | (rest & 0xFFFF) | ((rest >> 16) << 31);
    bool all = true;
    for (size_t i = 1; i < values.size() && all; i++) all = NextValue(&state) == values[i];
    states += all;
  }
  EXPECT_GE(states, 1) << "the values do not follow one another from one generator";
  EXPECT_NE(std::set<int>(values.begin(), values.end()).size(), 1u);

  // A small range in a loop gets every value.
  Run("var%seen0,%seen1,%seen2,%i\r\n"
      "^wh(%i < 60)\r\n"
      "rand(3)\r\n"
      "^sw(%reg)\r\n^case(0)\r\n%seen0 = 1\r\n^case(1)\r\n%seen1 = 1\r\n^case(2)\r\n%seen2 = 1\r\n^ends\r\n"
      "%i += 1\r\n"
      "^endw\r\n");
  for (const char* seen : {"seen0", "seen1", "seen2"}) EXPECT_EQ(NodeInt(ListFind(g_ScriptFrame.variables, seen)), 1) << seen;
  EXPECT_TRUE(Boxes().empty());

  Run("%reg = 7\r\nrand(\"6\")\r\n");
  EXPECT_EQ(NodeInt(Reg()), 7);  // nothing else happens
  Run("%reg = 7\r\nrand(0)\r\nrand(-3)\r\n");
  EXPECT_EQ(NodeInt(Reg()), 0);
  const std::string box = Debug(u8"randコマンドの引数が不正です。");
  EXPECT_EQ(Boxes(), (Lines{box, box, box}));
}

TEST(WidthText, ConversionsBothWays) {
  char out[64];
  ToHalfWidth("ＡＢｃ１　－～ガパ漢あ", out, sizeof out);
  EXPECT_STREQ(out, "ABc1 -~\xB6\xDE\xCA\xDF漢あ");
  ToFullWidth("Ab9 -.~\xB6\xDE\xCA\xDF\xB1漢", out, sizeof out);
  EXPECT_STREQ(out, "Ａｂ９　－．～ガパア漢");
  // Cut at the buffer, never inside a character.
  ToFullWidth("12345", out, 6);
  EXPECT_STREQ(out, "１２");
  FloatToText(out, sizeof out, -0.25);
  EXPECT_STREQ(out, "-0．250000");
  FloatToText(out, sizeof out, 3.0);
  EXPECT_STREQ(out, "3．000000");
}

// ---- the return to the title --------------------------------------------------------------

TEST_F(SystemCommands, BackTitleLoadsTheTitleAndResetsTheStory) {
  g_pfnFrameProc = nullptr;
  WriteFile("txt/TITLE.TXT", "::START\r\nmemo(\"タイトル\")\r\n::END\r\n");
  char page[] = "ページの文字";
  snprintf(g_pszPageText, 65536, "%s", page);
  snprintf(g_szBgmName, sizeof g_szBgmName, "%s", "bgm02.ogg");
  g_nBgmKeep = 0;
  // From inside a macro called from a subroutine, while skipping is locked.
  Load(
      "title(\"潮騒\")\r\n"
      "memo(\"一\")\r\n"
      "skipdisable\r\n"
      "^macro(\"home\")\r\n"
      "backtitle\r\n"
      "memo(\"まだ\")\r\n"
      "^endm\r\n"
      "^gsb(.SUB)\r\n"
      "::SUB\r\n"
      "home\r\n"
      "^ret\r\n");
  for (int i = 0; i < 100 && g_pfnFrameProc != ResetSceneCallback; i++) {
    ScriptFrame* frame = &g_ScriptFrame;
    while (frame->child) frame = frame->child;
    ExecScriptLine(frame);
  }
  ASSERT_EQ(g_pfnFrameProc, ResetSceneCallback);
  EXPECT_EQ(g_nWaitState, PND_AVI);  // until the scene reset
  EXPECT_EQ(g_nMessageMode, MM_NORMAL);
  EXPECT_STREQ(g_ScriptFrame.fileName, "TITLE");
  EXPECT_STREQ(g_ScriptFrame.labelName, "START");
  EXPECT_STREQ(g_ScriptFrame.blockTag, "");
  EXPECT_EQ(IntNodes(g_ScriptFrame.controlStack), (std::vector<std::pair<std::string, int>>{{"top", 0}}));
  EXPECT_EQ(g_ScriptFrame.child, nullptr);  // the macro does not go on
  EXPECT_STREQ(g_pszPageText, "");
  EXPECT_STREQ(g_szBgmName, "");  // the stopped music is forgotten
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/save/readal.dat"));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/save/global.dat"));  // the menu's flag, as a global
  // The next line is the title's first.
  ExecScriptLine(&g_ScriptFrame);
  EXPECT_EQ(Events("caption "), (Lines{U8(u8"潮騒"), U8(u8"潮騒 － 一"), U8(u8"潮騒"), U8(u8"潮騒 － タイトル")}));
  g_pfnFrameProc = nullptr;

  // Music that is kept goes on, and stays remembered.
  snprintf(g_szBgmName, sizeof g_szBgmName, "%s", "bgm02.ogg");
  g_nBgmKeep = 1;
  Run("backtitle\r\n");
  EXPECT_STREQ(g_szBgmName, "bgm02.ogg");
  g_nBgmKeep = 0;
  g_szBgmName[0] = 0;
  g_pfnFrameProc = nullptr;
  EXPECT_TRUE(Boxes().empty());
}

// ---- float -------------------------------------------------------------------------------

TEST_F(SystemCommands, FloatOpensOnlyWebAddressesAndDocumentsOfTheGame) {
  WriteFile("readme.txt", "read me");
  WriteFile(".txt", "\x7f"
                    "ELF");
  WriteFile(".readme", "read me");
  WriteFile("setup.exe", "MZ");
  WriteFile("kiv",
            "\x7f"
            "ELF");
  std::filesystem::create_directories(dir_ + "/manual.htm");
  // The program lies in the game's folder, as it does when it plays: the
  // tests' own folder may be too deep for the engine's paths, and "C:" would
  // then name it.
  plat::kern::OverrideProgramFile(dir_ + "/kiv");
  const std::string base = g_szBaseDir;
  const struct {
    const char* literal;  // as written in the script (a backslash doubled)
    std::string target;   // the text the command receives
    std::string opened;   // empty: refused with a box
  } rows[] = {
      {"https://example.jp/a?b=1", "https://example.jp/a?b=1", "https://example.jp/a?b=1"},
      {"HTTP://Example.jp/", "HTTP://Example.jp/", "HTTP://Example.jp/"},
      {"readme.txt", "readme.txt", base + "\\readme.txt"},
      {".txt", ".txt", base + "\\.txt"},  // a document, which the shell opens too
      {".readme", ".readme", base + "\\.readme"},
      {"http://", "http://", ""},
      {"file:///etc/passwd", "file:///etc/passwd", ""},
      {"mailto:a@example.jp", "mailto:a@example.jp", ""},
      {"setup.exe", "setup.exe", ""},              // a program
      {"kiv", "kiv", ""},                          // no extension: it may be a program
      {"missing.txt", "missing.txt", ""},          // not there
      {"manual.htm", "manual.htm", ""},            // a folder
      {"..\\\\readme.txt", "..\\readme.txt", ""},  // outside the game's folder
      {"../readme.txt", "../readme.txt", ""},
      {"/etc/hosts.txt", "/etc/hosts.txt", ""},
      {"C:\\\\Windows\\\\x.txt", "C:\\Windows\\x.txt", ""},
  };
  for (const auto& r : rows) {
    ResetBoxes();
    Run(std::string("float(11, \"") + r.literal + "\")\r\n");
    if (r.opened.empty()) {
      EXPECT_TRUE(Events("shell ").empty()) << r.target;
      EXPECT_EQ(Boxes(), Lines{Debug(u8"float 11 で「 ") + r.target + U8(u8" 」は開けません。")}) << r.target;
    } else {
      EXPECT_EQ(Events("shell "), Lines{"open " + r.opened}) << r.target;
      EXPECT_TRUE(Boxes().empty()) << r.target;
    }
  }
  // Numbers outside the table do nothing.
  ResetBoxes();
  Run("float(0)\r\nfloat(10, \"https://example.jp/\")\r\nfloat(12)\r\nfloat(-1)\r\n");
  EXPECT_TRUE(Events("shell ").empty());
  EXPECT_TRUE(Boxes().empty());
  plat::kern::OverrideProgramFile("");
}

}  // namespace
