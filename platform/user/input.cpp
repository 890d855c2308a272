// What the backend reports becomes window messages and input state: keys,
// the pointer and its buttons, the wheel, text input, focus, minimise and
// restore, the close box and menu commands.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/internal/clock.h"
#include "platform/internal/desktop.h"
#include "platform/internal/log.h"
#include "platform/user/user_internal.h"

namespace plat::user {
namespace {

InputState g_input;
std::vector<ModalInput*> g_modals;
bool g_sessionEnded = false;

ModalInput* TopModal() { return g_modals.empty() ? nullptr : g_modals.back(); }

WPARAM KeyStateBits() {
  WPARAM k = 0;
  if (g_input.buttons[0]) k |= MK_LBUTTON;
  if (g_input.buttons[1]) k |= MK_RBUTTON;
  if (g_input.buttons[2]) k |= MK_MBUTTON;
  if (g_input.keys[VK_SHIFT]) k |= MK_SHIFT;
  if (g_input.keys[VK_CONTROL]) k |= MK_CONTROL;
  return k;
}

HWND KeyTarget() {
  HWND f = FocusHandle();
  if (f && Find(f)) return f;
  return MainHandle();
}

// The window under a point of the main window's client area, with the point
// in that window's client coordinates.
HWND HitTest(Wnd* w, POINT* pt) {
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Wnd* c = Find(*it);
    if (!c || !c->visible || !c->enabled) continue;
    if (pt->x >= c->rect.left && pt->x < c->rect.right && pt->y >= c->rect.top && pt->y < c->rect.bottom) {
      POINT inner{pt->x - c->rect.left, pt->y - c->rect.top};
      HWND h = HitTest(c, &inner);
      *pt = inner;
      return h;
    }
  }
  return w->handle;
}

bool InMenuBar(Wnd* w, int y) { return w->menu && y >= 0 && y < MenuBarHeight(); }

void UpdateCursor(Wnd* w, int x, int y) {
  if (!w) return;
  g_input.cursor = POINT{w->rect.left + x, w->rect.top + y};
}

// Passes a tap reads as held: the rest of the one that took it in, and the next.
constexpr uint8_t kTapPasses = 2;

// A press is unread until a device read finds it held; let go while unread
// it becomes a tap. Input that a layer box or menu takes, or that comes while
// another program has the focus, is not the program's: a press the box took
// stays the box's until it is let go, so that the key that answered a box
// is not also a press on the screen below it.
void TrackPress(bool down, bool* unread, uint8_t* tap, bool* taken) {
  const bool program = TopModal() == nullptr && g_input.appActive;
  if (down) {
    *unread = program;
    *taken = TopModal() != nullptr;
    return;
  }
  if (*unread && program) *tap = kTapPasses;
  *unread = false;
  *taken = false;
}

// The click that activates the window is only that: its press (one made
// while another program has the focus, or one the backend said brought the
// focus) and its release reach no device read, no window and no box of the
// layer, not even as a tap. True when the button's event is that click's.
bool TakeActivatingClick(int button, bool down) {
  bool& activating = g_input.buttonActivating[button];
  if (down) {
    activating = !g_input.appActive || g_input.buttonAwaited[button];
    g_input.buttonAwaited[button] = false;
    return activating;
  }
  const bool was = activating;
  activating = false;
  return was;
}

}  // namespace

std::atomic<uint64_t> g_inputEvents{0};

namespace {

class Sink : public EventSink {
 public:
  void OnKey(Key key, bool down) override {
    g_inputEvents.fetch_add(1, std::memory_order_relaxed);
    const KeyInfo& info = GetKeyInfo(key);
    bool wasDown = g_input.keys[info.vk];
    g_input.keys[info.vk] = down;
    const int code = (info.scan & 0x7F) | (info.extended ? 0x80 : 0);
    g_input.scanKeys[code] = down;
    TrackPress(down, &g_input.scanUnread[code], &g_input.scanTap[code], &g_input.scanTaken[code]);
    auto both = [&](BYTE generic, BYTE l, BYTE r) { g_input.keys[generic] = g_input.keys[l] || g_input.keys[r]; };
    both(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    both(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    both(VK_MENU, VK_LMENU, VK_RMENU);
    if (ModalInput* m = TopModal()) {
      m->OnKey(key, down);
      return;
    }
    HWND target = KeyTarget();
    Wnd* w = Find(target);
    if (!w || !w->enabled) return;
    UINT vk = info.vk;
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) vk = VK_SHIFT;
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) vk = VK_CONTROL;
    if (vk == VK_LMENU || vk == VK_RMENU) vk = VK_MENU;
    bool alt = g_input.keys[VK_MENU] || (vk == VK_MENU);
    bool sys = (alt && !g_input.keys[VK_CONTROL]) || vk == VK_F10;
    LPARAM lp = 1 | ((LPARAM)info.scan << 16) | ((LPARAM)(info.extended ? 1 : 0) << 24) |
                ((LPARAM)((alt && vk != VK_MENU) || (vk == VK_MENU && down) ? 1 : 0) << 29) |
                ((LPARAM)(wasDown ? 1 : 0) << 30) | ((LPARAM)(down ? 0 : 1) << 31);
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    Post(target, msg, vk, lp);
  }

