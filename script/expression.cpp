// Integer expressions, conditions, the assignment lines, and the predefined
// variables and named constants.
#include "script/expression.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "base/base.h"
#include "script/line_step.h"
#include "script/lists.h"
#include "script/script.h"
#include "script/tokens.h"

// Evaluates the integer expressions and conditions of script text and runs the integer and string
// assignment lines. Expr, Term and Factor parse by recursive descent: each moves the caller's
// cursor past what it consumed, and one Eval travels with them to limit the nesting of
// parentheses. Variables are found by name and read through the Read...Variable functions, which
// turn a missing name or a wrong kind into a message box and a neutral value, so evaluation
// continues. The assignment functions find their target first, then read the operator and the
// right side, and store last. The Append functions at the end fill the lists of g_ScriptFrame that
// these lookups search.
const char kDeclaredExpected[] = "a variable declared before this line (var, def, array, global and the like)";
const char kNamedConstantExpected[] =
    "a named constant (LEFT, CENTER, SIZE, POS and the others), a number, a quoted string or a variable after its "
    "sign";

namespace {

typedef unsigned char uchar;

const char kDebug[] = "デバッグ";
const char kZeroDivisionText[] = "式の記述に誤りがあります。正しい値は返りません。";
const char kZeroDivisionCaption[] = "ゼロ除算エラー";
const char kSyntaxCaption[] = "文法エラー";

void ShowZeroDivision() { ShowScriptBox(kZeroDivisionText, kZeroDivisionCaption); }

void ShowWrongKind(const char* name, const char* caption) {
  char text[kTokenSize + 64];
  snprintf(text, sizeof text, "変数 %s の型が不正です。", name);
  ShowScriptBox(text, caption);
}

// One evaluation of an expression: its depth of parentheses, and whether it
// was given up (too deep), after which no further box is shown.
struct Eval {
  // Counts the parentheses now open. It starts at 0 for every outermost evaluation, because the
  // EvalInt functions each make a fresh Eval.
  int depth = 0;
  bool abandoned = false;
};

// Two's-complement arithmetic, as the 32-bit values of the scripts wrap.
int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }

// Serves both the "/" operator and the dividing assignment. A zero divisor shows the box and gives
// 1 whatever the left side is; otherwise the quotient is cut toward zero, so -7/2 is -3.
int32_t Divide(int32_t l, int32_t r) {
  if (r == 0) {
    ShowZeroDivision();
    return 1;
  }
  // The quotient of INT_MIN and -1 does not fit an int, which is undefined in C++ and can stop the
  // program, so -1 is handled as an unsigned negation.
  if (r == -1) return Wrap(0u - static_cast<uint32_t>(l));  // INT_MIN / -1 gives INT_MIN
  return l / r;
}

// The result takes the sign of the left side, so -7 and 3 give -1. A zero divisor shows the box
// and gives 0, where Divide gives 1.
int32_t Remainder(int32_t l, int32_t r) {
  if (r == 0) {
    ShowZeroDivision();
    return 0;
  }
  // Any number divided by -1 leaves 0; answering here keeps INT_MIN away from the machine
  // division, which would overflow.
  if (r == -1) return 0;
  return l % r;
}

// The power by repeated squaring in double precision; a negative power gives
// the reciprocal. Zero to a negative power is a division by zero.
int32_t Power(int32_t base, int32_t exponent) {
  if (base == 0 && exponent < 0) {
    ShowZeroDivision();
    return 1;
  }
  // Widened before the negation below, since the opposite of INT_MIN does not fit in 32 bits.
  int64_t e = exponent;
  bool reciprocal = e < 0;
  if (reciprocal) e = -e;
  double result = 1.0, b = base;
  // Each turn uses one bit of the exponent, so 32 turns are the most. For 3 to the power 5 (binary
  // 101): result 3 and b 9, then b 81, then result 243. An exponent of 0 skips the loop and gives
  // 1, also for base 0.
  while (e) {
    if (e & 1) result *= b;
    b *= b;
    e >>= 1;
  }
  if (reciprocal) result = 1.0 / result;
  return TruncateToInt(result);
}

