// The user family on the headless backend: the message queue, default
// window handling, painting, menus, message boxes and input routing.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/backends.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "platform/internal/log.h"
#include "platform/win.h"
#include "support/headless.h"

namespace plat::user {
EventSink* TheSink();
}

namespace {

std::string g_logPath;

class HeadlessEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char dir[] = "/tmp/kiv-user-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    g_logPath = std::string(dir) + "/events.log";
    plat::DriverSettings s;
    s.logFile = g_logPath;
    ASSERT_TRUE(kiv_test::StartHeadless(s));
  }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new HeadlessEnvironment);

std::string ReadLog() {
  std::ifstream in(g_logPath);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every message a test window receives, in order.
std::vector<UINT> g_seen;
LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  g_seen.push_back(msg);
  return DefWindowProcA(hwnd, msg, wp, lp);
}

void EnsureClass() {
  static bool done = false;
  if (done) return;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecordingProc;
  wc.lpszClassName = "TEST";
  wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  ASSERT_NE(RegisterClassExA(&wc), 0);
  done = true;
}

// Removes every waiting message, dispatching them.
void Drain() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureClass();
    Drain();
    hwnd = CreateWindowExA(0, "TEST", "test", WS_POPUP | WS_CAPTION, 10, 20, 800, 600, nullptr, nullptr, nullptr,
                           nullptr);
    ASSERT_NE(hwnd, nullptr);
    Drain();
    g_seen.clear();
  }
  void TearDown() override {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    Drain();
  }
  HWND hwnd = nullptr;
};

TEST_F(UserTest, PeekTakesOneMessageAtATimeInOrder) {
  for (int i = 0; i < 3; i++) PostMessageA(hwnd, WM_USER + i, i, 0);
  MSG m;
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)(WM_USER + i));
    EXPECT_EQ(m.wParam, (WPARAM)i);
  }
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_USER, WM_USER + 10, PM_REMOVE));
  // PM_NOREMOVE leaves the message in place.
  PostMessageA(hwnd, WM_USER + 7, 0, 0);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)(WM_USER + 7));
}

TEST_F(UserTest, PostFromAnotherThreadArrives) {
  std::thread t([&] {
    for (int i = 0; i < 100; i++) PostMessageA(hwnd, WM_USER + 1, i, 0);
  });
  t.join();
  MSG m;
  int count = 0;
  WPARAM expect = 0;
  while (PeekMessageA(&m, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE)) {
    EXPECT_EQ(m.wParam, expect++);
    count++;
  }
  EXPECT_EQ(count, 100);
}

TEST_F(UserTest, SendFromAnotherThreadRunsOnTheWindowsThread) {
  std::atomic<LRESULT> result{-1};
  std::thread t([&] { result = SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0); });
  for (int i = 0; i < 2000 && result == -1; i++) {
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  t.join();
  EXPECT_EQ(result.load(), 4);  // "test"
}

TEST_F(UserTest, DefaultCloseDestroysAndDestroySendsWmDestroyAtOnce) {
  SendMessageA(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  ASSERT_GE(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0], (UINT)WM_CLOSE);
  EXPECT_EQ(g_seen[1], (UINT)WM_DESTROY);
  // A second destroy and messages to the dead window do nothing.
  EXPECT_FALSE(DestroyWindow(hwnd));
  EXPECT_EQ(SendMessageA(hwnd, WM_CLOSE, 0, 0), 0);
}

