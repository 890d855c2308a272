// Choices, script buttons and the input actions of the scene.
#include "scene/choices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/display.h"
#include "app/kiv_base.h"
#include "base/base.h"
#include "base/globals.h"
#include "base/report.h"
#include "gfx/virtual_screen.h"
#include "scene/effects.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "scene/scene_records.h"
#include "script/frame.h"
#include "script/lists.h"

namespace {

// Runs what the player can pick in the scene: the pending choice list and the script buttons. Item
// positions are relative to their window, so drawing, highlighting and hit tests add the window's
// corner. The keys move the highlight and then the mouse pointer, and a choice is taken only when
// the pointer lies on the highlighted item, so the two have to agree. A completed pick of either
// kind stores its index in the script variable "reg" and sets the wait state to PND_NONE, which
// lets the script go on.
const char kNoWindowAtChoice[] = "PND_SLCT がアクティブなウィンドウのない状態で発行されました。";

// Both edges count as inside: left 10 and width 5 take x from 10 to 14. A width or height of 0
// holds no point.
bool Holds(int left, int top, int width, int height, int x, int y) {
  return x >= left && x <= left + width - 1 && y >= top && y <= top + height - 1;
}

// Item n of the pending list, or null.
ChoiceRecord* Item(int n) {
  // The count is checked against the array's size as well, so a larger g_nChoiceCount cannot lead
  // to a read past the last slot.
  if (n < 0 || n >= g_nChoiceCount || n >= kMaxChoices) return nullptr;
  ChoiceRecord* c = g_apChoices[n];
  return c && !IsListEnd(c) ? c : nullptr;
}

RECT ItemRect(const MsgWindowRecord* w, const ChoiceRecord* c) {
  // Right and bottom are the last pixels inside: a window at x 100 and an item at 20 with width
  // 200 give 120 to 319.
  const int left = w->x + c->x, top = w->y + c->y;
  return RECT{left, top, left + c->w - 1, top + c->h - 1};
}

// The item's text from its position in a colour; the window's cursor is
// left where the text ends.
void DrawItemText(MsgWindowRecord* w, const ChoiceRecord* c, COLORREF colour) {
  // DrawWindowString takes no colour, so it passes through the global, which must be put back for
  // the text that follows.
  const COLORREF text = g_crText;
  g_crText = colour;
  w->cursorX = c->x;
  w->cursorY = c->y;
  w->column = 0;
  DrawWindowString(c->text, w);
  g_crText = text;
}

// The item's rectangle restored (with the frame part under it) and its text
// drawn again; the window's text cursor is kept.
void RedrawItem(MsgWindowRecord* w, int n, COLORREF colour) {
  const ChoiceRecord* c = Item(n);
  if (!c) return;
  const RECT r = ItemRect(w, c);
  // The background goes back first; otherwise the new colour would be drawn over the old glyphs.
  RestoreWindowAreaFrom(w, r.left, r.top, c->w, c->h, g_pPixScreen, g_pPixScene, r.left, r.top);
  const int16_t cursorX = w->cursorX, cursorY = w->cursorY;
  const int8_t column = w->column, line = w->line;
  DrawItemText(w, c, colour);
  w->cursorX = cursorX;
  w->cursorY = cursorY;
  w->column = column;
  w->line = line;
}

// Moves the highlight by one item and stops at both ends, where the script buttons wrap around.
// The pointer follows because SelectChoice tests its position.
void NavigateChoices(MsgWindowRecord* w, bool down) {
  const int count = g_nChoiceCount < kMaxChoices ? g_nChoiceCount : kMaxChoices;
  if (count <= 0) return;
  const int current = g_nCurChoice;
  int from = current, to;
  if (current < 0 || current >= count) {
    // Without a highlight both keys go to the first item.
    from = count - 1;
    to = 0;
  } else if (down) {
    if (current == count - 1) return;
    to = current + 1;
  } else {
    if (current == 0) return;
    to = current - 1;
  }
  RECT r{};
  HighlightChoiceItem(w, from, to, &r);
  SetCursorGamePosXY(r.left + 4, r.bottom - 4);
}

// State 3 is passed over here as in HandleBtnsetClick, and an image without an area offers no
// place for the pointer.
bool CountsForNavigation(const ButtonRecord* b) {
  return b && b->state != 3 && b->image.width != 0 && b->image.height != 0;
}

// No current button is stored: the pointer's position tells it, so keys and mouse can be mixed.
// Off all buttons, either key goes to the first. Adding n keeps the step up from 0 positive: with
// 3 buttons, (0 + 3 - 1) % 3 is 2.
void NavigateButtons(bool down) {
  std::vector<ButtonRecord*> buttons;
  for (int i = 0; ButtonRecord* b = ScriptButton(i); i++)
    if (CountsForNavigation(b)) buttons.push_back(b);
  if (buttons.empty()) return;
  int px = 0, py = 0;
  GetMouseGamePosXY(&px, &py);
  const int n = (int)buttons.size();
  int under = -1;
  for (int i = 0; i < n && under < 0; i++) {
    const SpriteRecord& r = buttons[i]->image;
    if (Holds(r.x, r.y, r.width, ImageCellHeight(r), px, py)) under = i;
  }
  // The buttons wrap around both ways.
  const int to = under < 0 ? 0 : down ? (under + 1) % n : (under + n - 1) % n;
  const SpriteRecord& r = buttons[to]->image;
  SetCursorGamePosXY(r.x + r.width / 2, r.y + ImageCellHeight(r) / 2);
}

void Navigate(bool down) {
  MsgWindowRecord* w = CurrentWindow();
  if (!w) {
    if (g_nWaitState == PND_SLCT) ShowScriptBox(kNoWindowAtChoice, "デバッグ");
    return;
  }
  if (w->shown == kWindowHiddenByPlayer) return;
  if (g_nWaitState == PND_SLCT) {
    NavigateChoices(w, down);
  } else if (g_nWaitState == PND_BTN) {
    NavigateButtons(down);
  }
}

}  // namespace