// Declared ahead because Factor calls back into Expr for the inside of parentheses.
int32_t Expr(const char** cursor, Eval& ev);

// Reads one operand: a parenthesised expression, a signed variable or a number. On any other byte,
// the end of the text included, it gives 0 and consumes nothing, so "5+" evaluates to 5 with no
// box.
int32_t Factor(const char** cursor, Eval& ev) {
  const char* p = *cursor;
  int32_t value = 0;
  if (*p == '(') {
    if (ev.depth >= kMaxExprDepth) {
      if (!ev.abandoned) ShowScriptBox("括弧の入れ子が深すぎます。", kSyntaxCaption);
      // Giving up also moves the cursor to the end of the text. The operator loops of the callers
      // then see the terminator and return, and the missing closing parentheses of the outer
      // levels raise no further boxes.
      ev.abandoned = true;
      *cursor = p + strlen(p);
      return 0;
    }
    p++;
    ev.depth++;
    value = Expr(&p, ev);
    ev.depth--;
    if (*p == ')')
      p++;
    else if (!ev.abandoned)
      ShowScriptBox("閉じカッコが見つかりません。", kSyntaxCaption);
  } else if (*p == '!' || *p == '%') {
    // At the start of an operand "%" marks an integer variable; after an operand Term takes the
    // same byte as the remainder operator. "%a%%b" is therefore a modulo b.
    char sign = *p++;
    char name[kTokenSize];
    ReadIdentifier(&p, name);
    NamedValue* node = ListFind(g_ScriptFrame.variables, name);
    value = sign == '%' ? ReadIntVariable(node, name, kDebug) : TruncateToInt(ReadFloatVariable(node, name, kDebug));
  } else if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '~') {
    char token[kNumberTokenSize];
    ReadNumberToken(&p, token);
    value = ParseIntLiteral(token);
  }
  *cursor = p;
  return value;
}

// The operators *, /, % and ` (power) share one precedence and group from the left: 2*3`2 is
// (2*3)`2, which is 36, and 2`3`2 is 64. The operator must directly follow its left operand, as no
// blanks are skipped here.
int32_t Term(const char** cursor, Eval& ev) {
  int32_t value = Factor(cursor, ev);
  for (;;) {
    char op = **cursor;
    if (op != '*' && op != '/' && op != '%' && op != '`') return value;
    (*cursor)++;
    int32_t right = Factor(cursor, ev);
    switch (op) {
      case '*':
        // Multiplied as unsigned, because signed overflow is undefined in C++; 65536*65536 wraps
        // to 0.
        value = Wrap(static_cast<uint32_t>(value) * static_cast<uint32_t>(right));
        break;
      case '/':
        value = Divide(value, right);
        break;
      case '%':
        value = Remainder(value, right);
        break;
      default:
        value = Power(value, right);
        break;
    }
  }
}

// The operators &, +, -, ^ and | share the lowest precedence and group from the left, unlike in C:
// 6&3+1 is (6&3)+1, which is 3, not 6&4. The right side is a whole Term, so * and its peers bind
// tighter.
int32_t Expr(const char** cursor, Eval& ev) {
  int32_t value = Term(cursor, ev);
  for (;;) {
    char op = **cursor;
    if (op != '&' && op != '+' && op != '-' && op != '^' && op != '|') return value;
    (*cursor)++;
    uint32_t l = static_cast<uint32_t>(value), r = static_cast<uint32_t>(Term(cursor, ev));
    switch (op) {
      case '&':
        value = Wrap(l & r);
        break;
      case '+':
        value = Wrap(l + r);
        break;
      case '-':
        value = Wrap(l - r);
        break;
      case '^':
        value = Wrap(l ^ r);
        break;
      default:
        value = Wrap(l | r);
        break;
    }
  }
}

// ---- conditions ------------------------------------------------------------------

// A string operand: "$" and a variable, or a literal in double quotes; any
// other byte gives the empty text and is not consumed.
const char* StringOperand(const char** cursor, char* literal) {
  const char* p = *cursor;
  const char* text = "";
  if (*p == '"') {
    p++;
    text = ReadQuotedString(&p, literal);
  } else if (*p == '$') {
    p++;
    char name[kTokenSize];
    ReadIdentifier(&p, name);
    text = ReadTextVariable(ListFind(g_ScriptFrame.variables, name), name, kDebug);
  }
  *cursor = p;
  return text;
}

