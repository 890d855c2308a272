// The variable commands on small scripts: declarations, "debug", queues and
// stacks, and the persistent globals of "global" with "global.dat".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/kiv_base.h"
#include "scene/scene.h"
#include "script/line_step.h"
#include "script/loader.h"
#include "script/script.h"
#include "tests/script/script_fixture.h"

namespace {

using scripttest::ScriptTest;
using scripttest::U8;
using BoxList = std::vector<std::string>;

// Feeds short scripts to the interpreter and checks what they leave in the variable lists, the
// message boxes, stderr and the global file. A test hands its lines to Run, which writes them as a
// script file, loads it, steps through it and returns the boxes shown. Script variables and
// globals sit in engine-wide lists that outlast a Run, so a later Run in the same test sees what
// an earlier one declared. SetUp has to put the predefined variables in place first, since the
// scripts assign dbg and read reg without declaring them.
class Variables : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // The global list belongs to the whole process, so entries from another test would otherwise
    // count as already declared here and change what reg receives.
    ListClear(&g_pGlobalVarList);
    int32_t zero = 0;
    ListAppend("top", &g_ScriptFrame.controlStack, '%', &zero, nullptr);
    AppendPredefinedVariables();
    AppendPredefinedConstants();
    // "global" writes save/global.dat while the script runs, so the folder has to be there before
    // the first Run. The result is not checked.
    mkdir((dir_ + "/save").c_str(), 0700);
  }
  void TearDown() override {
    ListClear(&g_pGlobalVarList);
    ScriptTest::TearDown();
  }
  // Runs the lines of a START section to its end, with "debug" boxes on
  // when asked, and returns the boxes they showed.
  BoxList Run(const std::string& body, bool debug = true) {
    // The dbg line goes ahead of the body only when asked. Passing false does not set dbg to 0; it
    // keeps whatever value an earlier Run left.
    WriteFile("txt/T.TXT", "::START\r\n" + std::string(debug ? "%dbg=1\r\n" : "") + body + "::END\r\n");
    EXPECT_EQ(LoadScript("T", "START"), 1);
    SetScriptPosition("T", "START", "");
    // Emptied after loading, so the returned list holds only the boxes of this execution and none
    // from an earlier Run of the same test.
    ResetBoxes();
    // Stops at the line without a successor, which is not executed. The limit of 1000 steps ends a
    // script that would loop forever. Only the outermost frame is stepped, so a body that calls a
    // macro would need the innermost child frame stepped instead.
    for (int i = 0; i < 1000 && g_ScriptFrame.curLine && g_ScriptFrame.curLine->next; i++)
      ExecScriptLine(&g_ScriptFrame);
    return Boxes();
  }
  // Takes the name without its sign and gives null when nothing of that name is declared. The node
  // still belongs to the list, so it must not be used after the list is cleared.
  static NamedValue* Var(const char* name) { return ListFind(g_ScriptFrame.variables, name); }
  static NamedValue* Global(const char* name) { return ListFind(g_pGlobalVarList, name); }
  // Read in binary because the file holds zero bytes and shifted characters. A file that does not
  // exist gives an empty string, which the read-back check relies on.
  std::string GlobalFile() {
    std::ifstream in(dir_ + "/save/global.dat", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Boxes are compared as caption, bar, text. This caption marks the output of the "debug" command
  // itself; the one in Debug below marks the complaints about wrong scripts.
  static std::string Box(const char8_t* text) { return U8(u8"debugコマンド実行 | ") + U8(text); }
  static std::string Debug(const char8_t* text) { return U8(u8"デバッグ | ") + U8(text); }
};

// ---- debug, def, var, array ---------------------------------------------------------

TEST_F(Variables, DebugShowsEachFormOnlyWhileDbgIsSet) {
  EXPECT_TRUE(Run("var$s\r\n$s=\"abc\"\r\ndebug(\"x\")\r\ndebug($s)\r\n", false).empty());
  // The first Run left s declared, and declaring it again would add a redeclaration box to the
  // expected list. Clearing also removes dbg and reg, so the predefined variables are appended
  // again.
  ListClear(&g_ScriptFrame.variables);
  AppendPredefinedVariables();
  // Ten "debug" lines give nine boxes: the last one, without a parenthesis, shows nothing. A float
  // is shown under the integer wording with six decimals, and 0x10 appears as 16.
  EXPECT_EQ(Run("var$s,%n\r\n"
                "$s=\"abc\"\r\n"
                "%n=42\r\n"
                "def浮動-1.5\r\n"
                "que(\"q\",1)\r\n"
                "debug(\"lit\")\r\n"
                "debug($s)\r\n"
                "debug(%s)\r\n"  // the sign only selects the form
                "debug(%n)\r\n"
                "debug(!浮動)\r\n"
                "debug(%q)\r\n"
                "debug(%none)\r\n"
                "debug(0x10)\r\n"
                "debug(-2.5)\r\n"
                "debug\r\n"),
            (BoxList{Box(u8"lit"), Box(u8"文字列変数 s の値は abc です。"), Box(u8"文字列変数 s の値は abc です。"),
                     Box(u8"整数変数 n の値は 42 です。"), Box(u8"整数変数 浮動 の値は -1.500000 です。"),
                     Box(u8"q は表示できません。"), Box(u8"変数 none は宣言されていません。"), Box(u8"16"),
                     Box(u8"-2.500000")}));
}

TEST_F(Variables, DebugGivenNoneOfItsFormsTellsWhatItTookTheTextFor) {
  const struct {
    const char* line;
    const char* told;
    // The corrected command when one can be offered; null means that the general list of forms is
    // expected instead.
    const char* expected;
  } cases[] = {
      {"debug(reg)", "the variable reg is written without its sign", "debug($reg)"},
      {"debug(dbg)", "the variable dbg is written without its sign", "debug(%dbg)"},
      {"debug(foo)", "foo is neither a variable nor a named constant", nullptr},
      {"debug(CENTER)", "CENTER is a named constant, which debug does not show", nullptr},
      {"debug()", "the text in its parenthesis is none of its forms", nullptr},
  };
  const std::string forms = "debug(\"text\"), debug(%name) (a variable with a sign: $, % or !) or debug(12)";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    testing::internal::CaptureStderr();
    // The mistake is told on stderr only, so the box list stays empty even though dbg is 1.
    EXPECT_EQ(Run(std::string(c.line) + "\r\n"), BoxList{});
    const std::string lines = testing::internal::GetCapturedStderr();
    const std::string line = std::string("debug shows nothing: ") + c.told + " | line: " + c.line +
                             " | expected: " + (c.expected ? c.expected : forms) + "\n";
    EXPECT_NE(lines.find(line), std::string::npos) << lines;
  }
  // With dbg 0 the command reads nothing.
  testing::internal::CaptureStderr();
  // The cases above left dbg at 1, so the body sets it to 0 itself and the prefix that would turn
  // it on is left out.
  Run("%dbg=0\r\ndebug(reg)\r\n", false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Variables, DefTellsWhatALineWithoutAWholeValueDeclares) {
  // The name runs to the first byte that is no name byte: figures written
  // after it join it, and what follows must be the whole value.
  const struct {
    const char* line;
    const char* name;  // declared; null: nothing
    char tag;
    // Compared only for '%' rows. The float and text rows carry 0 as a filler; two of their values
    // are checked after the loop.
    int value;
    const char8_t* told;  // empty: no line
  } cases[] = {
      {"def甲-5", "甲", '%', -5, u8""},
      {"def乙~0", "乙", '%', -1, u8""},
      {"def丙~0xFFFFFFFA", "丙", '%', 5, u8""},
      {"def丁.5", "丁", '!', 0, u8""},
      {"def戊\"3\"", "戊", '$', 0, u8""},
      {"def数3 5", "数35", '%', 0, u8"no value follows the name 数35, so 数35 is declared as an integer of the value 0"},
      {"def数２3", "数２3", '%', 0, u8"no value follows the name 数２3, so 数２3 is declared as an integer of the value 0"},
      {"def値=3", "値", '%', 0, u8"=3 after the name 値 is no value, so 値 is declared as an integer of the value 0"},
      {"def誤-5abc", "誤", '%', -5, u8"-5abc after the name 誤 is no value, so 誤 is declared as an integer of the value -5"},
      {"def点-1.2.3", "点", '!', 0, u8"-1.2.3 after the name 点 is no value, so 点 is declared as a float of the value -1.2"},
      {"def句\"y\"z", "句", '$', 0, u8"z after the value of 句 is not read"},
      {"def", nullptr, 0, 0, u8"no name follows the word def, so nothing is declared"},
  };
  // Variables stay declared from one row to the next, so each row needs a name of its own or it
  // would show a redeclaration box. Example: in "def数3 5" the space is dropped and both figures
  // join the name, leaving 数35 with no value and so 0, while ~0xFFFFFFFA inverts to 5.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(std::string(c.line) + "\r\n"), BoxList{});
    const std::string lines = testing::internal::GetCapturedStderr();
    if (c.told[0]) {
      EXPECT_NE(lines.find(U8(c.told) + " | line: "), std::string::npos) << lines;
      EXPECT_NE(lines.find(" | expected: def, a name that begins with a two-byte character"), std::string::npos);
    } else {
      // A well-formed line must leave stderr entirely empty, which is stricter than the search for
      // one message above.
      EXPECT_EQ(lines, "");
    }
    if (!c.name) continue;
    const NamedValue* v = Var(c.name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->tag, c.tag);
    if (c.tag == '%') {
      EXPECT_EQ(NodeInt(v), c.value);
    }
  }
  // 0.5 has an exact binary form, so plain equality is enough.
  EXPECT_EQ(NodeFloat(Var("丁")), 0.5f);
  EXPECT_STREQ(NodeText(Var("戊")), "3");
}