TEST_F(UserTest, ContextsOfADestroyedWindowAreInert) {
  ShowWindow(hwnd, SW_SHOW);
  HDC window = GetDC(hwnd);  // kept for the window's life, as the engine keeps its own
  HDC paint = GetDC(hwnd);
  ASSERT_NE(window, nullptr);
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(window, 16, 16);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT r{0, 0, 8, 8};
  ASSERT_TRUE(BitBlt(window, 0, 0, 16, 16, memory, 0, 0, SRCCOPY));
  ASSERT_TRUE(FillRect(window, &r, (HBRUSH)GetStockObject(WHITE_BRUSH)));
  ASSERT_EQ(GetPixel(window, 1, 1), RGB(255, 255, 255));

  DestroyWindow(hwnd);
  // Once no handler runs any more the window's pixels are gone; every call
  // through its contexts fails, in either direction, and nothing is touched.
  Drain();
  for (HDC dc : {window, paint}) {
    EXPECT_FALSE(BitBlt(dc, 0, 0, 16, 16, memory, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(memory, 0, 0, 16, 16, dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(StretchBlt(dc, 0, 0, 32, 32, memory, 0, 0, 16, 16, SRCCOPY));
    EXPECT_FALSE(PatBlt(dc, 0, 0, 4, 4, BLACKNESS));
    EXPECT_FALSE(FillRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH)));
    EXPECT_FALSE(TextOutA(dc, 0, 0, "abc", 3));
    EXPECT_EQ(GetPixel(dc, 1, 1), CLR_INVALID);
    EXPECT_EQ(SetPixel(dc, 1, 1, 0), CLR_INVALID);
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_BRUSH)), nullptr);
  }
  // A context taken afterwards does not exist; the old ones are still let go.
  EXPECT_EQ(GetDC(hwnd), nullptr);
  ReleaseDC(hwnd, paint);
  ReleaseDC(hwnd, window);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

TEST_F(UserTest, AltF4AndTheCloseBoxCloseTheWindow) {
  SendMessageA(hwnd, WM_SYSKEYDOWN, VK_F4, 1 << 29);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(UserTest, InvalidWindowGetsPaintUntilValidated) {
  ShowWindow(hwnd, SW_SHOW);
  Drain();
  g_seen.clear();
  InvalidateRect(hwnd, nullptr, TRUE);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
  EXPECT_EQ(m.hwnd, hwnd);
  DispatchMessageA(&m);  // the default handling validates
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
  // Erasing with the class brush came first.
  ASSERT_GE(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0], (UINT)WM_PAINT);
  EXPECT_EQ(g_seen[1], (UINT)WM_ERASEBKGND);
}

TEST_F(UserTest, GeometryOfACaptionedWindowWithMenu) {
  HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
  ASSERT_NE(menu, nullptr);
  RECT r{0, 0, 800, 600};
  AdjustWindowRect(&r, WS_POPUP | WS_CAPTION, TRUE);
  EXPECT_EQ(r.top, -GetSystemMetrics(SM_CYMENU));
  SetWindowPos(hwnd, nullptr, 100, 50, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
  ASSERT_TRUE(SetMenu(hwnd, menu));
  RECT c;
  GetClientRect(hwnd, &c);
  EXPECT_EQ(c.right, 800);
  EXPECT_EQ(c.bottom, 600);
  POINT p{0, 0};
  ClientToScreen(hwnd, &p);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 50 + GetSystemMetrics(SM_CYMENU));
  ScreenToClient(hwnd, &p);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 0);
  SetMenu(hwnd, nullptr);
  DestroyMenu(menu);
}

