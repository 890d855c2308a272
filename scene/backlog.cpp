// The backlog: entries made from messages and chosen items, laid out on the
// pages of the backlog view; the view opened and paged by the wheel, the
// page keys and its buttons, its voice replay, and leaving it.
#include "scene/backlog.h"

#include <cstdio>
#include <cstring>

#include "app/app_base.h"
#include "app/display.h"
#include "app/kiv_base.h"
#include "base/base.h"
#include "base/globals.h"
#include "gfx/blit.h"
#include "gfx/virtual_screen.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "scene/scene_records.h"
#include "script/frame.h"
#include "script/lists.h"
#include "sound/sound.h"

int g_nLogCounter = 0;
int g_nLogPageLines = 0;
NamedValue* g_pLogViewPage = nullptr;
uint32_t g_nSavedWaitState = 0;

namespace {

// The entry of the shown page under the pointer that has a voice (its index
// within the page), -1 when none.
int g_nLogHover = -1;

constexpr COLORREF kLogTextPlain = 0xFFFF00;  // an entry without a voice
constexpr COLORREF kLogTextVoice = 0x00FF00;  // an entry with a voice
constexpr COLORREF kLogTextHover = 0x00FFFF;  // the voiced entry under the pointer

const BYTE* Bytes(const char* p) { return reinterpret_cast<const BYTE*>(p); }

bool IsEscape(const char* p) { return (p[0] == '@' || p[0] == '\\') && p[1] != 0; }

// The escape "\" + one of `letters` as the last item of the text (a trail
// byte that looks like a backslash is not one).
bool EndsWithEscape(const char* text, const char* letters) {
  if (!text) return false;
  for (const char* p = text; *p;) {
    if (IsSjisLeadByte((BYTE)*p) && p[1]) {
      p += 2;
      continue;
    }
    if (p[0] == '\\' && p[1] && p[2] == 0) return strchr(letters, p[1]) != nullptr;
    p += p[0] == '\\' && p[1] ? 2 : 1;
  }
  return false;
}

bool EndsPage(const char* text) { return EndsWithEscape(text, "fF"); }
bool EndsPage(const NamedValue* node) { return EndsPage(LogEntryText(node)); }

// A fresh value cell: the header, then `text` with `extra` after it.
void* NewCell(const LogEntry* header, const char* text, size_t textLength, const char* extra) {
  const size_t extraLength = extra ? strlen(extra) : 0;
  char* cell = static_cast<char*>(EngineAlloc(sizeof(LogEntry) + textLength + extraLength + 3));
  if (!cell) return nullptr;
  memcpy(cell, header, sizeof(LogEntry));
  memcpy(cell + sizeof(LogEntry), text, textLength);
  if (extraLength) memcpy(cell + sizeof(LogEntry) + textLength, extra, extraLength);
  return cell;
}

// The entry's text with "\f" appended (its page closes there).
void AppendPageMark(NamedValue* node) {
  const char* text = LogEntryText(node);
  if (!text || EndsPage(text)) return;
  if (void* cell = NewCell(LogEntryOf(node), text, strlen(text), "\\f")) {
    EngineFree(node->value);
    node->value = cell;
  }
}

// A page end at the end of the entry's text taken away (its page goes on).
void RemovePageMark(NamedValue* node) {
  if (!EndsPage(LogEntryText(node))) return;
  char* text = static_cast<char*>(node->value) + sizeof(LogEntry);
  text[strlen(text) - 2] = 0;
}

// The voice escape's name as the typewriter plays it: the `cv` variable's
// text followed by the escape's characters.
void TakeVoiceName(const BYTE* name, size_t length) {
  char voice[sizeof g_szPendingVoice + 16] = "";
  size_t n = 0;
  if (NamedValue* cv = FindFrameVariable(&g_ScriptFrame, "cv")) {
    n = CutLength(NodeText(cv), sizeof g_szPendingVoice - 1);
    memcpy(voice, NodeText(cv), n);
  }
  memcpy(voice + n, name, length);
  voice[n + length] = 0;
  CopyCut(g_szPendingVoice, sizeof g_szPendingVoice, voice);
}

// The current window shown and a prompt, a choice or the view itself.
bool ViewInputAllowed() {
  const MsgWindowRecord* w = CurrentWindow();
  if (!w || w->shown != kWindowShown) return false;
  return g_nWaitState == PND_PPROMPT || g_nWaitState == PND_FPROMPT || g_nWaitState == PND_SLCT ||
         g_nWaitState == PND_LOG;
}

bool Strictly(const LogEntry* e, int x, int y) { return x > e->left && x < e->right && y > e->top && y < e->bottom; }

// The entry after the last closed page before the newest entry.
NamedValue* NewestPageStart() {
  NamedValue* last = ListLast(g_pLogList);
  if (!last) return nullptr;
  for (NamedValue* e = last->prev; e; e = e->prev)
    if (EndsPage(e)) return e->next;
  return g_pLogList;
}

// The first entry of the page before the one starting at `start`; the same
// page at the first one.
NamedValue* PreviousPageStart(NamedValue* start) {
  if (!start || !start->prev) return start;
  for (NamedValue* e = start->prev->prev; e; e = e->prev)
    if (EndsPage(e)) return e->next;
  return g_pLogList;
}

// The first entry after the page starting at `start`; null when there is no
// further closed page.
NamedValue* NextPageStart(NamedValue* start) {
  NamedValue* e = start;
  while (e && !EndsPage(e)) e = e->next;
  return e ? e->next : nullptr;
}

void SetReturnToTitleItem(UINT flags) {
  EnableMenuItem(g_hMenu, 112, flags);
  DrawMenuBar(g_hWnd);
}

// The page just drawn stays a moment, with the return to the title greyed.
void AfterPageDrawn() {
  if (CKivBase* engine = g_app.m_pEngine) engine->m_bLogOpen = 1;
  SetReturnToTitleItem(MF_GRAYED);
  WaitFrames(2);
}

void OpenView(NamedValue* start) {
  g_pLogViewPage = start;
  g_nSavedWaitState = g_nWaitState;
  g_nWaitState = PND_LOG;
  RedrawScene(1);
  if (g_ppLogButtons)
    for (int i = 0; i < kLogButtons; i++)
      if (ButtonRecord* b = g_ppLogButtons[i]; b && ImageLoaded(b->image)) b->state = 0;
  RedrawMessageText();
  AfterPageDrawn();
}

void ShowPage(NamedValue* start) {
  if (!start) return;
  if (g_nWaitState != PND_LOG) {
    OpenView(start);
    return;
  }
  g_pLogViewPage = start;
  RedrawMessageText();
  AfterPageDrawn();
}

void StopVoice() {
  SoundChannel& voice = g_SoundSystem.m_aChannel[SOUND_VOICE];
  if (voice.m_szName[0]) voice.m_bEndPosted = 1;
  SoundStopChannel(SOUND_VOICE);
}

// Calls fn(entry, header, index) for each entry of the shown page.
template <class Fn>
void ForEachOnPage(Fn fn) {
  int index = 0;
  for (NamedValue* e = g_pLogViewPage; e; e = e->next, index++) {
    if (LogEntry* header = LogEntryOf(e)) fn(e, header, index);
    if (EndsPage(e)) break;
  }
}

}  // namespace

