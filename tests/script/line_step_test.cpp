// The line step: the dispatch by first byte, the command dispatch and the
// command table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "scene/scene.h"
#include "scene/scene_records.h"
#include "script/commands.h"
#include "script/line_step.h"
#include "script/loader.h"
#include "script/script.h"
#include "tests/script/script_fixture.h"

namespace {

using scripttest::ScriptTest;
using scripttest::U8;

// What a handler finds in the globals at the moment it is called. The text is copied into a string
// of its own, so a later step that writes to the output buffer does not change a call already
// noted.
struct Call {
  int code;
  std::string output;
};
std::vector<Call> g_calls;
// Takes the place of the real handlers. Handlers have no parameters, so the code and the argument
// text reach them through globals. It changes no engine state, so a flag that moves during a step
// was moved by the line step and not by a command.
void Recorder() { g_calls.push_back({g_nCommandCode, g_pOutputBuffer}); }

class LineStep : public ScriptTest {
 protected:
  // The table is copied before its entries are replaced; in the other order saved_ would hold
  // Recorder. g_calls outlives a test, so it is emptied here.
  void SetUp() override {
    ScriptTest::SetUp();
    saved_ = CommandHandlerTable;
    for (CommandHandler& h : CommandHandlerTable) h = Recorder;
    g_calls.clear();
  }
  // The handler table is global and the CommandTable tests below compare it with the handlers in
  // kCommandRows, so the real entries must be back before another test runs in this process.
  void TearDown() override {
    CommandHandlerTable = saved_;
    FreeWindowRecords();
    ScriptTest::TearDown();
  }
  void Load(const std::string& body) {
    WriteFile("txt/T.TXT", "::START\r\n" + body + "::END\r\n");
    ASSERT_EQ(LoadScript("T", "START"), 1);
  }
  // Runs one line; the repeat flag it leaves.
  int Step() {
    ExecScriptLine(&g_ScriptFrame);
    // 1 lets the batch go on to the following line, 0 ends it.
    return engine()->m_bRepeatFrameProc;
  }
  static CKivBase* engine() { return g_app.m_pEngine; }
  std::array<CommandHandler, kCommandCount> saved_;
};

TEST_F(LineStep, EachLineKindAndWhatTheBatchDoesAfterIt) {
  // The variables the assignment lines set.
  ListAppend("s", &g_ScriptFrame.variables, '$', "", nullptr);
  ListAppend("i", &g_ScriptFrame.variables, '%', nullptr, nullptr);
  // A window for the text and choice lines.
  ASSERT_EQ(CreateMessageWindows(1), 1);
  // The loader changes some of these lines before they are stored: the blank inside debug's quotes
  // is dropped, and "*other" becomes an empty line that still takes its number. The lines that
  // begin with a backslash or "[" are not joined to the text line above them, so each one is a
  // step of its own.
  Load("nop\r\n"
       "debug(\"a b\")\r\n"
       "title(\"x\",1)\r\n"
       "dummy\r\n"
       "wait(10)\r\n"
       ":here\r\n"
       "::SECOND\r\n"
       "\r\n"
       "!f=1\r\n"
       "$s=\"x\"\r\n"
       "%i=1\r\n"
       "^do(%i==1)\r\n"
       ">1\r\n"
       "*other\r\n"
       "あいう\r\n"
       "\\nう\r\n"
       "[名]え\r\n"
       "/はい/いいえ//\r\n");
  struct Expect {
    const char* text;
    int repeat;
    int code;  // of the command run, or -1 for none
  };
  // One row for each stored line after "::START", in file order, so a line added to the body needs
  // a row here. Of the commands only wait ends the batch; the text lines and the choice line end
  // it without running a command.
  const Expect steps[] = {
      {"nop", 1, 0x00},
      {"debug(\"ab\")", 1, 0x01},
      {"title(\"x\",1)", 1, 0x80},
      {"dummy", 1, 0x11},
      {"wait(10)", 0, 0x8a},
      {":here", 1, -1},
      {"::SECOND", 1, -1},
      {"", 1, -1},
      {"!f=1", 1, -1},
      {"$s=\"x\"", 1, -1},
      {"%i=1", 1, -1},
      {"^do(%i==1)", 1, -1},
      {">1", 1, -1},
      {"", 1, -1},
      {"あいう", 0, -1},
      {"\\nう", 0, -1},
      {"[名]え", 0, -1},
      {"/はい/いいえ//", 0, -1},
      {"::END", 1, -1},
  };
  int lineNo = 1;
  for (const Expect& e : steps) {
    SCOPED_TRACE(e.text);
    g_calls.clear();
    EXPECT_EQ(Step(), e.repeat);
    EXPECT_EQ(g_ScriptFrame.lineNo, ++lineNo);
    EXPECT_EQ(std::string(NodeText(g_ScriptFrame.curLine)), e.text);
    // Holds after text lines too: no step may leave the cursor somewhere inside the buffer.
    EXPECT_EQ(g_ScriptFrame.outCursor, g_pOutputBuffer);
    if (e.code < 0) {
      EXPECT_TRUE(g_calls.empty());
    } else {
      ASSERT_EQ(g_calls.size(), 1u);
      EXPECT_EQ(g_calls[0].code, e.code);
    }
    // The raw rest of a low command's line is its input.
    if (e.code == 0x01) {
      EXPECT_EQ(g_calls[0].output, "(\"ab\")");
    }
    if (std::string(e.text) == ":here") {
      EXPECT_STREQ(g_ScriptFrame.blockTag, "here");
    }
  }
  EXPECT_STREQ(g_ScriptFrame.blockTag, "here");  // a file label line leaves the tag
  EXPECT_TRUE(Boxes().empty());

  // Past the last line nothing runs, and the batch ends.
  for (int i = 0; i < 3; i++) {
    // Repeated on purpose: a step at the end must change nothing, however often it is called.
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(g_ScriptFrame.lineNo, lineNo);
  }
  g_ScriptFrame.curLine = nullptr;  // an ended script
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(g_ScriptFrame.lineNo, lineNo);
}

TEST_F(LineStep, SpriteFlagsAndYieldingCommands) {
  struct Row {
    const char* word;
    int changedBefore, changedAfter;
    int yields;
  };
  // Four groups. Words that change sprites raise the flag and let the batch go on; ef, ud, bout,
  // bin, wout and win take it down and yield; pause, wait, wndon and wndoff yield and leave it
  // alone; efex, call and anmnum do neither. The value before is the opposite of the one after
  // where a change is expected, so a step that does nothing fails the row.
  const Row rows[] = {
      {"chon", 0, 1, 0},   {"choff", 0, 1, 0}, {"bgon", 0, 1, 0},   {"bgoff", 0, 1, 0}, {"cgon", 0, 1, 0},
      {"cgoff", 0, 1, 0},  {"mono", 0, 1, 0},  {"fill", 0, 1, 0},   {"ef", 1, 0, 1},    {"ud", 1, 0, 1},
      {"bout", 1, 0, 1},   {"bin", 1, 0, 1},   {"wout", 1, 0, 1},   {"win", 1, 0, 1},   {"pause", 1, 1, 1},
      {"wait", 0, 0, 1},   {"wndon", 1, 1, 1}, {"wndoff", 0, 0, 1}, {"efex", 1, 1, 0},  {"call", 1, 1, 0},
      {"anmnum", 0, 0, 0},
  };
  std::string body;
  for (const Row& r : rows) body += std::string(r.word) + "(1)\r\n";
  Load(body);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.word);
    engine()->m_bSpriteChanged = r.changedBefore;
    // Any value but 0 would do: it shows whether the step resets the state. That happens only in
    // the rows where the flag goes from 1 to 0.
    engine()->m_nSpriteChangeState = 5;
    EXPECT_EQ(Step(), r.yields ? 0 : 1);
    EXPECT_EQ(engine()->m_bSpriteChanged, r.changedAfter);
    bool clears = r.changedBefore == 1 && r.changedAfter == 0;
    EXPECT_EQ(engine()->m_nSpriteChangeState, clears ? 0 : 5);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls.back().code, FindKeyword(CommandNameTable.data(), r.word));
    g_calls.clear();
  }
}

