// The built-in class "EDIT": a single-line edit control drawn by the layer.
// Its text is CP932 (the window text); the caret and the selection move by
// whole characters, so a two-byte character is never split. Characters
// arrive as WM_CHAR (one byte a message; a lead byte waits for its trail
// byte); Backspace comes as the character 8, Delete and the caret keys as
// WM_KEYDOWN. Each change of the text sends EN_UPDATE and then EN_CHANGE to
// the parent (WM_COMMAND with the control id). While the input method
// composes, the box shows the composition underlined where the selection
// is; the text changes only when it is committed.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "platform/user/user_internal.h"

namespace plat::user {
namespace {

constexpr size_t kDefaultLimit = 30000;

struct EditState {
  size_t anchor = 0;  // the selection is [min(anchor, caret), max(anchor, caret))
  size_t caret = 0;
  size_t limit = kDefaultLimit;
  int pendingLead = -1;  // a lead byte waiting for its trail byte
  int scroll = 0;        // pixels of the text left of the box
};
std::map<HWND, EditState> g_edits;

bool IsLeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The start of every character, and the end of the text.
std::vector<size_t> Boundaries(const std::string& t) {
  std::vector<size_t> out;
  size_t i = 0;
  while (i < t.size()) {
    out.push_back(i);
    i += (IsLeadByte((uint8_t)t[i]) && i + 1 < t.size()) ? 2 : 1;
  }
  out.push_back(t.size());
  return out;
}

// The character boundary at or before pos.
size_t Snap(const std::string& t, size_t pos) {
  size_t best = 0;
  for (size_t b : Boundaries(t))
    if (b <= pos) best = b;
  return best;
}

size_t PrevBoundary(const std::string& t, size_t pos) {
  size_t best = 0;
  for (size_t b : Boundaries(t))
    if (b < pos) best = b;
  return best;
}

size_t NextBoundary(const std::string& t, size_t pos) {
  for (size_t b : Boundaries(t))
    if (b > pos) return b;
  return t.size();
}

void Notify(Wnd* w, WORD code) {
  HWND parent = w->parent;
  if (!Find(parent)) return;
  Send(parent, WM_COMMAND, MAKEWPARAM((WORD)(intptr_t)w->menu, code), (LPARAM)w->handle);
}

void Changed(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, FALSE);
  MarkFrameDirty();
  if (Wnd* w = Find(hwnd)) Notify(w, EN_UPDATE);
  if (Wnd* w = Find(hwnd)) Notify(w, EN_CHANGE);
}

// The selection replaced by `text` (cut so that the limit holds, never
// inside a character). False when nothing of it fits.
bool ReplaceSelection(HWND hwnd, const std::string& text) {
  Wnd* w = Find(hwnd);
  if (!w) return false;
  EditState& s = g_edits[hwnd];
  size_t a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
  std::string insert = text;
  size_t room = s.limit > w->text.size() - (b - a) ? s.limit - (w->text.size() - (b - a)) : 0;
  if (insert.size() > room) {
    insert = insert.substr(0, Snap(insert, room));
    if (insert.empty() && !text.empty()) {
      Notify(w, EN_MAXTEXT);
      return false;
    }
  }
  w->text = w->text.substr(0, a) + insert + w->text.substr(b);
  s.anchor = s.caret = a + insert.size();
  Changed(hwnd);
  return true;
}

void OnChar(HWND hwnd, uint8_t c) {
  Wnd* w = Find(hwnd);
  if (!w || !w->enabled) return;
  EditState& s = g_edits[hwnd];
  if (s.pendingLead >= 0) {
    char pair[2] = {(char)s.pendingLead, (char)c};
    s.pendingLead = -1;
    if (c >= 0x40) {
      ReplaceSelection(hwnd, std::string(pair, 2));
      return;
    }
  }
  if (c == '\b') {
    if (s.anchor == s.caret) {
      if (s.caret == 0) return;
      s.anchor = PrevBoundary(w->text, s.caret);
    }
    ReplaceSelection(hwnd, "");
    return;
  }
  if (c < 0x20 || c == 0x7F) return;  // Return, Tab, Escape and control characters
  if (IsLeadByte(c)) {
    s.pendingLead = c;
    return;
  }
  ReplaceSelection(hwnd, std::string(1, (char)c));
}

void OnKeyDown(HWND hwnd, UINT vk) {
  Wnd* w = Find(hwnd);
  if (!w) return;
  EditState& s = g_edits[hwnd];
  bool shift = Input().keys[VK_SHIFT];
  size_t caret = s.caret;
  switch (vk) {
    case VK_LEFT:
      caret = (!shift && s.anchor != s.caret) ? std::min(s.anchor, s.caret) : PrevBoundary(w->text, s.caret);
      break;
    case VK_RIGHT:
      caret = (!shift && s.anchor != s.caret) ? std::max(s.anchor, s.caret) : NextBoundary(w->text, s.caret);
      break;
    case VK_HOME:
      caret = 0;
      break;
    case VK_END:
      caret = w->text.size();
      break;
    case VK_DELETE:
      if (s.anchor == s.caret) {
        if (s.caret >= w->text.size()) return;
        s.anchor = NextBoundary(w->text, s.caret);
      }
      ReplaceSelection(hwnd, "");
      return;
    default:
      return;
  }
  s.caret = caret;
  if (!shift) s.anchor = caret;
  InvalidateRect(hwnd, nullptr, FALSE);
  MarkFrameDirty();
}

int TextWidth(HDC dc, const std::string& t, size_t n) {
  SIZE size{0, 0};
  if (n > 0) GetTextExtentPoint32A(dc, t.data(), (int)n, &size);
  return size.cx;
}

void Paint(HWND hwnd) {
  Wnd* w = Find(hwnd);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!w || !dc) {
    EndPaint(hwnd, &ps);
    return;
  }
  EditState& s = g_edits[hwnd];
  RECT c = ClientRectOf(w);
  HBRUSH white = CreateSolidBrush(w->enabled ? RGB(255, 255, 255) : RGB(224, 224, 224));
  FillRect(dc, &c, white);
  DeleteObject(white);
  HFONT font = w->font ? w->font : UiFont(std::max(8, (int)c.bottom - 4));
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  const int top = std::max(0, (int)(c.bottom - tm.tmHeight) / 2);
  const bool focused = FocusHandle() == hwnd;
  // What the input method is composing stands where it will go, in place of
  // the selection, underlined; the caret is the composition's own.
  size_t a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
  size_t compositionCaret = 0;
  const std::string* composition = focused ? ImeComposition(hwnd, &compositionCaret) : nullptr;
  const std::string shown = composition ? w->text.substr(0, a) + *composition + w->text.substr(b) : w->text;
  const size_t caret = composition ? a + compositionCaret : s.caret;
  // The caret stays inside the box: the text scrolls under it.
  const int caretX = TextWidth(dc, shown, caret);
  const int inner = std::max(1, (int)c.right - 4);
  if (caretX - s.scroll > inner) s.scroll = caretX - inner;
  if (caretX - s.scroll < 0) s.scroll = caretX;
  const int x0 = 2 - s.scroll;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  TextOutA(dc, x0, top, shown.data(), (int)shown.size());
  if (composition) {
    RECT line{x0 + TextWidth(dc, shown, a), top + tm.tmHeight - 1, x0 + TextWidth(dc, shown, a + composition->size()),
              top + tm.tmHeight};
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc, &line, black);
    DeleteObject(black);
  } else if (focused && a != b) {
    RECT sel{x0 + TextWidth(dc, w->text, a), top, x0 + TextWidth(dc, w->text, b), top + tm.tmHeight};
    HBRUSH blue = CreateSolidBrush(RGB(0, 84, 166));
    FillRect(dc, &sel, blue);
    DeleteObject(blue);
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutA(dc, sel.left, top, w->text.data() + a, (int)(b - a));
  }
  if (focused) {
    RECT bar{x0 + caretX, top, x0 + caretX + 1, top + tm.tmHeight};
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc, &bar, black);
    DeleteObject(black);
  }
  SelectObject(dc, old);
  EndPaint(hwnd, &ps);
  MarkFrameDirty();
}

}  // namespace

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Wnd* w = Find(hwnd);
  if (!w) return 0;
  EditState& s = g_edits[hwnd];
  switch (msg) {
    case WM_NCDESTROY:
      g_edits.erase(hwnd);
      return 0;
    case WM_SETTEXT: {
      const char* text = (const char*)lParam;
      w->text = text ? text : "";
      s.anchor = s.caret = 0;
      s.pendingLead = -1;
      s.scroll = 0;
      Changed(hwnd);
      return TRUE;
    }
    case WM_CHAR:
      OnChar(hwnd, (uint8_t)wParam);
      return 0;
    case WM_KEYDOWN:
      OnKeyDown(hwnd, (UINT)wParam);
      return 0;
    case EM_GETLINE: {
      // The first word of the buffer holds its size; no NUL is written.
      char* buffer = (char*)lParam;
      if (!buffer) return 0;
      WORD size;
      memcpy(&size, buffer, sizeof size);
      size_t n = std::min((size_t)size, w->text.size());
      memcpy(buffer, w->text.data(), n);
      return (LRESULT)n;
    }
    case EM_SETSEL: {
      // A start of -1 removes the selection; an end of -1 is the end of the text.
      const size_t len = w->text.size();
      if ((int)wParam == -1) {
        s.anchor = s.caret;
      } else {
        size_t a = (int)wParam < 0 ? len : std::min((size_t)(int)wParam, len);
        size_t b = (int)lParam < 0 ? len : std::min((size_t)(int)lParam, len);
        s.anchor = Snap(w->text, a);
        s.caret = Snap(w->text, b);
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case EM_GETSEL: {
      DWORD a = (DWORD)std::min(s.anchor, s.caret), b = (DWORD)std::max(s.anchor, s.caret);
      if (wParam) *(DWORD*)wParam = a;
      if (lParam) *(DWORD*)lParam = b;
      return MAKELRESULT(a, b);
    }
    case EM_LIMITTEXT:
      s.limit = wParam ? (size_t)wParam : kDefaultLimit;
      return 0;
    case WM_LBUTTONDOWN: {
      // The caret goes to the character edge nearest the click.
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, w->font ? w->font : UiFont(16));
      int x = GET_X_LPARAM(lParam) - 2 + s.scroll;
      size_t best = 0;
      int bestDist = 1 << 30;
      for (size_t b : Boundaries(w->text)) {
        int d = std::abs(TextWidth(dc, w->text, b) - x);
        if (d < bestDist) bestDist = d, best = b;
      }
      SelectObject(dc, old);
      DeleteDC(dc);
      s.anchor = s.caret = best;
      if (FocusHandle() != hwnd) SetFocus(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, FALSE);
      Notify(w, msg == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
    case WM_SIZE:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat::user