LogEntry* LogEntryOf(NamedValue* node) {
  return node && node->tag == '@' && node->value ? static_cast<LogEntry*>(node->value) : nullptr;
}

const char* LogEntryText(const NamedValue* node) {
  return node && node->tag == '@' && node->value ? static_cast<const char*>(node->value) + sizeof(LogEntry) : nullptr;
}

// ---- layout and entries ------------------------------------------------------------

int LayoutMessageText(MsgWindowRecord* w, const char* text, int* out) {
  int ignored = 0;
  if (!out) out = &ignored;
  *out = 0;
  if (!w) return 1;
  w->cursorX = w->originX;
  w->cursorY = w->originY;
  w->column = w->line = 0;
  const int cell = g_nGlyphWidth + w->charGap;
  bool lastWasBreak = false;
  int result = 1;
  const char* p = text ? text : "";
  while (*p) {
    if (IsEscape(p)) {
      const char letter = p[1];
      if (letter == 'C' || letter == 'c') {
        const BYTE* name = Bytes(p + 2);
        size_t length = 0;
        while (length < 16) {
          const BYTE c = name[length];
          if (c == 0 || c == '@' || c == '\\' || c == '[' || IsSjisLeadByte(c) ||
              (c == '\r' && name[length + 1] == '\n'))
            break;
          length++;
        }
        TakeVoiceName(name, length);
        p += 2 + length;
        continue;
      }
      if (letter == 'N' || letter == 'n') {
        WindowNewLine(w);
        lastWasBreak = true;
        *out = 1;
        p += 2;
        continue;
      }
      if (letter == 'F' || letter == 'f') {
        result = 0;
        break;
      }
      if (strchr("PpIi", letter)) {
        p += 2;
        continue;
      }
      if ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) {
        p += 1;
        continue;
      }
      // A picture glyph: one cell with its introducer.
    } else if (*p == '[') {
      // The speaker's name: the text goes on from the second line.
      const char* q = p + 1;
      while (*q && *q != ']') q += IsSjisLeadByte((BYTE)*q) && q[1] ? 2 : 1;
      p = *q ? q + 1 : q;
      w->column = 0;
      w->line = 1;
      w->cursorX = w->originX;
      w->cursorY = (int16_t)(w->originY + g_nFontSize + w->lineGap);
      lastWasBreak = true;
      *out = 1;
      continue;
    }
    if (!p[1]) break;  // half a character at the end
    p += 2;
    w->column++;
    w->cursorX = (int16_t)(w->cursorX + cell);
    *out = 1;
    lastWasBreak = false;
    if (KinsokuBreak(w->column, w->columns, Bytes(p))) {
      WindowNewLine(w);
      lastWasBreak = true;
    }
  }
  w->cursorX = w->originX;
  w->column = 0;
  if (w->line >= w->lines) {
    w->line = 0;
  } else if (lastWasBreak) {
    w->line--;
  }
  return result;
}

