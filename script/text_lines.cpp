// Text lines (messages), choice lines and the empty line of script mode 2:
// the expansion of a message into the output buffer and its hand-over to
// the typewriter, and the layout of a choice list in the current window.
#include "script/text_lines.h"

#include <cstring>
#include <string>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "base/report.h"
#include "gfx/blit.h"
#include "gfx/virtual_screen.h"
#include "scene/choices.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "scene/scene_records.h"
#include "screens/config.h"
#include "script/frame.h"
#include "script/line_step.h"
#include "script/lists.h"
#include "script/script.h"
#include "script/tokens.h"

namespace {

typedef unsigned char uchar;

const char kNoWindowForName[] = "名前ラベルを表示するカレントウィンドウが設定されていません。";
const char kNoWindowForText[] = "テキストを表示するカレントウィンドウが設定されていません。";

uchar U(char c) { return static_cast<uchar>(c); }

void SetRepeat(int value) {
  if (g_app.m_pEngine) g_app.m_pEngine->m_bRepeatFrameProc = value;
}

// A bounded writer into the output buffer. A piece that does not fit is not
// written (text pieces are cut, never inside a two-byte character), and the
// writer is then full: the expansion stops there.
struct Output {
  char* at;
  char* end;  // one past the last byte the text may use
  bool full = false;

