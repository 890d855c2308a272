// Tokens, argument lists, integer expressions, conditions, the assignment
// lines and the predefined names.
#include "script/expression.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "script/line_step.h"
#include "script/script.h"
#include "script/tokens.h"
#include "tests/script/script_fixture.h"

namespace {

using scripttest::ScriptTest;
using scripttest::U8;
using BoxList = std::vector<std::string>;

// Expected boxes are written as caption, " | " and text and compared whole against the list from
// Boxes(), so the wording, the number and the order of the reports are all part of what is tested.
const std::string kZeroBox = U8(u8"ゼロ除算エラー | 式の記述に誤りがあります。正しい値は返りません。");
const std::string kParenBox = U8(u8"文法エラー | 閉じカッコが見つかりません。");

// The helpers append to and read from g_ScriptFrame alone, the frame in which integer expressions
// look up their variables. A test that needs a variable in another frame has to append it and read
// it back by hand.
class Values : public ScriptTest {
 protected:
  // The value goes in by the address of a parameter that is gone once the helper returns, so the
  // tests rely on the list keeping its own copy. The tag is the sign a script writes before the
  // name: '%' integer, '!' float, '$' text.
  static NamedValue* Int(const char* name, int32_t v) {
    return ListAppend(name, &g_ScriptFrame.variables, '%', &v, nullptr);
  }
  static NamedValue* Float(const char* name, float v) {
    return ListAppend(name, &g_ScriptFrame.variables, '!', &v, nullptr);
  }
  static NamedValue* Text(const char* name, const std::string& v) {
    return ListAppend(name, &g_ScriptFrame.variables, '$', v.c_str(), nullptr);
  }
  static int32_t IntOf(const char* name) { return NodeInt(ListFind(g_ScriptFrame.variables, name)); }
  static std::string TextOf(const char* name) { return NodeText(ListFind(g_ScriptFrame.variables, name)); }
  // The box as the log shows it.
  static std::string Box(const char8_t* caption, const std::string& text) { return U8(caption) + " | " + text; }
};

// ---- tokens ------------------------------------------------------------------------

TEST_F(Values, TokenReadersStopWhereTheirTokenEnds) {
  struct Case {
    const char* in;
    char kind;  // i identifier, q quoted (after the quote), n number
    const char* token;
    const char* rest;
  };
  // Each row fixes where a token stops as well as what it holds. A minus belongs to a number only
  // in front, so "-12+3" gives "-12"; a plus never does, so "+1" gives an empty token and the
  // cursor stays. In a quoted string a backslash keeps the next quote as text, and the closing
  // quote is stepped over.
  const Case cases[] = {
      {"abc_9(1)", 'i', "abc_9", "(1)"},
      {"名前x=1", 'i', "名前x", "=1"},
      {"=x", 'i', "", "=x"},
      {"ab\\\"c\",1", 'q', "ab\"c", ",1"},
      {"a\\\\b\"", 'q', "a\\b", ""},
      {"表示\")", 'q', "表示", ")"},  // the second byte of 表 is a backslash
      {"open", 'q', "open", ""},
      {"-12+3", 'n', "-12", "+3"},
      {"~0x1fG", 'n', "~0x1f", "G"},
      {"1.5)", 'n', "1.5", ")"},
      {"0XAb.c,", 'n', "0XAb.c", ","},
      {"+1", 'n', "", "+1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const char* p = c.in;
    // The buffer starts out unset, so the reader has to write the terminator even for an empty
    // token such as the one from "=x".
    char buffer[kTokenSize];
    if (c.kind == 'i') ReadIdentifier(&p, buffer);
    if (c.kind == 'q') ReadQuotedString(&p, buffer);
    if (c.kind == 'n') ReadNumberToken(&p, buffer);
    EXPECT_STREQ(buffer, c.token);
    EXPECT_STREQ(p, c.rest);
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Values, OperatorTokensAndTheirCodes) {
  // The empty string at index 27 ends the table, which is why the loop below stops at 27. An
  // operator added to the table moves this end and both numbers with it.
  ASSERT_STREQ(OperatorTable[27], "");
  for (int code = 0; code < 27; code++) {
    // The digit marks where the operator must end. Where one operator begins with another, the
    // reader has to take the longer one, or the code would differ and a sign would be left in
    // front of the 5.
    std::string text = std::string(OperatorTable[code]) + "5";
    const char* p = text.c_str();
    char op[kOperatorTokenSize];
    EXPECT_EQ(ReadOperatorToken(op, &p), code) << text;
    EXPECT_STREQ(op, OperatorTable[code]);
    EXPECT_STREQ(p, "5");
  }
  const char* p = "!x";  // a sign alone that is no operator
  char op[kOperatorTokenSize];
  EXPECT_EQ(ReadOperatorToken(op, &p), kOpNone);
  EXPECT_STREQ(p, "x");
  // Unlike the lone "!" above, which is consumed, a character that begins no operator leaves the
  // cursor where it was. A caller therefore cannot tell from kOpNone alone whether the cursor has
  // moved.
  p = "?=";
  EXPECT_EQ(ReadOperatorToken(op, &p), kOpNone);
  EXPECT_STREQ(op, "");
  EXPECT_STREQ(p, "?=");
}

TEST_F(Values, LiteralValues) {
  // Parsing stops at the first character that does not fit, so "1.9" gives 1 and "12ab" gives 12,
  // and no figures at all give 0. Too large values wrap to 32 bits: 4294967295 becomes -1 and
  // 2147483648 becomes INT_MIN.
  const std::pair<const char*, int32_t> ints[] = {
      {"12", 12},         {"-12", -12},
      {"~0", -1},         {"0x10", 16},
      {"0XfF", 255},      {"-0x10", -16},
      {"1.9", 1},         {"", 0},
      {"-", 0},           {"4294967295", -1},
      {"0xFFFFFFFF", -1}, {"007", 7},
      {"12ab", 12},       {"2147483648", INT_MIN},
  };
  for (const auto& [text, value] : ints) EXPECT_EQ(ParseIntLiteral(text), value) << text;
  EXPECT_FLOAT_EQ(ParseFloatLiteral("1.5"), 1.5f);
  EXPECT_FLOAT_EQ(ParseFloatLiteral("-0.25"), -0.25f);
  EXPECT_FLOAT_EQ(ParseFloatLiteral(".5"), 0.5f);
  // The complement sign is for integers only; in front of a float it ends the parse at once, which
  // leaves 0.
  EXPECT_FLOAT_EQ(ParseFloatLiteral("~1.5"), 0.0f);
  EXPECT_EQ(FindDecimalPoint("12.5"), 2);
  EXPECT_EQ(FindDecimalPoint("125"), -1);
}

TEST_F(Values, OverLongTokensAreCutWithTheirBox) {
  // An identifier of 300 bytes: 255 are kept, the rest is stepped over.
  std::string id(300, 'a');
  std::string line = id + "=1";
  const char* p = line.c_str();
  char buffer[kTokenSize];
  ReadIdentifier(&p, buffer);
  EXPECT_EQ(std::string(buffer), id.substr(0, 255));
  EXPECT_STREQ(p, "=1");
  // A two-byte character across the cut is not split.
  std::string wide = std::string(254, 'b') + "名前";
  p = wide.c_str();
  ReadIdentifier(&p, buffer);
  // One more byte would fit after the 254, but it could hold only the first half of 名. The whole
  // character is dropped, and the cursor still passes the rest of the identifier.
  EXPECT_EQ(std::string(buffer), wide.substr(0, 254));
  EXPECT_STREQ(p, "");
  // A string literal: cut, and the cursor still goes past its closing quote.
  std::string literal = std::string(300, 's') + "\",2";
  p = literal.c_str();
  ReadQuotedString(&p, buffer);
  EXPECT_EQ(std::string(buffer), std::string(255, 's'));
  EXPECT_STREQ(p, ",2");
  // A number of 40 figures: 32 are kept.
  std::string number = std::string(40, '1') + ")";
  p = number.c_str();
  char token[kNumberTokenSize];
  ReadNumberToken(&p, token);
  EXPECT_EQ(std::string(token), std::string(32, '1'));
  EXPECT_STREQ(p, ")");
  // The boxes were not reset in between, so this list covers the four cuts in call order. Each
  // names the part that was kept, not the full token, and string literals have a caption of their
  // own.
  EXPECT_EQ(Boxes(), (BoxList{U8(u8"トークン取得エラー | ") + id.substr(0, 255),
                              U8(u8"トークン取得エラー | ") + wide.substr(0, 254),
                              U8(u8"文字列取得エラー | ") + std::string(255, 's'),
                              U8(u8"トークン取得エラー | ") + std::string(32, '1')}));
}

// ---- expressions -------------------------------------------------------------------------

TEST_F(Values, IntegerExpressions) {
  Int("a", 6);
  Int("big", INT_MIN);
  Float("f", -2.75f);
  // The text looks like a number on purpose: "%s+1" has to give 1, since a text read as an integer
  // counts as 0 and is not parsed.
  Text("s", "12");
  struct Case {
    const char* expr;
    int32_t value;
    const char* rest;  // what the expression leaves
    BoxList boxes;
  };
  // Power shares the level of * and runs from left to right, so "2*3`2" is (2*3)`2 = 36. Division
  // cuts towards zero and the remainder takes the sign of the dividend: -7/2 is -3 and -7%3 is -1.
  // Products wrap, 65536*65536 giving 0, while a power is held at the limit, 2`31 giving INT_MAX.
  // Division by zero yields 1 and remainder by zero 0, each with a box.
  const Case cases[] = {
      // each operator
      {"1+2", 3, "", {}},
      {"7-10", -3, "", {}},
      {"6*7", 42, "", {}},
      {"7/2", 3, "", {}},
      {"-7/2", -3, "", {}},
      {"7%3", 1, "", {}},
      {"-7%3", -1, "", {}},
      {"7%-3", 1, "", {}},
      {"12&10", 8, "", {}},
      {"12|3", 15, "", {}},
      {"12^10", 6, "", {}},
      {"2`10", 1024, "", {}},
      {"2`-1", 0, "", {}},
      {"-2`3", -8, "", {}},
      {"1`-5", 1, "", {}},
      {"0`0", 1, "", {}},
      // priorities and order
      {"1+2*3", 7, "", {}},
      {"8-2-1", 5, "", {}},
      {"1|2+4", 7, "", {}},
      {"1+2&3", 3, "", {}},
      {"2*3`2", 36, "", {}},
      {"(1+2)*3", 9, "", {}},
      {"2*(3+(4-1))", 12, "", {}},
      {"3--2", 5, "", {}},
      {"~0&0xff", 255, "", {}},
      // variables; named constants and other bytes are no factors
      {"%a*2", 12, "", {}},
      {"!f+1", -1, "", {}},
      {"%a%%a", 0, "", {}},
      {"%s+1", 1, "", {}},
      {"ALL+1", 0, "ALL+1", {}},
      {"1+x", 1, "x", {}},
      {"5<3", 5, "<3", {}},
      // traps become values
      {"7/0", 1, "", {kZeroBox}},
      {"7%0", 0, "", {kZeroBox}},
      {"0`-1", 1, "", {kZeroBox}},
      {"%big/-1", INT_MIN, "", {}},
      {"%big%-1", 0, "", {}},
      {"%big-1", INT_MAX, "", {}},
      {"65536*65536", 0, "", {}},
      {"2`31", INT_MAX, "", {}},
      {"-2`31", INT_MIN, "", {}},
      {"2`100000", INT_MAX, "", {}},
      {"(1+2", 3, "", {kParenBox}},
      {"((1", 1, "", {kParenBox, kParenBox}},
      {"%nope+1", 1, "", {U8(u8"デバッグ | 変数 nope が宣言されていません。")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    // Without this the boxes of earlier rows would be counted against the current one.
    ResetBoxes();
    const char* p = c.expr;
    EXPECT_EQ(EvalIntExpr(&p), c.value);
    EXPECT_STREQ(p, c.rest);
    EXPECT_EQ(Boxes(), c.boxes);
  }
}

// Each open parenthesis nests one level deeper, so the depth needs a limit before the stack runs
// out. Past it the value is 0, the rest of the line is consumed, and there is one box in total,
// whereas "((1" reports each missing parenthesis.
TEST_F(Values, DeepParenthesesAreRefusedOnce) {
  std::string deep = std::string(100000, '(') + "1";
  const char* p = deep.c_str();
  EXPECT_EQ(EvalIntExpr(&p), 0);
  EXPECT_EQ(*p, 0);
  EXPECT_EQ(Boxes(), (BoxList{U8(u8"文法エラー | 括弧の入れ子が深すぎます。")}));
}

TEST_F(Values, Conditions) {
  Int("a", 1);
  Int("b", 2);
  Float("f", 1.5f);
  Text("s", "abc");
  Text("t", "abd");
  // The first byte, 0x82, is negative as a signed char and would then sort below "z" (0x7a). The
  // row with $wide holds only if the bytes are compared as unsigned.
  Text("wide", "\x82\xa0");  // a two-byte character: above every single byte
  const std::string kStrOp = U8(u8"デバッグ | 文字列の関係演算に使えない演算子が使用されています。");
  const std::string kNumOp = U8(u8"デバッグ | 数値の関係演算に使えない演算子が使用されています。");
  struct Case {
    const char* cond;
    int result;
    BoxList boxes;
  };
  // One float operand makes the comparison a float one: "%a==1.5" is false, although cutting 1.5
  // to an integer would make it true. Texts know only ==, !=, < and >; any other operator gives 0
  // and a box. An undeclared variable counts as 0, so "%none==0" is true despite its box.
  const Case cases[] = {
      {"%a==1)", 1, {}},
      {"%a!=1)", 0, {}},
      {"%a<%b)", 1, {}},
      {"%b<=2)", 1, {}},
      {"%a>=2)", 0, {}},
      {"%b>%a)", 1, {}},
      {"3==3)", 1, {}},
      {"-1<0)", 1, {}},
      {"%a==1.5)", 0, {}},  // floats: 1 against 1.5
      {"%a<1.5)", 1, {}},
      {"!f==1.5)", 1, {}},
      {"!f>%a)", 1, {}},
      {"%a=1)", 0, {kNumOp}},
      {"%a+1)", 0, {kNumOp}},
      {"$s==\"abc\")", 1, {}},
      {"\"abc\"==$s)", 1, {}},
      {"$s!=$t)", 1, {}},
      {"$s<$t)", 1, {}},
      {"$t>$s)", 1, {}},
      {"$s<$s)", 0, {}},
      {"$s>$s)", 0, {}},
      {"$s<\"abcd\")", 1, {}},
      {"$wide>\"z\")", 1, {}},
      {"$s<=$t)", 0, {kStrOp}},
      {"$s=$t)", 0, {kStrOp}},
      {"%none==0)", 1, {U8(u8"デバッグ | 変数 none が宣言されていません。")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cond);
    ResetBoxes();
    const char* p = c.cond;
    EXPECT_EQ(EvalCondition(&p), c.result);
    // This holds for the refused operators too: the right operand is still read past, so the
    // caller finds the same place in the line whatever the outcome.
    EXPECT_STREQ(p, ")");  // the closing parenthesis is left
    EXPECT_EQ(Boxes(), c.boxes);
  }
}

// ---- assignments ----------------------------------------------------------------------------

TEST_F(Values, IntegerAssignments) {
  const std::string kWarn = U8(u8"KIV | 不正なオペレータ【");
  const std::string kWarnEnd = U8(u8"】が指定されています。");
  struct Case {
    const char* line;
    int32_t before, after;
    BoxList boxes;
  };
  // "~=" ignores the old value and stores the complement of the right side: ~5 is -6, whatever %a
  // held. The compound forms share the rules of expressions, so "/=0" stores 1 and "%=0" stores 0.
  // Comparison operators leave the target alone with a box; a bare arithmetic sign or an unknown
  // character leaves it alone silently.
  const Case cases[] = {
      {"%a+=3", 10, 13, {}},
      {"%a-=3", 10, 7, {}},
      {"%a*=3", 10, 30, {}},
      {"%a/=3", 10, 3, {}},
      {"%a%=3", 10, 1, {}},
      {"%a`=2", 10, 100, {}},
      {"%a&=6", 10, 2, {}},
      {"%a|=5", 10, 15, {}},
      {"%a^=15", 10, 5, {}},
      {"%a~=5", 10, -6, {}},
      {"%a=1+2*3", 10, 7, {}},
      {"%a=8-2-1", 10, 5, {}},
      {"%a=1|2+4", 10, 7, {}},
      {"%a=-5", 10, -5, {}},
      {"%a=%a*%a", 10, 100, {}},
      {"%a=7/0", 10, 1, {kZeroBox}},
      {"%a=7%0", 10, 0, {kZeroBox}},
      {"%a/=0", 10, 1, {kZeroBox}},
      {"%a%=0", 10, 0, {kZeroBox}},
      {"%a/=-1", INT_MIN, INT_MIN, {}},
      {"%a%=-1", INT_MIN, 0, {}},
      {"%a+=1", INT_MAX, INT_MIN, {}},
      {"%a==3", 10, 10, {kWarn + "==" + kWarnEnd}},
      {"%a<=3", 10, 10, {kWarn + "<=" + kWarnEnd}},
      {"%a!=3", 10, 10, {kWarn + "!=" + kWarnEnd}},
      {"%a>3", 10, 10, {kWarn + ">" + kWarnEnd}},
      {"%a+3", 10, 10, {}},
      {"%a&3", 10, 10, {}},
      {"%a~3", 10, 10, {}},
      {"%a?3", 10, 10, {}},
      {"%a=(1", 10, 1, {kParenBox}},
  };
  // One node serves all rows. Its start value is written straight into the node, so no row depends
  // on an assignment having worked before it.
  NamedValue* a = Int("a", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetBoxes();
    *static_cast<int32_t*>(a->value) = c.before;
    RunIntAssignment(&g_ScriptFrame, c.line);
    EXPECT_EQ(IntOf("a"), c.after);
    EXPECT_EQ(Boxes(), c.boxes);
  }
}

TEST_F(Values, AssignmentTargetsAndTheirKinds) {
  Int("n", 1);
  Text("s", "x");
  // The tag '*' is neither a number nor a text, so this variable stands for a kind that no
  // assignment accepts.
  ListAppend("q", &g_ScriptFrame.variables, '*', nullptr, nullptr);
  RunIntAssignment(&g_ScriptFrame, "%s=5");
  RunStringAssignment(&g_ScriptFrame, "$n=\"y\"");
  RunIntAssignment(&g_ScriptFrame, "%q=5");
  RunIntAssignment(&g_ScriptFrame, "%missing=5");
  RunStringAssignment(&g_ScriptFrame, "$missing=\"y\"");
  EXPECT_EQ(TextOf("s"), "x");
  EXPECT_EQ(IntOf("n"), 1);
  EXPECT_EQ(Boxes(),
            (BoxList{U8(u8"デバッグ | 変数 s の型が不正です。"), U8(u8"デバッグ | 変数 n の型が不正です。"),
                     U8(u8"デバッグ | 変数 q の型が不正です。"), U8(u8"デバッグ | 変数 missing が宣言されていません。"),
                     U8(u8"デバッグ | 変数 missing が宣言されていません。")}));

  // The result variable takes the kind of the value stored to it, and only then.
  NamedValue* reg = Text("reg", "text");
  // The operator is refused before anything is stored, so the variable keeps its text kind.
  RunIntAssignment(&g_ScriptFrame, "%reg==1");
  EXPECT_EQ(reg->tag, '$');
  // Changing kind drops the old content: "text" counts as 0, so 0+2 gives 2. In the other
  // direction below, the number 2 reads as an empty text, so += "a" leaves just "a".
  RunIntAssignment(&g_ScriptFrame, "%reg+=2");
  EXPECT_EQ(reg->tag, '%');
  EXPECT_EQ(IntOf("reg"), 2);
  RunStringAssignment(&g_ScriptFrame, "$reg+=\"a\"");
  EXPECT_EQ(reg->tag, '$');
  EXPECT_EQ(TextOf("reg"), "a");
  ResetBoxes();

  // Assignments look in the running frame first; expressions only in the main one.
  ScriptFrame child{};
  int32_t inner = 100;
  ListAppend("n", &child.variables, '%', &inner, nullptr);
  ListAppend("s", &child.variables, '$', "inner", nullptr);
  // The target is the child's n, 100, but the n on the right is the main frame's, 1, hence 101.
  RunIntAssignment(&child, "%n+=%n");
  // Texts differ from integers here: the right side also finds the child's variable first. The
  // main frame's s is still "x", so a lookup there would have given "innerx".
  RunStringAssignment(&child, "$s+=$s");
  EXPECT_EQ(NodeInt(ListFind(child.variables, "n")), 101);
  EXPECT_EQ(NodeText(ListFind(child.variables, "s")), std::string("innerinner"));
  EXPECT_EQ(IntOf("n"), 1);
  // The nodes hang on a local frame that is about to go out of scope, so they are cleared while
  // their list head still exists.
  ListClear(&child.variables);
}

TEST_F(Values, StringAssignments) {
  AppendPredefinedConstants();
  Text("a", "海");
  Text("b", "空");
  Text("c", "old");
  Int("n", 3);
  struct Case {
    const char* line;
    std::string after;  // of c
    BoxList boxes;
  };
  // Terms are joined for as long as a plus follows, so "x"-"y" ends after "x". A term that cannot
  // be resolved adds nothing and the joining goes on: $zz+"y" gives "y" and a box. A named
  // constant is added as its decimal figures, LEFT as 65520. Operators other than = and += change
  // nothing and, unlike with integers, report nothing.
  const Case cases[] = {
      {"$c=$a+\"と\"+$b", "海と空", {}},
      {"$c+=\"!\"+$a", "old!海", {}},
      {"$c=\"x\"", "x", {}},
      {"$c=\"\"", "", {}},
      {"$c=", "", {}},
      {"$c=\"x\"+LEFT", "x65520", {}},
      {"$c=\"a\\\"b\"", "a\"b", {}},
      {"$c==\"x\"", "old", {}},
      {"$c-=\"x\"", "old", {}},
      {"$c=\"x\"+NOPE", "x", {U8(u8"デバッグ | 名前付き定数 NOPE は定義されていません。")}},
      {"$c=$zz+\"y\"", "y", {U8(u8"デバッグ | 変数 zz が宣言されていません。")}},
      {"$c=$n+\"y\"", "y", {}},  // a number read as a text is empty
      {"$c=\"x\"-\"y\"", "x", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetBoxes();
    // The reset uses the plain form of the assignment under test, so if that breaks, the other
    // rows fail with it.
    RunStringAssignment(&g_ScriptFrame, "$c=\"old\"");
    RunStringAssignment(&g_ScriptFrame, c.line);
    EXPECT_EQ(TextOf("c"), c.after);
    EXPECT_EQ(Boxes(), c.boxes);
  }
}

TEST_F(Values, StringAssignmentsStopAtTheirBufferWithoutSplittingACharacter) {
  // 65,535 bytes at most: 32,767 two-byte characters, not half of the next.
  std::string half(65534, 'x');
  Text("big", half);
  Text("c", "");
  // 65,534 bytes plus a two-byte character would make 65,536, one too many, so neither character
  // is added. The next line adds a single byte instead and fills the limit exactly.
  RunStringAssignment(&g_ScriptFrame, "$c=$big+\"あい\"");
  EXPECT_EQ(TextOf("c"), half);
  RunStringAssignment(&g_ScriptFrame, "$c=\"a\"+$big");
  EXPECT_EQ(TextOf("c"), "a" + half);
  // The variable is source and target at once and is already full, so its length must stay at
  // 65,535.
  RunStringAssignment(&g_ScriptFrame, "$c+=$c");
  EXPECT_EQ(TextOf("c").size(), 65535u);
  // A text that is too long is cut without a box here, unlike an over-long token.
  EXPECT_TRUE(Boxes().empty());
}

// ---- argument lists -----------------------------------------------------------------------------

class Arguments : public Values {
 protected:
  // Slots and types are global and each call overwrites them, so a test has to check one list
  // before it parses the next. What follows the list is kept in rest_.
  void Parse(const char* text) {
    const char* p = text;
    ParseArgList(g_ArgSlots, &p, g_ArgTypes);
    rest_ = p;
  }
  static int32_t IntArg(int i) {
    int32_t v;
    // A slot is a plain character array that holds a number as its four raw bytes. Copying them
    // out avoids reading the array through a pointer of another type.
    memcpy(&v, g_ArgSlots[i], 4);
    return v;
  }
  static float FloatArg(int i) {
    float v;
    memcpy(&v, g_ArgSlots[i], 4);
    return v;
  }
  std::string rest_;
};

TEST_F(Arguments, LiteralsAndTheirTypes) {
  Parse("(1,-2,0x10,~0)x");
  for (int i = 0; i < 4; i++) EXPECT_EQ(g_ArgTypes[i], kArgInt) << i;
  EXPECT_EQ(IntArg(0), 1);
  EXPECT_EQ(IntArg(1), -2);
  EXPECT_EQ(IntArg(2), 16);
  EXPECT_EQ(IntArg(3), -1);
  // The first empty type marks the end of the arguments, one past the last that was given.
  EXPECT_EQ(g_ArgTypes[4], kArgEmpty);
  EXPECT_EQ(rest_, "x");

  Parse("(-1.5,2.25,\"a\\\"b\",'c\",\"\")");
  EXPECT_EQ(g_ArgTypes[0], kArgFloat);
  EXPECT_FLOAT_EQ(FloatArg(0), -1.5f);
  EXPECT_EQ(g_ArgTypes[1], kArgFloat);
  EXPECT_FLOAT_EQ(FloatArg(1), 2.25f);
  EXPECT_EQ(g_ArgTypes[2], kArgString);
  EXPECT_STREQ(g_ArgSlots[2], "a\"b");
  EXPECT_EQ(g_ArgTypes[3], kArgString);
  EXPECT_STREQ(g_ArgSlots[3], "c");  // a single quote opens, a double quote ends
  EXPECT_EQ(g_ArgTypes[4], kArgString);
  EXPECT_STREQ(g_ArgSlots[4], "");

  // Without "(" there are no arguments, and the slots of the last list are cleared.
  Parse("");
  // Reading each slot as a number also shows that the text left in slot 2 by the list before is
  // gone.
  for (int i = 0; i < kArgSlotCount; i++) {
    EXPECT_EQ(g_ArgTypes[i], kArgEmpty);
    EXPECT_EQ(IntArg(i), 0);
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Arguments, VariablesAndNamedConstants) {
  AppendPredefinedConstants();
  Int("n", 7);
  Float("f", 0.5f);
  Text("s", "文字");
  ListAppend("q", &g_ScriptFrame.variables, '*', nullptr, nullptr);
  ListAppend("ODD", &g_ScriptFrame.constants, '*', nullptr, nullptr);
  Parse("(%n,!f,$s,ALL,CENTER,$n)");
  EXPECT_EQ(g_ArgTypes[0], kArgInt);
  EXPECT_EQ(IntArg(0), 7);
  EXPECT_EQ(g_ArgTypes[1], kArgFloat);
  EXPECT_FLOAT_EQ(FloatArg(1), 0.5f);
  EXPECT_EQ(g_ArgTypes[2], kArgString);
  EXPECT_STREQ(g_ArgSlots[2], "文字");
  EXPECT_EQ(g_ArgTypes[3], kArgInt);
  EXPECT_EQ(IntArg(3), -1);
  EXPECT_EQ(IntArg(4), 65521);
  // The type is the sign written, also over a variable of another kind.
  EXPECT_EQ(g_ArgTypes[5], kArgString);
  EXPECT_EQ(IntArg(5), 7);
  EXPECT_TRUE(Boxes().empty());

  // An unusable variable still takes up its place as an integer, with a box, so the 1 after it
  // remains argument 2 and does not move forward.
  Parse("(%none,%q,1)");
  EXPECT_EQ(g_ArgTypes[0], kArgInt);
  EXPECT_EQ(g_ArgTypes[1], kArgInt);
  EXPECT_EQ(IntArg(2), 1);
  // An undefined constant or one of no value ends the list.
  Parse("(1,NOPE,2)");
  EXPECT_EQ(IntArg(0), 1);
  EXPECT_EQ(g_ArgTypes[1], kArgEmpty);
  EXPECT_EQ(g_ArgTypes[2], kArgEmpty);
  // The cursor goes to the end of the text, not to the place of the bad name, so the unread ",2)"
  // is not taken for something that follows the list.
  EXPECT_EQ(rest_, "");
  Parse("(ODD,2)");
  EXPECT_EQ(g_ArgTypes[0], kArgEmpty);
  EXPECT_EQ(g_ArgTypes[1], kArgEmpty);
  EXPECT_EQ(Boxes(), (BoxList{U8(u8"デバッグ | 引数リスト中の変数%noneは宣言されていません。"),
                              U8(u8"デバッグ | 引数リスト中の変数%qの型が不正です。"),
                              U8(u8"デバッグ | 名前付き定数 NOPE は定義されていません。"),
                              U8(u8"デバッグ | 名前付き定数 ODD の値が不正です。")}));
}

TEST_F(Arguments, TenArgumentsAtMost) {
  Parse("(0,1,2,3,4,5,6,7,8,9)");
  for (int i = 0; i < kArgSlotCount; i++) EXPECT_EQ(IntArg(i), i);
  EXPECT_TRUE(Boxes().empty());
  // Two arguments are too many, yet there is one box: the first surplus argument ends the parse,
  // the ten already stored stay, and the rest of the text is skipped.
  Parse("(0,1,2,3,4,5,6,7,8,9,10,11)");
  for (int i = 0; i < kArgSlotCount; i++) EXPECT_EQ(IntArg(i), i);
  EXPECT_EQ(rest_, "");
  EXPECT_EQ(Boxes(), (BoxList{U8(u8"デバッグ | パラメータが多すぎます。以降のパラメータは捨てられます。")}));
}

TEST_F(Arguments, ALongTextIsCutToItsSlot) {
  // 253 bytes and one two-byte character make 255, which leaves just the terminator's place in the
  // slot, so い is dropped whole.
  Text("long", std::string(253, 'x') + "あい");
  Parse("($long)");
  EXPECT_EQ(std::string(g_ArgSlots[0]), std::string(253, 'x') + "あ");
  EXPECT_EQ(g_ArgSlots[0][kArgSlotSize - 1], 0);
}

// ---- predefined names -------------------------------------------------------------------------------

TEST_F(Values, PredefinedConstantsAndVariables) {
  AppendPredefinedVariables();
  AppendPredefinedConstants();
  std::vector<std::pair<std::string, int>> constants = IntNodes(g_ScriptFrame.constants);
  // The two tables below are indexed side by side with this list, so a new constant needs its name
  // and its value at the same position and a new count here. Names may share a value: TRANS and
  // MEMBER are both 3.
  ASSERT_EQ(constants.size(), 49u);
  const char* order[] = {"ALL",    "NUM",     "SIZE",   "POS",    "TRANS",  "MEMBER", "SYS",    "TXT",    "MAX",
                         "ADD",    "CEL",     "DIR",    "PNT",    "FRM",    "COLOR",  "FP",     "VALUE",  "PP",
                         "PER",    "BTN",     "MOD",    "BL_BCK", "BL_FWD", "BL_TOP", "BL_BTM", "BL_EXT", "OL_CUTIN",
                         "OL_RGB", "OL_MASK", "OL_BL",  "OL_BR",  "OL_BT",  "OL_BB",  "OL_WL",  "OL_WR",  "OL_WT",
                         "OL_WB",  "EF_L2R",  "EF_R2L", "EF_T2B", "EF_B2T", "EF_SLR", "EF_STB", "EF_RLR", "EF_RRL",
                         "LEFT",   "CENTER",  "RIGHT",  "NON"};
  const int values[] = {-1, 0,  1,  2,  3, 3, 4, 4,  4,  5,  5,  5,     6,     6,     6,    7,  7,
                        8,  8,  9,  10, 0, 1, 2, 3,  4,  0,  1,  2,     10,    11,    12,   13, 15,
                        16, 17, 18, 1,  2, 3, 4, 11, 12, 16, 17, 65520, 65521, 65522, 65523};
  for (size_t i = 0; i < constants.size(); i++) {
    EXPECT_EQ(constants[i].first, order[i]);
    EXPECT_EQ(constants[i].second, values[i]) << order[i];
  }
  for (NamedValue* n = g_ScriptFrame.constants; n; n = n->next) EXPECT_EQ(n->tag, '%');
  NamedValue* v = g_ScriptFrame.variables;
  // The checks below follow the list node by node, so an empty list has to end the test here. They
  // also fix the order reg, dbg, bgm, with nothing after it.
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->name, "reg");
  EXPECT_EQ(v->tag, '$');
  EXPECT_STREQ(NodeText(v), "");
  EXPECT_STREQ(v->next->name, "dbg");
  EXPECT_EQ(v->next->tag, '%');
  EXPECT_EQ(NodeInt(v->next), 0);
  EXPECT_STREQ(v->next->next->name, "bgm");
  EXPECT_EQ(v->next->next->tag, '$');
  EXPECT_EQ(v->next->next->next, nullptr);
}

}  // namespace
