// The message queue: posting from any thread, sending, peeking one message
// at a time, dispatching, WM_PAINT for invalid windows, painting contexts.
#include <condition_variable>
#include <deque>
#include <thread>

#include "platform/internal/clock.h"
#include "platform/user/user_internal.h"

namespace plat::user {

// Collects messages from three sources and feeds them to the program's loop: posted ones, ones
// sent by other threads, and ones made on demand for quitting and painting. Post queues from any
// thread; Send calls the window procedure directly on the window thread, while another thread
// parks its message and blocks until PumpBackend runs it. PeekMessageA pumps first, then looks at
// posted messages, the quit flag and invalid windows, in that order. InvalidateRect records what
// needs painting, and BeginPaint, ValidateRect or DispatchNonInput clear it.
void CollectDestroyedWindows();

namespace {

// Guards both queues, the quit state and the result fields of a waiting CrossSend. It is not
// recursive, so no window procedure may run while it is held: a handler that posts would lock it
// again.
std::mutex g_mutex;
std::condition_variable g_cv;
std::deque<MSG> g_queue;
// WM_QUIT is a flag and not a queue entry, so posted messages that match the caller's filter come
// out before it.
bool g_quit = false;
int g_quitCode = 0;
DWORD g_lastMessageTime = 0;
std::thread::id g_guiThread;
bool g_guiThreadSet = false;
// How many window procedures called by Send are on the stack. Above zero, PumpBackend keeps
// destroyed windows in memory, because an outer handler may still hold a pointer to one.
int g_handlerDepth = 0;

// A message sent from another thread, handled on the window's thread.
struct CrossSend {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
};
// The pointers lead to objects on the senders' stacks. They stay valid because a sender leaves
// Send only after its done flag is set.
std::deque<CrossSend*> g_sent;

// Until MarkGuiThread has run, every thread counts as the window thread and Send calls procedures
// directly.
bool OnGuiThread() {
  if (!g_guiThreadSet) return true;
  return std::this_thread::get_id() == g_guiThread;
}

// A null hwnd takes messages of any window, -1 takes those without a window. The range 0, 0 means
// no range; WM_KEYDOWN to WM_KEYUP takes just those two.
bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
  if (hwnd == (HWND)(LONG_PTR)-1) {
    if (m.hwnd) return false;
  } else if (hwnd) {
    // A window filter takes the window and its children.
    HWND h = m.hwnd;
    bool ok = false;
    while (h) {
      if (h == hwnd) {
        ok = true;
        break;
      }
      Wnd* w = Find(h);
      // The climb ends at a window without WS_CHILD, whose parent field holds its owner. A filter
      // on the owner therefore does not take messages of the windows it owns.
      h = (w && (w->style & WS_CHILD)) ? w->parent : nullptr;
    }
    if (!ok) return false;
  }
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

void ProcessSent() {
  for (;;) {
    CrossSend* s = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (g_sent.empty()) return;
      s = g_sent.front();
      g_sent.pop_front();
    }
    // The lock is released during the call, since the handler may post or cause more sent
    // messages. The loop then takes whatever was added.
    LRESULT r = Send(s->hwnd, s->msg, s->wParam, s->lParam);
    std::lock_guard<std::mutex> lock(g_mutex);
    s->result = r;
    // Set after the result and under the lock. Once the lock is released the sender may return, so
    // s must not be touched again.
    s->done = true;
    g_cv.notify_all();
  }
}

// Searches depth first: children from last to first, then the window itself. An invisible window
// hides its whole subtree from painting.
Wnd* FindInvalid(Wnd* w, HWND filter) {
  if (!w || !w->visible) return nullptr;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
    if (Wnd* c = FindInvalid(Find(*it), filter)) return c;
  if (w->hasInvalid) {
    // An empty message for the window lets Matches apply the same window filter to paints as to
    // posted messages.
    MSG m{};
    m.hwnd = w->handle;
    if (Matches(m, filter, 0, 0)) return w;
  }
  return nullptr;
}

POINT CursorNow() { return Input().cursor; }

}  // namespace

void MarkGuiThread() {
  g_guiThread = std::this_thread::get_id();
  g_guiThreadSet = true;
}