void AddMessageToLog(const char* text) {
  if (!text) text = "";
  if (!EnsureLogRecords()) return;
  const MsgWindowRecord* log = LogWindow();
  g_nLogCounter++;
  MsgWindowRecord layout = *log;
  int out = 0;
  LayoutMessageText(&layout, text, &out);
  const bool mode2 = g_nScriptMode == 2;
  int n = layout.line;
  if (!mode2) {
    n += 2;
  } else if (out) {
    n += 1;
  }

  NamedValue* previous = ListLast(g_pLogList);
  const LogEntry* previousHeader = LogEntryOf(previous);
  g_nLogPageLines += n;
  // A change of script mode starts a new page.
  if (previousHeader && previousHeader->scriptMode != g_nScriptMode) g_nLogPageLines = log->lines + 2;

  LogEntry header;
  memset(&header, 0, sizeof header);
  header.scriptMode = g_nScriptMode;
  CopyCut(header.voice, sizeof header.voice, g_szPendingVoice);
  memset(g_szPendingVoice, 0, sizeof g_szPendingVoice);
  header.left = log->originX;
  header.right = log->originX + (log->charGap + g_nGlyphWidth) * log->columns;
  const int h = log->lineGap + g_nFontSize;
  if (log->lines < g_nLogPageLines - 1) {
    // It does not fit: it starts a page, which closes the one before.
    g_nLogPageLines = n;
    header.top = log->originY;
    header.bottom = log->originY + (mode2 ? n : n - 1) * h;
    if (previous) AppendPageMark(previous);
  } else {
    header.bottom = log->originY + g_nLogPageLines * h - (mode2 ? 0 : h);
    header.top = mode2 ? header.bottom - n * h : log->originY + (g_nLogPageLines - n) * h;
    if (mode2) {
      if (EndsPage(text)) g_nLogPageLines = 0;
    } else if (previous) {
      // A message's page end does not end a backlog page that has room.
      RemovePageMark(previous);
    }
  }
  char name[16];
  snprintf(name, sizeof name, "%d", g_nLogCounter);
  ListAppend(name, &g_pLogList, '@', text, &header);
}

void ClearBacklog() {
  ListClear(&g_pLogList);
  g_nLogCounter = 0;
  g_nLogPageLines = 0;
  g_pLogViewPage = nullptr;
  g_nLogHover = -1;
}

const char* NewestLogVoiceName() {
  const LogEntry* e = LogEntryOf(ListLast(g_pLogList));
  if (!e || memchr(e->voice, 0, sizeof e->voice) == nullptr) return "";
  return e->voice;
}

