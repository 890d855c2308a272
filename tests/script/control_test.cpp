// The control keywords and macros on small scripts: which lines run, the
// block tags, the control stack, and the boxes of faulty scripts.
#include "script/control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "script/commands.h"
#include "script/line_step.h"
#include "script/loader.h"
#include "script/macros.h"
#include "script/script.h"
#include "tests/script/script_fixture.h"

namespace {

using scripttest::ScriptTest;
using scripttest::U8;
using Trace = std::vector<std::string>;

// "nop(x)" lines mark the way a script takes: each run records "x".
Trace g_trace;
void RecordMark() {
  std::string text = g_pOutputBuffer;
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = text.substr(1, text.size() - 2);
  g_trace.push_back(text);
}

class Control : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    saved_ = CommandHandlerTable;
    CommandHandlerTable[0] = RecordMark;  // nop
    g_trace.clear();
    int32_t zero = 0;
    ListAppend("top", &g_ScriptFrame.controlStack, '%', &zero, nullptr);
    AppendPredefinedVariables();
    AppendPredefinedConstants();
  }
  void TearDown() override {
    CommandHandlerTable = saved_;
    ScriptTest::TearDown();
  }
  void Write(const std::string& name, const std::string& body) { WriteFile("txt/" + name + ".TXT", body); }
  // Loads a file and enters it as the engine does.
  void Start(const std::string& name, const std::string& label = "START") {
    ASSERT_EQ(LoadScript(name.c_str(), label.c_str()), 1);
    SetScriptPosition(name.c_str(), label.c_str(), "");
  }
  // Runs lines of the innermost frame until the main frame rests on its
  // last line or has ended, and returns the marks.
  Trace Run(int limit = 10000) {
    g_trace.clear();
    for (int i = 0; i < limit; i++) {
      ScriptFrame* frame = &g_ScriptFrame;
      while (frame->child) frame = frame->child;
      if (frame == &g_ScriptFrame && (!frame->curLine || !frame->curLine->next)) break;
      ExecScriptLine(frame);
    }
    return g_trace;
  }
  Trace RunScript(const std::string& body) {
    Write("T", "::START\r\n" + body + "::END\r\n");
    Start("T");
    return Run();
  }
  static NamedValue* Int(const char* name, int32_t v) {
    return ListAppend(name, &g_ScriptFrame.variables, '%', &v, nullptr);
  }
  static NamedValue* Text(const char* name, const char* v) {
    return ListAppend(name, &g_ScriptFrame.variables, '$', v, nullptr);
  }
  // The names of the control stack's entries, bottom first.
  static std::vector<std::string> Stack() {
    std::vector<std::string> names;
    for (NamedValue* n = g_ScriptFrame.controlStack; n; n = n->next) names.push_back(n->name);
    return names;
  }
  static std::string Tag() { return g_ScriptFrame.blockTag; }
  std::array<CommandHandler, kCommandCount> saved_;
};

using Names = std::vector<std::string>;
using BoxList = std::vector<std::string>;

// ---- conditions ------------------------------------------------------------------

