// The typewriter: prints the expanded message in the output buffer into the
// current message window, one character per speed interval (or a page at
// once), honouring the escapes, and ends the message at a prompt.
//
// A message line hands a message over with: the expanded text in
// g_pOutputBuffer (NUL-terminated, the speaker name's "[" ... "]" kept in it
// and the name itself in g_szSpeakerName), g_ScriptFrame.outCursor at the
// buffer start, slot 0 of the effect queue := code 75 with p0 = the current
// window and p1 to p9 = 0 (SetEffect does it; p9 = 0 is what lets a new
// message type), PND_TEXT, and a window hidden for an effect (shown 2) set to
// 0 so that the first step opens it.
#include <cstring>

#include "app/app_base.h"
#include "app/display.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "gfx/virtual_screen.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "screens/config.h"
#include "script/frame.h"
#include "script/lists.h"
#include "script/places.h"
#include "sound/sound.h"

namespace {

// The modes in which messages end at prompts and voices play.
bool Typing() { return g_nMessageMode == MM_LOCKED || g_nMessageMode == MM_NORMAL || g_nMessageMode == MM_PAGE; }

int LineHeight(const MsgWindowRecord* w) { return g_nFontSize + w->lineGap; }

void MarkEnded() { g_EffectQueue[0].p[kTextEndedParam] = 1; }

// The text from the copy mark to `end` goes to the page text.
void AppendTypedText(const char* end) {
  const char* from = g_ScriptFrame.typeCursor;
  if (from && end > from) AppendPageText(from, (size_t)(end - from));
}

// A prompt icon placed at the cursor, or at the start of the next line
// when the line is full.
void PlaceAtCursor(MsgWindowRecord* w, SpriteRecord* icon) {
  if (w->column < w->columns) {
    icon->x = w->cursorX;
    icon->y = w->cursorY;
  } else {
    MsgWindowRecord next = *w;
    WindowNewLine(&next);
    icon->x = next.cursorX;
    icon->y = next.cursorY;
  }
}

// What "the window is dirty" covers: the frame image's rectangle (and, in
// script mode 1, the name plate), else the window's own rectangle.
void MarkWindowDirty(const MsgWindowRecord* w, CDrawRect* acc) {
  if (ImageLoaded(w->frame)) {
    PresentArea(w->x + w->frame.x, w->y + w->frame.y, w->frame.width, ImageCellHeight(w->frame), acc);
    if (g_nScriptMode == 1) PresentArea(w->x + 17, w->y + 32, 142, 32, acc);
  } else {
    PresentWindow(w, acc);
  }
}

enum class Item { kGoOn, kEnd };

// The end of the text.
Item EndOfText(MsgWindowRecord* w, CDrawRect* acc) {
  char* position = g_ScriptFrame.outCursor;
  MarkEnded();
  if (!position || position == g_pOutputBuffer) {
    // An empty message has nothing to wait for.
    if (g_nWaitState == PND_TEXT) g_nWaitState = PND_NONE;
    return Item::kEnd;
  }
  AppendTypedText(position);
  AppendPageText("\\n", 2);
  g_ScriptFrame.typeCursor = g_pOutputBuffer;
  MarkTextRead();
  PlaceAtCursor(w, &w->linePrompt);
  // The next message starts on the next line; after the page's last line
  // on its first.
  WindowNewLine(w);
  g_bRunFrameProc = 0;
  if (Typing() && g_nTextSpeed < 4) {
    g_nWaitState = PND_PPROMPT;
    g_nMessageMode = MM_NORMAL;
    g_dwPromptAnimStart = 0;
    MarkWindowDirty(w, acc);
  } else {
    g_nWaitState = PND_NONE;
  }
  return Item::kEnd;
}

// The voice escape: the letter at p[1], the name after it.
Item Voice(char* p) {
  NamedValue* cv = FindFrameVariable(&g_ScriptFrame, "cv");
  g_ScriptFrame.outCursor = p + 2;
  if (!cv) {
    // The name's characters are then printed as text.
    ShowScriptBox("cvコマンドが未使用です。", "デバッグ");
    return Item::kEnd;
  }
  const BYTE* name = reinterpret_cast<const BYTE*>(p + 2);
  size_t length = 0;
  while (length < 16) {
    BYTE c = name[length];
    if (c == 0 || c == '@' || c == '\\' || c == '[' || IsSjisLeadByte(c) || (c == '\r' && name[length + 1] == '\n'))
      break;
    length++;
  }
  g_ScriptFrame.outCursor = p + 2 + length;
  if ((g_nMessageMode == MM_NORMAL || g_nMessageMode == MM_PAGE) && g_nTextSpeed < 4) {
    char file[64];
    const char* prefix = NodeText(cv);
    size_t n = strnlen(prefix, sizeof file - 1 - length);
    memcpy(file, prefix, n);
    memcpy(file + n, name, length);
    file[n + length] = 0;
    // A voice that cannot be played is told about the message's line.
    RunningLine running;
    PlaySoundByCategory(0, file, "cv", 0);
  }
  return Item::kGoOn;
}

Item PageEnd(MsgWindowRecord* w, char* p) {
  PopEffect();
  g_ScriptFrame.outCursor = p + 2;
  g_bRunFrameProc = 0;
  if (!Typing()) {
    // Skipping: the next page starts at once.
    QueueEffect(kEffectPageStartSkip, g_nCurWindow);
    return Item::kEnd;
  }
  if (w->pagePromptAnchor == -1) PlaceAtCursor(w, &w->pagePrompt);
  g_dwPromptAnimStart = 0;
  g_nWaitState = PND_FPROMPT;
  AllowSaveAndLoad();
  AppendTypedText(p + 2);
  g_ScriptFrame.typeCursor = g_pOutputBuffer;
  MarkTextRead();
  return Item::kEnd;
}

Item LinePrompt(MsgWindowRecord* w, char* p, CDrawRect* acc) {
  // Also right before the end of the text: the end then waits once more.
  if (g_nMessageMode == MM_LOCKED || g_nMessageMode == MM_NORMAL) {
    PlaceAtCursor(w, &w->linePrompt);
    g_dwPromptAnimStart = 0;
    g_nWaitState = PND_PPROMPT;
    MarkWindowDirty(w, acc);
  }
  g_ScriptFrame.outCursor = p + 2;
  AppendTypedText(p + 2);
  g_ScriptFrame.typeCursor = p + 2;
  g_bRunFrameProc = 0;
  return Item::kGoOn;
}

Item EndWithoutPrompt(char* p) {
  g_ScriptFrame.outCursor = p + 2;
  AppendTypedText(p + 2);
  g_ScriptFrame.typeCursor = g_pOutputBuffer;
  MarkTextRead();
  g_bNewPage = 1;
  g_nWaitState = PND_NONE;
  // The page typed at once ends here as a prompt's click would end it: a
  // pause or a \p after it waits again.
  if (g_nMessageMode == MM_PAGE) g_nMessageMode = MM_NORMAL;
  PopEffect();
  g_bRunFrameProc = 0;
  return Item::kEnd;
}

Item SpeakerName(MsgWindowRecord* w, char* p, CDrawRect* acc) {
  // At the top of a page the speech starts on the page's first line. In
  // the middle of one it goes on below the text already there: the name
  // goes with the line the message starts on, which the text line passed
  // for the name.
  const bool midPage = g_pszPageText && g_pszPageText[0];
  if (midPage) w->cursorY = (int16_t)(w->cursorY - LineHeight(w));
  DrawPageSpeaker(g_szSpeakerName, w, acc, midPage);
  // Past the name (kept in g_szSpeakerName by the text line) and its "]";
  // a name without one ends at the end of the text.
  const BYTE* q = reinterpret_cast<const BYTE*>(p + 1);
  while (*q && *q != ']') q += IsSjisLeadByte(*q) && q[1] ? 2 : 1;
  g_ScriptFrame.outCursor = const_cast<char*>(reinterpret_cast<const char*>(*q ? q + 1 : q));
  return Item::kGoOn;
}

bool Is(const char* p, const char* glyph) { return p[0] == glyph[0] && p[1] == glyph[1]; }

Item Character(MsgWindowRecord* w, char* p, CDrawRect* acc) {
  if (p[1] == 0) {
    // Half a character before the end: nothing to draw.
    g_ScriptFrame.outCursor = p + 1;
    return Item::kGoOn;
  }
  DrawWindowGlyph(w, reinterpret_cast<const BYTE*>(p));
  if (Is(p, "「") || Is(p, "『") || Is(p, "（")) {
    g_nQuoteDepth++;
  } else if (Is(p, "」") || Is(p, "』") || Is(p, "）")) {
    if (--g_nQuoteDepth <= 0) g_szSpeakerName[0] = 0;
  }
  PresentArea(w->x + w->cursorX, w->y + w->cursorY, g_nGlyphWidth + w->charGap, g_nFontSize + w->lineGap, acc);
  g_ScriptFrame.outCursor = p + 2;
  w->column++;
  w->cursorX = (int16_t)(w->cursorX + g_nGlyphWidth + w->charGap);
  ApplyLineBreakRule(w, reinterpret_cast<const BYTE*>(p + 2));
  return Item::kGoOn;
}

Item Step(MsgWindowRecord* w, CDrawRect* acc) {
  char* p = g_ScriptFrame.outCursor;
  if (!p || *p == 0) return EndOfText(w, acc);
  if ((p[0] == '@' || p[0] == '\\') && p[1]) {
    char letter = p[1];
    switch (letter) {
      case 'C':
      case 'c':
        return Voice(p);
      case 'N':
      case 'n':
        g_ScriptFrame.outCursor = p + 2;
        WindowNewLine(w);
        return Item::kGoOn;
      case 'F':
      case 'f':
        return PageEnd(w, p);
      case 'P':
      case 'p':
        return LinePrompt(w, p, acc);
      case 'I':
      case 'i':
        return EndWithoutPrompt(p);
      default:
        break;
    }
    if ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) {
      // Only the introducer is consumed: the letter starts the next cell.
      p++;
      g_ScriptFrame.outCursor = p;
    }
    // The picture glyphs "0" to "9" are drawn with their introducer.
  } else if (p[0] == '[') {
    g_ScriptFrame.outCursor = p + 1;
    return SpeakerName(w, p, acc);
  }
  return Character(w, p, acc);
}

}  // namespace

