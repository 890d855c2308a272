// The control keywords: jumps, subroutine calls and returns, conditional
// blocks, switches and loops.
//
// Jumps and calls move the main frame, whose file, labels and control stack
// they use, also while a macro runs. Conditions, switches and loops work on
// the lines of the frame that runs them, so that a macro's body can hold its
// own blocks; their loop entries go on that frame's control stack.
#include "script/control.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "base/report.h"
#include "scene/scene.h"
#include "script/expression.h"
#include "script/line_step.h"
#include "script/loader.h"
#include "script/macros.h"
#include "script/places.h"
#include "script/script.h"
#include "script/tokens.h"

const char* const ControlKeywordTable[24] = {"jp",   "go",  "jsb",  "gsb", "ret",  "if",    "elif", "else",
                                             "endi", "sw",  "case", "df",  "ends", "wh",    "cont", "brk",
                                             "endw", "for", "endf", "do",  "untl", "macro", "endm", ""};

namespace {

typedef unsigned char uchar;

const char kDebug[] = "デバッグ";
const char kScriptError[] = "スクリプトエラー";
const char kEndedLine[] = "\n        スクリプトの実行を終了します。";
const char kNoCaller[] = "^gsb / ^jsb のない ^ret が発行されました。";

const int kBlockOpen[] = {kKwIf, kKwSw, kKwWh, kKwFor, kKwDo, kKwMacro};
const int kBlockEnd[] = {kKwEndi, kKwEnds, kKwEndw, kKwEndf, kKwUntl, kKwEndm};

bool IsWordByte(uchar c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || IsSjisLeadByte(c);
}

void SetRepeat(int value) {
  if (g_app.m_pEngine) g_app.m_pEngine->m_bRepeatFrameProc = value;
}

// A jump or a loop turn: every kJumpsPerBatch of them end the pass's batch.
void CountJump() {
  static int jumps = 0;
  if (++jumps >= kJumpsPerBatch) {
    jumps = 0;
    SetRepeat(0);
  }
}

int32_t LineNumber(const NamedValue* node) { return static_cast<int32_t>(strtol(node->name, nullptr, 10)); }

NamedValue* FindLine(NamedValue* lines, int32_t no) {
  char name[16];
  snprintf(name, sizeof name, "%d", no);
  return ListFind(lines, name);
}

void MoveTo(ScriptFrame* frame, NamedValue* node) {
  frame->curLine = node;
  frame->lineNo = LineNumber(node);
}

// Block tags name the blocks of the main frame's script only.
void SetBlockTag(ScriptFrame* frame, const char* keyword, int32_t no) {
  if (IsMacroFrame(frame)) return;
  snprintf(g_ScriptFrame.blockTag, sizeof g_ScriptFrame.blockTag, "%s%d", keyword, no);
}

void ShowMissingEnd(int open, int end) {
  char text[96];
  snprintf(text, sizeof text, "^%s に対応する ^%s がありません。", ControlKeywordTable[open], ControlKeywordTable[end]);
  const std::string expected =
      std::string("a line ^") + ControlKeywordTable[end] + " that ends the ^" + ControlKeywordTable[open] + " block";
  ShowScriptBox(text, kDebug, expected.c_str());
}

void ReportUnknownKeyword(const char* word) {
  std::string text = std::string("^") + word + " is no control keyword: the line does nothing";
  std::string expected = "one of";
  for (int i = 0; ControlKeywordTable[i][0]; i++) expected += std::string(i ? ", ^" : " ^") + ControlKeywordTable[i];
  expected += " after the ^";
  ReportFault(FaultTopic::kScript, text.c_str(), expected.c_str());
}

// `colons`: "::" for a file label of this file, ":" for a local label of
// this section.
void ShowMissingLabel(const std::string& label, const char* colons) {
  char shown[kTokenSize];
  CopyCut(shown, sizeof shown, label.c_str());
  char text[kTokenSize + 64];
  snprintf(text, sizeof text, "「 %s 」ラベルは存在しません。", shown);
  const std::string expected = std::string("a line ") + colons + shown +
                               (colons[1] ? " in this file" : " in this section (up to the next ::label)");
  ShowScriptBox(text, kScriptError, expected.c_str());
}

void ShowNoLoop(int keyword) {
  char text[96];
  snprintf(text, sizeof text, "^wh のない ^%s が発行されました。", ControlKeywordTable[keyword]);
  ShowScriptBox(text, kDebug, "a ^wh ... ^endw loop around this line");
}

// The script ends: no line runs until a script is loaded.
void EndScript(const char* firstLine, const char* caption, const char* expected) {
  std::string text = std::string(firstLine) + kEndedLine;
  ShowScriptBox(text.c_str(), caption, expected);
  g_ScriptFrame.curLine = nullptr;
}

void RemoveNode(NamedValueList* list, NamedValue* node) {
  if (node == *list) {
    ListUnlink(list);
  } else {
    NamedValue* ref = node;
    ListUnlink(&ref);
  }
}

// The entry nearest the top of a control stack that is named like one of
// `names` (ended by null), or null.
NamedValue* NearestEntry(NamedValueList stack, const char* const* names) {
  for (NamedValue* node = ListLast(stack); node; node = node->prev)
    for (const char* const* n = names; *n; n++)
      if (strcmp(node->name, *n) == 0) return node;
  return nullptr;
}

// ---- jump targets ------------------------------------------------------------------

// A target: "$" and a string variable (the running frame's first), or a name.
// False after its box when the variable is missing.
bool ReadTarget(ScriptFrame* frame, const char** cursor, std::string* target) {
  const char* p = *cursor;
  char name[kTokenSize];
  if (*p == '$') {
    p++;
    ReadIdentifier(&p, name);
    NamedValue* node = FindFrameVariable(frame, name);
    *cursor = p;
    if (!node) {
      ShowUndeclaredVariable(name, kScriptError);
      return false;
    }
    *target = ReadTextVariable(node, name, kScriptError);
    return true;
  }
  *target = ReadIdentifier(&p, name);
  *cursor = p;
  return true;
}

struct FileTarget {
  std::string file;  // empty: the current file
  std::string label;
};

// (file), (file.label), (.label); in a variable's text the text's end stands
// for the closing parenthesis. False after the box for anything else.
bool ParseFileTarget(const char* p, bool fromText, FileTarget* t) {
  char name[kTokenSize];
  t->file = ReadIdentifier(&p, name);
  bool ok;
  if (*p == '.') {
    p++;
    t->label = ReadIdentifier(&p, name);
    ok = true;
  } else {
    ok = !t->file.empty() && (*p == ')' || (fromText && *p == 0));
  }
  if (t->label.empty()) t->label = "START";
  if (!ok)
    ShowScriptBox("^go のジャンプ先指定が間違っています。", kScriptError,
                  "(file), (file.label), (.label) or ($variable) after the keyword");
  return ok;
}

bool ReadFileTarget(ScriptFrame* frame, const char* args, FileTarget* t) {
  if (*args == '$') {
    std::string text;
    if (!ReadTarget(frame, &args, &text)) return false;
    return ParseFileTarget(text.c_str(), true, t);
  }
  return ParseFileTarget(args, false, t);
}

// False after its box when the calls on the stack are nested as deep as they may be.
bool RoomForACall() {
  int calls = 0;
  for (NamedValue* n = g_ScriptFrame.controlStack; n; n = n->next)
    if (strcmp(n->name, "jsb") == 0 || strcmp(n->name, "gsb") == 0) calls++;
  if (calls < kMaxCallDepth) return true;
  ShowScriptBox("サブルーチンの呼び出しが深すぎます。", kDebug);
  return false;
}

void PushJsb() {
  ScriptFrame& f = g_ScriptFrame;
  NamedValue* entry = ListAppend("jsb", &f.controlStack, '*', nullptr, nullptr);
  if (!entry) return;
  ListAppend("jsb", &entry->sub, '$', f.labelName, nullptr);
  ListAppend("jsb", &entry->sub, '%', &f.lineNo, nullptr);
}

void PushGsb() {
  ScriptFrame& f = g_ScriptFrame;
  NamedValue* entry = ListAppend("gsb", &f.controlStack, '*', nullptr, nullptr);
  if (!entry) return;
  ListAppend("gsb", &entry->sub, '$', f.fileName, nullptr);
  ListAppend("gsb", &entry->sub, '$', f.labelName, nullptr);
  ListAppend("gsb", &entry->sub, '%', &f.lineNo, nullptr);
  ListAppend("gsb", &entry->sub, '$', f.blockTag, nullptr);
  const int32_t joined = ScriptLinesJoined() ? 1 : 0;
  ListAppend("gsb", &entry->sub, '%', &joined, nullptr);
}

// To a local label of the current section; blockTag := the label.
bool JumpToLocalLabel(const std::string& label, bool pushJsb) {
  NamedValue* local = label.size() <= kNameMax ? ListFind(g_ScriptFrame.localLabels, label.c_str()) : nullptr;
  NamedValue* node = local ? FindLine(g_pLineList, NodeInt(local)) : nullptr;
  if (!node) {
    ShowMissingLabel(label, ":");
    return false;
  }
  if (pushJsb && !RoomForACall()) return false;
  if (pushJsb) PushJsb();
  MoveTo(&g_ScriptFrame, node);
  CopyCut(g_ScriptFrame.blockTag, sizeof g_ScriptFrame.blockTag, label.c_str());
  CountJump();
  return true;
}

// To a file label, in this file or another.
bool JumpToFileLabel(const FileTarget& t, bool pushGsb) {
  ScriptFrame& f = g_ScriptFrame;
  if (t.file.empty() || t.file == f.fileName) {
    // A label longer than the label field holds is no label of this file.
    NamedValue* label = t.label.size() < kLabelNameSize ? ListFind(f.labels, t.label.c_str()) : nullptr;
    NamedValue* node = label ? FindLine(g_pLineList, NodeInt(label)) : nullptr;
    if (!node) {
      ShowMissingLabel(t.label, "::");
      return false;
    }
    if (pushGsb && !RoomForACall()) return false;
    if (pushGsb) PushGsb();
    MoveTo(&f, node);
    IndexLocalLabels(node, f.lineNo);
    CopyCut(f.labelName, sizeof f.labelName, t.label.c_str());
    f.blockTag[0] = 0;
  } else {
    if (pushGsb && !RoomForACall()) return false;
    if (pushGsb) PushGsb();
    SetScriptPosition(t.file.c_str(), t.label.c_str(), "");
    LoadScript(t.file.c_str(), t.label.c_str());
    MarkTextRead();
  }
  CountJump();
  return true;
}

void RunReturn() {
  ScriptFrame& f = g_ScriptFrame;
  static const char* const kCalls[] = {"jsb", "gsb", nullptr};
  NamedValue* entry = NearestEntry(f.controlStack, kCalls);
  if (!entry) {
    if (RunningBuiltInText()) {
      // The built-in text stands for a missing script or label, whose box
      // was shown; its ^ret is no line of the author's: the author's line
      // says where the script ended, and the player's box that it ended.
      ReportFault(FaultTopic::kScript, "the script ends here: no ^gsb called the missing script or label");
      MessageBoxA(g_hWnd, (std::string(kNoCaller) + kEndedLine).c_str(), kDebug, MB_OK);
      g_ScriptFrame.curLine = nullptr;
      return;
    }
    EndScript(kNoCaller, kDebug, "a ^gsb or ^jsb that called this subroutine");
    return;
  }
  bool gsb = strcmp(entry->name, "gsb") == 0;
  ListPopTo(&f.controlStack, entry->name);
  // The saved position, read by kind in the entry's order.
  std::string texts[3];
  int32_t numbers[2] = {0, -1};
  int text = 0, number = 0;
  for (NamedValue* n = entry->sub; n; n = n->next) {
    if (n->tag == '%' && number < 2)
      numbers[number++] = NodeInt(n);
    else if (n->tag == '$' && text < 3)
      texts[text++] = NodeText(n);
  }
  const int32_t no = numbers[0];
  RemoveNode(&f.controlStack, entry);
  if (gsb) {
    // texts: file, label, block tag. The caller's file is read again as it
    // was read before the call, so that its lines keep their numbers, and
    // the saved line is the line of the call, whatever mode the subroutine
    // set.
    SetScriptPosition(texts[0].c_str(), texts[1].c_str(), texts[2].c_str());
    if (numbers[1] >= 0)
      LoadScriptJoiningLines(texts[0].c_str(), texts[1].c_str(), numbers[1] != 0);
    else
      LoadScript(texts[0].c_str(), texts[1].c_str());
    MarkTextRead();
  }
  NamedValue* node = FindLine(g_pLineList, no);
  if (!node) {
    EndScript("^ret の戻り先の行がありません。", kScriptError, "the line of the ^gsb that called this subroutine");
    return;
  }
  MoveTo(&f, node);
  if (!gsb) f.blockTag[0] = 0;
  CountJump();
}

// ---- blocks --------------------------------------------------------------------------

// The condition of a ^wh line, re-tested by ^endw and ^cont.
int TestLoopLine(const NamedValue* whLine) {
  const char* args = nullptr;
  ControlKeywordOf(NodeText(whLine), &args);
  return EvalCondition(&args);
}

void RunIf(ScriptFrame* frame, const char* args) {
  NamedValue* start = frame->curLine;
  int32_t startNo = frame->lineNo;
  SetBlockTag(frame, "^if", startNo);
  if (EvalCondition(&args)) return;
  for (NamedValue* node = start->next;;) {
    node = SkipBlock(node, kBlockIf, true);
    if (!node) {
      ShowMissingEnd(kKwIf, kKwEndi);
      MoveTo(frame, start);
      return;
    }
    MoveTo(frame, node);
    SetBlockTag(frame, "^if", frame->lineNo);
    const char* elifArgs = nullptr;
    if (ControlKeywordOf(NodeText(node), &elifArgs) != kKwElif) return;  // ^else or ^endi
    if (EvalCondition(&elifArgs)) return;
    node = node->next;
  }
}

// The end of a body that ran: on to the block's end line.
void SkipToBlockEnd(ScriptFrame* frame, int kind, int open, int end, const char* tag) {
  NamedValue* node = SkipBlock(frame->curLine, kind, false);
  if (!node) {
    ShowMissingEnd(open, end);
    return;
  }
  MoveTo(frame, node);
  SetBlockTag(frame, tag, frame->lineNo);
}

void RunSwitch(ScriptFrame* frame, const char* args) {
  char sign = *args;
  if (sign != '$' && sign != '%') return;
  const char* p = args + 1;
  char name[kTokenSize];
  ReadIdentifier(&p, name);
  NamedValue* var = FindFrameVariable(frame, name);
  if (!var) {
    ShowUndeclaredVariable(name, kDebug);
    return;
  }
  std::string text;
  int32_t value = 0;
  if (sign == '$')
    text = ReadTextVariable(var, name, kDebug);
  else
    value = ReadIntVariable(var, name, kDebug);

  NamedValue* start = frame->curLine;
  int32_t startNo = frame->lineNo;
  SetBlockTag(frame, "^sw", startNo);
  for (NamedValue* node = start->next;;) {
    const char* caseArgs = nullptr;
    int keyword = -1;
    while (node && (keyword = ControlKeywordOf(NodeText(node), &caseArgs)) < 0) node = node->next;
    if (!node) {
      ShowMissingEnd(kKwSw, kKwEnds);
      MoveTo(frame, start);
      return;
    }
    MoveTo(frame, node);
    SetBlockTag(frame, "^sw", frame->lineNo);
    if (keyword == kKwEnds || keyword == kKwDf) return;
    if (keyword == kKwCase) {
      if (sign == '$') {
        char literal[kTokenSize];
        if (*caseArgs == '"') {
          caseArgs++;
          if (text == ReadQuotedString(&caseArgs, literal)) return;
        }
      } else {
        char token[kNumberTokenSize];
        ReadNumberToken(&caseArgs, token);
        if (token[0] && ParseIntLiteral(token) == value) return;
      }
    } else if (keyword == kKwSw) {
      // A nested switch is passed over whole, its ^ends included.
      NamedValue* end = SkipBlock(node->next, kBlockSw, false);
      if (!end) {
        ShowMissingEnd(kKwSw, kKwEnds);
        MoveTo(frame, start);
        return;
      }
      node = end;
    }
    node = node->next;
  }
}

void RunWhile(ScriptFrame* frame, const char* args) {
  if (EvalCondition(&args)) {
    ListAppend("wh", &frame->controlStack, '%', &frame->lineNo, nullptr);
    return;
  }
  NamedValue* end = SkipBlock(frame->curLine->next, kBlockWh, false);
  if (!end) {
    ShowMissingEnd(kKwWh, kKwEndw);
    return;
  }
  MoveTo(frame, end);
}

// The nearest loop entry of the frame and its ^wh line; null after the box
// when there is none (the stack is left as it is).
NamedValue* FindLoop(ScriptFrame* frame, int keyword, NamedValue** whLine) {
  static const char* const kLoop[] = {"wh", nullptr};
  NamedValue* entry = NearestEntry(frame->controlStack, kLoop);
  NamedValue* line = entry ? FindLine(FrameLines(frame), NodeInt(entry)) : nullptr;
  if (!line || ControlKeywordOf(NodeText(line)) != kKwWh) {
    ShowNoLoop(keyword);
    return nullptr;
  }
  ListPopTo(&frame->controlStack, "wh");
  *whLine = line;
  return entry;
}

void RunEndLoop(ScriptFrame* frame) {
  NamedValue* whLine = nullptr;
  NamedValue* entry = FindLoop(frame, kKwEndw, &whLine);
  if (!entry) return;
  if (TestLoopLine(whLine)) {
    MoveTo(frame, whLine);
    CountJump();
  } else {
    RemoveNode(&frame->controlStack, entry);
  }
}

void RunContinue(ScriptFrame* frame) {
  NamedValue* whLine = nullptr;
  NamedValue* entry = FindLoop(frame, kKwCont, &whLine);
  if (!entry) return;
  if (TestLoopLine(whLine)) {
    MoveTo(frame, whLine);
    CountJump();
    return;
  }
  RemoveNode(&frame->controlStack, entry);
  NamedValue* end = SkipBlock(whLine->next, kBlockWh, false);
  if (!end) {
    ShowMissingEnd(kKwWh, kKwEndw);
    return;
  }
  MoveTo(frame, end);
}

void RunBreak(ScriptFrame* frame) {
  static const char* const kLoop[] = {"wh", nullptr};
  NamedValue* entry = NearestEntry(frame->controlStack, kLoop);
  if (!entry) {
    ShowNoLoop(kKwBrk);
    return;
  }
  ListPopTo(&frame->controlStack, "wh");
  RemoveNode(&frame->controlStack, entry);
  NamedValue* end = SkipBlock(frame->curLine, kBlockWh, false);
  if (!end) {
    ShowMissingEnd(kKwWh, kKwEndw);
    return;
  }
  MoveTo(frame, end);
}

}  // namespace