// One side of a numeric comparison. isInt tells which of i and f holds the value; the other stays
// 0.
struct Number {
  bool isInt;
  int32_t i;
  double f;
};

// A numeric operand: "!" and a float variable, "%" and an integer variable,
// or a number literal (a float one when it holds ".").
Number NumberOperand(const char** cursor) {
  const char* p = *cursor;
  Number n{true, 0, 0.0};
  if (*p == '!' || *p == '%') {
    char sign = *p++;
    char name[kTokenSize];
    ReadIdentifier(&p, name);
    NamedValue* node = ListFind(g_ScriptFrame.variables, name);
    if (sign == '%') {
      n.i = ReadIntVariable(node, name, kDebug);
    } else {
      n.isInt = false;
      n.f = ReadFloatVariable(node, name, kDebug);
    }
  } else {
    char token[kNumberTokenSize];
    ReadNumberToken(&p, token);
    // The spelling decides the kind, not the value: "1.0" is a float operand and "1" an integer
    // one.
    if (FindDecimalPoint(token) >= 0) {
      n.isInt = false;
      n.f = ParseFloatLiteral(token);
    } else {
      n.i = ParseIntLiteral(token);
    }
  }
  *cursor = p;
  return n;
}

// The default branch stands for kOpGt, so the caller must first check that op is one of the six
// comparison codes, as EvalCondition does.
template <typename T>
int Compare(int op, T l, T r) {
  switch (op) {
    case kOpEq:
      return l == r;
    case kOpNe:
      return l != r;
    case kOpLe:
      return l <= r;
    case kOpGe:
      return l >= r;
    case kOpLt:
      return l < r;
    default:
      return l > r;
  }
}

// ---- assignments -------------------------------------------------------------------

// The work buffer of a string assignment: appends are cut at its size, never
// inside a two-byte character.
struct Joined {
  char text[kStringAssignMax + 1];
  size_t len = 0;
  // Set once an append was cut. Later pieces are then dropped even if a byte is still free, so
  // that a short piece cannot follow a truncated one.
  bool full = false;
  void Append(const char* s) {
    if (full) return;
    size_t n = strlen(s);
    size_t room = kStringAssignMax - len;
    // A piece that fills the room exactly is copied whole and does not set full; the array has one
    // extra byte for the terminator.
    if (n > room) {
      n = CutLength(s, room);
      full = true;
    }
    memcpy(text + len, s, n);
    len += n;
    text[len] = 0;
  }
};

// Takes an unsigned byte because plain char may be signed, which would make two-byte lead bytes
// negative. Digits count too, so an unquoted 5 in a string assignment is looked up as a constant
// name.
bool IsNameStart(uchar c) {
  return IsSjisLeadByte(c) || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The target of an assignment line: the running frame's variable, then the
// main frame's; null after its box when it is missing or of another kind.
// The result variable "reg" takes the kind of what it receives, as it does
// from every command.
NamedValue* AssignmentTarget(ScriptFrame* frame, const char** cursor, char tag) {
  char name[kTokenSize];
  ReadIdentifier(cursor, name);
  NamedValue* node = FindFrameVariable(frame, name);
  if (!node) {
    ShowUndeclaredVariable(name, kDebug);
    return nullptr;
  }
  // "reg" passes with its old tag still in place, so the caller must look at the tag before it
  // reads the value, and replace value and tag together when it stores.
  if (node->tag != tag && strcmp(name, "reg") == 0 && (node->tag == '!' || node->tag == '$' || node->tag == '%'))
    return node;
  if (node->tag != tag || !node->value) {
    ShowWrongKind(name, kDebug);
    return nullptr;
  }
  return node;
}

}  // namespace

void ShowUndeclaredVariable(const char* name, const char* caption) {
  char text[kTokenSize + 64];
  snprintf(text, sizeof text, "変数 %s が宣言されていません。", name);
  ShowScriptBox(text, caption, kDeclaredExpected);
}

