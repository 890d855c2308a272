// Window classes and windows: creation and destruction, window longs,
// showing, geometry, captions, focus and activation, system metrics.
#include <algorithm>
#include <cstring>

#include "platform/internal/desktop.h"
#include "platform/internal/log.h"
#include "platform/internal/text.h"
#include "platform/user/user_internal.h"

namespace plat::user {
namespace {

// Keeps the window classes and windows and carries out the Win32 calls that create, show, move,
// focus and destroy them. CreateWindowExA stores a Wnd under a new handle, and the other calls
// reach it through Find, which hides destroyed windows. Changes of size or place go through
// AfterGeometryChange, which fits the surface, tells the window and updates the backend. Send runs
// window procedures that may destroy the window, so a handle has to be looked up again before work
// that needs it alive. DestroyWindow parks the object in the graveyard until
// CollectDestroyedWindows frees it.
std::map<std::string, std::unique_ptr<WndClass>> g_classes;  // by lower-case name
ATOM g_nextAtom = 0xC000;
std::map<uintptr_t, std::unique_ptr<Wnd>> g_windows;
std::vector<std::unique_ptr<Wnd>> g_graveyard;  // destroyed windows, freed when no handler can use them
// Counts up by 16 for each window and is not wound back, so the handle of a destroyed window does
// not come to mean a newer one.
uintptr_t g_nextHandle = 0x10000;
HWND g_focus = nullptr;
// The first top-level window that is not a dialog; its geometry drives the backend window. After
// it is destroyed, the next such window created takes the role.
HWND g_main = nullptr;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c += 32;
  return out;
}

WndClass* FindClass(LPCSTR name) {
  if (!name) return nullptr;
  // An atom in place of a name is compared with every class, since the map is keyed by name.
  if (IS_INTRESOURCE(name)) {
    for (auto& [k, c] : g_classes)
      if (c->atom == (ATOM)(ULONG_PTR)name) return c.get();
    return nullptr;
  }
  auto it = g_classes.find(Lower(name));
  return it == g_classes.end() ? nullptr : it->second.get();
}

Presentation PresentationOf(const Wnd* w) {
  if (IsCaptioned(w)) return Presentation::Windowed;
  DesktopInfo d = GetDesktopInfo();
  // Only a window without a caption that covers the desktop counts as full screen. On 1920 by
  // 1080, a right edge of 1919 leaves it windowed.
  if (w->rect.left <= 0 && w->rect.top <= 0 && w->rect.right >= d.width && w->rect.bottom >= d.height)
    return Presentation::FullscreenDesktop;
  return Presentation::Windowed;
}

// Children are marked too, each with its own client rectangle, whereas InvalidateRect on one
// window leaves its children alone.
void InvalidateWhole(Wnd* w) {
  w->hasInvalid = true;
  w->eraseNeeded = true;
  w->invalid = ClientRectOf(w);
  for (HWND c : w->children)
    if (Wnd* cw = Find(c)) InvalidateWhole(cw);
}

}  // namespace

void SyncBackendGeometry(Wnd* w) {
  // Called for any window; the backend follows just the main one.
  if (w->handle != g_main || !HasBackend()) return;
  GetBackend().SetGeometry(w->rect.left, w->rect.top, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top,
                           PresentationOf(w));
  MarkFrameDirty();
}