// "def" takes the kind from the way the value is written: quotes give text, a decimal point a
// float, anything else here an integer. "var" judges each item of its list alone, so "&x" and the
// bare "%" get a box each.
TEST_F(Variables, VarAndDefDeclareWithTheirValuesAndRefuseRedeclarations) {
  EXPECT_EQ(Run("var%a,$b,!c\r\n"
                "%a=5\r\n"
                "var%a\r\n"
                "var&x,%\r\n"
                "def名前\"文字\"\r\n"
                "def名前\"別\"\r\n"
                "def数-5\r\n"
                "def小数-2.5\r\n"
                "def負数~0\r\n"),
            (BoxList{Debug(u8"変数 a が再宣言されました。"), Debug(u8"変数&xの宣言に不正な識別子が使用されています。"),
                     Debug(u8"変数%の宣言に不正な識別子が使用されています。"),
                     Debug(u8"定数 名前 が再宣言されているか、同じ名前の変数が存在します。")}));
  ASSERT_TRUE(Var("a") && Var("b") && Var("c"));
  EXPECT_EQ(Var("a")->tag, '%');
  EXPECT_EQ(NodeInt(Var("a")), 5);  // the earlier variable keeps its value
  EXPECT_EQ(Var("b")->tag, '$');
  EXPECT_STREQ(NodeText(Var("b")), "");
  EXPECT_EQ(Var("c")->tag, '!');
  EXPECT_EQ(NodeFloat(Var("c")), 0.0f);
  ASSERT_TRUE(Var("名前") && Var("数") && Var("小数") && Var("負数"));
  EXPECT_STREQ(NodeText(Var("名前")), "文字");
  EXPECT_EQ(Var("数")->tag, '%');
  EXPECT_EQ(NodeInt(Var("数")), -5);
  EXPECT_EQ(Var("小数")->tag, '!');
  EXPECT_EQ(NodeFloat(Var("小数")), -2.5f);
  EXPECT_EQ(NodeInt(Var("負数")), -1);
  // A refused item leaves no variable behind, not even under its name without the wrong sign.
  EXPECT_EQ(Var("x"), nullptr);
  // "array" only parses its list: an undeclared variable shows the list's box.
  EXPECT_EQ(Run("array(1,\"a\",%zz)\r\n"), BoxList{Debug(u8"引数リスト中の変数%zzは宣言されていません。")});
}