int ControlKeywordOf(const char* text, const char** args) {
  if (text[0] != '^') return -1;
  const char* p = text + 1;
  char word[8];
  size_t n = 0;
  while (IsWordByte(static_cast<uchar>(*p))) {
    if (n + 1 >= sizeof word) return -1;  // longer than any keyword
    word[n++] = *p++;
  }
  word[n] = 0;
  if (args) *args = *p == '(' ? p + 1 : p;
  return FindKeyword(ControlKeywordTable, word);
}

NamedValue* SkipBlock(NamedValue* from, int kind, bool stop) {
  int depth = 0;
  for (NamedValue* node = from; node; node = node->next) {
    int keyword = ControlKeywordOf(NodeText(node));
    if (keyword < 0) continue;
    if (keyword == kBlockEnd[kind]) {
      if (depth == 0) return node;
      depth--;
    } else if (keyword == kBlockOpen[kind]) {
      depth++;
    } else if (stop && kind == kBlockIf && depth == 0 && (keyword == kKwElse || keyword == kKwElif)) {
      return node;
    }
  }
  return nullptr;
}

void RunControlKeyword(ScriptFrame* frame, const char* text) {
  const char* p = text + 1;
  char word[kTokenSize];
  ReadIdentifier(&p, word);
  int keyword = FindKeyword(ControlKeywordTable, word);
  const char* args = *p == '(' ? p + 1 : p;
  // The targets are read before a jump: a load frees the line being run.
  switch (keyword) {
    case kKwJp:
    case kKwJsb: {
      std::string label;
      if (ReadTarget(frame, &args, &label)) {
        if (keyword == kKwJsb) {
          JumpToLocalLabel(label, true);
        } else if (JumpToLocalLabel(label, false)) {
          if (ListFind(g_ScriptFrame.controlStack, "gsb"))
            ListPopTo(&g_ScriptFrame.controlStack, "gsb");
          else
            CutControlStackToTop();
        }
      }
      break;
    }
    case kKwGo:
    case kKwGsb: {
      FileTarget target;
      if (ReadFileTarget(frame, args, &target) && JumpToFileLabel(target, keyword == kKwGsb) && keyword == kKwGo)
        CutControlStackToTop();
      break;
    }
    case kKwRet:
      RunReturn();
      break;
    case kKwIf:
      RunIf(frame, args);
      break;
    case kKwElif:
    case kKwElse:
      SkipToBlockEnd(frame, kBlockIf, kKwIf, kKwEndi, "^if");
      break;
    case kKwEndi:
      SetBlockTag(frame, "^if", frame->lineNo);
      break;
    case kKwSw:
      RunSwitch(frame, args);
      break;
    case kKwCase:
    case kKwDf:
      SkipToBlockEnd(frame, kBlockSw, kKwSw, kKwEnds, "^sw");
      break;
    case kKwEnds:
      SetBlockTag(frame, "^sw", frame->lineNo);
      break;
    case kKwWh:
      RunWhile(frame, args);
      break;
    case kKwCont:
      RunContinue(frame);
      break;
    case kKwBrk:
      RunBreak(frame);
      break;
    case kKwEndw:
      RunEndLoop(frame);
      break;
    case kKwEndm:
      // The end of a macro's body hands back to its caller.
      if (IsMacroFrame(frame)) EndMacroFrame(frame);
      break;
    case kKwFor:
    case kKwEndf:
    case kKwDo:
    case kKwUntl:
    case kKwMacro:
      // Marks of blocks only: nothing to do when they run.
      break;
    default:
      // A word that is no keyword does nothing either, and the script goes
      // on with the next line: the author is told, since a misspelled jump
      // or block end changes the course of the script without a sign.
      ReportUnknownKeyword(word);
      break;
  }
}