// Client size changed or moved: resize the surface and tell the window.
void AfterGeometryChange(Wnd* w, const RECT& oldRect, bool oldBar) {
  // The caller must have saved oldRect and oldBar before it changed the window, since the
  // differences decide which messages are sent.
  bool moved = w->rect.left != oldRect.left || w->rect.top != oldRect.top;
  // The bar is taken off the old height, so attaching a menu counts as a size change even with the
  // same rectangle: 480 before, 460 now.
  int oldW = oldRect.right - oldRect.left, oldH = oldRect.bottom - oldRect.top - (oldBar ? MenuBarHeight() : 0);
  RECT c = ClientRectOf(w);
  bool sized = c.right != oldW || c.bottom != oldH;
  if (sized) {
    // The surface is resized before WM_SIZE, so a handler that draws at once finds the new size.
    ResizeClientSurface(w);
    InvalidateWhole(w);
    Send(w->handle, WM_SIZE, w->iconic ? SIZE_MINIMIZED : (w->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED),
         MAKELPARAM(c.right, c.bottom));
  }
  if (moved) {
    POINT o = ClientOriginOnScreen(w);
    Send(w->handle, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
  }
  // Comes after the messages, so the backend receives the rectangle as the handlers left it.
  SyncBackendGeometry(w);
  MarkFrameDirty();
}

namespace {

LRESULT CALLBACK StaticProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  // A changed caption invalidates no client area, so the picture is marked for composing again
  // here.
  if (m == WM_SETTEXT) MarkFrameDirty();
  return DefWindowProcA(h, m, wp, lp);
}

void RegisterBuiltIn(const char* name, WNDPROC proc) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  RegisterClassExA(&wc);
}

}  // namespace

// The pointer stays put while other windows are created, because the map owns each Wnd separately.
// A window being torn down is no longer found, even before it leaves the map.
Wnd* Find(HWND hwnd) {
  auto it = g_windows.find((uintptr_t)hwnd);
  if (it == g_windows.end() || it->second->destroyed) return nullptr;
  return it->second.get();
}

Wnd* MainWindow() { return Find(g_main); }

// WS_CAPTION consists of two bits, so the test compares both: WS_BORDER alone is not a caption.
bool IsCaptioned(const Wnd* w) { return !(w->style & WS_CHILD) && (w->style & WS_CAPTION) == WS_CAPTION; }
// The caption test also rules out child windows, whose menu field holds a control id and not a
// menu.
bool HasMenuBar(const Wnd* w) { return IsCaptioned(w) && w->menu != nullptr; }
int MenuBarHeight() { return 20; }

RECT ClientRectOf(const Wnd* w) {
  int width = w->rect.right - w->rect.left;
  // A 640 by 480 window with a bar has a client area of 640 by 460. One lower than the bar gets
  // height 0, not a negative one.
  int height = w->rect.bottom - w->rect.top - (HasMenuBar(w) ? MenuBarHeight() : 0);
  return RECT{0, 0, std::max(0, width), std::max(0, height)};
}

POINT ClientOriginOnScreen(const Wnd* w) {
  if (w->style & WS_CHILD) {
    if (Wnd* p = Find(w->parent)) {
      // A child's rectangle is relative to its parent's client area, so origins add up: a parent
      // at (100, 100) with a bar has its client at (100, 120), and a child at (10, 5) lies at
      // (110, 125).
      POINT o = ClientOriginOnScreen(p);
      return POINT{o.x + w->rect.left, o.y + w->rect.top};
    }
    return POINT{w->rect.left, w->rect.top};
  }
  return POINT{w->rect.left, w->rect.top + (HasMenuBar(w) ? MenuBarHeight() : 0)};
}

POINT MainClientOffset() {
  Wnd* w = MainWindow();
  return POINT{0, (w && HasMenuBar(w)) ? MenuBarHeight() : 0};
}

void ResizeClientSurface(Wnd* w) {
  RECT c = ClientRectOf(w);
  w->surface.Resize(c.right, c.bottom);
}

// On a second start the classes are still registered. RegisterClassExA then refuses them, and the
// existing ones stay in use.
void RegisterBuiltInClasses() {
  RegisterBuiltIn("STATIC", StaticProc);
  RegisterBuiltIn("BUTTON", StaticProc);
  RegisterBuiltIn("EDIT", EditProc);
  RegisterBuiltIn("#32770", DefWindowProcA);
}

HWND MainHandle() { return g_main; }
HWND FocusHandle() { return g_focus; }

// Frees windows destroyed since the last call (no handler of theirs runs).
void CollectDestroyedWindows() { g_graveyard.clear(); }

}  // namespace plat::user

using namespace plat;
using namespace plat::user;