// ---- queues, stacks, pools --------------------------------------------------------------

TEST_F(Variables, DequeIsFirstInFirstOutAndPopLastInFirstOut) {
  // The queue is filled with 1, "two", 3, 4.5 and gives them back in that order; the stack holds
  // 1, 2, 3 and gives 3, 2, 1. reg takes the kind of each removed element, so debug(%reg) uses the
  // text wording for "two".
  EXPECT_EQ(Run("var%n\r\n%n=3\r\n"
                "que(\"q\",1)\r\nenque(\"q\",\"two\",%n,4.5)\r\n"
                "deque(\"q\")\r\ndebug(%reg)\r\ndeque(\"q\")\r\ndebug(%reg)\r\n"
                "deque(\"q\")\r\ndebug(%reg)\r\ndeque(\"q\")\r\ndebug(%reg)\r\n"
                "stack(\"s\",1)\r\npush(\"s\",2,3)\r\n"
                "pop(\"s\")\r\ndebug(%reg)\r\npop(\"s\")\r\ndebug(%reg)\r\npop(\"s\")\r\ndebug(%reg)\r\n"
                "pool(\"p\",\"x\")\r\n"),
            (BoxList{Box(u8"整数変数 reg の値は 1 です。"), Box(u8"文字列変数 reg の値は two です。"),
                     Box(u8"整数変数 reg の値は 3 です。"), Box(u8"整数変数 reg の値は 4.500000 です。"),
                     Box(u8"整数変数 reg の値は 3 です。"), Box(u8"整数変数 reg の値は 2 です。"),
                     Box(u8"整数変数 reg の値は 1 です。")}));
  // The last removal leaves the lists empty; an empty queue gives nothing.
  ASSERT_TRUE(Var("q") && Var("s"));
  // The elements hang from the variable's sub list. A null sub means empty, while the variable
  // itself remains declared.
  EXPECT_EQ(Var("q")->sub, nullptr);
  EXPECT_EQ(Var("s")->sub, nullptr);
  // Removing from an empty list is silent; the box in the next test is for a name that was never
  // declared.
  EXPECT_TRUE(Run("deque(\"q\")\r\npop(\"s\")\r\n").empty());
  ASSERT_TRUE(Var("p") && Var("p")->sub);
  // Each element node is named after its container's kind, "pool" here and "que" for a queue.
  EXPECT_STREQ(Var("p")->sub->name, "pool");
  EXPECT_STREQ(NodeText(Var("p")->sub), "x");
}