// DispatchNonInput leaves these messages in the queue. The key range also covers WM_CHAR and the
// WM_SYSKEY messages, the mouse range the buttons and the wheel.
bool IsInputMessage(UINT msg) {
  return (msg >= WM_KEYDOWN && msg <= WM_SYSCHAR) || (msg >= WM_MOUSEMOVE && msg <= WM_MOUSEWHEEL) ||
         (msg >= WM_NCMOUSEMOVE && msg <= WM_NCRBUTTONUP);
}

void Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Pointer motion is coalesced: only the latest position waits in the queue.
  if ((msg == WM_MOUSEMOVE || msg == WM_NCMOUSEMOVE) && !g_queue.empty() && g_queue.back().message == msg &&
      g_queue.back().hwnd == hwnd) {
    // Only the last entry is compared, so order against clicks is kept: move, button down, move
    // stays three entries.
    g_queue.back().wParam = wParam;
    g_queue.back().lParam = lParam;
    return;
  }
  MSG m{};
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = (DWORD)clock::NowMs();
  m.pt = CursorNow();
  g_queue.push_back(m);
  g_cv.notify_all();
  // A message from another thread ends the main thread's idle wait.
  if (!clock::IsMainThread() && HasBackend()) GetBackend().Wake();
}

// Neither a pending quit nor an invalid window counts here, unlike in MsgWaitForMultipleObjects.
bool MessagesWaiting() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return !g_queue.empty() || !g_sent.empty();
}

LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!OnGuiThread()) {
    CrossSend s{hwnd, msg, wParam, lParam};
    std::unique_lock<std::mutex> lock(g_mutex);
    g_sent.push_back(&s);
    g_cv.notify_all();
    if (HasBackend()) GetBackend().Wake();
    // The wait has no time limit: it ends when the window thread pumps. A caller must not hold a
    // lock that the window thread needs to get there.
    g_cv.wait(lock, [&] { return s.done; });
    return s.result;
  }
  Wnd* w = Find(hwnd);
  if (!w || !w->proc) return 0;
  g_handlerDepth++;
  // The procedure may destroy the window, so w is not used after the call.
  LRESULT r = w->proc(hwnd, msg, wParam, lParam);
  g_handlerDepth--;
  return r;
}

void PumpBackend() {
  TakeInputPass();
  ProcessSent();
  // At depth zero no procedure entered through Send is running, so the graveyard can be emptied.
  if (g_handlerDepth == 0) CollectDestroyedWindows();
  if (!HasBackend()) return;
  Backend& b = GetBackend();
  b.Pump();
  if (Wnd* w = MainWindow(); w && !WindowLentToABox()) {
    // The desktop's window manager may have moved the window.
    int x = w->rect.left, y = w->rect.top;
    b.GetWindowOrigin(&x, &y);
    if (x != w->rect.left || y != w->rect.top) {
      int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
      // The size is kept: a 640 by 480 window at (100, 100) found at (120, 90) becomes 120, 90,
      // 760, 570. WM_MOVE is posted, so its handler does not run inside the pump.
      w->rect = RECT{x, y, x + width, y + height};
      POINT o = ClientOriginOnScreen(w);
      Post(w->handle, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
    }
  }
  if (b.ShowsFrames() && FrameDirty()) {
    static std::vector<RECT> changed;
    Surface frame;
    Compose(&frame, &changed);
    if (frame.width > 0 && frame.height > 0 && !changed.empty()) b.Present(frame, changed.data(), (int)changed.size());
  }
}

void DispatchNonInput() {
  for (;;) {
    MSG m{};
    bool found = false;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      // The search starts from the front each round, because the handler of the last message may
      // have changed the queue. Skipped input keeps its order.
      for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
        if (!IsInputMessage(it->message)) {
          m = *it;
          g_queue.erase(it);
          found = true;
          break;
        }
      }
    }
    if (!found) break;
    DispatchMessageA(&m);
  }
  // Repaint what became invalid meanwhile.
  for (int guard = 0; guard < 16; guard++) {
    // At most 16 paints per call, so a window that keeps invalidating itself cannot hold up the
    // modal loop.
    Wnd* w = FindInvalid(MainWindow(), nullptr);
    if (!w) break;
    MSG m{};
    m.hwnd = w->handle;
    m.message = WM_PAINT;
    DispatchMessageA(&m);
    // A handler that called neither BeginPaint nor ValidateRect leaves the flag set. Clearing it
    // lets the next round reach another window.
    if (Wnd* again = Find(m.hwnd); again && again->hasInvalid) again->hasInvalid = false;
  }
}