// ---- classes ---------------------------------------------------------------------
ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  // A class must be registered under a string; an atom as its name is refused.
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || IS_INTRESOURCE(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string key = Lower(wc->lpszClassName);
  if (g_classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_unique<WndClass>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->wndExtra = std::max(0, wc->cbWndExtra);
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  c->atom = g_nextAtom++;
  ATOM atom = c->atom;
  g_classes[key] = std::move(c);
  return atom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  WndClass* c = FindClass(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // Windows hold a plain pointer to their class, so a class with a live window must stay.
  for (auto& [h, w] : g_windows)
    if (!w->destroyed && w->cls == c) return FALSE;
  // The key comes from the stored name, because className may have been an atom.
  g_classes.erase(Lower(c->name));
  return TRUE;
}

// ---- windows ----------------------------------------------------------------------
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  WndClass* cls = FindClass(className);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return nullptr;
  }
  if ((style & WS_CHILD) && !Find(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto owned = std::make_unique<Wnd>();
  Wnd* w = owned.get();
  w->handle = (HWND)g_nextHandle;
  g_nextHandle += 16;
  w->cls = cls;
  w->proc = cls->proc;
  // Visibility is kept in its own field. The bit is dropped here, and GetWindowLongPtrA adds it
  // back from that field.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->parent = parent;
  w->instance = instance;
  w->topmost = (exStyle & WS_EX_TOPMOST) != 0;
  w->enabled = !(style & WS_DISABLED);
  if (style & WS_CHILD) {
    w->menu = menu;  // the control id
  } else {
    w->menu = menu;
  }
  // A default x sets y to 0 as well, whatever y was; width does the same to height.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;
  w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  if (windowName) w->text = windowName;
  std::string lowerClass = Lower(cls->name);
  if (lowerClass == "static") w->kind = ControlKind::Static;
  else if (lowerClass == "button") w->kind = ControlKind::Button;
  else if (lowerClass == "edit") w->kind = ControlKind::Edit;
  else if (lowerClass == "#32770") w->kind = ControlKind::Dialog;
  HWND handle = w->handle;
  // Stored before any message is sent, because Send and the handlers reach the window through
  // Find.
  g_windows[(uintptr_t)handle] = std::move(owned);
  if (style & WS_CHILD) {
    Find(parent)->children.push_back(handle);
  } else if (!g_main && w->kind != ControlKind::Dialog) {
    // A dialog created first does not become the main window; the role stays open for the next
    // top-level window.
    g_main = handle;
    LogEvent("caption " + EscapeLineBreaks(Cp932ToUtf8(w->text)));
    if (HasBackend()) {
      GetBackend().OpenWindow(Cp932ToUtf8(w->text), w->rect.left, w->rect.top, w->rect.right - w->rect.left,
                              w->rect.bottom - w->rect.top);
      GetBackend().SetGeometry(w->rect.left, w->rect.top, w->rect.right - w->rect.left,
                               w->rect.bottom - w->rect.top, PresentationOf(w));
    }
  }
  // The surface has its size before the creation messages, so a handler may already draw.
  ResizeClientSurface(w);

  CREATESTRUCTA cs{param, instance, menu, parent, height, width, y, x, (LONG)style, windowName, className, exStyle};
  // Returning 0 from WM_NCCREATE or -1 from WM_CREATE refuses the creation, and the stored window
  // is destroyed again.
  if (!Send(handle, WM_NCCREATE, 0, (LPARAM)&cs)) {
    DestroyWindow(handle);
    return nullptr;
  }
  if (Send(handle, WM_CREATE, 0, (LPARAM)&cs) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  // The WM_CREATE handler may have destroyed the window and still returned success.
  if (!Find(handle)) return nullptr;
  // Showing is the last step, so WM_SHOWWINDOW comes after WM_CREATE has been handled.
  if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
  return handle;
}

BOOL DestroyWindow(HWND hwnd) {
  Wnd* w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool wasVisible = w->visible;
  Send(hwnd, WM_DESTROY, 0, 0);
  // The handler may have called DestroyWindow itself. That inner call did the whole job, so this
  // one reports success. The same holds after each later message.
  if ((w = Find(hwnd)) == nullptr) return TRUE;
  // A copy is needed because each destroyed child removes itself from this window's list.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) DestroyWindow(c);
  if ((w = Find(hwnd)) == nullptr) return TRUE;
  Send(hwnd, WM_NCDESTROY, 0, 0);
  if ((w = Find(hwnd)) == nullptr) return TRUE;
  // Set after WM_NCDESTROY, the last message: from here on Find no longer returns the window.
  w->destroyed = true;
  w->visible = false;
  // Contexts of the window draw nowhere from now on (its pixels are freed
  // once no handler can use the window any more).
  gdi::DetachSurfaceTarget(&w->surface);
  // For a top-level window the parent is its owner, whose list does not contain it, so nothing is
  // removed.
  if (Wnd* p = Find(w->parent)) {
    auto& ch = p->children;
    ch.erase(std::remove(ch.begin(), ch.end(), hwnd), ch.end());
  }
  // The focus is dropped without WM_KILLFOCUS, which could no longer be delivered.
  if (g_focus == hwnd) g_focus = nullptr;
  ForgetIme(hwnd);
  if (hwnd == g_main) {
    g_main = nullptr;
    if (HasBackend() && wasVisible) GetBackend().ShowWindow(false);
  }
  auto it = g_windows.find((uintptr_t)hwnd);
  // Moved and not freed, because callers further up the stack may still hold a pointer to it.
  g_graveyard.push_back(std::move(it->second));
  g_windows.erase(it);
  MarkFrameDirty();
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) != nullptr; }

HWND GetParent(HWND hwnd) {
  Wnd* w = Find(hwnd);
  return w ? w->parent : nullptr;
}

// Lies below the first handle given out, so Find does not take it for a window.
HWND GetDesktopWindow() { return (HWND)(uintptr_t)0x8000; }

HWND GetDlgItem(HWND dialog, int id) {
  Wnd* w = Find(dialog);
  if (!w) return nullptr;
  for (HWND c : w->children)
    if (Wnd* cw = Find(c); cw && (int)(intptr_t)cw->menu == id) return c;
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Wnd* w = Find(hwnd);
  return (w && (w->style & WS_CHILD)) ? (int)(intptr_t)w->menu : 0;
}

// ---- window longs ---------------------------------------------------------------
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  Wnd* w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWL_WNDPROC:
      return (LONG_PTR)w->proc;
    case GWL_HINSTANCE:
      return (LONG_PTR)w->instance;
    case GWL_HWNDPARENT:
      return (LONG_PTR)w->parent;
    case GWL_STYLE:
      // The visible, minimised and disabled bits are put together from their own fields, which
      // hold the current state.
      return (LONG_PTR)(LONG)(w->style | (w->visible ? WS_VISIBLE : 0) | (w->iconic ? WS_MINIMIZE : 0) |
                              (w->enabled ? 0 : WS_DISABLED));
    case GWL_EXSTYLE:
      return (LONG_PTR)(LONG)(w->exStyle | (w->topmost ? WS_EX_TOPMOST : 0));
    case GWL_USERDATA:
      return w->userData;
    case GWL_ID:
      return (LONG_PTR)w->menu;
    default:
      if (index == DWLP_MSGRESULT && w->kind == ControlKind::Dialog) return w->dlgMsgResult;
      // With 8 extra bytes, indexes 0 and 4 are accepted and 8 is refused. Index 4 is slot 1.
      if (index >= 0 && index + 4 <= w->cls->wndExtra) {
        size_t slot = (size_t)index / 4;
        // Slots are made on first use and read as 0 until set. Each holds a whole LONG_PTR, so a
        // pointer fits although indexes count in fours.
        if (w->extra.size() <= slot) w->extra.resize(slot + 1);
        return w->extra[slot];
      }
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Wnd* w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Read before the change, since the old value is the result.
  LONG_PTR old = GetWindowLongPtrA(hwnd, index);
  switch (index) {
    case GWL_WNDPROC:
      w->proc = (WNDPROC)value;
      break;
    case GWL_HINSTANCE:
      w->instance = (HINSTANCE)value;
      break;
    case GWL_HWNDPARENT:
      w->parent = (HWND)value;
      break;
    case GWL_STYLE: {
      RECT oldRect = w->rect;
      bool oldBar = HasMenuBar(w);
      DWORD s = (DWORD)value;
      // The three bits are kept out of the stored style: disabling goes to its field, visibility
      // through ShowWindow below, and the minimise bit is ignored.
      w->style = s & ~(WS_VISIBLE | WS_MINIMIZE | WS_DISABLED);
      w->enabled = !(s & WS_DISABLED);
      if (oldBar != HasMenuBar(w)) {
        // The client area grows or shrinks by the bar; the window rectangle stays.
        AfterGeometryChange(w, oldRect, oldBar);
      }
      // Needed even when the client area stays the same: losing the caption can turn a window that
      // covers the desktop into a full-screen one.
      SyncBackendGeometry(w);
      bool visible = (s & WS_VISIBLE) != 0;
      // SW_SHOWNA shows the window without activating the backend window.
      if (visible != w->visible) ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE);
      break;
    }
    case GWL_EXSTYLE:
      // The topmost state is not changed here; SetWindowPos changes it through its insertAfter
      // argument.
      w->exStyle = (DWORD)value & ~WS_EX_TOPMOST;
      break;
    case GWL_USERDATA:
      w->userData = value;
      break;
    case GWL_ID:
      w->menu = (HMENU)value;
      break;
    default:
      if (index == DWLP_MSGRESULT && w->kind == ControlKind::Dialog) {
        w->dlgMsgResult = value;
        break;
      }
      if (index >= 0 && index + 4 <= w->cls->wndExtra) {
        size_t slot = (size_t)index / 4;
        if (w->extra.size() <= slot) w->extra.resize(slot + 1);
        w->extra[slot] = value;
        break;
      }
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
  return old;
}

LONG GetWindowLongA(HWND hwnd, int index) { return (LONG)GetWindowLongPtrA(hwnd, index); }
LONG SetWindowLongA(HWND hwnd, int index, LONG value) { return (LONG)SetWindowLongPtrA(hwnd, index, value); }

// ---- showing and geometry ---------------------------------------------------------
BOOL ShowWindow(HWND hwnd, int cmd) {
  Wnd* w = Find(hwnd);
  if (!w) return FALSE;
  // The result is the earlier visibility, not success: showing a hidden window returns FALSE.
  BOOL was = w->visible;
  bool isMain = hwnd == g_main;
  RECT oldRect = w->rect;
  bool oldBar = HasMenuBar(w);
  switch (cmd) {
    case SW_HIDE:
      if (!w->visible) return was;
      w->visible = false;
      Send(hwnd, WM_SHOWWINDOW, FALSE, 0);
      if (isMain && HasBackend()) GetBackend().ShowWindow(false);
      MarkFrameDirty();
      return was;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      if (!w->visible) {
        w->visible = true;
        Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
      }
      if (!w->iconic) {
        w->iconic = true;
        if (isMain && HasBackend()) {
          // The backend window is shown before it is minimised, since the program may minimise a
          // window that was never shown.
          GetBackend().ShowWindow(true);
          GetBackend().Minimize();
        }
        Send(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
      }
      return was;
    case SW_SHOWMAXIMIZED: {
      DesktopInfo d = GetDesktopInfo();
      w->zoomed = true;
      w->iconic = false;
      // A child is marked as zoomed but keeps its rectangle.
      if (!(w->style & WS_CHILD)) w->rect = RECT{0, 0, d.width, d.height};
      break;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      w->zoomed = false;
      break;
    default:  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE
      break;
  }
  bool restored = false;
  // SW_SHOW and the variants without activation are not in this list and leave a minimised window
  // minimised.
  if (w->iconic && (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL || cmd == SW_SHOWMAXIMIZED)) {
    w->iconic = false;
    restored = true;
    if (isMain && HasBackend()) GetBackend().Restore();
  }
  if (!w->visible) {
    w->visible = true;
    Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
    // The WM_SHOWWINDOW handler may have destroyed the window; nothing more is shown then.
    if (!Find(hwnd)) return was;
    if (isMain && HasBackend()) GetBackend().ShowWindow(true);
    InvalidateWhole(w);
  }
  if (cmd == SW_SHOWMAXIMIZED || restored) AfterGeometryChange(w, oldRect, oldBar);
  if (restored) {
    RECT c = ClientRectOf(w);
    // Minimising does not change the rectangle, so AfterGeometryChange may see no difference and
    // send no WM_SIZE. This one tells the program that it is restored.
    Send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
    InvalidateWhole(w);
  }
  if (isMain && HasBackend() && (cmd == SW_SHOW || cmd == SW_SHOWNORMAL || cmd == SW_RESTORE || cmd == SW_SHOWMAXIMIZED))
    GetBackend().Activate();
  MarkFrameDirty();
  return was;
}

BOOL IsWindowVisible(HWND hwnd) {
  Wnd* w = Find(hwnd);
  if (!w) return FALSE;
  // Each parent up the WS_CHILD chain must be visible as well. The climb stops at the top-level
  // window, so a hidden owner does not count.
  for (Wnd* p = w; p; p = (p->style & WS_CHILD) ? Find(p->parent) : nullptr)
    if (!p->visible) return FALSE;
  return TRUE;
}

BOOL IsIconic(HWND hwnd) {
  Wnd* w = Find(hwnd);
  return w && w->iconic;
}

BOOL IsZoomed(HWND hwnd) {
  Wnd* w = Find(hwnd);
  return w && w->zoomed;
}

BOOL OpenIcon(HWND hwnd) {
  // Checked separately because ShowWindow's result tells the earlier visibility and not whether
  // the window exists.
  if (!Find(hwnd)) return FALSE;
  ShowWindow(hwnd, SW_RESTORE);
  return TRUE;
}

BOOL CloseWindow(HWND hwnd) {
  if (!Find(hwnd)) return FALSE;
  ShowWindow(hwnd, SW_MINIMIZE);
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Wnd* w = Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT oldRect = w->rect;
  bool oldBar = HasMenuBar(w);
  if (!(flags & SWP_NOMOVE)) {
    int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    w->rect = RECT{x, y, x + width, y + height};
  }
  // Runs after the move and uses the new corner: a move to (10, 20) with size 100 by 50 gives 10,
  // 20, 110, 70.
  if (!(flags & SWP_NOSIZE)) w->rect = RECT{w->rect.left, w->rect.top, w->rect.left + std::max(0, cx),
                                            w->rect.top + std::max(0, cy)};
  if (!(flags & SWP_NOZORDER)) {
    // Of the stacking orders only topmost and not topmost are kept; other values of insertAfter
    // change nothing.
    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
      w->topmost = insertAfter == HWND_TOPMOST;
      if (hwnd == g_main && HasBackend()) GetBackend().SetTopmost(w->topmost);
    }
  }
  // Sends WM_SIZE or WM_MOVE only where something differs, so a call that changes nothing sends
  // neither.
  AfterGeometryChange(w, oldRect, oldBar);
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  // The messages sent above may have destroyed the window, so it is looked up anew.
  if (Wnd* again = Find(hwnd); again && (flags & SWP_FRAMECHANGED)) InvalidateWhole(again);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  if (!SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE)) return FALSE;
  if (repaint) InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

// Turns a wanted client area into a window rectangle: (0, 0, 640, 480) with a menu becomes (0,
// -20, 640, 480), 500 high, and the client area keeps its 480.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD) {
  if (!rect) return FALSE;
  // The frame and caption belong to the desktop's window manager; only the
  // menu bar of a captioned window adds to the window rectangle.
  if (menu && !(style & WS_CHILD) && (style & WS_CAPTION) == WS_CAPTION) rect->top -= MenuBarHeight();
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Wnd* w = Find(hwnd);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = ClientRectOf(w);
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Wnd* w = Find(hwnd);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->style & WS_CHILD) {
    // A child's stored rectangle is relative to its parent, so it is converted to screen
    // coordinates here.
    POINT o = ClientOriginOnScreen(w);
    *rect = RECT{o.x, o.y, o.x + w->rect.right - w->rect.left, o.y + w->rect.bottom - w->rect.top};
  } else {
    *rect = w->rect;
  }
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
  Wnd* w = Find(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientOriginOnScreen(w);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
  Wnd* w = Find(hwnd);
  if (!w || !pt) return FALSE;
  POINT o = ClientOriginOnScreen(w);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Wnd* w = Find(hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = !w->enabled;
  if (w->enabled != (enable != 0)) {
    w->enabled = enable != 0;
    // A window that is disabled loses the focus, and is told so.
    if (!w->enabled && g_focus == hwnd) SetFocus(nullptr);
    // Losing the focus runs a handler that may destroy the window; WM_ENABLE is then not sent.
    if (!Find(hwnd)) return wasDisabled;
    Send(hwnd, WM_ENABLE, enable, 0);
    MarkFrameDirty();
  }
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Wnd* w = Find(hwnd);
  return w && w->enabled;
}

int GetSystemMetrics(int index) {
  DesktopInfo d = GetDesktopInfo();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      return d.width;
    case SM_CYSCREEN:
      return d.height;
    case SM_CYFULLSCREEN:
      // The height left for a client area under a menu bar: 1060 on a desktop 1080 high.
      return d.height - MenuBarHeight();
    case SM_CYMENU:
      return MenuBarHeight();
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXVSCROLL:
      return 17;
    default:
      // Caption, frame and border sizes: the desktop's window manager draws them.
      return 0;
  }
}

// ---- captions ------------------------------------------------------------------------
BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!Find(hwnd)) return FALSE;
  // The text goes through the window procedure, so a program or control that handles WM_SETTEXT
  // sees the change. A null text becomes an empty one.
  return (BOOL)Send(hwnd, WM_SETTEXT, 0, (LPARAM)(text ? text : ""));
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  if (!Find(hwnd) || !buffer || size <= 0) return 0;
  return (int)Send(hwnd, WM_GETTEXT, (WPARAM)size, (LPARAM)buffer);
}