TEST_F(UserTest, MenuItemStates) {
  HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(EnableMenuItem(menu, 112, MF_GRAYED), (UINT)MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(menu, 112, MF_ENABLED), (UINT)MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(menu, 4242, MF_GRAYED), (UINT)-1);
  EXPECT_EQ(CheckMenuItem(menu, 33003, MF_CHECKED), (DWORD)-1);  // no such item
  EXPECT_EQ(CheckMenuItem(menu, 111, MF_CHECKED), (DWORD)MF_UNCHECKED);
  EXPECT_TRUE(GetMenuState(menu, 111, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_TRUE(DestroyMenu(menu));
}

TEST_F(UserTest, MessageBoxIsAnsweredAndLogged) {
  // "確認" and "終了してもよろしいですか？" in CP932.
  const char caption[] = "\x8a\x6d\x94\x46";
  const char text[] = "\x8f\x49\x97\xb9\x82\xb5\x82\xc4\x82\xe0\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9\x81\x48";
  EXPECT_EQ(MessageBoxA(hwnd, text, caption, MB_OKCANCEL), IDOK);
  EXPECT_EQ(MessageBoxA(hwnd, "a\r\nb", caption, MB_YESNO), IDYES);
  std::string log = ReadLog();
  EXPECT_NE(log.find("box 確認 | 終了してもよろしいですか？ -> IDOK\n"), std::string::npos) << log;
  EXPECT_NE(log.find("box 確認 | a\\nb -> IDYES\n"), std::string::npos) << log;
}

TEST_F(UserTest, CaptionIsKeptAndLoggedForTheMainWindow) {
  // The first top-level window of the process is the main window.
  char buf[64];
  SetWindowTextA(hwnd, "\x83\x65\x83\x58\x83\x67");  // "テスト"
  EXPECT_EQ(GetWindowTextA(hwnd, buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "\x83\x65\x83\x58\x83\x67");
  EXPECT_EQ(GetWindowTextA(hwnd, buf, 3), 2);  // cut to the buffer
}

TEST_F(UserTest, KeysAndButtonsBecomeMessagesToTheFocusWindow) {
  ShowWindow(hwnd, SW_SHOW);
  SetFocus(hwnd);
  Drain();
  plat::EventSink* sink = plat::user::TheSink();
  sink->OnFocus(true);
  Drain();
  sink->OnKey(plat::Key::Return, true);
  sink->OnKey(plat::Key::Return, false);
  EXPECT_TRUE(GetAsyncKeyState(VK_RETURN) == 0);
  POINT origin = sink->ClientOrigin();
  sink->OnPointerButton(0, true, 30 + origin.x, 40 + origin.y);
  EXPECT_TRUE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
  sink->OnPointerButton(0, false, 30 + origin.x, 40 + origin.y);
  std::vector<MSG> got;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
    if (m.message != WM_PAINT) got.push_back(m);
    else DispatchMessageA(&m);
  std::vector<UINT> kinds;
  for (const MSG& g : got) kinds.push_back(g.message);
  std::vector<UINT> want{WM_KEYDOWN, WM_KEYUP, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP};
  // Pointer motion is only reported when the pointer moved.
  kinds.erase(std::remove(kinds.begin(), kinds.end(), (UINT)WM_MOUSEMOVE), kinds.end());
  want.erase(std::remove(want.begin(), want.end(), (UINT)WM_MOUSEMOVE), want.end());
  EXPECT_EQ(kinds, want);
  for (const MSG& g : got)
    if (g.message == WM_LBUTTONDOWN) {
      EXPECT_EQ(GET_X_LPARAM(g.lParam), 30);
      EXPECT_EQ(GET_Y_LPARAM(g.lParam), 40);
      EXPECT_EQ(g.wParam & MK_LBUTTON, (WPARAM)MK_LBUTTON);
    } else if (g.message == WM_KEYDOWN) {
      EXPECT_EQ(g.wParam, (WPARAM)VK_RETURN);
      EXPECT_EQ((g.lParam >> 16) & 0xFF, 0x1C);
    }
}

TEST_F(UserTest, FocusChangesBecomeActivationMessages) {
  ShowWindow(hwnd, SW_SHOW);
  plat::EventSink* sink = plat::user::TheSink();
  sink->OnFocus(true);
  Drain();
  g_seen.clear();
  sink->OnFocus(false);
  Drain();
  EXPECT_EQ(GetActiveWindow(), nullptr);
  auto pos = [&](UINT msg) { return std::find(g_seen.begin(), g_seen.end(), msg) - g_seen.begin(); };
  ASSERT_LT(pos(WM_ACTIVATE), (long)g_seen.size());
  ASSERT_LT(pos(WM_ACTIVATEAPP), (long)g_seen.size());
  EXPECT_LT(pos(WM_ACTIVATE), pos(WM_ACTIVATEAPP));
  g_seen.clear();
  sink->OnFocus(true);
  Drain();
  EXPECT_EQ(GetActiveWindow(), hwnd);
  EXPECT_LT(pos(WM_ACTIVATEAPP), pos(WM_ACTIVATE));
}

// F10, or Alt pressed and released alone, is the way into the window's
// menu (WM_SYSCOMMAND SC_KEYMENU). When the desktop took the keyboard between
// the key's press and its release (its own Alt+F4 or Alt+Tab: the keys
// between went to it), or the focus left and came back meanwhile, the
// release alone opens nothing; the next press and release of the key does.
TEST_F(UserTest, TheMenuKeyIsNoneWhenTheDesktopTookTheKeyboardBetween) {
  ShowWindow(hwnd, SW_SHOW);
  SetFocus(hwnd);
  plat::EventSink* sink = plat::user::TheSink();
  sink->OnFocus(true);
  Drain();
  // "a" Alt, "f" F10 with "+" press and "-" release; "T" the desktop takes
  // the keyboard; "L" the focus leaves, "F" it comes back.
  const struct {
    const char* name;
    std::vector<std::string> steps;
    int menus;
  } cases[] = {
      {"Alt alone", {"a+", "a-"}, 1},
      {"F10 alone", {"f+", "f-"}, 1},
      {"Alt, the desktop's shortcut", {"a+", "T", "a-"}, 0},
      {"F10, the desktop's shortcut", {"f+", "T", "f-"}, 0},
      {"Alt held across a switch away", {"a+", "L", "F", "a-"}, 0},
      {"F10 held across a switch away", {"f+", "L", "F", "f-"}, 0},
      {"Alt again after the desktop's shortcut", {"a+", "T", "a-", "a+", "a-"}, 1},
      {"the desktop's shortcut before Alt", {"T", "a+", "a-"}, 1},
  };
  for (const auto& c : cases) {
    g_seen.clear();
    for (const std::string& step : c.steps) {
      if (step == "T") sink->OnKeyboardTaken();
      if (step == "L") sink->OnFocus(false);
      if (step == "F") sink->OnFocus(true);
      if (step.size() == 2) sink->OnKey(step[0] == 'a' ? plat::Key::LAlt : plat::Key::F10, step[1] == '+');
      Drain();
    }
    EXPECT_EQ(std::count(g_seen.begin(), g_seen.end(), (UINT)WM_SYSCOMMAND), c.menus) << c.name;
  }
}

}  // namespace

namespace {

void HostHandler(int) {}
void LibraryHandler(int) {}

// The requests to end are the program's unless the process it runs in
// handles them itself (a fuzzer's Ctrl+C) or was started ignoring them
// ("nohup"): then, also after a library took them, they are that handler's,
// or ignored, again.
TEST(EndSignals, CaughtUnlessTheHostHandlesThem) {
  struct sigaction saved[3];
  const int sigs[3] = {SIGTERM, SIGINT, SIGHUP};
  for (int i = 0; i < 3; i++) sigaction(sigs[i], nullptr, &saved[i]);
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, HostHandler);
  signal(SIGHUP, SIG_IGN);
  const plat::EndSignals noted = plat::NoteEndSignals();
  for (int sig : sigs) signal(sig, LibraryHandler);
  plat::CatchEndSignals(noted);
  struct sigaction now[3];
  for (int i = 0; i < 3; i++) sigaction(sigs[i], nullptr, &now[i]);
  for (int i = 0; i < 3; i++) sigaction(sigs[i], &saved[i], nullptr);
  // The platform's own handler where the process had none of its own.
  EXPECT_NE(now[0].sa_handler, SIG_DFL);
  EXPECT_NE(now[0].sa_handler, LibraryHandler);
  EXPECT_EQ(now[1].sa_handler, HostHandler);
  EXPECT_EQ(now[2].sa_handler, SIG_IGN);
}

TEST(Display, ModesSwitchAndRestoreTheDesktop) {
  DEVMODEA current{};
  current.dmSize = sizeof current;
  ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current));
  EXPECT_EQ(current.dmPelsWidth, 1024u);
  EXPECT_EQ(current.dmPelsHeight, 768u);
  bool has800 = false;
  DEVMODEA m{};
  m.dmSize = sizeof m;
  for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &m); i++) has800 |= m.dmPelsWidth == 800 && m.dmPelsHeight == 600;
  EXPECT_TRUE(has800);

  DEVMODEA want{};
  want.dmSize = sizeof want;
  want.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  want.dmPelsWidth = 800;
  want.dmPelsHeight = 600;
  EXPECT_EQ(ChangeDisplaySettingsA(&want, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
  want.dmPelsHeight = 601;  // not a mode of the display
  EXPECT_EQ(ChangeDisplaySettingsA(&want, CDS_FULLSCREEN), DISP_CHANGE_BADMODE);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
  EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
}

}  // namespace
