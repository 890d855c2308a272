// The variable commands: "debug", the declarations "def" and "var", the
// argument list "array", queues, stacks and pools, and the persistent global
// variables of "global". Each reads the raw rest of its line from the output
// buffer; variables live in the main frame's list.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/kiv_base.h"
#include "base/base.h"
#include "base/globals.h"
#include "base/report.h"
#include "scene/scene.h"
#include "script/commands.h"
#include "script/expression.h"
#include "script/frame.h"
#include "script/line_step.h"
#include "script/lists.h"
#include "script/script.h"
#include "script/tokens.h"

namespace {

typedef unsigned char uchar;

const char kDebug[] = "デバッグ";
const char kDebugCommand[] = "debugコマンド実行";

// A box with a formatted text of any length (a string variable's text can
// run to 64 KB).
void Box(const char* caption, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  int n = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  ShowScriptBox(text.c_str(), caption);
}

const char* RawText() { return g_pOutputBuffer ? g_pOutputBuffer : ""; }

bool IsValueTag(char tag) { return tag == '!' || tag == '$' || tag == '%'; }

// A value of one of the three kinds, as an element, a global or `reg` holds it.
struct Value {
  char tag = 0;  // '!', '$' or '%'; 0 for none
  int32_t i = 0;
  float f = 0.0f;
  std::string s;

  const void* Cell() const {
    if (tag == '$') return s.c_str();
    if (tag == '%') return &i;
    return &f;
  }
};

Value IntValue(int32_t v) {
  Value value;
  value.tag = '%';
  value.i = v;
  return value;
}

Value ValueOf(const NamedValue* node) {
  Value value;
  if (!node) return value;
  switch (node->tag) {
    case '%':
      value.tag = '%';
      value.i = NodeInt(node);
      break;
    case '!':
      value.tag = '!';
      value.f = NodeFloat(node);
      break;
    case '$':
      value.tag = '$';
      value.s = NodeText(node);
      break;
    default:
      break;
  }
  return value;
}

// A fresh cell of the value's kind: 4 bytes for a number, the text and its NUL.
void* MakeCell(const Value& v) {
  if (v.tag == '$') {
    char* cell = static_cast<char*>(EngineAlloc(v.s.size() + 1));
    if (cell) memcpy(cell, v.s.c_str(), v.s.size() + 1);
    return cell;
  }
  void* cell = EngineAlloc(4);
  if (cell) memcpy(cell, v.Cell(), 4);
  return cell;
}

// The node takes the value, and its kind with a fresh cell when the kind
// changes (a text always gets a fresh copy). A node of no value kind is
// left as it is.
void StoreValue(NamedValue* node, const Value& v) {
  if (!node || !IsValueTag(v.tag) || !IsValueTag(node->tag)) return;
  if (node->tag == v.tag && v.tag != '$' && node->value) {
    memcpy(node->value, v.Cell(), 4);
    return;
  }
  void* cell = MakeCell(v);
  if (!cell) return;
  EngineFree(node->value);
  node->value = cell;
  node->tag = v.tag;
}

// The result variable `reg` takes the value and its kind.
void SetResult(const Value& v) {
  if (!IsValueTag(v.tag)) return;
  NamedValue* reg = ListFind(g_ScriptFrame.variables, "reg");
  if (!reg) return;
  if (!IsValueTag(reg->tag)) {
    // Made a queue by a script: it becomes a plain value again.
    void* cell = MakeCell(v);
    if (!cell) return;
    if (reg->tag == '*')
      ListClear(&reg->sub);
    else
      EngineFree(reg->value);
    reg->value = cell;
    reg->tag = v.tag;
    return;
  }
  StoreValue(reg, v);
}

// ---- the argument lists of the queue commands -------------------------------------------
// The syntax of the commands' argument lists, read one argument at a time. A
// variable argument gives the variable's own value and kind, so that a
// missing one can be told apart from a given value.
struct Arg {
  enum Status { kValue, kEnd, kMissing, kWrongKind } status = kEnd;
  Value value;
  char sign = 0;            // of a variable argument
  char name[kTokenSize]{};  // of a variable argument
};

class ArgReader {
 public:
  explicit ArgReader(const char* text) : p_(text) {
    if (*p_ == '(') {
      p_++;
      open_ = true;
    }
  }