int GetWindowTextLengthA(HWND hwnd) {
  if (!Find(hwnd)) return 0;
  return (int)Send(hwnd, WM_GETTEXTLENGTH, 0, 0);
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    // A missing control leaves an empty string, so the caller does not read an unset buffer.
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return (UINT)GetWindowTextA(item, buffer, size);
}

// ---- activation and focus ---------------------------------------------------------------
HWND GetActiveWindow() {
  Wnd* w = MainWindow();
  // Only the main window can be active, and only while it is visible and the backend window has
  // the focus.
  return (w && w->visible && Input().appActive) ? w->handle : nullptr;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetActiveWindow(HWND hwnd) {
  HWND old = GetActiveWindow();
  if (hwnd == g_main && HasBackend()) GetBackend().Activate();
  return old;
}

BOOL SetForegroundWindow(HWND hwnd) {
  Wnd* w = Find(hwnd);
  if (!w) return FALSE;
  if (HasBackend()) GetBackend().Activate();
  return TRUE;
}

HWND SetFocus(HWND hwnd) {
  HWND old = g_focus;
  if (hwnd && !Find(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (hwnd == old) return old;
  // Set before the messages go out, so GetFocus called in either handler already gives the new
  // window.
  g_focus = hwnd;
  if (old && Find(old)) Send(old, WM_KILLFOCUS, (WPARAM)hwnd, 0);
  // Looked up again because the WM_KILLFOCUS handler may have destroyed the window that was to get
  // the focus.
  if (hwnd && Find(hwnd)) Send(hwnd, WM_SETFOCUS, (WPARAM)old, 0);
  MarkFrameDirty();
  return old;
}

// The program's focus stays with its window while another program has the
// keys: that window has them again when the program is active again (and is
// told so with WM_KILLFOCUS and WM_SETFOCUS), so that what the program does
// meanwhile (moving a box from one display mode to the other) knows it.
HWND GetFocus() { return g_focus; }