TEST_F(Control, IfElifElseAndNestedBlocks) {
  struct Case {
    int a;
    Trace trace;
    const char* tag;
  };
  // Lines: 2 ^if, 4 ^elif, 6 ^if (nested), 8 ^endi, 9 ^else, 11 ^endi.
  const std::string script =
      "^if(%a==1)\r\n"    // 2
      "nop(one)\r\n"      // 3
      "^elif(%a==2)\r\n"  // 4
      "nop(two)\r\n"      // 5
      "^if(%a==9)\r\n"    // 6
      "nop(nine)\r\n"     // 7
      "^endi\r\n"         // 8
      "^else\r\n"         // 9
      "nop(other)\r\n"    // 10
      "^endi\r\n"         // 11
      "nop(after)\r\n";   // 12
  const Case cases[] = {
      {1, {"one", "after"}, "^if11"},
      {2, {"two", "after"}, "^if11"},
      {3, {"other", "after"}, "^if11"},
  };
  Int("a", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    *static_cast<int32_t*>(ListFind(g_ScriptFrame.variables, "a")->value) = c.a;
    EXPECT_EQ(RunScript(script), c.trace);
    EXPECT_EQ(Tag(), c.tag);
  }
  // The else body runs tagged with the ^else line.
  *static_cast<int32_t*>(ListFind(g_ScriptFrame.variables, "a")->value) = 3;
  Write("T", "::START\r\n" + script + "::END\r\n");
  Start("T");
  Run(2);
  EXPECT_EQ(g_trace, Trace{"other"});
  EXPECT_EQ(Tag(), "^if9");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Control, AFalseBranchSkipsANestedIfWhole) {
  EXPECT_EQ(RunScript("^if(1==0)\r\n"
                      "^if(1==1)\r\n"
                      "nop(inner)\r\n"
                      "^else\r\n"
                      "nop(innerelse)\r\n"
                      "^endi\r\n"
                      "^elif(1==1)\r\n"
                      "nop(elif)\r\n"
                      "^endi\r\n"),
            (Trace{"elif"}));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Control, Switches) {
  Int("n", 2);
  Text("s", "b");
  // No fall-through: the end of a case body goes to ^ends.
  EXPECT_EQ(RunScript("^sw(%n)\r\n"
                      "^case(1)\r\nnop(1)\r\n"
                      "^case(2)\r\nnop(2)\r\n"
                      "^case(3)\r\nnop(3)\r\n"
                      "^df\r\nnop(df)\r\n"
                      "^ends\r\nnop(after)\r\n"),
            (Trace{"2", "after"}));
  EXPECT_EQ(Tag(), "^sw11");
  // No equal case and no ^df: on after ^ends.
  EXPECT_EQ(RunScript("^sw(%n)\r\n^case(5)\r\nnop(5)\r\n^ends\r\nnop(after)\r\n"), (Trace{"after"}));
  // A string switch whose first case holds a nested switch still looks at its later cases.
  EXPECT_EQ(RunScript("^sw($s)\r\n"
                      "^case(\"a\")\r\n"
                      "^sw(%n)\r\n^case(2)\r\nnop(inner)\r\n^ends\r\n"
                      "^case(\"b\")\r\nnop(b)\r\n"
                      "^df\r\nnop(df)\r\n"
                      "^ends\r\n"),
            (Trace{"b"}));
  EXPECT_EQ(RunScript("^sw($s)\r\n^case(\"x\")\r\nnop(x)\r\n^df\r\nnop(df)\r\n^ends\r\n"), (Trace{"df"}));
  // Any other argument does nothing: the cases are passed as ends of bodies.
  EXPECT_EQ(RunScript("^sw(5)\r\n^case(5)\r\nnop(5)\r\n^ends\r\nnop(after)\r\n"), (Trace{"after"}));
  EXPECT_TRUE(Boxes().empty());
}

// ---- loops -----------------------------------------------------------------------