void ModalStep() {
  PumpBackend();
  DispatchNonInput();
  Sleep(10);
}

}  // namespace plat::user

using namespace plat;
using namespace plat::user;

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT lo, UINT hi, UINT remove) {
  PumpBackend();
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
      if (Matches(*it, hwnd, lo, hi)) {
        *msg = *it;
        g_lastMessageTime = it->time;
        if (remove & PM_REMOVE) g_queue.erase(it);
        return TRUE;
      }
    }
    // The window filter does not apply to quitting, but the range does: a peek for WM_KEYDOWN to
    // WM_KEYUP leaves the quit waiting.
    if (g_quit && (lo == 0 || (WM_QUIT >= lo && WM_QUIT <= hi))) {
      *msg = MSG{};
      msg->message = WM_QUIT;
      msg->wParam = (WPARAM)g_quitCode;
      if (remove & PM_REMOVE) g_quit = false;
      return TRUE;
    }
  }
  if (lo == 0 || (WM_PAINT >= lo && WM_PAINT <= hi)) {
    // PM_REMOVE does not take a paint away. The same window is reported again until its invalid
    // flag is cleared.
    if (Wnd* w = FindInvalid(MainWindow(), hwnd)) {
      *msg = MSG{};
      msg->hwnd = w->handle;
      msg->message = WM_PAINT;
      msg->time = (DWORD)clock::NowMs();
      return TRUE;
    }
  }
  return FALSE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD milliseconds, DWORD) {
  // Only the wait for the queue alone is provided.
  if (count != 0) return WAIT_FAILED;
  // Input counted before this point does not end the wait by itself; what it left in the queue
  // does.
  const uint64_t start = clock::NowMs(), events = InputEventCount();
  auto arrived = [&] {
    if (CursorWarpPending()) {
      // The pointer moves to a position another thread left (the glide)
      // now: the position ends this wait, and the next one waits again.
      POINT taken;
      GetCursorPos(&taken);
      return true;
    }
    if (InputEventCount() != events) return true;
    // A window to paint: the next peek has its WM_PAINT.
    if (FindInvalid(MainWindow(), nullptr)) return true;
    std::lock_guard<std::mutex> lock(g_mutex);
    return !g_queue.empty() || !g_sent.empty() || g_quit;
  };
  for (;;) {
    if (arrived()) return WAIT_OBJECT_0;
    uint64_t waited = clock::NowMs() - start;
    // With 0 milliseconds this is a plain poll: one check, then WAIT_TIMEOUT without pumping.
    if (milliseconds != INFINITE && waited >= milliseconds) return WAIT_TIMEOUT;
    // An endless wait runs in slices of 1000 ms. Otherwise the rest is waited: of 50 ms with 20
    // gone, 30.
    uint64_t left = milliseconds == INFINITE ? 1000 : milliseconds - waited;
    if (clock::IsVirtual() || !HasBackend()) {
      // Virtual time moves on a millisecond at a time, so that the
      // scenario's commands come at their own times.
      Sleep(1);
    } else {
      GetBackend().WaitForEvents(left);
    }
    PumpBackend();
  }
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT lo, UINT hi) {
  for (;;) {
    if (PeekMessageA(msg, hwnd, lo, hi, PM_REMOVE)) return msg->message != WM_QUIT;
    if (clock::IsVirtual()) {
      Sleep(1);
    } else {
      std::unique_lock<std::mutex> lock(g_mutex);
      // The short limit is needed because backend events reach the queue only when the next
      // PeekMessageA pumps; they do not signal g_cv themselves.
      g_cv.wait_for(lock, std::chrono::milliseconds(5));
    }
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  UINT vk = (UINT)msg->wParam;
  bool shift = Input().keys[VK_SHIFT];
  char c = 0;
  if (vk >= 'A' && vk <= 'Z') c = shift ? (char)vk : (char)(vk + 32);
  else if (vk >= '0' && vk <= '9') c = (char)vk;
  else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) c = (char)('0' + vk - VK_NUMPAD0);
  else if (vk == VK_SPACE) c = ' ';
  else if (vk == VK_RETURN) c = '\r';
  else if (vk == VK_BACK) c = '\b';
  else if (vk == VK_TAB) c = '\t';
  else if (vk == VK_ESCAPE) c = 0x1B;
  if (!c) return FALSE;
  // Control with a letter gives codes 1 to 26: Ctrl+C is 67 - 65 + 1 = 3.
  if (Input().keys[VK_CONTROL] && vk >= 'A' && vk <= 'Z') c = (char)(vk - 'A' + 1);
  // A window that takes its text from the input method gets its printable
  // characters from there, not once more from the keys.
  if ((uint8_t)c >= 0x20 && msg->message == WM_KEYDOWN && ImeTakesCharacters(msg->hwnd)) return FALSE;
  Post(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, (WPARAM)(uint8_t)c, msg->lParam);
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  // A message can outlive its window in the queue; it is then dropped.
  Wnd* w = Find(msg->hwnd);
  if (!w) return 0;
  return Send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd && hwnd != (HWND)(LONG_PTR)0xFFFF && !Find(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Post(hwnd, msg, wParam, lParam);
  return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return Send(hwnd, msg, wParam, lParam); }

void PostQuitMessage(int code) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_quit = true;
  g_quitCode = code;
}