  void OnPointerMove(int x, int y) override {
    g_inputEvents.fetch_add(1, std::memory_order_relaxed);
    Wnd* main = MainWindow();
    UpdateCursor(main, x, y);
    if (ModalInput* m = TopModal()) {
      m->OnPointerMove(x, y);
      return;
    }
    if (!main || !main->visible) return;
    if (InMenuBar(main, y)) {
      Post(main->handle, WM_NCMOUSEMOVE, HTMENU, MAKELPARAM(g_input.cursor.x, g_input.cursor.y));
      return;
    }
    POINT pt{x, y - MainClientOffset().y};
    HWND target = HitTest(main, &pt);
    Post(target, WM_MOUSEMOVE, KeyStateBits(), MAKELPARAM(pt.x, pt.y));
  }

  void OnPointerButton(int button, bool down, int x, int y) override {
    g_inputEvents.fetch_add(1, std::memory_order_relaxed);
    if (button < 0 || button > 2) return;
    if (TakeActivatingClick(button, down)) {
      UpdateCursor(MainWindow(), x, y);
      return;
    }
    g_input.buttons[button] = down;
    TrackPress(down, &g_input.buttonUnread[button], &g_input.buttonTap[button], &g_input.buttonTaken[button]);
    g_input.keys[button == 0 ? VK_LBUTTON : button == 1 ? VK_RBUTTON : VK_MBUTTON] = down;
    Wnd* main = MainWindow();
    UpdateCursor(main, x, y);
    if (ModalInput* m = TopModal()) {
      m->OnPointerButton(button, down, x, y);
      return;
    }
    if (!main || !main->visible || !main->enabled) return;
    if (InMenuBar(main, y)) {
      if (button == 0)
        Post(main->handle, down ? WM_NCLBUTTONDOWN : WM_NCLBUTTONUP, HTMENU,
             MAKELPARAM(g_input.cursor.x, g_input.cursor.y));
      return;
    }
    POINT pt{x, y - MainClientOffset().y};
    HWND target = HitTest(main, &pt);
    static const UINT kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const UINT kUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    if (down && target != FocusHandle()) {
      Wnd* t = Find(target);
      if (t && t->kind == ControlKind::Edit) SetFocus(target);
    }
    Post(target, down ? kDown[button] : kUp[button], KeyStateBits(), MAKELPARAM(pt.x, pt.y));
  }

  void OnWheel(int delta) override {
    g_inputEvents.fetch_add(1, std::memory_order_relaxed);
    if (TopModal()) return;
    HWND target = KeyTarget();
    if (!Find(target)) return;
    Post(target, WM_MOUSEWHEEL, MAKEWPARAM(KeyStateBits(), (short)delta),
         MAKELPARAM(g_input.cursor.x, g_input.cursor.y));
  }

  void OnTextInput(const std::string& utf8) override {
    g_inputEvents.fetch_add(1, std::memory_order_relaxed);
    if (TopModal()) return;
    ImeCommit(KeyTarget(), utf8);
  }

  void OnTextEditing(const std::string& utf8, int cursor) override {
    g_inputEvents.fetch_add(1, std::memory_order_relaxed);
    if (TopModal()) return;
    ImeCompose(KeyTarget(), utf8, cursor);
  }