TEST_F(LineStep, WordsThatAreNoCommand) {
  // A word on the macro list is not reported as undefined, so the five lines below give four
  // boxes.
  ListAppend("mymacro", &g_pMacroList, '*', nullptr, nullptr);
  const std::string longWord(33, 'w');
  Load("mymacro(1)\r\nunknown(1)\r\nNOP\r\n" + longWord + "\r\n" + longWord.substr(1) + "\r\n");
  for (int i = 0; i < 5; i++) EXPECT_EQ(Step(), 1);
  EXPECT_TRUE(g_calls.empty());
  // A failed lookup leaves -1 behind instead of the code of an earlier command.
  EXPECT_EQ(g_nCommandCode, -1);
  const std::string box = U8(u8"デバッグ | コマンド ");
  const std::string tail = U8(u8" は定義されていません。");
  // "NOP" is reported because the lookup heeds letter case. The 33-letter word is cut to 32
  // letters before it is looked up, so it gives the same box as the 32-letter word after it.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{box + "unknown" + tail, box + "NOP" + tail,
                                               box + longWord.substr(1) + tail, box + longWord.substr(1) + tail}));
}

// The counts come from the table's argument lists: more than a list names
// is told for every command, fewer than it names before "[" for the
// commands that need their arguments; the command runs all the same.
TEST_F(LineStep, ALineGivingMoreArgumentsThanTheListOrFewerThanItNeedsIsTold) {
  struct Case {
    const char* line;
    const char* told;  // the line's text after "kiv: ... : ", or "" for none
    const char* expected;
  };
  // Brackets in a list mark what may be left out: bgmon(name[, mode]) is content with one argument
  // or two, and a third is told. For bgon(image, x, y) two are too few and four too many. An empty
  // told means the line must pass in silence.
  const Case cases[] = {
      {"bgon(\"a\",0,0)", "", ""},
      {"bgon(\"a\",0)", "bgon: 2 of its 3 arguments given; the missing ones read as 0 or empty", "bgon(image, x, y)"},
      {"bgon(\"a\",0,0,1)", "bgon: 4 arguments given, but it takes 3; the ones after them are not read",
       "bgon(image, x, y)"},
      {"spr", "spr: 0 of its 1 arguments given; the missing ones read as 0 or empty", "spr(n)"},
      {"bgmon(\"a\")", "", ""},
      {"bgmon(\"a\",0,1)", "bgmon: 3 arguments given, but it takes 2; the ones after them are not read",
       "bgmon(name[, mode])"},
      {"bout", "", ""},
      {"bout(1,2)", "bout: 2 arguments given, but it takes 1; the ones after them are not read", "bout([ms])"},
      {"exit(1)", "exit: 1 argument given, but it takes 0; the ones after them are not read", "exit"},
      {"ch(1,PNT,1)", "", ""},  // not one of the commands that need every argument
      {"wnd(0,BTN,\"b\",\"savemenu\",1,2,\"h\",3,4)", "", ""},
      {"wnd(0,BTN,\"b\",\"savemenu\",1,2,\"h\",3,4,5)",
       "wnd: 10 arguments given, but it takes 9; the ones after them are not read",
       "wnd(window, selector[, a1, a2, a3, a4, a5, a6, a7])"},
      {"max(1,2,3,4,5,6,7,8,9,10)", "", ""},
      {"nop(1,2)", "", ""},  // a word that does nothing
  };
  AppendPredefinedConstants();
  std::string body;
  for (const Case& c : cases) body += std::string(c.line) + "\r\n";
  Load(body);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Captured line by line, so a message can't be credited to a neighbouring case.
    testing::internal::CaptureStderr();
    Step();
    const std::string lines = testing::internal::GetCapturedStderr();
    if (!c.told[0]) {
      EXPECT_EQ(lines, "");
      continue;
    }
    // The search starts at the ": " before the message; what stands ahead of it on the output is
    // left open.
    EXPECT_NE(lines.find(std::string(": ") + c.told + " | line: " + c.line + " | expected: " + c.expected + "\n"),
              std::string::npos)
        << lines;
  }
  // One call for each case, the lines with a wrong count included. The message goes to stderr
  // alone, so no box appears.
  EXPECT_EQ(g_calls.size(), std::size(cases));
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(LineStep, TheTypewriterMarkFollowsTheOutputOnlyOnAnEmptyPage) {
  Load("nop\r\nnop\r\n");
  // Its address lies outside the output buffer, which makes a cursor that stayed and one that was
  // moved easy to tell apart.
  char mark = 0;
  g_ScriptFrame.typeCursor = &mark;
  strcpy(g_pszPageText, "page");
  Step();
  EXPECT_EQ(g_ScriptFrame.typeCursor, &mark);
  g_pszPageText[0] = 0;
  Step();
  EXPECT_EQ(g_ScriptFrame.typeCursor, g_pOutputBuffer);
}