// A string variable counts as 0 without a box, and a float is cut to an integer. Only a missing
// variable or a kind other than these three shows a box, and that also gives 0.
int32_t ReadIntVariable(NamedValue* node, const char* name, const char* caption) {
  if (!node) {
    ShowUndeclaredVariable(name, caption);
    return 0;
  }
  switch (node->tag) {
    case '%':
      return NodeInt(node);
    case '!':
      return TruncateToInt(NodeFloat(node));
    case '$':
      return 0;
    default:
      ShowWrongKind(name, caption);
      return 0;
  }
}

double ReadFloatVariable(NamedValue* node, const char* name, const char* caption) {
  if (!node) {
    ShowUndeclaredVariable(name, caption);
    return 0.0;
  }
  switch (node->tag) {
    case '!':
      return NodeFloat(node);
    case '%':
      return NodeInt(node);
    case '$':
      return 0.0;
    default:
      ShowWrongKind(name, caption);
      return 0.0;
  }
}

// A number variable gives empty text rather than its digits, and shows no box.
const char* ReadTextVariable(NamedValue* node, const char* name, const char* caption) {
  if (!node) {
    ShowUndeclaredVariable(name, caption);
    return "";
  }
  switch (node->tag) {
    case '$':
      return NodeText(node);
    case '%':
    case '!':
      return "";
    default:
      ShowWrongKind(name, caption);
      return "";
  }
}

// Leaves the cursor on the first byte that is not part of the expression, so the caller can go on
// reading there.
int32_t EvalIntExpr(const char** cursor) {
  Eval ev;
  return Expr(cursor, ev);
}

// Stops before the operators of the lowest level: "2*3+1" gives 6 and leaves the cursor on "+".
// Inside parentheses the full expression is still accepted.
int32_t EvalIntTerm(const char** cursor) {
  Eval ev;
  return Term(cursor, ev);
}

// Reads a single operand: "2*3" gives 2 and leaves the cursor on "*".
int32_t EvalIntFactor(const char** cursor) {
  Eval ev;
  return Factor(cursor, ev);
}

// Gives 1 or 0. The first byte after blanks chooses a string or a numeric comparison, and both
// sides are then read as that kind. Each side is one operand without arithmetic. An operator that
// does not suit the kind shows a box and gives 0, and the cursor still moves past what was read.
int EvalCondition(const char** cursor) {
  const char* p = *cursor;
  SkipBlanks(&p);
  char op[kOperatorTokenSize];
  int result = 0;
  if (*p == '"' || *p == '$') {
    // Two buffers, because the left text may still lie in its buffer while the right one is read.
    char leftLiteral[kTokenSize], rightLiteral[kTokenSize];
    const char* left = StringOperand(&p, leftLiteral);
    SkipBlanks(&p);
    int code = ReadOperatorToken(op, &p);
    SkipBlanks(&p);
    const char* right = StringOperand(&p, rightLiteral);
    if (code == kOpEq || code == kOpNe || code == kOpLt || code == kOpGt) {
      int order = strcmp(left, right);  // unsigned bytes at the first difference
      result = code == kOpEq ? order == 0 : code == kOpNe ? order != 0 : code == kOpLt ? order < 0 : order > 0;
    } else {
      ShowScriptBox("文字列の関係演算に使えない演算子が使用されています。", kDebug);
    }
  } else {
    Number left = NumberOperand(&p);
    SkipBlanks(&p);
    int code = ReadOperatorToken(op, &p);
    SkipBlanks(&p);
    Number right = NumberOperand(&p);
    // Relies on the six comparison codes being consecutive, from kOpEq to kOpGt.
    if (code >= kOpEq && code <= kOpGt) {
      // Two integers are compared as integers; if either side is a float, both are compared as
      // doubles, so 1 equals 1.0.
      if (left.isInt && right.isInt)
        result = Compare(code, left.i, right.i);
      else
        result = Compare(code, left.isInt ? double(left.i) : left.f, right.isInt ? double(right.i) : right.f);
    } else {
      ShowScriptBox("数値の関係演算に使えない演算子が使用されています。", kDebug);
    }
  }
  *cursor = p;
  return result;
}