  Arg Next() {
    Arg arg;
    if (!open_) return arg;
    while (*p_ == ' ' || *p_ == '\t' || *p_ == ',') p_++;
    if (*p_ == ')' || *p_ == 0) {
      open_ = false;
      return arg;
    }
    if (count_ == kArgSlotCount) {
      ShowScriptBox("パラメータが多すぎます。以降のパラメータは捨てられます。", kDebug);
      open_ = false;
      return arg;
    }
    count_++;
    char c = *p_;
    char token[kTokenSize];
    if (c == '!' || c == '$' || c == '%') {
      p_++;
      ReadIdentifier(&p_, arg.name);
      arg.sign = c;
      NamedValue* node = ListFind(g_ScriptFrame.variables, arg.name);
      if (!node) {
        arg.status = Arg::kMissing;
      } else if (!IsValueTag(node->tag)) {
        arg.status = Arg::kWrongKind;
      } else {
        arg.status = Arg::kValue;
        arg.value = ValueOf(node);
      }
    } else if (c == '"' || c == '\'') {
      p_++;
      ReadQuotedString(&p_, token);
      arg.status = Arg::kValue;
      arg.value.tag = '$';
      arg.value.s = token;
    } else if (c == '-' || c == '~' || (c >= '0' && c <= '9')) {
      bool negate = c == '-';
      if (negate) p_++;
      char number[kNumberTokenSize];
      ReadNumberToken(&p_, number);
      arg.status = Arg::kValue;
      if (FindDecimalPoint(number) >= 0) {
        arg.value.tag = '!';
        arg.value.f = negate ? -ParseFloatLiteral(number) : ParseFloatLiteral(number);
      } else {
        uint32_t v = static_cast<uint32_t>(ParseIntLiteral(number));
        arg.value.tag = '%';
        arg.value.i = static_cast<int32_t>(negate ? 0u - v : v);
      }
    } else {
      // A bare name is a named constant; an unknown one ends the list.
      ReadIdentifier(&p_, token);
      NamedValue* constant = ListFind(g_ScriptFrame.constants, token);
      if (!constant || !IsValueTag(constant->tag)) {
        Box(kDebug, constant ? "名前付き定数 %s の値が不正です。" : "名前付き定数 %s は定義されていません。", token);
        open_ = false;
        return arg;
      }
      arg.status = Arg::kValue;
      arg.value = ValueOf(constant);
    }
    return arg;
  }

