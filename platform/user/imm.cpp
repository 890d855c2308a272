// The input method: which windows take their characters from it, the open
// status and composition font of a window's input context, the backend's
// text input switched on and off with them, and the composition the backend
// reports, for the window to show.
#include <map>

#include "platform/internal/text.h"
#include "platform/user/user_internal.h"

namespace plat::user {
namespace {

struct ImeState {
  bool allowed = false;  // WINNLSEnableIME TRUE was the last word for the window
  bool open = true;      // ImmSetOpenStatus
  LOGFONTA font{};
};
std::map<HWND, ImeState> g_ime;

// The composition: the window it is for (null when none), its text (CP932)
// and the byte of its caret.
struct Composition {
  HWND window = nullptr;
  std::string text;
  size_t caret = 0;
};
Composition g_composition;

// The composition ends: its window is told and shows its own text again.
void EndComposition() {
  HWND hwnd = g_composition.window;
  g_composition = Composition{};
  if (!Find(hwnd)) return;
  Post(hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// The bytes of the first `chars` characters of a UTF-8 text.
size_t Utf8Prefix(const std::string& utf8, int chars) {
  size_t pos = 0;
  for (; pos < utf8.size() && chars > 0; chars--) DecodeUtf8(utf8, &pos);
  return pos;
}

// The context of a window is its handle.
HWND WindowOf(HIMC context) { return (HWND)context; }

// The area of the window in backend window coordinates, for the backend's
// candidate window.
RECT TextArea(Wnd* w) {
  POINT o = ClientOriginOnScreen(w);
  Wnd* main = MainWindow();
  RECT area{o.x - (main ? main->rect.left : 0), o.y - (main ? main->rect.top : 0), 0, 0};
  area.right = area.left + (w->rect.right - w->rect.left);
  area.bottom = area.top + (w->rect.bottom - w->rect.top);
  return area;
}

void UpdateTextInput(HWND hwnd) {
  Wnd* w = Find(hwnd);
  if (!w || !HasBackend()) return;
  const ImeState& s = g_ime[hwnd];
  RECT area = TextArea(w);
  const bool on = s.allowed && s.open;
  // The backend's input method drops its composition with its text input.
  if (!on) EndComposition();
  GetBackend().SetTextInput(on, &area);
}

}  // namespace

bool ImeTakesCharacters(HWND hwnd) {
  auto it = g_ime.find(hwnd);
  return it != g_ime.end() && it->second.allowed && it->second.open && Find(hwnd);
}

void ForgetIme(HWND hwnd) {
  g_ime.erase(hwnd);
  if (g_composition.window == hwnd) g_composition = Composition{};
}

void ImeCompose(HWND hwnd, const std::string& utf8, int cursor) {
  if (g_composition.window && (g_composition.window != hwnd || utf8.empty())) EndComposition();
  if (utf8.empty() || !Find(hwnd)) return;
  if (!g_composition.window) {
    g_composition.window = hwnd;
    Post(hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
  }
  g_composition.text = Utf8ToCp932(utf8);
  g_composition.caret = Utf8ToCp932(utf8.substr(0, Utf8Prefix(utf8, cursor))).size();
  Post(hwnd, WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS);
}

void ImeCommit(HWND hwnd, const std::string& utf8) {
  if (g_composition.window && g_composition.window != hwnd) EndComposition();
  if (!Find(hwnd)) return;
  if (!g_composition.window) Post(hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
  g_composition = Composition{};
  std::string cp932 = Utf8ToCp932(utf8);
  for (size_t i = 0; i < cp932.size(); i++) Post(hwnd, WM_CHAR, (WPARAM)(uint8_t)cp932[i], 1);
  Post(hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
}

const std::string* ImeComposition(HWND hwnd, size_t* caret) {
  if (!hwnd || g_composition.window != hwnd || g_composition.text.empty()) return nullptr;
  if (caret) *caret = g_composition.caret;
  return &g_composition.text;
}

}  // namespace plat::user

using namespace plat;
using namespace plat::user;

BOOL WINNLSEnableIME(HWND hwnd, BOOL enable) {
  if (!Find(hwnd)) return FALSE;
  g_ime[hwnd].allowed = enable != 0;
  UpdateTextInput(hwnd);
  return TRUE;
}

HIMC ImmGetContext(HWND hwnd) { return Find(hwnd) ? (HIMC)hwnd : nullptr; }

BOOL ImmReleaseContext(HWND hwnd, HIMC context) { return Find(hwnd) && WindowOf(context) == hwnd; }

BOOL ImmSetOpenStatus(HIMC context, BOOL open) {
  HWND hwnd = WindowOf(context);
  if (!Find(hwnd)) return FALSE;
  g_ime[hwnd].open = open != 0;
  if (g_ime[hwnd].allowed) UpdateTextInput(hwnd);
  return TRUE;
}

BOOL ImmGetOpenStatus(HIMC context) {
  HWND hwnd = WindowOf(context);
  if (!Find(hwnd)) return FALSE;
  auto it = g_ime.find(hwnd);
  return it == g_ime.end() || it->second.open;
}

BOOL ImmSetCompositionFontA(HIMC context, LPLOGFONTA font) {
  HWND hwnd = WindowOf(context);
  if (!Find(hwnd) || !font) return FALSE;
  g_ime[hwnd].font = *font;
  return TRUE;
}