  bool Put(const char* bytes, size_t n) {
    if (full || (size_t)(end - at) < n) {
      full = true;
      return false;
    }
    memcpy(at, bytes, n);
    at += n;
    return true;
  }
  bool PutText(const char* text) {
    const size_t n = strlen(text);
    const size_t room = (size_t)(end - at);
    if (n <= room) return Put(text, n);
    Put(text, CutLength(text, room));
    full = true;
    return false;
  }
};

// The end of the single bytes after a "c" or "s" escape, where the loader
// ended the escape: the next two-byte character, "[", backslash, "@" or end.
const char* EscapeRunEnd(const char* p) {
  while (*p && !IsSjisLeadByte(U(*p)) && *p != '[' && *p != '\\' && *p != '@') p++;
  return p;
}

// A variable inserted into a message that inserts nothing: the author is
// told (the message shows without it, which is easily missed).
void ReportEmptyInsertion(const char* name, const NamedValue* v) {
  std::string text, expected;
  if (!name[0]) {
    text = "\\s is followed by no variable name, so nothing is inserted";
    expected = "\\s and the name of a string variable, without its sign: \\sname inserts $name";
  } else if (!v) {
    text = std::string("\\s") + name + ": the variable " + name + " is not declared, so nothing is inserted";
    expected = std::string("a string variable $") + name + " declared before this line (var, def, global and the like)";
  } else {
    text = std::string("\\s") + name + ": " + name + " is no string variable, so nothing is inserted";
    expected = "a string variable ($); str() turns a number into text in $reg";
  }
  ReportFault(FaultTopic::kScript, text.c_str(), expected.c_str());
}

// The string variable named by the identifier at *p (stepped over): its
// text, or "" when there is none (reported when `report` is set). A name
// that begins with a single byte ends with the escape's single bytes, so
// that the text after it is not taken for the name; one that begins with a
// two-byte character takes two-byte characters too.
const char* StringVariable(const char** p, ScriptFrame* frame, bool report) {
  char name[kTokenSize];
  if (IsSjisLeadByte(U(**p))) {
    ReadIdentifier(p, name);
  } else {
    const std::string run(*p, EscapeRunEnd(*p));
    const char* q = run.c_str();
    ReadIdentifier(&q, name);
    *p += q - run.c_str();
  }
  NamedValue* v = name[0] ? FindFrameVariable(frame, name) : nullptr;
  if (v && v->tag == '$') return NodeText(v);
  if (report) ReportEmptyInsertion(name, v);
  return "";
}

int LineAdvance(const MsgWindowRecord* w) { return g_nFontSize + w->lineGap; }

// The speaker name at p ("[" ... "]"). As a message (w may be null): "[",
// the name and "]" go to the output, the window is shown and moves to its
// second line. As a restore: the name only.
const char* SpeakerName(Output& out, const char* p, ScriptFrame* frame, MsgWindowRecord* w, bool message) {
  if (message) {
    out.Put("[", 1);
    if (!w) {
      ShowScriptBox(kNoWindowForName, "デバッグ");
    } else if (w->shown != kWindowShown) {
      ShowWindowWithPage(w, 1);
    }
  }
  std::string name;
  p++;
  while (*p && *p != ']') {
    if (*p == '\\') {
      // A variable named as by an "s" escape, or right after the backslash.
      // Its text stands in the output too, so that the page text and the
      // backlog, which draw the name again from there, keep it.
      p++;
      if (*p == 's' || *p == 'S') p++;
      const char* text = StringVariable(&p, frame, message);
      if (message) out.PutText(text);
      name += text;
    } else if (IsSjisLeadByte(U(*p)) && p[1]) {
      if (message) out.Put(p, 2);
      name.append(p, 2);
      p += 2;
    } else {
      if (message) out.Put(p, 1);
      name += *p++;
    }
  }
  CopyCut(g_szSpeakerName, sizeof g_szSpeakerName, name.c_str());
  if (*p == ']') p++;
  if (message) {
    out.Put("]", 1);
    if (w) {
      w->line = 1;
      w->column = 0;
      w->cursorX = w->originX;
      w->cursorY = (int16_t)(w->cursorY + LineAdvance(w));
    }
  }
  return p;
}

// The expansion of a stored text line. As a message it counts the
// characters for auto mode (into *count) and moves the window's counters.
void Expand(Output& out, const char* text, ScriptFrame* frame, MsgWindowRecord* w, bool message, int* count) {
  const char* p = text;
  while (*p && !out.full) {
    const uchar c = U(*p);
    if (IsSjisLeadByte(c)) {
      if (!p[1]) break;
      if (!out.Put(p, 2)) break;
      if (message) ++*count;
      p += 2;
      continue;
    }
    if (c == '[') {
      p = SpeakerName(out, p, frame, w, message);
      continue;
    }
    if (c != '\\' && c != '@') {
      out.Put(p, 1);
      p++;
      continue;
    }
    const char letter = p[1];
    if (letter >= '0' && letter <= '9') {
      // A picture glyph counts as a character.
      if (!out.Put(p, 2)) break;
      if (message) ++*count;
      p += 2;
    } else if (letter == 'n' || letter == 'N') {
      if (!out.Put(p, 2)) break;
      if (message && w) {
        w->line++;
        w->column = 0;
      }
      p += 2;
    } else if (letter == 'p' || letter == 'P') {
      out.Put(p, 2);
      p += 2;
    } else if (letter == 'c' || letter == 'C') {
      const char* q = EscapeRunEnd(p + 2);
      out.Put(p, (size_t)(q - p));
      p = q;
    } else if (letter == 's' || letter == 'S') {
      p += 2;
      out.PutText(StringVariable(&p, message ? frame : &g_ScriptFrame, message));
    } else if (letter == 'f' || letter == 'F' || letter == 'i' || letter == 'I') {
      // The page end and the end without prompt end the message.
      out.Put(p, 2);
      return;
    } else {
      // Any other escape ends the message at its opener.
      return;
    }
  }
}

bool NextLineEmpty(const ScriptFrame* frame) {
  const NamedValue* next = frame && frame->curLine ? frame->curLine->next : nullptr;
  return next && NodeText(next)[0] == 0;
}

// The page start of a message line: the counters back to 0 and, after a
// message that ended without a prompt, a cleared window.
void StartPage(MsgWindowRecord* w) {
  // The line counted is the one the cursor stands on, so that a page of
  // many messages goes back to its first line after its last, as one
  // message does.
  w->column = 0;
  w->line = (int8_t)CursorRow(w);
  if (!g_bNewPage) return;
  const RECT area{w->x, w->y, w->x + w->width - 1, w->y + w->height - 1};
  if (w->width > 0 && w->height > 0) CopyBufferRect(&area, g_pPixScene, g_pPixScreen, nullptr);
  w->cursorX = w->originX;
  w->cursorY = w->originY;
  w->line = 0;
  // A page starts empty: the text of the ended page is not drawn again.
  if (g_pszPageText) g_pszPageText[0] = 0;
  const bool framed = ImageLoaded(w->frame);
  if (framed)
    DrawSpriteCell(&w->frame, 0, 0, w->frame.width, ImageCellHeight(w->frame), w->x + w->frame.x, w->y + w->frame.y,
                   g_pPixScreen, 255);
  // The plate stands on the window as the window is always drawn, with the
  // name in it when the page goes on with a speaker's words; a message that
  // begins with its speaker's name has the typewriter draw it, once.
  DrawNamePlate(w, g_pPixScreen, g_pPixScene);
  if (g_szSpeakerName[0] && g_pOutputBuffer[0] != '[') {
    // The page begins with the name, so that a reprint shows it too.
    AppendPageText("[", 1);
    AppendPageText(g_szSpeakerName, strlen(g_szSpeakerName));
    AppendPageText("]", 1);
    DrawPageSpeaker(g_szSpeakerName, w, nullptr, false);
  }
  DrawWindowButtons(w, g_pPixScreen, g_pPixScene, 0);
  PresentWindow(w);
  w->shown = kWindowShown;
  g_bNewPage = 0;
}

}  // namespace