void RunIntAssignment(ScriptFrame* frame, const char* text) {
  // Skips the sign at the start of the line, so the name comes next.
  const char* p = text + 1;
  NamedValue* target = AssignmentTarget(frame, &p, '%');
  if (!target) return;
  char op[kOperatorTokenSize];
  SkipBlanks(&p);
  int code = ReadOperatorToken(op, &p);
  SkipBlanks(&p);
  // The right side is evaluated before the operator is examined, so boxes from the expression
  // appear even when the line then changes nothing.
  int32_t value = EvalIntExpr(&p);
  // "reg" holding another kind counts as 0 and becomes an integer when it is stored to.
  int32_t current = target->tag == '%' ? NodeInt(target) : 0;
  uint32_t old = static_cast<uint32_t>(current), v = static_cast<uint32_t>(value);
  int32_t result;
  switch (code) {
    case kOpAddAssign:
      result = Wrap(old + v);
      break;
    case kOpSubAssign:
      result = Wrap(old - v);
      break;
    case kOpMulAssign:
      result = Wrap(old * v);
      break;
    case kOpDivAssign:
      result = Divide(current, value);
      break;
    case kOpRemAssign:
      result = Remainder(current, value);
      break;
    case kOpPowAssign:
      result = Power(current, value);
      break;
    case kOpAndAssign:
      result = Wrap(old & v);
      break;
    case kOpOrAssign:
      result = Wrap(old | v);
      break;
    case kOpXorAssign:
      result = Wrap(old ^ v);
      break;
    // Stores the complement of the right side; the old value of the target plays no part.
    case kOpNotAssign:
      result = Wrap(~v);
      break;
    case kOpAssign:
      result = value;
      break;
    // A comparison operator in place of an assignment shows a warning with the operator's text and
    // leaves the target as it was.
    case kOpEq:
    case kOpNe:
    case kOpLe:
    case kOpGe:
    case kOpLt:
    case kOpGt: {
      char warning[64];
      snprintf(warning, sizeof warning, "不正なオペレータ【%s】が指定されています。", op);
      ShowWarning(warning);
      return;
    }
    default:
      // The operators without "=" and unknown ones change nothing.
      return;
  }
  // Only "reg" can arrive here with another kind. The new cell is obtained before the old one is
  // freed, so if the allocation fails "reg" keeps its value and tag.
  if (target->tag != '%') {
    void* cell = EngineAlloc(sizeof(int32_t));
    if (!cell) return;
    EngineFree(target->value);
    target->value = cell;
    target->tag = '%';
  }
  *static_cast<int32_t*>(target->value) = result;
}