void ReportChoicesBeyondWindow(const MsgWindowRecord* w) {
  if (!w) return;
  const int count = g_nChoiceCount < kMaxChoices ? g_nChoiceCount : kMaxChoices;
  // An item's text ends a line gap above its rectangle's bottom.
  int first = -1, bottom = 0;
  for (int i = 0; i < count; i++) {
    const ChoiceRecord* c = Item(i);
    if (!c) continue;
    const int textBottom = c->y + c->h - w->lineGap;
    bottom = std::max(bottom, textBottom);
    // Only the first item beyond the edge is kept, and the report names the range from it to the
    // last; bottom still grows over all items.
    if (first < 0 && textBottom > w->height) first = i;
  }
  if (first < 0) return;
  const int line = std::max(1, w->lineGap + g_nFontSize);
  // Rounds up to whole lines: a bottom of 210 in a window 200 high with lines of 24 pixels gives
  // (10 + 23) / 24 = 1.
  const int lacking = (bottom - w->height + line - 1) / line;
  char items[64], text[300], expected[300];
  if (first + 1 == count)
    snprintf(items, sizeof items, "item %d of the choice's %d reaches", count, count);
  else
    snprintf(items, sizeof items, "items %d to %d of the choice's %d reach", first + 1, count, count);
  snprintf(text, sizeof text,
           "%s below the window's edge (its height is %d), where nothing of %s shows: the window lacks %d line%s "
           "of %d pixels",
           items, w->height, first + 1 == count ? "it" : "them", lacking, lacking == 1 ? "" : "s", line);
  snprintf(expected, sizeof expected,
           "a window at least %d pixels high (wnd SIZE), fewer or shorter items, or the choice at the top of a page "
           "(after an empty line)",
           bottom);
  ReportFault(FaultTopic::kScript, text, expected);
}

// Writes into the variable's existing integer cell when it has one; a variable of another kind is
// turned into an integer first. Without a "reg" the result is dropped.
void SetResultVariable(int value) {
  NamedValue* reg = ListFind(g_ScriptFrame.variables, "reg");
  if (!reg) return;
  if (reg->tag != '%' || !reg->value) {
    // The new cell is obtained before the old content is released, so a failed allocation leaves
    // the variable as it was.
    void* cell = EngineAlloc(4);
    if (!cell) return;
    if (reg->tag == '*') {
      ListClear(&reg->sub);
    } else {
      EngineFree(reg->value);
    }
    reg->value = cell;
    reg->tag = '%';
  }
  const int32_t v = value;
  memcpy(reg->value, &v, sizeof v);
}

// A list also counts as pending while its state is set aside in g_nSavedWaitState.
int ChoiceItemsPending() { return g_nWaitState == PND_SLCT || g_nSavedWaitState == PND_SLCT ? 1 : 0; }

// The window comes back from the scene screen, as every re-show draws it,
// whatever the source.
void DrawChoiceItems(MsgWindowRecord* w, int present, int /*source*/) {
  if (!w) return;
  if (w->shown == kWindowHiddenByPlayer) {
    // Back with its page, whose reprint draws the items of the current
    // window: they are not drawn a second time.
    ShowWindowWithPage(w, present);
    if (w == CurrentWindow() && ChoiceItemsPending()) return;
  }
  w->line = 0;
  for (int i = 0; const ChoiceRecord* c = Item(i); i++) {
    // g_crText is read again for each item, which relies on DrawItemText restoring it; otherwise
    // the grey would spread to later items.
    DrawItemText(w, c, i == g_nCurChoice ? g_crText : kChoiceGrey);
    w->line++;
  }
}

void HighlightChoiceItem(MsgWindowRecord* w, int from, int to, RECT* out) {
  if (!w) return;
  // Back with its page and the items, as every re-show brings it.
  if (w->shown == kWindowHiddenByPlayer) ShowWindowWithPage(w, 1);
  RedrawItem(w, from, kChoiceGrey);
  // Drawn after the grey one, so that the item ends highlighted when from and to are the same, as
  // in a list of one.
  RedrawItem(w, to, g_crText);
  for (int n : {from, to}) {
    if (const ChoiceRecord* c = Item(n)) {
      const RECT r = ItemRect(w, c);
      PresentArea(r.left, r.top, c->w, c->h);
    }
  }
  // Stored even when `to` names no item, so -1 leaves the list without a highlight.
  g_nCurChoice = to;
  if (out) {
    if (const ChoiceRecord* c = Item(to)) {
      *out = ItemRect(w, c);
    } else {
      *out = RECT{};
    }
  }
}