  void OnFocus(bool gained) override {
    g_inputEvents.fetch_add(1, std::memory_order_relaxed);
    if (g_input.appActive == gained) return;
    g_input.appActive = gained;
    if (!gained) {
      // Keys and buttons held while the focus leaves are let go. (A press of
      // the click that activated the window stays that click's until it is
      // let go; one still awaited will not come.)
      std::fill(std::begin(g_input.buttonAwaited), std::end(g_input.buttonAwaited), false);
      std::fill(std::begin(g_input.keys), std::end(g_input.keys), false);
      std::fill(std::begin(g_input.scanKeys), std::end(g_input.scanKeys), false);
      std::fill(std::begin(g_input.buttons), std::end(g_input.buttons), false);
      std::fill(std::begin(g_input.scanUnread), std::end(g_input.scanUnread), false);
      std::fill(std::begin(g_input.buttonUnread), std::end(g_input.buttonUnread), false);
      std::fill(std::begin(g_input.scanTap), std::end(g_input.scanTap), 0);
      std::fill(std::begin(g_input.buttonTap), std::end(g_input.buttonTap), 0);
      std::fill(std::begin(g_input.scanTaken), std::end(g_input.scanTaken), false);
      std::fill(std::begin(g_input.buttonTaken), std::end(g_input.buttonTaken), false);
    }
    Wnd* main = MainWindow();
    if (!main) return;
    HWND h = main->handle;
    if (gained) {
      Post(h, WM_ACTIVATEAPP, TRUE, 0);
      Post(h, WM_NCACTIVATE, TRUE, 0);
      Post(h, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, main->iconic ? 1 : 0), 0);
      HWND f = FocusHandle();
      if (!f || !Find(f)) SetFocus(h);
      else Post(f, WM_SETFOCUS, 0, 0);
    } else {
      // What the keys began (the way into the menu) ends with the focus.
      Post(h, WM_CANCELMODE, 0, 0);
      Post(h, WM_NCACTIVATE, FALSE, 0);
      Post(h, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, main->iconic ? 1 : 0), 0);
      Post(h, WM_ACTIVATEAPP, FALSE, 0);
      if (HWND f = FocusHandle(); f && Find(f)) Post(f, WM_KILLFOCUS, 0, 0);
    }
  }

  void OnActivatingClick(unsigned buttons) override {
    g_inputEvents.fetch_add(1, std::memory_order_relaxed);
    for (int b = 0; b < 3; b++) g_input.buttonAwaited[b] = (buttons >> b & 1) && !g_input.buttonActivating[b];
  }

  void OnKeyboardTaken() override {
    g_inputEvents.fetch_add(1, std::memory_order_relaxed);
    if (Wnd* main = MainWindow()) Post(main->handle, WM_CANCELMODE, 0, 0);
  }

  void OnMinimized() override {
    g_inputEvents.fetch_add(1, std::memory_order_relaxed);
    Wnd* main = MainWindow();
    if (!main || main->iconic || WindowLentToABox()) return;
    main->iconic = true;
    Post(main->handle, WM_SIZE, SIZE_MINIMIZED, 0);
  }

  void OnRestored() override {
    g_inputEvents.fetch_add(1, std::memory_order_relaxed);
    Wnd* main = MainWindow();
    if (!main || !main->iconic || WindowLentToABox()) return;
    // As when the player restores the window from the task bar.
    Post(main->handle, WM_SYSCOMMAND, SC_RESTORE, 0);
  }

  void OnCloseRequest() override {
    g_inputEvents.fetch_add(1, std::memory_order_relaxed);
    Wnd* main = MainWindow();
    if (main) Post(main->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
  }

  bool OnSessionEnd() override {
    g_inputEvents.fetch_add(1, std::memory_order_relaxed);
    g_sessionEnded = true;
    Wnd* main = MainWindow();
    if (!main) return false;
    DestroyWindow(main->handle);
    return true;
  }

  void OnExposed() override { MarkFrameDirty(); }

  void OnDisplayChanged() override {
    Wnd* main = MainWindow();
    if (!main) return;
    const DesktopInfo d = GetDesktopInfo();
    Post(main->handle, WM_DISPLAYCHANGE, (WPARAM)d.bits, MAKELPARAM(d.width, d.height));
  }

  void OnMenuCommand(UINT id) override {
    g_inputEvents.fetch_add(1, std::memory_order_relaxed);
    Wnd* main = MainWindow();
    if (!main || !main->menu) return;
    SetScriptedMenuCommand(id);
    Post(main->handle, WM_NCLBUTTONDOWN, HTMENU, MAKELPARAM(main->rect.left + 1, main->rect.top + 1));
  }

  bool MessagesWaiting() override { return user::MessagesWaiting(); }

  POINT ClientOrigin() override { return MainClientOffset(); }

  bool CapturePicture(bool wholeClient, std::vector<uint8_t>* pixels, int* width, int* height) override {
    // The picture of the stretch presenter, while it shows one, is the
    // picture as shown (before its scaling).
    if (!wholeClient && HasBackend() && GetBackend().GetScaledPicture(pixels, width, height, nullptr, nullptr)) return true;
    std::vector<uint8_t> client;
    int cw = 0, ch = 0;
    ComposeClient(&client, &cw, &ch);
    if (cw <= 0 || ch <= 0) return false;
    if (wholeClient) {
      pixels->swap(client);
      *width = cw;
      *height = ch;
      return true;
    }
    // The 800x600 picture: where the centring of the full-screen modes puts it.
    *width = 800;
    *height = 600;
    pixels->assign((size_t)800 * 600 * 4, 0);
    int ox = std::max(0, (cw - 800) / 2);
    for (int y = 0; y < 600 && y < ch; y++) {
      int n = std::min(800, cw - ox);
      if (n > 0) std::copy_n(client.data() + ((size_t)y * cw + ox) * 4, (size_t)n * 4, pixels->data() + (size_t)y * 800 * 4);
    }
    return true;
  }

  void PartsAbovePicture(std::vector<RECT>* rects) override { LayerPartRects(rects); }
};