TEST_F(Variables, QueueMisuseShowsItsBoxAndDeclaresNothingHalf) {
  // Eight lines give six boxes: the first succeeds, and que("e") without an initial value declares
  // nothing and says nothing.
  EXPECT_EQ(Run("que(\"q\",1)\r\n"
                "que(\"q\",2)\r\n"
                "stack(\"s\",%missing)\r\n"
                "pool(\"p\",%missing)\r\n"
                "que(\"e\")\r\n"
                "enque(\"none\",1)\r\n"
                "pop(\"none\")\r\n"
                "enque(\"q\",2,%missing,3)\r\n"),
            (BoxList{Debug(u8"キュー変数 q が再宣言されました。"),
                     Debug(u8"スタック変数 s の初期値を示す変数 missing は未定義です。"),
                     Debug(u8"プール変数 p の初期値を示す変数 missing は未定義です。"),
                     Debug(u8"キュー変数 none が宣言されていません。"),
                     Debug(u8"スタック変数 none が宣言されていません。"),
                     Debug(u8"変数 missing が宣言されていません。")}));
  EXPECT_EQ(Var("s"), nullptr);
  EXPECT_EQ(Var("p"), nullptr);
  EXPECT_EQ(Var("e"), nullptr);
  // The elements before the missing variable are appended, none after it.
  std::vector<std::pair<std::string, int>> elements;
  // The walk follows the queue's order: 1 from the declaration, which the refused second "que" did
  // not replace, then 2 from "enque".
  for (NamedValue* e = Var("q")->sub; e; e = e->next) elements.emplace_back(e->name, NodeInt(e));
  EXPECT_EQ(elements, (std::vector<std::pair<std::string, int>>{{"que", 1}, {"que", 2}}));
}