TEST_F(Control, LoopsWithContinueAndBreak) {
  Int("i", 0);
  Int("j", 0);
  // Counts to 5, leaves out 2, stops at 4.
  EXPECT_EQ(RunScript("%i=0\r\n"
                      "^wh(%i<5)\r\n"
                      "%i+=1\r\n"
                      "^if(%i==2)\r\n^cont\r\n^endi\r\n"
                      "^if(%i==4)\r\n^brk\r\n^endi\r\n"
                      "nop(x)\r\n"
                      "^endw\r\n"
                      "nop(end)\r\n"),
            (Trace{"x", "x", "end"}));
  EXPECT_EQ(Stack(), (Names{"top"}));

  // A loop false at its first test goes past its own ^endw, not a later one.
  EXPECT_EQ(RunScript("^wh(1==0)\r\n^wh(1==1)\r\nnop(no)\r\n^endw\r\nnop(no)\r\n^endw\r\n"
                      "nop(between)\r\n"
                      "%i=0\r\n^wh(%i<1)\r\n%i+=1\r\nnop(later)\r\n^endw\r\n"),
            (Trace{"between", "later"}));

  // Nested loops; ^brk leaves the inner loop only.
  EXPECT_EQ(RunScript("%i=0\r\n"
                      "^wh(%i<2)\r\n"
                      "%i+=1\r\n%j=0\r\n"
                      "^wh(1==1)\r\n"
                      "%j+=1\r\n"
                      "^if(%j>2)\r\n^brk\r\n^endi\r\n"
                      "nop(inner)\r\n"
                      "^endw\r\n"
                      "nop(outer)\r\n"
                      "^endw\r\n"),
            (Trace{"inner", "inner", "outer", "inner", "inner", "outer"}));
  EXPECT_EQ(Stack(), (Names{"top"}));

  // ^cont on a false condition leaves the loop with no entry of it left.
  EXPECT_EQ(RunScript("%i=0\r\n^wh(%i<1)\r\n%i+=1\r\n^cont\r\nnop(no)\r\n^endw\r\nnop(out)\r\n"), (Trace{"out"}));
  EXPECT_EQ(Stack(), (Names{"top"}));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Control, BreakInsideAnInnerLoopKeepsTheOuterEntry) {
  Write("T", "::START\r\n^wh(1==1)\r\n^wh(1==1)\r\n^brk\r\n^endw\r\nnop(here)\r\n^endw\r\n::END\r\n");
  Start("T");
  for (int i = 0; i < 4; i++) ExecScriptLine(&g_ScriptFrame);  // up to and with "nop(here)"
  EXPECT_EQ(g_trace, Trace{"here"});
  EXPECT_EQ(IntNodes(g_ScriptFrame.controlStack), (std::vector<std::pair<std::string, int>>{{"top", 0}, {"wh", 2}}));
}

TEST_F(Control, ALoopWithoutAWaitStillEndsTheBatchNowAndThen) {
  Write("T", "::START\r\n^wh(1==1)\r\n^endw\r\n::END\r\n");
  Start("T");
  CKivBase* engine = g_app.m_pEngine;
  int lines = 0;
  do {
    engine->m_bRepeatFrameProc = 0;
    ExecScriptLine(&g_ScriptFrame);
    lines++;
  } while (engine->m_bRepeatFrameProc && lines < 10 * kJumpsPerBatch);
  EXPECT_LE(lines, 2 * kJumpsPerBatch + 1);
  // The script goes on in the next pass.
  ExecScriptLine(&g_ScriptFrame);
  EXPECT_EQ(engine->m_bRepeatFrameProc, 1);
}

// ---- jumps, calls and returns ---------------------------------------------------------

