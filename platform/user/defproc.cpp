// The default window handling.
#include <cstring>

#include "platform/internal/log.h"
#include "platform/internal/text.h"
#include "platform/user/user_internal.h"

using namespace plat;
using namespace plat::user;

namespace plat::user {
HWND MainHandle();
}

namespace {

// The keyboard's way into the menu: Alt pressed and released with no other
// key between, or F10 pressed and released.
bool g_altAlone = false;
bool g_f10Down = false;

// The top-level window a window belongs to: its menu is the one the keys open.
HWND TopLevel(HWND hwnd) {
  for (Wnd* w = Find(hwnd); w; w = Find(w->parent)) {
    if (!(w->style & WS_CHILD)) return w->handle;
  }
  return nullptr;
}

// The menu loop from the keyboard. A window whose bar the program took away
// (a full-screen mode) shows its menu for the loop and hides it again after.
void KeyboardMenu(Wnd* w) {
  if (w->style & WS_CHILD) return;
  HWND hwnd = w->handle;
  if (w->menu) {
    RunMenuLoop(w, -1);
    return;
  }
  HMENU menu = DetachedMenu(hwnd);
  if (!menu || !SetMenu(hwnd, menu)) return;
  if (Wnd* shown = Find(hwnd)) RunMenuLoop(shown, -1);
  if (Wnd* after = Find(hwnd); after && after->menu == menu) SetMenu(hwnd, nullptr);
}

}  // namespace

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Wnd* w = Find(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      const CREATESTRUCTA* cs = (const CREATESTRUCTA*)lParam;
      if (cs && cs->lpszName) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          Send(hwnd, WM_CLOSE, 0, 0);
          return 0;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          return 0;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_SHOWMAXIMIZED);
          return 0;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          return 0;
        case SC_KEYMENU:
          KeyboardMenu(w);
          return 0;
        default:
          return 0;
      }
    case WM_SYSKEYDOWN:
      // Alt alone starts the way into the menu (not its repeats); any other
      // key ends it.
      if (wParam == VK_MENU) {
        if (!(lParam & (1 << 30))) g_altAlone = true;
      } else {
        g_altAlone = false;
      }
      g_f10Down = wParam == VK_F10;
      // Alt+F4 closes the window.
      if (wParam == VK_F4 && (lParam & (1 << 29))) Send(TopLevel(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_KEYDOWN:
      g_altAlone = g_f10Down = false;
      return 0;
    case WM_SYSKEYUP:
    case WM_KEYUP: {
      const bool menuKey = (wParam == VK_MENU && g_altAlone) || (wParam == VK_F10 && g_f10Down);
      g_altAlone = g_f10Down = false;
      if (menuKey) Send(TopLevel(hwnd), WM_SYSCOMMAND, SC_KEYMENU, 0);
      return 0;
    }
    case WM_SYSCHAR:
      return 0;
    case WM_CANCELMODE:
      // The focus left, or the desktop took the keyboard between a key's
      // press and its release (its own Alt+F4 or Alt+Tab): the release that
      // comes afterwards opens no menu.
      g_altAlone = g_f10Down = false;
      return 0;
    case WM_NCLBUTTONDOWN:
      if (wParam == HTMENU && w->menu && !(w->style & WS_CHILD)) {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RunMenuLoop(w, pt.x - w->rect.left);
      }
      return 0;
    case WM_NCHITTEST: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (w->menu && !(w->style & WS_CHILD) && pt.y >= w->rect.top && pt.y < w->rect.top + MenuBarHeight())
        return HTMENU;
      return HTCLIENT;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = w->cls ? w->cls->background : nullptr;
      if (!brush) return 0;
      RECT c = ClientRectOf(w);
      FillRect((HDC)wParam, &c, brush);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETTEXT: {
      const char* text = (const char*)lParam;
      w->text = text ? text : "";
      if (hwnd == MainHandle()) {
        std::string utf8 = Cp932ToUtf8(w->text);
        if (HasBackend()) GetBackend().SetTitle(utf8);
        LogEvent("caption " + EscapeLineBreaks(utf8));
      }
      MarkFrameDirty();
      return TRUE;
    }
    case WM_GETTEXT: {
      char* buffer = (char*)lParam;
      size_t size = (size_t)wParam;
      if (!buffer || size == 0) return 0;
      size_t n = std::min(size - 1, w->text.size());
      memcpy(buffer, w->text.data(), n);
      buffer[n] = 0;
      return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH:
      return (LRESULT)w->text.size();
    case WM_SETFONT:
      w->font = (HFONT)wParam;
      if (lParam) MarkFrameDirty();
      return 0;
    case WM_GETFONT:
      return (LRESULT)w->font;
    case WM_MOUSEACTIVATE:
      return 1;  // MA_ACTIVATE
    case WM_SETCURSOR:
      return 0;
    default:
      return 0;
  }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  return proc(hwnd, msg, wParam, lParam);
}