 private:
  const char* p_;
  bool open_ = false;
  int count_ = 0;
};

void ShowWrongKindArg(const Arg& arg) { Box(kDebug, "引数リスト中の変数%c%sの型が不正です。", arg.sign, arg.name); }

// The first argument of a queue command: the queue's name as a text. False
// (after the argument list's own box) when there is none.
bool ReadQueueName(ArgReader& reader, std::string* name) {
  Arg arg = reader.Next();
  if (arg.status == Arg::kMissing) {
    Box(kDebug, "引数リスト中の変数%c%sは宣言されていません。", arg.sign, arg.name);
    return false;
  }
  if (arg.status == Arg::kWrongKind) {
    ShowWrongKindArg(arg);
    return false;
  }
  if (arg.status != Arg::kValue || arg.value.tag != '$') return false;
  *name = arg.value.s;
  return true;
}

struct QueueKind {
  const char* element;        // the name of every element
  const char* redeclared;     // (name)
  const char* undefinedInit;  // (name, variable)
  const char* undeclared;     // (name)
};
const QueueKind kQueue = {"que", "キュー変数 %s が再宣言されました。",
                          "キュー変数 %s の初期値を示す変数 %s は未定義です。",
                          "キュー変数 %s が宣言されていません。"};
const QueueKind kStack = {"stack", "スタック変数 %s が再宣言されました。",
                          "スタック変数 %s の初期値を示す変数 %s は未定義です。",
                          "スタック変数 %s が宣言されていません。"};
const QueueKind kPool = {"pool", "プール変数 %s が再宣言されました。",
                         "プール変数 %s の初期値を示す変数 %s は未定義です。", nullptr};

void DeclareQueue(const QueueKind& kind) {
  ArgReader reader(RawText());
  std::string name;
  if (!ReadQueueName(reader, &name)) return;
  if (ListFind(g_ScriptFrame.variables, name.c_str())) {
    Box(kDebug, kind.redeclared, name.c_str());
    return;
  }
  Arg init = reader.Next();
  if (init.status == Arg::kEnd) return;  // no initial element: nothing is declared
  if (init.status == Arg::kMissing) {
    Box(kDebug, kind.undefinedInit, name.c_str(), init.name);
    return;
  }
  if (init.status == Arg::kWrongKind) {
    ShowWrongKindArg(init);
    return;
  }
  NamedValue* node = ListAppend(name.c_str(), &g_ScriptFrame.variables, '*', nullptr, nullptr);
  if (node) ListAppend(kind.element, &node->sub, init.value.tag, init.value.Cell(), nullptr);
}

// The queue or stack named by the first argument, or null after its box.
NamedValue* FindQueue(ArgReader& reader, const QueueKind& kind) {
  std::string name;
  if (!ReadQueueName(reader, &name)) return nullptr;
  NamedValue* node = ListFind(g_ScriptFrame.variables, name.c_str());
  if (!node || node->tag != '*') {
    Box(kDebug, kind.undeclared, name.c_str());
    return nullptr;
  }
  return node;
}

void AppendElements(const QueueKind& kind) {
  ArgReader reader(RawText());
  NamedValue* queue = FindQueue(reader, kind);
  if (!queue) return;
  NamedValue* last = ListLast(queue->sub);
  for (;;) {
    Arg arg = reader.Next();
    if (arg.status == Arg::kEnd) return;
    if (arg.status == Arg::kMissing) {
      ShowUndeclaredVariable(arg.name, kDebug);
      return;
    }
    if (arg.status == Arg::kWrongKind) {
      ShowWrongKindArg(arg);
      return;
    }
    NamedValue* node = ListAppendAfter(last, kind.element, &queue->sub, arg.value.tag, arg.value.Cell(), nullptr);
    if (node) last = node;
  }
}

// Removes the first (queue) or last (stack) element into `reg`. An empty
// queue or stack gives nothing and leaves `reg` as it is.
void RemoveElement(const QueueKind& kind, bool first) {
  ArgReader reader(RawText());
  NamedValue* queue = FindQueue(reader, kind);
  if (!queue || !queue->sub) return;
  NamedValue* element = first ? queue->sub : ListLast(queue->sub);
  Value value = ValueOf(element);
  if (element == queue->sub)
    ListUnlink(&queue->sub);
  else
    ListUnlink(&element);
  SetResult(value);
}

// ---- global declarations --------------------------------------------------------------------

// An integer or float variable of the main frame named after "%" at *p, as a
// number; false after the box when there is none.
bool ReadNumberVariable(const char** p, Value* out, char kind) {
  char name[kTokenSize];
  ReadIdentifier(p, name);
  NamedValue* node = ListFind(g_ScriptFrame.variables, name);
  if (!node || (node->tag != '%' && node->tag != '!')) {
    ShowScriptBox("globalコマンドの引数変数が存在しません。", kDebug);
    return false;
  }
  if (kind == '!')
    out->f = node->tag == '%' ? static_cast<float>(NodeInt(node)) : NodeFloat(node);
  else
    out->i = node->tag == '%' ? NodeInt(node) : TruncateToInt(NodeFloat(node));
  return true;
}

// The initial value after ",": false when the declaration has no effect.
bool ReadInitialValue(const char** cursor, Value* out) {
  const char* p = *cursor;
  char number[kNumberTokenSize];
  bool ok = true;
  switch (out->tag) {
    case '!':
      if (*p == '%') {
        p++;
        ok = ReadNumberVariable(&p, out, '!');
      } else {
        out->f = ParseFloatLiteral(ReadNumberToken(&p, number));
      }
      break;
    case '%':
      if (*p == '%') {
        p++;
        ok = ReadNumberVariable(&p, out, '%');
      } else {
        out->i = ParseIntLiteral(ReadNumberToken(&p, number));
      }
      break;
    default:  // '$'
      if (*p == '$') {
        p++;
        char name[kTokenSize];
        ReadIdentifier(&p, name);
        NamedValue* node = ListFind(g_ScriptFrame.variables, name);
        if (!node || node->tag != '$') {
          ShowScriptBox("globalコマンドの引数変数が存在しません。", kDebug);
          out->s.clear();
        } else {
          out->s = NodeText(node);
        }
      } else if (*p == '"') {
        p++;
        char token[kTokenSize];
        out->s = ReadQuotedString(&p, token);
      } else {
        ok = false;
      }
      break;
  }
  *cursor = p;
  return ok;
}

bool SameIgnoringCase(const char* a, const char* b) {
  for (;;) {
    uchar x = static_cast<uchar>(*a), y = static_cast<uchar>(*b);
    if (IsSjisLeadByte(x) && a[1]) {
      // A two-byte character is compared as it stands.
      if (x != y || a[1] != b[1]) return false;
      a += 2;
      b += 2;
      continue;
    }
    if (x >= 'A' && x <= 'Z') x = static_cast<uchar>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<uchar>(y + 32);
    if (x != y) return false;
    if (x == 0) return true;
    a++;
    b++;
  }
}

// "debug" given none of its forms shows no box: the author is told what the
// text inside its parenthesis is taken for (a name written without its
// sign, most likely).
void ReportDebugShowsNothing(const char* p) {
  static const char kForms[] = "debug(\"text\"), debug(%name) (a variable with a sign: $, % or !) or debug(12)";
  char name[kTokenSize];
  ReadIdentifier(&p, name);
  std::string text = "debug shows nothing: ";
  std::string expected = kForms;
  if (!name[0]) {
    text += "the text in its parenthesis is none of its forms";
  } else if (const NamedValue* v = ListFind(g_ScriptFrame.variables, name)) {
    text += std::string("the variable ") + name + " is written without its sign";
    if (IsValueTag(v->tag)) expected = std::string("debug(") + v->tag + name + ")";
  } else if (ListFind(g_ScriptFrame.constants, name)) {
    text += std::string(name) + " is a named constant, which debug does not show";
  } else {
    text += std::string(name) + " is neither a variable nor a named constant";
  }
  ReportFault(FaultTopic::kScript, text.c_str(), expected.c_str());
}

// A number token that reads whole as the value it shows: a sign ("-" or
// "~"), then figures in decimal (one "." makes a float, not after "~") or,
// after "0x", in hexadecimal.
bool IsWholeNumberToken(const char* t) {
  const char sign = *t == '-' || *t == '~' ? *t++ : 0;
  int figures = 0, points = 0;
  if (t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    for (t += 2; isxdigit(static_cast<uchar>(*t)); t++) figures++;
  } else {
    for (; (*t >= '0' && *t <= '9') || *t == '.'; t++) (*t == '.' ? points : figures)++;
  }
  return !*t && figures > 0 && points <= 1 && !(points && sign == '~');
}

// A "def" that declares something other than what its line seems to say.
void ReportDefMistake(const char* text) {
  ReportFault(FaultTopic::kScript, text,
              "def, a name that begins with a two-byte character, then its value: def名\"text\" a string, def名-5 "
              "an integer, def名.5 or def名-2.5 a float; figures right after the name belong to the name, so a "
              "positive integer is declared with var and set: var%名 then %名 = 3");
}

}  // namespace