TEST_F(Control, LocalLabelsAndLocalSubroutines) {
  EXPECT_EQ(RunScript("^jp(b)\r\n"
                      ":a\r\nnop(a)\r\n^jp(c)\r\n"
                      ":b\r\nnop(b)\r\n^jsb(sub)\r\nnop(back)\r\n^jp(a)\r\n"
                      ":sub\r\nnop(sub)\r\n^ret\r\n"
                      ":c\r\nnop(c)\r\n"),
            (Trace{"b", "sub", "back", "a", "c"}));
  EXPECT_EQ(Stack(), (Names{"top"}));

  // After ^jsb the tag is the label's; after ^ret it is empty.
  Write("T", "::START\r\n^jsb(sub)\r\nnop(back)\r\n:sub\r\nnop(sub)\r\n^ret\r\n::END\r\n");
  Start("T");
  ExecScriptLine(&g_ScriptFrame);
  EXPECT_EQ(Tag(), "sub");
  EXPECT_EQ(Stack(), (Names{"top", "jsb"}));
  ExecScriptLine(&g_ScriptFrame);
  ExecScriptLine(&g_ScriptFrame);
  EXPECT_EQ(Tag(), "");
  EXPECT_EQ(g_ScriptFrame.lineNo, 2);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Control, SubroutinesAcrossFiles) {
  Text("target", "SUB.LBL");
  Write("MAIN",
        "::START\r\n"
        ":here\r\n"
        "nop(main)\r\n"
        "^gsb(SUB)\r\n"  // 4
        "nop(back1)\r\n"
        "^gsb(SUB.LBL)\r\n"  // 6
        "nop(back2)\r\n"
        "^gsb($target)\r\n"
        "nop(back3)\r\n"
        "^gsb(.LOCAL)\r\n"
        "nop(back4)\r\n"
        "^go(SUB.LAST)\r\n"
        "::LOCAL\r\nnop(local)\r\n^ret\r\n"
        "::END\r\n");
  Write("SUB",
        "::START\r\n"
        "nop(sub)\r\n"
        "^ret\r\n"
        "::LBL\r\n"
        ":loop\r\n"
        "nop(lbl)\r\n"
        "^jp(out)\r\n"
        ":out\r\n"
        "^ret\r\n"
        "::LAST\r\n"
        "nop(last)\r\n"
        "::END\r\n");
  Start("MAIN");
  EXPECT_EQ(Run(), (Trace{"main", "sub", "back1", "lbl", "back2", "lbl", "back3", "local", "back4", "last"}));
  EXPECT_STREQ(g_ScriptFrame.fileName, "SUB");
  EXPECT_STREQ(g_ScriptFrame.labelName, "LAST");
  EXPECT_EQ(Stack(), (Names{"top"}));
  EXPECT_TRUE(Boxes().empty());

  // Inside the subroutine: the caller's position on the stack; back: the
  // caller's file, label and tag, and the line after the call.
  Start("MAIN");
  for (int i = 0; i < 3; i++) ExecScriptLine(&g_ScriptFrame);  // :here, nop, ^gsb(SUB)
  EXPECT_STREQ(g_ScriptFrame.fileName, "SUB");
  EXPECT_STREQ(g_ScriptFrame.labelName, "START");
  EXPECT_EQ(Tag(), "");
  ASSERT_EQ(Stack(), (Names{"top", "gsb"}));
  NamedValue* entry = ListLast(g_ScriptFrame.controlStack);
  std::vector<std::string> saved;
  for (NamedValue* n = entry->sub; n; n = n->next)
    saved.push_back(n->tag == '%' ? std::to_string(NodeInt(n)) : NodeText(n));
  EXPECT_EQ(saved, (std::vector<std::string>{"MAIN", "START", "4", "here", "1"}));
  ExecScriptLine(&g_ScriptFrame);  // nop(sub)
  ExecScriptLine(&g_ScriptFrame);  // ^ret
  EXPECT_STREQ(g_ScriptFrame.fileName, "MAIN");
  EXPECT_EQ(Tag(), "here");
  EXPECT_EQ(g_ScriptFrame.lineNo, 4);
  EXPECT_EQ(Stack(), (Names{"top"}));
}

