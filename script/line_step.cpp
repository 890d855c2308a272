// The line step and the command dispatch.
#include "script/line_step.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "base/report.h"
#include "scene/scene.h"
#include "script/commands.h"
#include "script/macros.h"
#include "script/places.h"

namespace {

typedef unsigned char uchar;

char g_ArgSlotBuffers[kArgSlotCount][kArgSlotSize];
// The argument list of the command being run was read to its end (it did
// not stop at an argument at fault, after a box).
bool s_argumentsWhole = true;

bool IsWordByte(uchar c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

void SetRepeat(int value) {
  if (g_app.m_pEngine) g_app.m_pEngine->m_bRepeatFrameProc = value;
}

// A name of two-byte characters, letters, figures and "_": at most 255 bytes
// are kept (never half a character); the rest of the name is stepped over.
void ReadName(const char*& p, char (&name)[256]) {
  size_t n = 0;
  for (;;) {
    uchar c = static_cast<uchar>(*p);
    if (IsSjisLeadByte(c) && p[1]) {
      if (n + 2 < sizeof name) {
        name[n++] = p[0];
        name[n++] = p[1];
      }
      p += 2;
    } else if (IsWordByte(c)) {
      if (n + 1 < sizeof name) name[n++] = p[0];
      p++;
    } else {
      break;
    }
  }
  name[n] = 0;
}

// A number written as a literal: "-" negates, "~" complements, "0x" starts
// hexadecimal figures, else decimal ones. Wraps as 32-bit values do.
int32_t ReadNumber(const char* p) {
  char sign = 0;
  if (*p == '-' || *p == '~') sign = *p++;
  uint32_t value = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    for (p += 2;; p++) {
      uchar c = static_cast<uchar>(*p);
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) break;
      value = value * 16 + static_cast<uint32_t>(digit);
    }
  } else {
    for (; *p >= '0' && *p <= '9'; p++) value = value * 10 + static_cast<uint32_t>(*p - '0');
  }
  if (sign == '-') value = 0u - value;
  if (sign == '~') value = ~value;
  return static_cast<int32_t>(value);
}

int GivenArguments() {
  int given = 0;
  for (int32_t type : g_ArgTypes) given += type != 0;
  return given;
}

// A line that gave the command `word` fewer arguments than `needed`, those
// of its list or, for a command whose arguments depend on the first one,
// those of the form it takes: the missing ones read as 0 or empty, which the
// command takes without a box.
void ReportFewerArguments(const char* word, int given, int needed, bool ofForm, const char* expected) {
  char text[kCommandWordMax + 128];
  snprintf(text, sizeof text, "%s: %d of %s %d arguments%s given; the missing ones read as 0 or empty", word, given,
           ofForm ? "the" : "its", needed, ofForm ? " of this form" : "");
  ReportFault(FaultTopic::kScript, text, expected);
}

// A command given more arguments than its list names (the rest are not
// read), or, when it needs its arguments (kCmdAllArguments), fewer than the
// list names before any "[".
void CheckArgumentCount(int code, const char* word) {
  const int given = GivenArguments();
  const int most = CommandMostArguments(code);
  if (most >= 0 && given > most) {
    char text[kCommandWordMax + 96];
    snprintf(text, sizeof text, "%s: %d argument%s given, but it takes %d; the ones after them are not read", word,
             given, given == 1 ? "" : "s", most);
    ReportFault(FaultTopic::kScript, text, CommandUsage(code).c_str());
  } else if (kCommandRows[code].flags & kCmdAllArguments) {
    const int needed = CommandRequiredArguments(code);
    if (given < needed) ReportFewerArguments(word, given, needed, false, CommandUsage(code).c_str());
  }
}

// ">" followed by a number, "%" and an integer variable, or a named constant.
void RunWindowSelect(ScriptFrame* frame, const char* text) {
  const char* p = text + 1;
  char name[256];
  int32_t n;
  if (*p == '%') {
    p++;
    ReadName(p, name);
    NamedValue* var = FindFrameVariable(frame, name);
    if (!var || var->tag != '%') return;
    n = NodeInt(var);
  } else if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '~') {
    n = ReadNumber(p);
  } else {
    ReadName(p, name);
    NamedValue* constant = ListFind(g_ScriptFrame.constants, name);
    if (!constant || constant->tag != '%') return;
    n = NodeInt(constant);
  }
  SelectMessageWindow(n);
}