// ---- the commands ---------------------------------------------------------------------------

void CmdDebug() {
  NamedValue* dbg = ListFind(g_ScriptFrame.variables, "dbg");
  bool on = dbg && ((dbg->tag == '%' && NodeInt(dbg) != 0) || (dbg->tag == '!' && NodeFloat(dbg) != 0.0f));
  const char* p = RawText();
  if (!on || *p != '(') return;
  p++;
  char c = *p;
  char token[kTokenSize];
  if (c == '"') {
    p++;
    ShowScriptBox(ReadQuotedString(&p, token), kDebugCommand);
  } else if (c == '!' || c == '$' || c == '%') {
    // The sign only selects this form; the variable's own kind decides.
    p++;
    ReadIdentifier(&p, token);
    NamedValue* node = ListFind(g_ScriptFrame.variables, token);
    if (!node)
      Box(kDebugCommand, "変数 %s は宣言されていません。", token);
    else if (node->tag == '$')
      Box(kDebugCommand, "文字列変数 %s の値は %s です。", token, NodeText(node));
    else if (node->tag == '%')
      Box(kDebugCommand, "整数変数 %s の値は %d です。", token, NodeInt(node));
    else if (node->tag == '!')
      Box(kDebugCommand, "整数変数 %s の値は %f です。", token, static_cast<double>(NodeFloat(node)));
    else
      Box(kDebugCommand, "%s は表示できません。", token);
  } else if (c == '#' || c == '-' || c == '~' || c == '.' || (c >= '0' && c <= '9')) {
    // A number literal shows its value in decimal.
    if (c == '#') p++;
    char number[kNumberTokenSize];
    ReadNumberToken(&p, number);
    if (FindDecimalPoint(number) >= 0)
      Box(kDebugCommand, "%f", static_cast<double>(ParseFloatLiteral(number)));
    else
      Box(kDebugCommand, "%d", ParseIntLiteral(number));
  } else {
    ReportDebugShowsNothing(p);
  }
}