int TypewriterMidMessage() {
  const EffectSlot& s = g_EffectQueue[0];
  return s.code == kEffectMessageOutput && s.p[kTextEndedParam] == 0 ? 1 : 0;
}

void ReleaseLinePrompt() { g_nWaitState = TypewriterMidMessage() ? PND_TEXT : PND_NONE; }

void StepMessageText() {
  if (g_EffectQueue[0].code != kEffectMessageOutput || g_EffectQueue[0].p[kTextEndedParam]) return;
  MsgWindowRecord* w = CurrentWindow();
  if (!w || !g_pOutputBuffer) {
    // Nowhere to print: the message is dropped and the script goes on.
    MarkEnded();
    if (g_nWaitState == PND_TEXT) g_nWaitState = PND_NONE;
    return;
  }
  CUBitBlt acc;
  if (w->shown == kWindowHiddenByPlayer) {
    w->shown = kWindowShown;
    CKivBase* engine = g_app.m_pEngine;
    bool rebuilt = false;
    if (engine && engine->m_bSystemSpritesPending) {
      RedrawScene(0);
      engine->m_bSystemSpritesPending = 0;
      rebuilt = true;
    }
    // The window comes back with its page (the player may have hidden it
    // while auto mode went on).
    ShowWindowWithPage(w, 0);
    if (rebuilt) {
      PresentArea(0, 0, 800, 600, &acc);
    } else {
      PresentWindow(w, &acc);
    }
  }
  if (g_nMessageMode == MM_NORMAL) {
    static const DWORD kGate[3] = {90, 45, 16};
    const DWORD now = GetProgramTime();
    if (g_nTextSpeed >= 3) {
      g_nMessageMode = MM_PAGE;
    } else if (now - g_dwLastCharTick < kGate[g_nTextSpeed < 0 ? 0 : g_nTextSpeed]) {
      return;
    }
    g_dwLastCharTick = now;
  }
  // The window as a whole is presented with each step, so that a window
  // cleared at a page prompt reaches the display with the next message.
  MarkWindowDirty(w, &acc);
  for (;;) {
    if (g_nWaitState == PND_PPROMPT) break;
    if (Step(w, &acc) == Item::kEnd) break;
    if (g_nMessageMode == MM_LOCKED || g_nMessageMode == MM_NORMAL) break;
    if (g_bSkipReadOnly && !IsCurrentLineRead()) {
      if (g_nMessageMode == MM_SKIP) {
        ToggleSkipMode();
        break;
      }
      if (g_nMessageMode == MM_SKIPHELD) {
        g_nMessageMode = MM_NORMAL;
        break;
      }
    }
  }
}

void ContinueTextDuringEffect() {
  if (g_EffectQueue[0].code != kEffectMessageOutput || g_nWaitState == PND_PPROMPT || g_nWaitState == PND_FPROMPT ||
      g_nWaitState == PND_LOG)
    return;
  g_bRunFrameProc = 1;
  StepMessageText();
}