// A subroutine that changes the script mode between 2 and the others: the
// return reads the caller's file again joined as it was read, so the saved
// line is still the line of the call, and the file's macros are the same
// definitions. Two text lines before the call make the two reads number
// the lines after them otherwise; a macro of two text lines is read again.
TEST_F(Control, AReturnReadsTheCallersFileAsItWasRead) {
  const struct Case {
    int readIn, setInSubroutine;
    bool anotherFile;
  } cases[] = {{1, 2, false}, {2, 1, false}, {0, 2, true}, {2, 0, true}, {1, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("read in mode " + std::to_string(c.readIn) + ", mode(" + std::to_string(c.setInSubroutine) + ")" +
                 (c.anotherFile ? " in another file" : ""));
    const std::string mode = "mode(" + std::to_string(c.setInSubroutine) + ")\r\n";
    Write("SUB", "::START\r\n" + mode + "^ret\r\n::END\r\n");
    Write("T",
          "::START\r\n"
          "^macro(\"mc\")\r\nかき\r\nくけ\r\n^endm\r\n"
          "^jp(go)\r\n"
          "あい\r\n"
          "うえ\r\n"
          ":go\r\n" +
              std::string(c.anotherFile ? "^gsb(SUB)" : "^gsb(.S)") +
              "\r\n"
              "nop(back)\r\n"
              "^go(.E)\r\n"
              "::S\r\n" +
              mode +
              "^ret\r\n"
              "::E\r\n"
              "nop(end)\r\n"
              "::END\r\n");
    ListClear(&g_pMacroList);
    g_nScriptMode = c.readIn;
    Start("T");
    const std::vector<std::string> lines = StoredLines();
    EXPECT_EQ(Run(), (Trace{"back", "end"}));
    EXPECT_EQ(StoredLines(), lines);
    EXPECT_EQ(g_nScriptMode, c.setInSubroutine);
    EXPECT_EQ(Boxes(), BoxList{});
    ResetBoxes();
  }
  g_nScriptMode = 0;
}

TEST_F(Control, GoUnwindsTheStackAndJpKeepsTheCallersEntry) {
  Write("T",
        "::START\r\n"
        "^wh(1==1)\r\n"
        "^jsb(x)\r\n"
        ":x\r\n"
        "^gsb(.S)\r\n"
        "::S\r\n"
        "^wh(1==1)\r\n"
        "^jp(y)\r\n"
        ":y\r\n"
        "nop(y)\r\n"
        "^go(.E)\r\n"
        "::E\r\n"
        "nop(e)\r\n"
        "::END\r\n");
  Start("T");
  for (int i = 0; i < 3; i++) ExecScriptLine(&g_ScriptFrame);
  EXPECT_EQ(Stack(), (Names{"top", "wh", "jsb", "gsb"}));
  ExecScriptLine(&g_ScriptFrame);  // ^wh in the subroutine
  ExecScriptLine(&g_ScriptFrame);  // ^jp: down to the nearest "gsb"
  EXPECT_EQ(Stack(), (Names{"top", "wh", "jsb", "gsb"}));
  EXPECT_EQ(Tag(), "y");
  ExecScriptLine(&g_ScriptFrame);  // nop(y)
  ExecScriptLine(&g_ScriptFrame);  // ^go: down to "top"
  EXPECT_EQ(Stack(), (Names{"top"}));
  EXPECT_STREQ(g_ScriptFrame.labelName, "E");
  EXPECT_EQ(Tag(), "");
  EXPECT_EQ(IntNodes(g_ScriptFrame.localLabels).size(), 0u);
  // Without a "gsb" entry ^jp cuts the stack to "top".
  EXPECT_EQ(RunScript("^wh(1==1)\r\n^jsb(a)\r\n:a\r\n^jp(b)\r\n:b\r\n"), Trace{});
  EXPECT_EQ(Stack(), (Names{"top"}));
  EXPECT_TRUE(Boxes().empty());
}

// ---- faulty scripts ------------------------------------------------------------------------

TEST_F(Control, BadTargetsShowTheirBoxAndTheScriptGoesOn) {
  EXPECT_EQ(RunScript("^jp(nowhere)\r\nnop(1)\r\n"
                      "^jsb(nowhere)\r\nnop(2)\r\n"
                      "^go(.NOWHERE)\r\nnop(3)\r\n"
                      "^gsb(.NOWHERE)\r\nnop(4)\r\n"
                      "^go(a,b)\r\nnop(5)\r\n"
                      "^go(CH01\r\nnop(6)\r\n"
                      "^go()\r\nnop(7)\r\n"
                      "^jp($nothing)\r\nnop(8)\r\n"
                      "^go(." +
                      std::string(40, 'L') +
                      ")\r\nnop(9)\r\n"
                      "::" +
                      std::string(40, 'L') + "\r\n"),
            (Trace{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  EXPECT_EQ(Stack(), (Names{"top"}));
  const std::string label = U8(u8"スクリプトエラー | 「 ");
  const std::string missing = U8(u8" 」ラベルは存在しません。");
  const std::string badGo = U8(u8"スクリプトエラー | ^go のジャンプ先指定が間違っています。");
  EXPECT_EQ(Boxes(), (BoxList{label + "nowhere" + missing, label + "nowhere" + missing, label + "NOWHERE" + missing,
                              label + "NOWHERE" + missing, badGo, badGo, badGo,
                              U8(u8"スクリプトエラー | 変数 nothing が宣言されていません。"),
                              label + std::string(40, 'L') + missing}));
}

TEST_F(Control, LoopKeywordsWithoutALoopLeaveTheStack) {
  Write("T", "::START\r\n^jsb(s)\r\n:s\r\n^endw\r\n^cont\r\n^brk\r\nnop(on)\r\n::END\r\n");
  Start("T");
  EXPECT_EQ(Run(), Trace{"on"});
  EXPECT_EQ(Stack(), (Names{"top", "jsb"}));
  EXPECT_EQ(Boxes(), (BoxList{U8(u8"デバッグ | ^wh のない ^endw が発行されました。"),
                              U8(u8"デバッグ | ^wh のない ^cont が発行されました。"),
                              U8(u8"デバッグ | ^wh のない ^brk が発行されました。")}));
}

TEST_F(Control, BlocksWithoutTheirEndGoOnAfterTheKeyword) {
  const struct {
    const char* script;
    Trace trace;
    const char8_t* box;
  } cases[] = {
      {"^if(1==0)\r\nnop(body)\r\n", {"body"}, u8"デバッグ | ^if に対応する ^endi がありません。"},
      {"^if(1==1)\r\nnop(body)\r\n^else\r\nnop(else)\r\n",
       {"body", "else"},
       u8"デバッグ | ^if に対応する ^endi がありません。"},
      {"^sw(%dbg)\r\n^case(1)\r\nnop(1)\r\n", {"1"}, u8"デバッグ | ^sw に対応する ^ends がありません。"},
      {"^wh(1==0)\r\nnop(body)\r\n", {"body"}, u8"デバッグ | ^wh に対応する ^endw がありません。"},
      {"^wh(1==1)\r\n^brk\r\nnop(after)\r\n", {"after"}, u8"デバッグ | ^wh に対応する ^endw がありません。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ResetBoxes();
    EXPECT_EQ(RunScript(c.script), c.trace);
    std::vector<std::string> boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], U8(c.box));
    ListClear(&g_ScriptFrame.controlStack);
    CutControlStackToTop();
  }
}

TEST_F(Control, ReturnWithoutACallerAndRunningPastTheEndEndTheScript) {
  EXPECT_EQ(RunScript("nop(1)\r\n^ret\r\nnop(2)\r\n"), Trace{"1"});
  EXPECT_EQ(g_ScriptFrame.curLine, nullptr);
  ExecScriptLine(&g_ScriptFrame);  // nothing runs any more
  EXPECT_EQ(g_trace, Trace{"1"});
  EXPECT_EQ(Boxes(), (BoxList{U8(u8"デバッグ | ^gsb / ^jsb のない ^ret が発行されました。\\n        "
                                 u8"スクリプトの実行を終了します。")}));
  ResetBoxes();

  // A script entered again after it ended runs; past its "::END" it ends again.
  EXPECT_EQ(RunScript("nop(1)\r\n"), Trace{"1"});
  EXPECT_STREQ(NodeText(g_ScriptFrame.curLine), "::END");
  EXPECT_TRUE(Boxes().empty());
  ExecScriptLine(&g_ScriptFrame);
  EXPECT_EQ(g_ScriptFrame.curLine, nullptr);
  EXPECT_EQ(g_app.m_pEngine->m_bRepeatFrameProc, 0);
  ExecScriptLine(&g_ScriptFrame);
  EXPECT_EQ(Boxes(), (BoxList{U8(u8"デバッグ | ::END を越えて実行されました。\\n        "
                                 u8"スクリプトの実行を終了します。")}));
}

TEST_F(Control, CallsThatNeverReturnStopAtTheirDepth) {
  EXPECT_EQ(RunScript(":a\r\n^jsb(a)\r\nnop(out)\r\n"), Trace{"out"});
  EXPECT_EQ(Stack().size(), 1u + kMaxCallDepth);
  EXPECT_EQ(Boxes(), (BoxList{U8(u8"デバッグ | サブルーチンの呼び出しが深すぎます。")}));
  ResetBoxes();
  CutControlStackToTop();
  EXPECT_EQ(RunScript("::S\r\n^gsb(.S)\r\nnop(out)\r\n"), Trace{"out"});
  EXPECT_EQ(Stack().size(), 1u + kMaxCallDepth);
  EXPECT_EQ(Boxes(), (BoxList{U8(u8"デバッグ | サブルーチンの呼び出しが深すぎます。")}));
}

TEST_F(Control, AMissingFileRunsTheFallbackWhichReturnsToTheCaller) {
  EXPECT_EQ(RunScript("^gsb(NOFILE)\r\nnop(back)\r\n"), Trace{"back"});
  EXPECT_STREQ(g_ScriptFrame.fileName, "T");
  EXPECT_EQ(Boxes(), (BoxList{U8(u8"エラー | 「 NOFILE 」スクリプトファイルは存在しません。")}));
}

// ---- macros ----------------------------------------------------------------------------

TEST_F(Control, MacrosRunInTheirOwnFrameAndHandBack) {
  Int("n", 0);
  Write("T",
        "::START\r\n"
        "^macro(\"count\")\r\n"
        "%n+=1\r\n"
        "^if(%n==2)\r\n"
        "nop(two)\r\n"
        "^else\r\n"
        "nop(notwo)\r\n"
        "^endi\r\n"
        "^endm\r\n"
        "nop(a)\r\n"  // line 2: the definition takes no numbers
        "count\r\n"
        "count(1,2)\r\n"  // what follows the word is not read
        "nop(b)\r\n"
        "::END\r\n");
  Start("T");
  EXPECT_EQ(g_ScriptFrame.lineNo, 1);
  EXPECT_EQ(StoredLines(), (std::vector<std::string>{"::START", "nop(a)", "count", "count(1,2)", "nop(b)", "::END"}));
  EXPECT_EQ(Run(), (Trace{"a", "notwo", "two", "b"}));
  EXPECT_EQ(IntNodes(g_ScriptFrame.variables).back(), (std::pair<std::string, int>{"n", 2}));
  EXPECT_EQ(g_ScriptFrame.child, nullptr);
  EXPECT_EQ(Tag(), "");  // blocks of a macro leave the tag of the script
  EXPECT_TRUE(Boxes().empty());

  // The frame: the body's lines run one by one in a child of the caller.
  Start("T");
  ExecScriptLine(&g_ScriptFrame);  // nop(a)
  ExecScriptLine(&g_ScriptFrame);  // count
  ScriptFrame* child = g_ScriptFrame.child;
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(g_ScriptFrame.lineNo, 3);
  EXPECT_EQ(child->outCursor, g_pOutputBuffer);
  ExecScriptLine(child);
  EXPECT_EQ(child->lineNo, 1);
  EXPECT_STREQ(NodeText(child->curLine), "%n+=1");
}

TEST_F(Control, MacrosTakeValuesThroughVariablesAndCallEachOther) {
  Int("x", 0);
  Write("T",
        "::START\r\n"
        "^macro(\"twice\")\r\nmark\r\nmark\r\n^endm\r\n"
        "^macro(\"mark\")\r\n"
        "^wh(%x>0)\r\n%x-=1\r\nnop(m)\r\n^endw\r\n"
        "nop(done)\r\n"
        "^endm\r\n"
        "%x=2\r\nmark\r\n"
        "%x=1\r\ntwice\r\n"
        "nop(end)\r\n"
        "::END\r\n");
  Start("T");
  EXPECT_EQ(Run(), (Trace{"m", "m", "done", "m", "done", "done", "end"}));
  EXPECT_EQ(Stack(), (Names{"top"}));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Control, MacroNamesAndRedefinitions) {
  Text("m", "fromvar");
  Write("T",
        "::START\r\n"
        "^macro(\"$m\")\r\nnop(var)\r\n^endm\r\n"
        "^macro(\"wait\")\r\nnop(kw)\r\n^endm\r\n"
        "^macro(\"dup\")\r\nnop(dup1)\r\n^endm\r\n"
        "^macro(\"dup\")\r\nnop(dup2)\r\n^endm\r\n"
        "fromvar\r\n"
        "dup\r\n"
        "::END\r\n");
  Start("T");
  // The refused bodies stay in the script as ordinary lines.
  const std::vector<std::string> lines = {"::START", "nop(kw)", "^endm", "nop(dup2)",
                                          "^endm",   "fromvar", "dup",   "::END"};
  EXPECT_EQ(StoredLines(), lines);
  const BoxList boxes = {U8(u8"マクロ名設定エラー | マクロ名にキーワード wait は使用できません。"),
                         U8(u8"マクロ名設定エラー | マクロ名 dup は既に使用されています。")};
  EXPECT_EQ(Boxes(), boxes);
  EXPECT_EQ(Run(), (Trace{"kw", "dup2", "var", "dup1"}));

  // Loaded again (a return from a subroutine, say): the same definitions are
  // taken in silence and every line keeps its number.
  ResetBoxes();
  Start("T");
  EXPECT_EQ(StoredLines(), lines);
  EXPECT_EQ(Boxes(), boxes);
  EXPECT_EQ(IntNodes(g_pMacroList).size(), 2u);
}

// A file read again in another script mode (a ^go into it after a mode
// change) joins the text lines of a macro's body otherwise: the definition
// is the same all the same, taken in silence, and the body first read
// stays. Another body under the name is still refused.
TEST_F(Control, AMacroReadAgainInAnotherModeIsTheSameDefinition) {
  Write("T", "::START\r\n^macro(\"mc\")\r\nかき\r\nくけ\r\n^endm\r\nnop(after)\r\n::END\r\n");
  Start("T");
  const std::vector<std::string> lines = StoredLines();
  g_nScriptMode = 2;
  Start("T");
  g_nScriptMode = 0;
  EXPECT_EQ(StoredLines(), lines);
  EXPECT_EQ(Boxes(), BoxList{});
  NamedValue* macro = ListFind(g_pMacroList, "mc");
  ASSERT_NE(macro, nullptr);
  std::vector<std::string> body;
  for (const NamedValue* n = macro->sub; n; n = n->next) body.push_back(NodeText(n));
  EXPECT_EQ(body, (std::vector<std::string>{"かき\\nくけ", "^endm"}));

  Write("U", "::START\r\n^macro(\"mc\")\r\nかき\r\n^endm\r\n::END\r\n");
  Start("U");
  EXPECT_EQ(Boxes(), BoxList{U8(u8"マクロ名設定エラー | マクロ名 mc は既に使用されています。")});
}

TEST_F(Control, MacroFaults) {
  Write("T",
        "::START\r\n"
        "^macro(\"$nothing\")\r\nnop(a)\r\n^endm\r\n"
        "self\r\n"
        "nop(after)\r\n"
        "^macro(\"open\")\r\nnop(open)\r\n"
        "::END\r\n");
  Write("U", "::START\r\n^macro(\"self\")\r\nself\r\n^endm\r\n::END\r\n");
  ASSERT_EQ(LoadScript("U", "START"), 1);
  Start("T");
  EXPECT_EQ(StoredLines(), (std::vector<std::string>{"::START", "nop(a)", "^endm", "self", "nop(after)", "::END"}));
  // A macro that calls itself stops at the deepest frame and unwinds.
  EXPECT_EQ(Run(), (Trace{"a", "after"}));
  EXPECT_EQ(g_ScriptFrame.child, nullptr);
  EXPECT_EQ(Boxes(), (BoxList{U8(u8"マクロ名設定エラー | 変数 nothing が宣言されていません。"),
                              U8(u8"デバッグ | ^macro open に対応する ^endm がありません。"),
                              U8(u8"デバッグ | マクロの呼び出しが深すぎます。")}));
  // The open macro got its end: it hands back.
  Write("V", "::START\r\nopen\r\nnop(v)\r\n::END\r\n");
  Start("V");
  EXPECT_EQ(Run(), (Trace{"open", "v"}));
}

}  // namespace