Sink g_sink;

// The logical cursor belongs to the main thread. SetCursorPos from another
// thread (the pointer glide) leaves the position here; the main thread takes
// it at its next GetCursorPos or device read.
std::mutex g_warpMutex;
std::atomic<bool> g_warpPending{false};
POINT g_warpTo{};

bool OnMainThread() { return clock::IsMainThread() || !HasBackend(); }

void MoveCursor(int x, int y) {
  g_input.cursor = POINT{x, y};
  Wnd* main = MainWindow();
  if (main && HasBackend() && main->visible && g_input.appActive)
    GetBackend().WarpPointer(x - main->rect.left, y - main->rect.top);
}

void TakePendingWarp() {
  if (!g_warpPending.load(std::memory_order_acquire)) return;
  POINT to;
  {
    std::lock_guard<std::mutex> lock(g_warpMutex);
    if (!g_warpPending.load(std::memory_order_relaxed)) return;
    g_warpPending.store(false, std::memory_order_relaxed);
    to = g_warpTo;
  }
  MoveCursor(to.x, to.y);
}

}  // namespace

InputState& Input() { return g_input; }
bool SessionEnded() { return g_sessionEnded; }
EventSink* TheSink() { return &g_sink; }
uint64_t InputEventCount() { return g_inputEvents.load(std::memory_order_relaxed); }
bool CursorWarpPending() { return g_warpPending.load(std::memory_order_acquire); }

void PumpInput() {
  if (!OnMainThread()) return;
  TakePendingWarp();
  if (HasBackend()) GetBackend().Pump();
}

namespace {

// A read of one input: held now (its press is seen), or a tap not yet over;
// a press a layer box took is not there.
bool ReadPress(bool held, bool taken, bool* unread, uint8_t tap) {
  if (taken) return false;
  if (held) *unread = false;
  return held || tap > 0;
}

}  // namespace

bool ReadScanKey(int code) {
  if (code < 0 || code > 255) return false;
  return ReadPress(g_input.scanKeys[code], g_input.scanTaken[code], &g_input.scanUnread[code], g_input.scanTap[code]);
}

bool ReadButton(int button) {
  if (button < 0 || button > 2) return false;
  return ReadPress(g_input.buttons[button], g_input.buttonTaken[button], &g_input.buttonUnread[button],
                   g_input.buttonTap[button]);
}

void TakeInputPass() {
  for (uint8_t& t : g_input.scanTap)
    if (t) t--;
  for (uint8_t& t : g_input.buttonTap)
    if (t) t--;
}

void PushModal(ModalInput* modal) { g_modals.push_back(modal); }
void PopModal(ModalInput* modal) {
  g_modals.erase(std::remove(g_modals.begin(), g_modals.end(), modal), g_modals.end());
}

}  // namespace plat::user

using namespace plat;
using namespace plat::user;

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  return g_input.keys[vk] ? (SHORT)0x8000 : 0;
}

SHORT GetAsyncKeyState(int vk) { return GetKeyState(vk); }

BOOL GetCursorPos(LPPOINT pt) {
  if (!pt) return FALSE;
  if (OnMainThread()) TakePendingWarp();
  *pt = g_input.cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  if (!OnMainThread()) {
    std::lock_guard<std::mutex> lock(g_warpMutex);
    g_warpTo = POINT{x, y};
    g_warpPending.store(true, std::memory_order_release);
    if (HasBackend()) GetBackend().Wake();
    return TRUE;
  }
  // A later position set here wins over one left by another thread.
  g_warpPending.store(false, std::memory_order_relaxed);
  MoveCursor(x, y);
  return TRUE;
}

int ShowCursor(BOOL show) {
  static int count = 0;
  count += show ? 1 : -1;
  if (HasBackend()) GetBackend().ShowPointer(count >= 0);
  return count;
}

HCURSOR SetCursor(HCURSOR cursor) {
  static HCURSOR current = nullptr;
  HCURSOR old = current;
  current = cursor;
  return old;
}