// Peeking at a posted message also updates this time, even without removal; WM_QUIT and WM_PAINT
// leave it alone.
DWORD GetMessageTime() { return g_lastMessageTime; }

// ---- painting -----------------------------------------------------------------------
namespace {
std::map<HDC, HWND> g_windowDCs;
}

// Without a window the caller gets a memory context. Otherwise drawing goes straight into the
// window's client surface.
HDC GetDC(HWND hwnd) {
  if (!hwnd) return CreateCompatibleDC(nullptr);
  Wnd* w = Find(hwnd);
  if (!w) return nullptr;
  HDC dc = gdi::CreateSurfaceDC(&w->surface);
  if (dc) g_windowDCs[dc] = hwnd;
  return dc;
}

HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

int ReleaseDC(HWND, HDC dc) {
  if (!dc) return 0;
  g_windowDCs.erase(dc);
  return DeleteDC(dc) ? 1 : 0;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  Wnd* w = Find(hwnd);
  if (!w || !ps) return nullptr;
  *ps = PAINTSTRUCT{};
  ps->rcPaint = w->hasInvalid ? w->invalid : RECT{0, 0, 0, 0};
  bool erase = w->eraseNeeded;
  // Both flags are cleared before WM_ERASEBKGND is sent, so an area invalidated by that handler
  // stays marked for the next paint.
  w->hasInvalid = false;
  w->eraseNeeded = false;
  ps->hdc = GetDC(hwnd);
  // fErase TRUE tells the caller that the handler returned 0 and the background is still to be
  // drawn.
  if (erase) ps->fErase = Send(hwnd, WM_ERASEBKGND, (WPARAM)ps->hdc, 0) ? FALSE : TRUE;
  return ps->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (ps && ps->hdc) ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  auto one = [&](Wnd* w) {
    RECT c = ClientRectOf(w);
    RECT r = rect ? *rect : c;
    if (w->hasInvalid) {
      // One bounding rectangle is kept: (0, 0, 10, 10) and (50, 50, 60, 60) become (0, 0, 60, 60).
      w->invalid.left = std::min(w->invalid.left, r.left);
      w->invalid.top = std::min(w->invalid.top, r.top);
      w->invalid.right = std::max(w->invalid.right, r.right);
      w->invalid.bottom = std::max(w->invalid.bottom, r.bottom);
    } else {
      w->invalid = r;
    }
    w->hasInvalid = true;
    // An erase request stays until painting or validation; a later call without erase does not
    // cancel it.
    if (erase) w->eraseNeeded = true;
  };
  if (!hwnd) {
    std::function<void(Wnd*)> all = [&](Wnd* w) {
      if (!w) return;
      one(w);
      for (HWND c : w->children) all(Find(c));
    };
    all(MainWindow());
    MarkFrameDirty();
    return TRUE;
  }
  Wnd* w = Find(hwnd);
  if (!w) return FALSE;
  one(w);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
  Wnd* w = Find(hwnd);
  if (!w) return FALSE;
  w->hasInvalid = false;
  w->eraseNeeded = false;
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  Wnd* w = Find(hwnd);
  if (!w) return FALSE;
  // Sent directly, ahead of posted messages. A hidden window keeps its invalid area until it is
  // shown.
  if (w->hasInvalid && w->visible) Send(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}