TEST_F(LineStep, ScanningACommandWord) {
  const char* p = "wait(10)";
  char word[kCommandWordMax + 1];
  // Neither of the two answers, so both the 1 and the 0 below must have been written by the scan.
  int yielding = -1;
  EXPECT_EQ(ScanCommandKeyword(&p, word, &yielding), 0x8a);
  EXPECT_STREQ(word, "wait");
  // The pointer is left on the first byte after the word, where the arguments begin.
  EXPECT_STREQ(p, "(10)");
  EXPECT_EQ(yielding, 1);
  p = "def\x96\xbc\x91\x4f";  // def and a two-byte name
  EXPECT_EQ(ScanCommandKeyword(&p, word, &yielding), 0x02);
  EXPECT_EQ(yielding, 0);
  EXPECT_EQ(*p, '\x96');
  p = "defname";  // runs together into one word that is no command
  EXPECT_EQ(ScanCommandKeyword(&p, word, &yielding), -1);
}

// ---- the command table ---------------------------------------------------------

TEST(CommandTable, RowsNamesAndHandlers) {
  // The name table has one entry more than there are commands: the empty name that ends a
  // FindKeyword walk.
  ASSERT_STREQ(CommandNameTable[kCommandCount], "");
  int withHandler = 0, namedEmpty = 0, dummies = 0;
  std::set<std::string> names;
  for (int code = 0; code < kCommandCount; code++) {
    const CommandRow& row = kCommandRows[code];
    // Row number and code must agree, because the code is used directly as an index into the rows,
    // the names and the handlers.
    EXPECT_EQ(row.code, code);
    EXPECT_STREQ(CommandNameTable[code], row.name);
    EXPECT_EQ(CommandHandlerTable[code], row.handler);
    ASSERT_NE(row.handler, nullptr);
    ASSERT_GT(strlen(row.name), 0u);
    // This name fills many rows, so it is kept out of the check for duplicates.
    if (std::string(row.name) == "dummy") {
      dummies++;
      EXPECT_EQ(row.handler, CmdNone);
    } else {
      EXPECT_TRUE(names.insert(row.name).second) << row.name;
      (row.handler == CmdNone ? namedEmpty : withHandler)++;
    }
  }
  // The three counts add up to 255, the codes 0x00 to 0xfe. Giving a dummy row a name or a handler
  // moves one from one count to another, and these numbers must follow.
  EXPECT_EQ(withHandler, 84);
  EXPECT_EQ(namedEmpty, 33);
  EXPECT_EQ(dummies, 138);
  // Of the rows that share the name, the lookup gives the first.
  EXPECT_EQ(FindKeyword(CommandNameTable.data(), "dummy"), 0x11);
  // A few rows at the edges of their groups.
  const std::pair<int, const char*> spots[] = {
      {0x00, "nop"},   {0x10, "global"},  {0x7f, "dummy"},  {0x80, "title"}, {0x9d, "clrbacklog"},
      {0x9f, "wbl"},   {0xab, "cv"},      {0xb9, "movie"},  {0xc0, "cls"},   {0xcf, "ud"},
      {0xd1, "readal"}, {0xe0, "wndon"}, {0xf0, "anmnum"}, {0xfd, "filter"}, {0xfe, "dummy"},
  };
  for (const auto& [code, name] : spots) EXPECT_STREQ(CommandNameTable[code], name) << code;
  EXPECT_EQ(kCommandRows[0xe7].handler, kCommandRows[0xe5].handler);  // "cgoff" runs "bgoff"
}

