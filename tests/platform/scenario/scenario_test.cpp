// A scenario of the headless driver against a window of the test's own: the
// program runs between the commands. After a command that hands it an event,
// the next command comes once it has taken in what the event brought and
// what handling that posted; a wait counts from the event; "key NAME down"
// and "key NAME up" reach it together with the next command.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win.h"
#include "support/headless.h"

namespace {

// Each case is a command that hands the program an event, then the marker
// "wheel N" (N the case's number). The window answers the event's message
// by posting a message of its own ("did ..."), as a program's handler does;
// that comes before the marker. The last two cases: a down and an up reach
// the program together with the marker, before the window's answer; and a
// wait counts from the event (a click's release).
const char kScenario[] =
    "wait 100\n"
    "key A\n"
    "wheel 1\n"
    "click left 10 10\n"
    "wheel 2\n"
    "move 20 20\n"
    "wheel 3\n"
    "wheel 40\n"
    "wheel 4\n"
    "text a\n"
    "wheel 5\n"
    "menu 112\n"
    "wheel 6\n"
    "close\n"
    "wheel 7\n"
    "switch away\n"
    "wheel 8\n"
    "switch back\n"
    "wheel 9\n"
    "key B down\n"
    "key B up\n"
    "wheel 10\n"
    "click left 30 30\n"
    "wait 100\n"
    "wheel 11\n"
    "wait 100000000\n";

// The layer starts with the scenario, which it reads whole at its start.
class ScenarioEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char dir[] = "/tmp/kiv-scenario-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    plat::DriverSettings s;
    s.scenario = std::string(dir) + "/input.scn";
    FILE* f = fopen(s.scenario.c_str(), "w");
    ASSERT_TRUE(f);
    fputs(kScenario, f);
    fclose(f);
    const bool started = kiv_test::StartHeadless(s);
    remove(s.scenario.c_str());
    rmdir(dir);
    ASSERT_TRUE(started);
  }
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new ScenarioEnvironment);

constexpr UINT kDid = WM_APP;

// What the window took in, in order: the events' messages, its own answers
// to them and the markers.
std::vector<std::string> g_seen;
DWORD g_releasedAt = 0, g_lastMarkerAt = 0;

std::string Name(UINT msg, WPARAM wp) {
  switch (msg) {
    case WM_KEYDOWN: return "keydown " + std::string(1, (char)wp);
    case WM_KEYUP: return "keyup " + std::string(1, (char)wp);
    case WM_MOUSEMOVE: return "move";
    case WM_LBUTTONUP: return "release";
    case WM_MOUSEWHEEL: return "wheel " + std::to_string(GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA);
    case WM_IME_ENDCOMPOSITION: return "text";
    case WM_COMMAND: return "command " + std::to_string(LOWORD(wp));
    case WM_CLOSE: return "close";
    case WM_ACTIVATEAPP: return wp ? "focus" : "focus gone";
    default: return "";
  }
}

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kDid) {
    g_seen.push_back("did " + Name((UINT)wp, (WPARAM)lp));
    return 0;
  }
  const std::string name = Name(msg, wp);
  if (!name.empty()) g_seen.push_back(name);
  const bool marker = msg == WM_MOUSEWHEEL && GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA < 40;
  if (marker) g_lastMarkerAt = GetMessageTime();
  if (!name.empty() && !marker) PostMessageA(hwnd, kDid, (WPARAM)msg, (LPARAM)wp);
  if (msg == WM_LBUTTONUP) g_releasedAt = GetMessageTime();
  if (msg == WM_CLOSE) return 0;  // stays open
  return DefWindowProcA(hwnd, msg, wp, lp);
}

TEST(Scenario, TheProgramTakesInEachEventBeforeTheNextCommand) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "SCENARIO";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
  ASSERT_NE(menu, nullptr);
  HWND hwnd = CreateWindowExA(0, "SCENARIO", "scenario", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 800, 620,
                              nullptr, menu, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  ShowWindow(hwnd, SW_SHOW);
  // The focus it came with is not the scenario's.
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  g_seen.clear();
  // The program's loop: a message at a time, a millisecond between.
  for (int ms = 0; ms < 100000 && (g_seen.empty() || g_seen.back() != "wheel 11"); ms++) {
    if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    Sleep(1);
  }
  const std::vector<std::string> expected = {
      "keydown A", "did keydown A", "keyup A", "did keyup A",  // a tap: held, then let go
      "wheel 1",
      "move", "did move", "release", "did release",            // a click where the pointer arrives
      "wheel 2",
      "move", "did move",
      "wheel 3",
      "wheel 40", "did wheel 40",
      "wheel 4",
      "text", "did text",
      "wheel 5",
      "command 112", "did command 112",                        // posted by the menu's handling
      "wheel 6",
      "close", "did close",
      "wheel 7",
      "focus gone", "did focus gone",
      "wheel 8",
      "focus", "did focus",
      "wheel 9",
      "keydown B", "keyup B", "wheel 10", "did keydown B", "did keyup B",  // together, in one step
      "move", "did move", "release", "did release",
      "wheel 11",
  };
  EXPECT_EQ(g_seen, expected);
  EXPECT_EQ(g_lastMarkerAt - g_releasedAt, 100u) << "the wait counts from the release";
  DestroyWindow(hwnd);
  DestroyMenu(menu);
}

}  // namespace