// ---- the temporary page mark ------------------------------------------------------------

int LogTerminateCurrentPage(NamedValue** node, void** saved) {
  *node = nullptr;
  *saved = nullptr;
  NamedValue* last = ListLast(g_pLogList);
  const char* text = LogEntryText(last);
  if (!text || EndsPage(text)) return 0;
  void* cell = NewCell(LogEntryOf(last), text, strlen(text), "\\f");
  if (!cell) return 0;
  *node = last;
  *saved = last->value;
  last->value = cell;
  return 1;
}

TempPageMarkGuard::TempPageMarkGuard(bool arm) {
  if (arm) Arm();
}

TempPageMarkGuard::~TempPageMarkGuard() { Restore(); }

void TempPageMarkGuard::Arm() {
  if (!node_) LogTerminateCurrentPage(&node_, &saved_);
}

void TempPageMarkGuard::Restore() {
  if (!node_) return;
  EngineFree(node_->value);
  node_->value = saved_;
  node_ = nullptr;
  saved_ = nullptr;
}

// ---- the view ---------------------------------------------------------------------------

void RedrawMessageText() {
  MsgWindowRecord* w = LogWindow();
  if (!w || !g_pPixScreen || !g_pPixScene) return;
  // The scene darkened by the tint, the frame image over it.
  if (w->bgWidth > 0 && w->bgHeight > 0) {
    RECT r{w->x + w->bgX, w->y + w->bgY, w->x + w->bgX + w->bgWidth - 1, w->y + w->bgY + w->bgHeight - 1};
    auto lower = [w](int c) { return -((255 - c) * (int)w->tintPercent / 100); };
    AddColorRect(&r, g_pPixScreen, g_pPixScene, lower(w->tintColor[0]), lower(w->tintColor[1]), lower(w->tintColor[2]));
  }
  if (ImageLoaded(w->frame))
    DrawSpriteCell(&w->frame, 0, 0, w->frame.width, ImageCellHeight(w->frame), w->x + w->frame.x, w->y + w->frame.y,
                   g_pPixScreen, 255);
  w->shown = kWindowShown;
  w->cursorX = w->originX;
  w->cursorY = w->originY;
  w->column = w->line = 0;

  int px = 0, py = 0;
  GetMouseGamePosXY(&px, &py);
  const COLORREF text = g_crText;
  g_nLogHover = -1;
  ForEachOnPage([&](NamedValue* e, const LogEntry* header, int index) {
    const bool voiced = header->voice[0] != 0;
    const bool hovered = voiced && Strictly(header, px, py);
    if (hovered) g_nLogHover = index;
    g_crText = hovered ? kLogTextHover : voiced ? kLogTextVoice : kLogTextPlain;
    const char* body = LogEntryText(e);
    if (body[0] == '[') {
      char name[kSpeakerNameSize];
      size_t length = 0;
      const char* q = body + 1;
      while (*q && *q != ']') {
        const size_t step = IsSjisLeadByte((BYTE)*q) && q[1] ? 2 : 1;
        if (length + step < sizeof name) {
          memcpy(name + length, q, step);
          length += step;
        }
        q += step;
      }
      name[length] = 0;
      const int8_t line = w->line;
      DrawSpeakerName(name, w, nullptr, 0, 0);
      w->line = line;
      WindowNewLine(w);
      body = *q ? q + 1 : q;
    }
    DrawWindowString(body, w);
    if (header->scriptMode != 2) {
      WindowNewLine(w);
      if (LogEntryText(e)[0]) WindowNewLine(w);
    } else if (w->column > 0 && !EndsWithEscape(body, "iI")) {
      WindowNewLine(w);
    }
  });
  g_crText = text;

  if (g_ppLogButtons)
    for (int i = 0; i < kLogButtons; i++) {
      ButtonRecord* b = g_ppLogButtons[i];
      if (!b || !ImageLoaded(b->image)) continue;
      RedrawButtonSprite(b, b->image.x, b->image.y, b->state == 1 ? 1 : 0, b->image.cells, 3, 1);
    }
  PresentWindow(w);
}