void RunCommand(ScriptFrame* frame, const char* text) {
  const char* p = text;
  char word[kCommandWordMax + 1];
  int yielding = 0;
  int code = ScanCommandKeyword(&p, word, &yielding);
  g_nCommandCode = code;
  if (yielding) SetRepeat(0);
  if (code < 0) {
    // A word longer than any command word is no command and no macro.
    NamedValue* macro = IsWordByte(static_cast<uchar>(*p)) ? nullptr : ListFind(g_pMacroList, word);
    if (macro && macro->tag == '*') {
      StartMacroCall(frame, macro);
    } else {
      char message[kCommandWordMax + 64];
      snprintf(message, sizeof message, "コマンド %s は定義されていません。", word);
      ShowScriptBox(message, "デバッグ", "a command word, or the name of a macro defined before this line");
    }
    return;
  }
  if (code < kFirstArgCommand) {
    if (g_pOutputBuffer) CopyCut(g_pOutputBuffer, kOutputBufferSize, p);
    frame->outCursor = g_pOutputBuffer;
  } else {
    // A list cut short at an argument at fault has had its box: the
    // arguments after it were written, not left out.
    const bool whole = ParseArgList(g_ArgSlots, &p, g_ArgTypes);
    s_argumentsWhole = whole;
    if (whole) CheckArgumentCount(code, word);
  }
  CommandHandlerTable[code]();
}

}  // namespace

char* g_ArgSlots[kArgSlotCount] = {g_ArgSlotBuffers[0], g_ArgSlotBuffers[1], g_ArgSlotBuffers[2], g_ArgSlotBuffers[3],
                                   g_ArgSlotBuffers[4], g_ArgSlotBuffers[5], g_ArgSlotBuffers[6], g_ArgSlotBuffers[7],
                                   g_ArgSlotBuffers[8], g_ArgSlotBuffers[9]};
int32_t g_ArgTypes[kArgSlotCount];
int32_t g_nCommandCode = -1;

int ScanCommandKeyword(const char** cursor, char* word, int* yielding) {
  const char* p = *cursor;
  int n = 0;
  while (n < kCommandWordMax && IsWordByte(static_cast<uchar>(*p))) word[n++] = *p++;
  word[n] = 0;
  *cursor = p;
  if (yielding) *yielding = 0;
  if (IsWordByte(static_cast<uchar>(*p))) return -1;
  int code = FindCommandWord(word);
  if (code < 0) return -1;
  unsigned flags = kCommandRows[code].flags;
  if (CKivBase* engine = g_app.m_pEngine) {
    if (flags & kCmdSpriteSet) engine->m_bSpriteChanged = 1;
    if (flags & kCmdSpriteClear) {
      engine->m_bSpriteChanged = 0;
      engine->m_nSpriteChangeState = 0;
    }
  }
  if (yielding && (flags & kCmdYield)) *yielding = 1;
  return code;
}

void ExecScriptLine(ScriptFrame* frame) {
  if (!frame || !frame->curLine || !frame->curLine->next) {
    // Nothing left to run: the batch ends here until a script is loaded.
    SetRepeat(0);
    if (frame && IsMacroFrame(frame)) {
      // A macro body that ran out of lines hands back to its caller.
      EndMacroFrame(frame);
    } else if (frame && frame->curLine) {
      // Past the script's last line: the script ends.
      frame->curLine = nullptr;
      ShowScriptBox("::END を越えて実行されました。\n        スクリプトの実行を終了します。", "デバッグ",
                    "a jump, a return or a wait before the line ::END");
    }
    return;
  }
  SetRepeat(1);
  frame->lineNo++;
  frame->curLine = frame->curLine->next;
  NoteLineRun(frame);
  RunningLine running;
  frame->outCursor = g_pOutputBuffer;
  if (!g_pszPageText || !g_pszPageText[0]) frame->typeCursor = frame->outCursor;
  MarkTextRead();

  const char* text = NodeText(frame->curLine);
  uchar c = static_cast<uchar>(text[0]);
  if (c == 0) {
    if (g_nScriptMode == 2) RunEmptyLine(frame);
  } else if (c == '$') {
    RunStringAssignment(frame, text);
  } else if (c == '%') {
    RunIntAssignment(frame, text);
  } else if (c == '!') {
    // Float lines do nothing.
  } else if (c == '/') {
    SetRepeat(0);
    RunChoiceLine(frame, text);
  } else if (c == ':') {
    if (text[1] != ':') CopyCut(g_ScriptFrame.blockTag, sizeof g_ScriptFrame.blockTag, text + 1);
  } else if (c == '>') {
    RunWindowSelect(frame, text);
  } else if (c == '^') {
    RunControlKeyword(frame, text);
  } else if (IsWordByte(c)) {
    RunCommand(frame, text);
  } else if (IsSjisLeadByte(c) || c == '\\' || c == '@' || c == '[') {
    SetRepeat(0);
    RunTextLine(frame, text);
  }
}

void ReportMissingArguments(int needed, const char* form) {
  const int given = GivenArguments();
  if (!s_argumentsWhole || given >= needed || g_nCommandCode < 0 || g_nCommandCode >= kCommandCount) return;
  ReportFewerArguments(kCommandRows[g_nCommandCode].name, given, needed, true, form);
}