void RunStringAssignment(ScriptFrame* frame, const char* text) {
  const char* p = text + 1;
  NamedValue* target = AssignmentTarget(frame, &p, '$');
  if (!target) return;
  char op[kOperatorTokenSize];
  SkipBlanks(&p);
  int code = ReadOperatorToken(op, &p);

  // Static, so the contents of the previous call are still there and the three fields must be
  // reset before use.
  static Joined joined;
  joined.len = 0;
  joined.full = false;
  joined.text[0] = 0;
  // The old text goes in first and the parts follow it: with "ab" in the target, += "x" + NUM
  // builds "abx0", as NUM is 0.
  if (code == kOpAddAssign) joined.Append(NodeText(target));  // "" when "reg" holds a number
  for (;;) {
    SkipBlanks(&p);
    char token[kTokenSize];
    uchar c = static_cast<uchar>(*p);
    if (c == '$') {
      p++;
      ReadIdentifier(&p, token);
      joined.Append(ReadTextVariable(FindFrameVariable(frame, token), token, kDebug));
    } else if (c == '"') {
      p++;
      joined.Append(ReadQuotedString(&p, token));
    } else if (IsNameStart(c)) {
      // A bare name is a named constant: its value written in decimal.
      ReadIdentifier(&p, token);
      NamedValue* constant = ListFind(g_ScriptFrame.constants, token);
      // An unknown constant shows its box and adds nothing, but the loop goes on with the parts
      // after the next "+".
      if (!constant) {
        char message[kTokenSize + 64];
        snprintf(message, sizeof message, "名前付き定数 %s は定義されていません。", token);
        ShowScriptBox(message, kDebug, kNamedConstantExpected);
      } else if (constant->tag == '%') {
        char number[16];
        // The longest value, -2147483648, needs 12 bytes with its terminator, so 16 are enough.
        snprintf(number, sizeof number, "%d", NodeInt(constant));
        joined.Append(number);
      } else if (constant->tag == '$') {
        joined.Append(NodeText(constant));
      }
    } else {
      // Anything that cannot start a part ends the list without a box. What was joined so far is
      // still stored, so a trailing "+" does no harm to the parts before it.
      break;
    }
    SkipBlanks(&p);
    if (*p != '+') break;
    p++;
  }
  // Checked only after the parts were read, so their boxes appear even when the operator is
  // refused and the target stays unchanged.
  if (code != kOpAddAssign && code != kOpAssign) return;
  char* cell = static_cast<char*>(EngineAlloc(joined.len + 1));
  if (!cell) return;
  memcpy(cell, joined.text, joined.len + 1);
  // Freed only after the new text is complete in its own cell. The target may itself be one of the
  // parts, and a failed allocation must leave its old value.
  EngineFree(target->value);
  target->value = cell;
  target->tag = '$';
}

// ---- predefined names ----------------------------------------------------------------

namespace {

struct Constant {
  const char* name;
  int32_t value;
};

// Different names may share a value, such as TRANS and MEMBER, both 3, so a name cannot be
// recovered from its number.
const Constant kPredefinedConstants[] = {
    {"ALL", -1},    {"NUM", 0},     {"SIZE", 1},     {"POS", 2},      {"TRANS", 3},      {"MEMBER", 3},
    {"SYS", 4},     {"TXT", 4},     {"MAX", 4},      {"ADD", 5},      {"CEL", 5},        {"DIR", 5},
    {"PNT", 6},     {"FRM", 6},     {"COLOR", 6},    {"FP", 7},       {"VALUE", 7},      {"PP", 8},
    {"PER", 8},     {"BTN", 9},     {"MOD", 10},     {"BL_BCK", 0},   {"BL_FWD", 1},     {"BL_TOP", 2},
    {"BL_BTM", 3},  {"BL_EXT", 4},  {"OL_CUTIN", 0}, {"OL_RGB", 1},   {"OL_MASK", 2},    {"OL_BL", 10},
    {"OL_BR", 11},  {"OL_BT", 12},  {"OL_BB", 13},   {"OL_WL", 15},   {"OL_WR", 16},     {"OL_WT", 17},
    {"OL_WB", 18},  {"EF_L2R", 1},  {"EF_R2L", 2},   {"EF_T2B", 3},   {"EF_B2T", 4},     {"EF_SLR", 11},
    {"EF_STB", 12}, {"EF_RLR", 16}, {"EF_RRL", 17},  {"LEFT", 65520}, {"CENTER", 65521}, {"RIGHT", 65522},
    {"NON", 65523},
};
// Adding or removing an entry stops the build until this count is changed too.
static_assert(sizeof kPredefinedConstants / sizeof kPredefinedConstants[0] == 49);

}  // namespace

void AppendPredefinedConstants() {
  // The "%" tag makes RunStringAssignment write these constants in decimal, so LEFT becomes
  // "65520".
  for (const Constant& c : kPredefinedConstants) ListAppend(c.name, &g_ScriptFrame.constants, '%', &c.value, nullptr);
}

void AppendPredefinedVariables() {
  int32_t zero = 0;
  // "reg" begins as a string, but either assignment function can change its kind. AssignmentTarget
  // recognises it by this exact name, so the two must stay the same.
  ListAppend("reg", &g_ScriptFrame.variables, '$', "", nullptr);
  ListAppend("dbg", &g_ScriptFrame.variables, '%', &zero, nullptr);
  ListAppend("bgm", &g_ScriptFrame.variables, '$', "", nullptr);
}