void RunTextLine(ScriptFrame* frame, const char* text) {
  SetRepeat(0);
  if (!g_pOutputBuffer || !text) return;
  MsgWindowRecord* w = CurrentWindow();
  // Room is kept for the page mark and the NUL.
  Output out{g_pOutputBuffer, g_pOutputBuffer + kOutputBufferSize - 3};
  int count = 0;
  Expand(out, text, frame, w, true, &count);
  *out.at = 0;
  if (g_nScriptMode != 2 && NextLineEmpty(frame)) memcpy(out.at, "\\f", 3);
  g_ScriptFrame.outCursor = g_ScriptFrame.typeCursor = g_pOutputBuffer;
  if (frame) frame->outCursor = g_pOutputBuffer;

  AddMessageToLog(g_pOutputBuffer);
  MarkTextRead();
  if (!w) {
    // Nothing to print into: the message ends here.
    ShowScriptBox(kNoWindowForText, "デバッグ");
    return;
  }
  if (w->shown == kWindowHiddenForEffect) w->shown = kWindowHiddenByPlayer;
  StartPage(w);

  SetEffect(kEffectMessageOutput, g_nCurWindow);
  g_nPageChars = count;
  g_nWaitState = PND_TEXT;
  const DWORD minimum = (DWORD)g_nAutoMinSec * 1000u;
  const DWORD reading = (DWORD)g_nAutoCharMs * (DWORD)count + (DWORD)g_nAutoBaseSec * 1000u;
  g_dwAutoDeadline = GetProgramTime() + (minimum > reading ? minimum : reading);
  CKivBase* engine = g_app.m_pEngine;
  if (g_nScriptMode == 0 && engine) {
    engine->m_bSaveAllowed = 0;
    engine->m_bLoadAllowed = 0;
  }
}

void RunEmptyLine(ScriptFrame*) {
  if (!g_pszPageText || !g_pszPageText[0] || g_bNewPage) return;
  AddMessageToLog("\\n");
  AppendPageText("\\n", 2);
  MarkTextRead();
  if (MsgWindowRecord* w = CurrentWindow()) WindowNewLine(w);
}

void RunChoiceLine(ScriptFrame*, const char* text) {
  SetRepeat(0);
  MsgWindowRecord* w = CurrentWindow();
  if (!w) {
    ShowScriptBox(kNoWindowForText, "デバッグ");
    return;
  }
  if (w->shown != kWindowShown) ShowWindowWithPage(w, 1);
  // After a message that ended its page without a prompt the list starts
  // the next page, as a message would, and not where that message ended.
  if (g_bNewPage) StartPage(w);
  if (!EnsureChoiceRecords() || !text) return;
  const int width = (w->charGap + g_nGlyphWidth) * w->columns;
  const int height = w->lineGap + g_nFontSize;
  for (int i = 0; i < kMaxChoices; i++) {
    ChoiceRecord* c = g_apChoices[i];
    c->w = (int16_t)width;
    c->h = (int16_t)height;
    c->x = (int16_t)(width * (i / kMaxChoices) + w->cursorX);
    c->y = (int16_t)(height * (i % kMaxChoices) + w->cursorY);
    c->text[0] = 0;
  }

  g_nChoiceCount = 0;
  const char* p = text;
  bool complete = false;
  for (int i = 0; i < kMaxChoices && *p == '/'; i++) {
    p++;
    g_nChoiceCount++;
    ChoiceRecord* c = g_apChoices[i];
    size_t n = 0;
    int characters = 0;
    while (*p && *p != '/') {
      if (!IsSjisLeadByte(U(*p)) || !p[1]) {
        p++;
        continue;
      }
      if (n + 2 < sizeof c->text) {
        c->text[n++] = p[0];
        c->text[n++] = p[1];
      }
      p += 2;
      // Each full line of the item makes it a line taller and pushes the
      // later items down.
      if (w->columns > 0 && ++characters % w->columns == 0) {
        c->h = (int16_t)(c->h + height);
        for (int k = i + 1; k < kMaxChoices; k++) g_apChoices[k]->y = (int16_t)(g_apChoices[k]->y + height);
      }
    }
    c->text[n] = 0;
    if (p[0] == '/' && p[1] == '/') {
      p += 2;
      complete = true;
      break;
    }
  }
  // A list of more than fifteen items still waits for a pick among the
  // fifteen shown, so that the script does not run on with `reg` unset.
  const bool longer = !complete && g_nChoiceCount == kMaxChoices && *p == '/';
  if (complete || longer) g_nWaitState = PND_SLCT;

  ReportChoicesBeyondWindow(w);
  MarkTextRead();
  g_nCurChoice = -1;
  DrawChoiceItems(w, 1, 1);
  PresentWindow(w);
  MovePointerToFirstChoice();
  if (g_nMessageMode == MM_SKIP) ToggleSkipMode();
}

void ExpandTextMarkup(const char* text) {
  if (!g_pOutputBuffer || !text) return;
  char* at = g_ScriptFrame.outCursor;
  if (!at || at < g_pOutputBuffer || at >= g_pOutputBuffer + kOutputBufferSize) at = g_pOutputBuffer;
  Output out{at, g_pOutputBuffer + kOutputBufferSize - 1};
  Expand(out, text, &g_ScriptFrame, nullptr, false, nullptr);
  *out.at = 0;
  g_ScriptFrame.outCursor = g_pOutputBuffer;
}