void CmdDef() {
  const char* p = RawText();
  char name[kTokenSize];
  ReadIdentifier(&p, name);
  if (!name[0]) {
    ReportDefMistake("no name follows the word def, so nothing is declared");
    return;
  }
  if (ListFind(g_ScriptFrame.variables, name)) {
    Box(kDebug, "定数 %s が再宣言されているか、同じ名前の変数が存在します。", name);
    return;
  }
  if (*p == '"') {
    p++;
    char text[kTokenSize];
    ListAppend(name, &g_ScriptFrame.variables, '$', ReadQuotedString(&p, text), nullptr);
    if (*p) ReportDefMistake((std::string(p) + " after the value of " + name + " is not read").c_str());
    return;
  }
  const char* value = p;
  char number[kNumberTokenSize];
  ReadNumberToken(&p, number);
  const bool isFloat = FindDecimalPoint(number) >= 0;
  char shown[64];
  if (isFloat) {
    float f = ParseFloatLiteral(number);
    ListAppend(name, &g_ScriptFrame.variables, '!', &f, nullptr);
    snprintf(shown, sizeof shown, "a float of the value %g", static_cast<double>(f));
  } else {
    int32_t i = ParseIntLiteral(number);
    ListAppend(name, &g_ScriptFrame.variables, '%', &i, nullptr);
    snprintf(shown, sizeof shown, "an integer of the value %d", i);
  }
  // The value the line meant may have joined the name, or be no number.
  const std::string declared = std::string(name) + " is declared as " + shown;
  if (!*value)
    ReportDefMistake(("no value follows the name " + std::string(name) + ", so " + declared).c_str());
  else if (*p || !IsWholeNumberToken(number))
    ReportDefMistake((std::string(value) + " after the name " + name + " is no value, so " + declared).c_str());
}

void CmdVar() {
  const char* p = RawText();
  while (*p) {
    if (*p == ',') {
      p++;
      continue;
    }
    const char* start = p;
    char sign = *p++;
    char name[kTokenSize];
    ReadIdentifier(&p, name);
    if ((sign != '!' && sign != '$' && sign != '%') || !name[0]) {
      // The declaration as written, up to the next ",".
      while (*p && *p != ',') p++;
      std::string written(start, static_cast<size_t>(p - start));
      Box(kDebug, "変数%sの宣言に不正な識別子が使用されています。", written.c_str());
      continue;
    }
    if (ListFind(g_ScriptFrame.variables, name)) {
      Box(kDebug, "変数 %s が再宣言されました。", name);
    } else {
      Value empty;
      empty.tag = sign;
      ListAppend(name, &g_ScriptFrame.variables, sign, empty.Cell(), nullptr);
    }
    while (*p && *p != ',') p++;
  }
}

void CmdArray() {
  const char* p = RawText();
  ParseArgList(g_ArgSlots, &p, g_ArgTypes);
}

void CmdQue() { DeclareQueue(kQueue); }
void CmdStack() { DeclareQueue(kStack); }
void CmdPool() { DeclareQueue(kPool); }
void CmdEnque() { AppendElements(kQueue); }
void CmdPush() { AppendElements(kStack); }
void CmdDeque() { RemoveElement(kQueue, true); }
void CmdPop() { RemoveElement(kStack, false); }

void CmdGlobal() {
  const char* p = RawText();
  if (*p == '(') p++;
  DeclareGlobalVar(p);
}

void DeclareGlobalVar(const char* text) {
  const char* p = text;
  SkipBlanks(&p);
  char sign = *p;
  char name[kTokenSize];
  if (sign != '!' && sign != '$' && sign != '%') {
    ReadIdentifier(&p, name);
    Box(kDebug, "グローバル変数%sの宣言に型識別子がありません。", name);
    return;
  }
  p++;
  ReadIdentifier(&p, name);
  SkipBlanks(&p);
  Value init;
  init.tag = sign;
  if (*p == ',') {
    p++;
    SkipBlanks(&p);
    if (!ReadInitialValue(&p, &init)) return;
  } else if (*p != ')') {
    return;
  }

  NamedValue* global = ListFind(g_pGlobalVarList, name);
  if (sign == '%' && init.i == -1) {
    // Only read: the stored value, or -1 for a global not declared before.
    SetResult(global ? ValueOf(global) : IntValue(-1));
    return;
  }
  if (global) {
    SetResult(ValueOf(global));
    StoreValue(global, init);
  } else {
    ListAppend(name, &g_pGlobalVarList, sign, init.Cell(), nullptr);
    SetResult(IntValue(-1));
  }
  SaveGlobalVars();
}

void RunGlobalDeclaration(const char* text) { DeclareGlobalVar(text); }

const char* FindGlobalVariable(const char* name, int* outValue) {
  if (outValue) *outValue = 0;
  if (!name) return nullptr;
  for (NamedValue* node = g_pGlobalVarList; node; node = node->next) {
    if (!SameIgnoringCase(node->name, name)) continue;
    if (node->tag == '$') return NodeText(node);
    if (node->tag == '%' && outValue) *outValue = NodeInt(node);
    return nullptr;
  }
  return nullptr;
}
