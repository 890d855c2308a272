// The input method: which windows take their characters from it, the open
// status and composition font of a window's input context, and the backend's
// text input switched on and off with them.
#include <map>

#include "platform/user/user_internal.h"

namespace plat::user {
namespace {

struct ImeState {
  bool allowed = false;  // WINNLSEnableIME TRUE was the last word for the window
  bool open = true;      // ImmSetOpenStatus
  LOGFONTA font{};
};
std::map<HWND, ImeState> g_ime;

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
  GetBackend().SetTextInput(s.allowed && s.open, &area);
}

}  // namespace

bool ImeTakesCharacters(HWND hwnd) {
  auto it = g_ime.find(hwnd);
  return it != g_ime.end() && it->second.allowed && it->second.open && Find(hwnd);
}

void ForgetIme(HWND hwnd) { g_ime.erase(hwnd); }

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