// What a row's list says a line may give: the arguments before "[" and all
// of them; -1 for any number.
TEST(CommandTable, TheArgumentsARowNeedsAndTakes) {
  struct Case {
    const char* word;
    int required, most;
  };
  const Case cases[] = {
      {"bgon", 3, 3},  {"chon", 6, 6},   {"filter", 1, 4}, {"wnd", 2, 9},   {"ud", 1, 3},    {"bgmoff", 0, 2},
      {"wndon", 0, 1}, {"exit", 0, 0},   {"max", 0, -1},   {"enque", 1, -1}, {"global", 1, 2}, {"def", 0, -1},
      {"var", 0, -1},  {"nop", 0, -1},
  };
  for (const Case& c : cases) {
    const int code = FindCommandWord(c.word);
    ASSERT_GE(code, 0) << c.word;
    EXPECT_EQ(CommandRequiredArguments(code), c.required) << CommandUsage(code);
    EXPECT_EQ(CommandMostArguments(code), c.most) << CommandUsage(code);
  }
  // Codes outside the table get the answers that no argument count can violate: none needed, any
  // number taken.
  EXPECT_EQ(CommandRequiredArguments(-1), 0);
  EXPECT_EQ(CommandMostArguments(kCommandCount), -1);
}

// The indexed lookup gives what the walk over the whole table gives: the
// first row of every word, and -1 for words near them that are none.
TEST(CommandTable, TheIndexFindsWhatTheTableWalkFinds) {
  std::vector<std::string> words = {"", "d", "dumm", "dummyx", "Wait", "z", "_", "\x82\xa0", "nop "};
  for (int code = 0; code < kCommandCount; code++) {
    std::string name = kCommandRows[code].name;
    words.push_back(name);
    // A name with a letter less or more may be a command itself, so the expected value comes from
    // the table walk and not from a fixed -1.
    words.push_back(name.substr(0, name.size() - 1));
    words.push_back(name + "s");
  }
  for (const std::string& w : words)
    EXPECT_EQ(FindCommandWord(w.c_str()), FindKeyword(CommandNameTable.data(), w.c_str())) << w;
  EXPECT_EQ(FindCommandWord("dummy"), 0x11);
  EXPECT_EQ(FindCommandWord("wait"), 0x8a);
}

}  // namespace