void OnMouseWheel(WPARAM wParam) {
  const int16_t delta = (int16_t)HIWORD(wParam);
  if (delta == 0 || !ViewInputAllowed()) return;
  if (delta < 0) {
    if (g_nWaitState != PND_LOG) {
      // Like an automatic advance: a prompt ends, a choice waits.
      OnClick(0);
      return;
    }
    TempPageMarkGuard mark;
    NamedValue* next = NextPageStart(g_pLogViewPage);
    mark.Restore();
    if (next) {
      ShowPage(next);
    } else {
      LeaveLog();
    }
    return;
  }
  TempPageMarkGuard mark;
  NamedValue* start = g_nWaitState == PND_LOG ? PreviousPageStart(g_pLogViewPage) : NewestPageStart();
  mark.Restore();
  ShowPage(start);
}

void ShowLogFirstPage() {
  if (!ViewInputAllowed()) return;
  TempPageMarkGuard mark;
  bool closedPage = false;
  for (NamedValue* e = g_pLogList; e && !closedPage; e = e->next) closedPage = EndsPage(e);
  mark.Restore();
  if (closedPage) ShowPage(g_pLogList);
}

void ShowLogNewestPage() {
  if (!ViewInputAllowed()) return;
  TempPageMarkGuard mark;
  NamedValue* start = NewestPageStart();
  mark.Restore();
  ShowPage(start);
}

void LogHitTestVoice(int x, int y) {
  if (g_nWaitState != PND_LOG || !g_pLogViewPage) return;
  int hit = -1;
  ForEachOnPage([&](NamedValue*, const LogEntry* header, int index) {
    if (header->voice[0] && Strictly(header, x, y)) hit = index;
  });
  if (hit != g_nLogHover) RedrawMessageText();
}

int HandleLogButton(int pressOnly) {
  if (!g_ppLogButtons) return 0;
  int px = 0, py = 0;
  GetMouseGamePosXY(&px, &py);
  for (int i = 0; i < kLogButtons; i++) {
    ButtonRecord* b = g_ppLogButtons[i];
    if (!b || !ImageLoaded(b->image)) continue;
    const SpriteRecord& r = b->image;
    const int cellHeight = r.height / 3;
    if (!(px > r.x && px < r.x + r.width && py > r.y && py < r.y + cellHeight)) continue;
    b->state = 2;
    RedrawButtonSprite(b, r.x, r.y, 2, r.cells, 3, 1);
    PresentArea(r.x, r.y, r.width, cellHeight);
    if (pressOnly) return 1;
    switch (i) {
      case 0:
        WaitFrames(4);
        PostMessageA(g_hWnd, WM_MOUSEWHEEL, 0x10000, 0);
        break;
      case 1:
        WaitFrames(4);
        PostMessageA(g_hWnd, WM_MOUSEWHEEL, (WPARAM)0xFFFF0000u, 0);
        break;
      case 2:
        OnInputAction(1024);
        break;
      case 3:
        OnInputAction(2048);
        break;
      default:
        OnInputAction(2);
        break;
    }
    for (int k = 0; k < kLogButtons; k++) {
      ButtonRecord* other = g_ppLogButtons[k];
      if (!other || !ImageLoaded(other->image)) continue;
      other->state = 0;
      PresentArea(other->image.x, other->image.y, other->image.width, ImageCellHeight(other->image));
    }
    return 1;
  }
  return 0;
}

void ReplayLogVoice() {
  if (g_nWaitState != PND_LOG) return;
  int px = 0, py = 0;
  GetMouseGamePosXY(&px, &py);
  ForEachOnPage([&](NamedValue*, const LogEntry* header, int) {
    if (!header->voice[0] || !Strictly(header, px, py)) return;
    char name[sizeof header->voice];
    CopyCut(name, sizeof name, header->voice);
    PlaySoundByCategory(0, name, "cv", 0);
  });
}

void LeaveLog() {
  RedrawScene(0);
  g_nWaitState = g_nSavedWaitState;
  PrintMessageText(nullptr, 0);
  PresentArea(0, 0, 800, 600);
  if (g_nWaitState == PND_SLCT) MovePointerToFirstChoice();
  StopVoice();
  g_pLogViewPage = nullptr;
  g_nLogHover = -1;
  if (CKivBase* engine = g_app.m_pEngine) engine->m_bLogOpen = 0;
  g_nSavedWaitState = 0;
  SetReturnToTitleItem(MF_ENABLED);
}
