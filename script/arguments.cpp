// The argument list of the commands of code 0x80 and above.
#include <cstdio>
#include <cstring>

#include "script/expression.h"
#include "script/line_step.h"
#include "script/lists.h"
#include "script/tokens.h"

namespace {

// Turns the text of an argument list into slots of raw bytes, each with a type code beside it.
// ParseArgList walks the line with a cursor and picks a case by the first byte of each argument: a
// variable sign, a quote, a minus, a digit or "~", and otherwise the name of a constant. Slots
// hold no mark of their kind, so a reader must look at the type code before the bytes. Problems
// are shown in a box under this caption.
const char kDebug[] = "デバッグ";

// Fills a slot from a node of a value kind; false for any other kind.
bool FillSlot(char* slot, const NamedValue* node) {
  // The node's own tag decides how the bytes are written; a '*' node, which holds a sub-list,
  // leaves the slot as it was.
  switch (node->tag) {
    case '%': {
      int32_t v = NodeInt(node);
      memcpy(slot, &v, sizeof v);
      return true;
    }
    case '!': {
      float v = NodeFloat(node);
      memcpy(slot, &v, sizeof v);
      return true;
    }
    case '$':
      // A text longer than the slot is cut, never inside a two-byte character.
      CopyCut(slot, kArgSlotSize, NodeText(node));
      return true;
    default:
      return false;
  }
}

// A number literal into a slot: a float one (type '!') when it holds ".".
int32_t FillNumber(char* slot, const char* token, bool negate) {
  if (FindDecimalPoint(token) >= 0) {
    float v = ParseFloatLiteral(token);
    if (negate) v = -v;
    memcpy(slot, &v, sizeof v);
    return kArgFloat;
  }
  uint32_t v = static_cast<uint32_t>(ParseIntLiteral(token));
  // Subtracting as unsigned wraps where negating the lowest int32_t would overflow: 5 becomes
  // 0xFFFFFFFB, which is -5 once cast.
  if (negate) v = 0u - v;
  int32_t s = static_cast<int32_t>(v);
  memcpy(slot, &s, sizeof s);
  return kArgInt;
}

}  // namespace

bool ParseArgList(char** slots, const char** cursor, int32_t* types) {
  // Cleared before the test for "(", so a line without a list keeps nothing of an earlier line.
  // Four zero bytes read as 0, 0.0 or an empty text.
  for (int i = 0; i < kArgSlotCount; i++) {
    memset(slots[i], 0, 4);
    types[i] = kArgEmpty;
  }
  const char* p = *cursor;
  if (*p != '(') return true;
  p++;
  int count = 0;
  bool whole = true;
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == ',') p++;
    if (*p == ')') {
      p++;
      break;
    }
    if (*p == 0) break;
    // Tested only when a further argument begins, so a list that fills the last slot and then
    // closes passes.
    if (count == kArgSlotCount) {
      ShowScriptBox("パラメータが多すぎます。以降のパラメータは捨てられます。", kDebug);
      p += strlen(p);
      break;
    }
    char* slot = slots[count];
    char token[kTokenSize];
    char c = *p;
    if (c == '!' || c == '$' || c == '%') {
      p++;
      ReadIdentifier(&p, token);
      NamedValue* node = ListFind(g_ScriptFrame.variables, token);
      char text[kTokenSize + 64];
      if (!node) {
        snprintf(text, sizeof text, "引数リスト中の変数%c%sは宣言されていません。", c, token);
        ShowScriptBox(text, kDebug, kDeclaredExpected);
      } else if (!FillSlot(slot, node)) {
        snprintf(text, sizeof text, "引数リスト中の変数%c%sの型が不正です。", c, token);
        ShowScriptBox(text, kDebug);
      }
      // A missing variable still takes its place with the cleared slot, so later arguments keep
      // their positions.
      types[count] = static_cast<unsigned char>(c);
    } else if (c == '"' || c == '\'') {
      p++;
      ReadQuotedString(&p, token);
      CopyCut(slot, kArgSlotSize, token);
      types[count] = kArgString;
    } else if (c == '-') {
      p++;
      char number[kNumberTokenSize];
      ReadNumberToken(&p, number);
      types[count] = FillNumber(slot, number, true);
    } else if ((c >= '0' && c <= '9') || c == '~') {
      char number[kNumberTokenSize];
      ReadNumberToken(&p, number);
      types[count] = FillNumber(slot, number, false);
    } else {
      ReadIdentifier(&p, token);
      NamedValue* constant = ListFind(g_ScriptFrame.constants, token);
      char text[kTokenSize + 64];
      if (!constant) {
        snprintf(text, sizeof text, "名前付き定数 %s は定義されていません。", token);
        ShowScriptBox(text, kDebug, kNamedConstantExpected);
        // The rest of the line is dropped, and false tells the caller that the list is incomplete.
        p += strlen(p);
        whole = false;
        break;
      }
      if (!FillSlot(slot, constant)) {
        snprintf(text, sizeof text, "名前付き定数 %s の値が不正です。", token);
        ShowScriptBox(text, kDebug);
        p += strlen(p);
        whole = false;
        break;
      }
      types[count] = constant->tag == '%' ? kArgInt : constant->tag == '!' ? kArgFloat : kArgString;
    }
    count++;
  }
  *cursor = p;
  return whole;
}