void HighlightChoiceItem(int item) {
  if (MsgWindowRecord* w = CurrentWindow()) {
    HighlightChoiceItem(w, g_nCurChoice, item, nullptr);
  } else {
    // Without a window only the index is kept; the next DrawChoiceItems shows it.
    g_nCurChoice = item;
  }
}

void SelectChoice() {
  MsgWindowRecord* w = CurrentWindow();
  const int index = g_nCurChoice;
  const ChoiceRecord* c = Item(index);
  if (!w || !c) return;
  int px = 0, py = 0;
  GetMouseGamePosXY(&px, &py);
  // A click beside the highlighted item changes nothing and the choice stays pending.
  if (!Holds(w->x + c->x, w->y + c->y, c->w, c->h, px, py)) return;

  // The chosen item goes to the backlog as a page of its own.
  ClearPageText();
  // The length is bounded by the array, so a text that fills it without a terminator is still read
  // correctly.
  AppendPageText(c->text, strnlen(c->text, sizeof c->text));
  if (g_nScriptMode == 2) AppendPageText("\\f", 2);
  if (g_pszPageText) AddMessageToLog(g_pszPageText);
  ClearPageText();

  g_nWaitState = PND_NONE;
  g_bNewPage = 0;
  SetResultVariable(index);
  // From here on Item returns null for every index, so the item's text had to be logged before.
  g_nChoiceCount = 0;
  g_nCurChoice = 0;

  w->cursorX = w->originX;
  w->cursorY = w->originY;
  w->column = w->line = 0;
  ShowMessageWindow(w, 1, 1);

  // AdvFrameCallback completes a page start still pending here before it runs the next script
  // line.
  SetEffect(kEffectPageStart);
  g_szSpeakerName[0] = 0;
  if (g_nMessageMode != MM_LOCKED) {
    StopVoiceOnClick();
    // A held skip continues past the choice; the other modes that are not locked fall back to
    // normal.
    if (g_nMessageMode != MM_SKIPHELD) g_nMessageMode = MM_NORMAL;
  }
}

// With pressOnly the hit button is only shown pressed and the wait goes on; a full click also
// stores the result and ends the wait.
int HandleBtnsetClick(int pressOnly) {
  int px = 0, py = 0;
  GetMouseGamePosXY(&px, &py);
  int hit = 0;
  for (int i = 0; ButtonRecord* b = ScriptButton(i); i++) {
    if (!b || b->state == 3 || !ImageLoaded(b->image)) continue;
    const SpriteRecord& r = b->image;
    if (!Holds(r.x, r.y, r.width, ImageCellHeight(r), px, py)) {
      // Only a button left in the pressed state is redrawn once the pointer is off it.
      if (b->state == 2) {
        b->state = 0;
        RedrawScriptButton(b, 0);
      }
      continue;
    }
    b->state = 2;
    RedrawScriptButton(b, 2);
    hit = 1;
    if (pressOnly) return 1;
    // The index counts skipped buttons too, so it stays the button's place in the script's table.
    SetResultVariable(i);
    g_nWaitState = PND_NONE;
  }
  return hit;
}

void MovePointerToFirstChoice() {
  MsgWindowRecord* w = CurrentWindow();
  const ChoiceRecord* c = g_apChoices[0];
  if (!w || !c || IsListEnd(c)) return;
  // The same spot NavigateChoices uses: a top of 100 and height 30 give y 125 in both.
  GlideCursorTo(POINT{w->x + c->x + 4, w->y + c->y + c->h - 5});
}

void MovePointerIfChoice() {
  if (g_nWaitState == PND_SLCT) MovePointerToFirstChoice();
}

// Each action is matched as a whole value, so a sum such as 12 does nothing.
void OnInputAction(int action) {
  switch (action) {
    case 2:
      OnRightClick();
      break;
    case 4:
    case 8:
      Navigate(action == 8);
      break;
    case 128:
      if (g_nMessageMode != MM_LOCKED) {
        g_nMessageMode = MM_SKIPHELD;
        SkipWait();
      }
      break;
    case 256:
      // The wheel's signed delta is the high word: 0x10000 is +1, and 0xFFFF0000 below is -1.
      // Being posted, it is handled later by the message loop.
      PostMessageA(g_hWnd, WM_MOUSEWHEEL, 0x10000, 0);
      break;
    case 512:
      PostMessageA(g_hWnd, WM_MOUSEWHEEL, (WPARAM)0xFFFF0000u, 0);
      break;
    case 1024:
      ShowLogFirstPage();
      break;
    case 2048:
      ShowLogNewestPage();
      break;
    default:
      break;
  }
}
