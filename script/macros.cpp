// Macro definitions and the frames that run macro bodies.
#include "script/macros.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "base/base.h"
#include "base/globals.h"
#include "script/commands.h"
#include "script/control.h"
#include "script/expression.h"
#include "script/line_step.h"
#include "script/loader.h"
#include "script/places.h"
#include "script/script.h"

namespace {

const char kMacroCaption[] = "マクロ名設定エラー";

// A macro's frame: the frame itself first, so that a frame pointer is the
// record's address, then the node the line step starts from (its next node
// is the body's first line).
struct MacroFrame {
  ScriptFrame frame;
  NamedValue start;
};

MacroFrame* AsMacroFrame(ScriptFrame* frame) { return reinterpret_cast<MacroFrame*>(frame); }

void FreeFrame(ScriptFrame* frame) {
  while (frame) {
    ScriptFrame* inner = frame->child;
    ListClear(&frame->variables);
    ListClear(&frame->controlStack);
    EngineFree(AsMacroFrame(frame));
    frame = inner;
  }
}

bool SameBody(const NamedValue* a, const NamedValue* b) {
  for (; a && b; a = a->next, b = b->next)
    if (strcmp(NodeText(a), NodeText(b)) != 0) return false;
  return !a && !b;
}

// The source text of each macro's body as its file holds it, by the
// macro's node: the same file read again in another script mode joins the
// body's text lines otherwise, and the definition is still the same. Macros
// go only all together, when their list is emptied, and these with them.
std::map<const NamedValue*, std::string> s_sources;
uint32_t s_sourcesKnowClears = 0;

std::map<const NamedValue*, std::string>& MacroSources() {
  if (ListClearCount(&g_pMacroList) != s_sourcesKnowClears) {
    s_sources.clear();
    s_sourcesKnowClears = ListClearCount(&g_pMacroList);
  }
  return s_sources;
}

bool SameSource(const NamedValue* macro, const std::string& source) {
  auto found = MacroSources().find(macro);
  return found != MacroSources().end() && found->second == source;
}

void ShowNamed(const char* format, const std::string& name, const char* expected, const char* caption = kMacroCaption) {
  std::string text(strlen(format) + name.size(), 0);
  int n = snprintf(text.data(), text.size(), format, name.c_str());
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  ShowScriptBox(text.c_str(), caption, expected);
}

}  // namespace

NamedValue* FrameLines(ScriptFrame* frame) {
  return IsMacroFrame(frame) ? AsMacroFrame(frame)->start.next : g_pLineList;
}

void EndMacroFrame(ScriptFrame* frame) {
  if (!frame || !IsMacroFrame(frame)) return;
  for (ScriptFrame* caller = &g_ScriptFrame; caller; caller = caller->child) {
    if (caller->child == frame) {
      caller->child = nullptr;
      break;
    }
  }
  FreeFrame(frame);
}

void EndMacroFrames() {
  ScriptFrame* chain = g_ScriptFrame.child;
  g_ScriptFrame.child = nullptr;
  FreeFrame(chain);
}

bool RunningMacro() { return g_ScriptFrame.child != nullptr; }

void StartMacroCall(ScriptFrame* frame, NamedValue* macro) {
  if (!macro || !macro->sub) return;  // an empty body has nothing to run
  int depth = 1;
  for (ScriptFrame* f = g_ScriptFrame.child; f; f = f->child) depth++;
  if (depth > kMaxMacroDepth) {
    ShowScriptBox("マクロの呼び出しが深すぎます。", "デバッグ");
    return;
  }
  MacroFrame* m = static_cast<MacroFrame*>(EngineAlloc(sizeof(MacroFrame)));
  if (!m) return;
  // The line step moves on from `start` to the first body line, numbered 1.
  m->start.next = macro->sub;
  m->frame.curLine = &m->start;
  m->frame.lineNo = 0;
  m->frame.outCursor = g_pOutputBuffer;
  m->frame.typeCursor = g_pOutputBuffer;
  // Only the innermost frame runs lines, so a frame that calls has no child;
  // should one be left, it goes.
  FreeFrame(frame->child);
  frame->child = &m->frame;
}

void DefineMacro(const char* name, const char** cursor, char* line) {
  std::string macroName = name;
  if (name[0] == '$') {
    NamedValue* var = ListFind(g_ScriptFrame.variables, name + 1);
    if (!var) {
      ShowUndeclaredVariable(name + 1, kMacroCaption);
      return;
    }
    macroName = ReadTextVariable(var, name + 1, kMacroCaption);
  }
  if (FindCommandWord(macroName.c_str()) >= 0) {
    ShowNamed("マクロ名にキーワード %s は使用できません。", macroName, "a macro name that is no command word");
    return;
  }

  // The body: the lines up to the one that begins with ^endm, that line
  // included. A body that meets "::END" or the end of the text first stops
  // before it and is given its ^endm, so that every body hands back.
  NamedValueList body = nullptr;
  NamedValue* last = nullptr;
  int32_t count = 0;
  bool ended = false;
  const char* p = *cursor;
  for (;;) {
    const char* before = p;
    const char* start = p;
    if (!ReadScriptLine(line, &p, &start)) break;
    if (strcmp(line, "::END") == 0) {
      p = before;
      break;
    }
    NoteMacroLine(count + 1, start);
    char number[16];
    snprintf(number, sizeof number, "%d", ++count);
    if (NamedValue* node = ListAppendAfter(last, number, &body, '$', line, nullptr)) last = node;
    if (ControlKeywordOf(line) == kKwEndm) {
      ended = true;
      break;
    }
  }
  if (!ended) {
    char number[16];
    snprintf(number, sizeof number, "%d", ++count);
    ListAppendAfter(last, number, &body, '$', "^endm", nullptr);
  }

  const std::string source(*cursor, p);
  if (NamedValue* existing = ListFind(g_pMacroList, macroName.c_str())) {
    // The same definition read again (the file is loaded once more, in this
    // script mode or another) is taken in silence, so that the file's lines
    // keep their numbers, and the body first read stays; another body under
    // a name in use is refused and stays in the script.
    bool same = SameBody(existing->sub, body) || SameSource(existing, source);
    ListClear(&body);
    KeepMacroLines(nullptr);
    if (same) {
      *cursor = p;
    } else {
      ShowNamed("マクロ名 %s は既に使用されています。", macroName, "a macro name not defined before, or the same body");
    }
    return;
  }
  if (!ended)
    ShowNamed("^macro %s に対応する ^endm がありません。", macroName, "a line ^endm that ends the body", "デバッグ");
  NamedValue* macro = ListAppend(macroName.c_str(), &g_pMacroList, '*', nullptr, nullptr);
  if (!macro) {
    ListClear(&body);
    KeepMacroLines(nullptr);
    return;
  }
  macro->sub = body;
  MacroSources()[macro] = source;
  KeepMacroLines(body);
  *cursor = p;
}