// ---- global ------------------------------------------------------------------------------

TEST_F(Variables, GlobalDeclaresReadsBackAndWritesTheFileAtOnce) {
  // reg receives the value the global had before the command, or -1 when it was not there yet. The
  // first declaration therefore shows -1 and the repeat below shows 5.
  EXPECT_EQ(Run("global(%n,5)\r\ndebug(%reg)\r\n"), BoxList{Box(u8"整数変数 reg の値は -1 です。")});
  // 'n' + 0x80, the end mark, padding; type 37; value 5; the end marker.
  EXPECT_EQ(GlobalFile(), std::string("\xEE\x80\0\0" "%\0\0\0" "\x05\0\0\0" "RF\0\0", 16));
  EXPECT_EQ(Run("global(%n,5)\r\ndebug(%reg)\r\n"), BoxList{Box(u8"整数変数 reg の値は 5 です。")});
  // A read-back writes nothing: the file removed stays removed.
  RemoveFile("save/global.dat");
  // For an integer global the value -1 asks instead of storing: n answers 5 and keeps it. An
  // unknown name answers -1 and is not declared, so a script cannot tell it from a stored -1.
  EXPECT_EQ(Run("global(%n,-1)\r\ndebug(%reg)\r\nglobal(%new,-1)\r\ndebug(%reg)\r\n"),
            (BoxList{Box(u8"整数変数 reg の値は 5 です。"), Box(u8"整数変数 reg の値は -1 です。")}));
  EXPECT_EQ(GlobalFile(), "");
  EXPECT_EQ(Global("new"), nullptr);

  // The other kinds, initial values from variables, and the default values.
  EXPECT_EQ(Run("var%v,$t\r\n%v=9\r\n$t=\"from\"\r\n"
                "global($s,\"abc\")\r\nglobal($s,\"def\")\r\ndebug($reg)\r\n"
                "global($u,$t)\r\nglobal(!f,1.5)\r\nglobal(!g,%v)\r\nglobal(%m,%v)\r\n"
                "global(%z)\r\nglobal($e)\r\n"),
            BoxList{Box(u8"文字列変数 reg の値は abc です。")});
  ASSERT_TRUE(Global("s") && Global("u") && Global("f") && Global("g") && Global("m") && Global("z") && Global("e"));
  // The second declaration handed the old "abc" to reg and then stored its own value.
  EXPECT_STREQ(NodeText(Global("s")), "def");
  EXPECT_STREQ(NodeText(Global("u")), "from");
  EXPECT_EQ(NodeFloat(Global("f")), 1.5f);
  // The integer variable's 9 is converted to the kind that the global's sign asks for.
  EXPECT_EQ(NodeFloat(Global("g")), 9.0f);
  EXPECT_EQ(NodeInt(Global("m")), 9);
  EXPECT_EQ(Global("z")->tag, '%');
  EXPECT_STREQ(NodeText(Global("e")), "");

  // Persistent across a restart: the list emptied and read back from the file.
  ListClear(&g_pGlobalVarList);
  LoadGlobalVars();
  // Here n can only have come from the file, as the list was emptied. For f, reg gets the old 1.5
  // first and then -1 is stored as an ordinary value.
  EXPECT_EQ(Run("global(%n,-1)\r\ndebug(%reg)\r\nglobal(!f,-1)\r\ndebug(%reg)\r\n"),
            (BoxList{Box(u8"整数変数 reg の値は 5 です。"), Box(u8"整数変数 reg の値は 1.500000 です。")}));
  EXPECT_STREQ(NodeText(Global("u")), "from");
  EXPECT_EQ(NodeFloat(Global("f")), -1.0f);  // -1 reads back only integer globals
}

TEST_F(Variables, GlobalMisuseChangesNothing) {
  // Seven lines give four boxes. "global(%n=3)" and "global($t,7)" are passed over without one,
  // and neither stores anything.
  EXPECT_EQ(Run("global(%n,5)\r\n"
                "global(n,1)\r\n"
                "global(%n,%missing)\r\n"
                "global(!n,%missing)\r\n"
                "global($s,$missing)\r\n"
                "global(%n=3)\r\n"
                "global($t,7)\r\n"),
            (BoxList{Debug(u8"グローバル変数nの宣言に型識別子がありません。"),
                     Debug(u8"globalコマンドの引数変数が存在しません。"),
                     Debug(u8"globalコマンドの引数変数が存在しません。"),
                     Debug(u8"globalコマンドの引数変数が存在しません。")}));
  EXPECT_EQ(NodeInt(Global("n")), 5);
  ASSERT_NE(Global("s"), nullptr);  // a missing text variable gives the empty text
  EXPECT_STREQ(NodeText(Global("s")), "");
  EXPECT_EQ(Global("t"), nullptr);
}

// The sign is not part of the name: $k, %k and !k all mean the one global k, and the last
// declaration decides its kind.
TEST_F(Variables, AGlobalRedeclaredAsAnotherKindTakesThatKind) {
  // The old value goes to reg as it was stored; the cell is made anew for the
  // new kind (an empty text's cell is too small for a number).
  EXPECT_TRUE(Run("global($k)\r\nglobal(%k,7)\r\nglobal(!k,2.5)\r\n").empty());
  ASSERT_NE(Global("k"), nullptr);
  EXPECT_EQ(Global("k")->tag, '!');
  EXPECT_EQ(NodeFloat(Global("k")), 2.5f);
  // reg holds what the last declaration replaced, the integer 7, and not the new 2.5.
  EXPECT_EQ(NodeInt(Var("reg")), 7);
}

TEST_F(Variables, TheEnginesDeclarationAndTheCaseBlindLookup) {
  // The text that the engine object formats with "(%%Mode01, %d)".
  RunGlobalDeclaration("%Mode01, 1)");
  ASSERT_NE(Global("Mode01"), nullptr);
  EXPECT_EQ(NodeInt(Global("Mode01")), 1);
  // The text begins after the opening parenthesis but keeps the closing one, as it would stand
  // behind the command's name.
  RunGlobalDeclaration("$Name, \"abc\")");
  // Starts at a value that no lookup below should give, so a lookup that failed to write its
  // result would show.
  int value = -5;
  // An integer global comes back through the pointer with a null return; a text global comes back
  // as the return value with the number set to 0.
  EXPECT_EQ(FindGlobalVariable("MODE01", &value), nullptr);
  EXPECT_EQ(value, 1);
  EXPECT_STREQ(FindGlobalVariable("name", &value), "abc");
  EXPECT_EQ(value, 0);
  // An unknown name gives null and 0, the same answer as an integer global holding 0, so a caller
  // cannot tell the two apart.
  EXPECT_EQ(FindGlobalVariable("nothing", &value), nullptr);
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
