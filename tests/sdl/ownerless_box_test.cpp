// Message boxes the sdl backend shows alone on a real display, in its one
// window, while no window of the program is shown. Answered by nobody, a
// request to end (SIGTERM, SIGINT, SIGHUP) ends the wait, with a main window
// (hidden, as at the start's colour-depth notice) and without one. Answered,
// the box gives the window back to a hidden or minimised main window as it
// was. Each case wants a process of its own (the session ends once, the main
// window is made once): e2e_sdl_window runs them one by one on its display.
#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "platform/win.h"
#include "sdl/box_on_display.h"

namespace {

struct Case {
  const char* name;
  int signal;
  bool mainWindow;
};

const Case kCases[] = {
    {"TermWithAHiddenMainWindow", SIGTERM, true},
    {"InterruptWithoutAWindow", SIGINT, false},
    {"HangUpWithoutAWindow", SIGHUP, false},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The layer on the sdl backend.
bool StartSdl() {
  plat::DriverSettings s;
  s.driver = plat::Driver::Sdl;
  plat::OverrideSettings(s);
  return plat::StartPlatform();
}

// The main window, made and not shown, 800 x 600 at x, y.
HWND MakeMainWindow(int x, int y) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "MAIN";
  if (!RegisterClassExA(&wc)) return nullptr;
  return CreateWindowExA(0, "MAIN", "main", WS_POPUP | WS_CAPTION, x, y, 800, 600, nullptr, nullptr, nullptr,
                         nullptr);
}

class OwnerlessBox : public ::testing::TestWithParam<Case> {};

TEST_P(OwnerlessBox, EndsOnARequestToEnd) {
  const Case& c = GetParam();
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  // Started as from a terminal: a run in the background of a shell has
  // SIGINT ignored, and the layer rightly keeps a request ignored at the
  // start ignored.
  signal(c.signal, SIG_DFL);
  ASSERT_TRUE(StartSdl());
  if (c.mainWindow) {
    ASSERT_TRUE(MakeMainWindow(0, 0));
  }
  // A box that waits for ever fails the run by the alarm.
  alarm(120);
  // The request comes while the box shows.
  std::atomic<bool> shown{false};
  std::thread request([&] {
    shown = WaitForBoxOnTheDisplay("notice", 60);
    kill(getpid(), c.signal);
  });
  const int answer = MessageBoxA(nullptr, "no owner", "notice", MB_OK);
  request.join();
  alarm(0);
  EXPECT_TRUE(shown) << "the box did not show";
  EXPECT_EQ(answer, IDOK);
  plat::StopPlatform(0);
}

INSTANTIATE_TEST_SUITE_P(Table, OwnerlessBox, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The backend's window (the only one the process has).
SDL_Window* BackendWindow() {
  for (Uint32 id = 1; id < 16; id++)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  return nullptr;
}

struct Unshown {
  const char* name;
  bool minimised;  // shown, then minimised; else never shown
};

const Unshown kUnshown[] = {{"NotShownYet", false}, {"Minimised", true}};

void PrintTo(const Unshown& c, std::ostream* os) { *os << c.name; }

class BoxOverAnUnshownWindow : public ::testing::TestWithParam<Unshown> {};

// The box takes the window while it shows; answered (Return, through the
// display's event queue), the window is the main window's again: its title,
// its place, hidden while the main window is not shown, there while it is
// minimised (on the desktop's task bar, not withdrawn from it).
TEST_P(BoxOverAnUnshownWindow, GivesTheWindowBack) {
  const Unshown& c = GetParam();
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  ASSERT_TRUE(StartSdl());
  HWND main = MakeMainWindow(100, 80);
  ASSERT_TRUE(main);
  if (c.minimised) {
    ShowWindow(main, SW_SHOW);
    ShowWindow(main, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(main));
  }
  SDL_Window* window = BackendWindow();
  ASSERT_TRUE(window);
  alarm(120);
  std::atomic<bool> answered{false}, shown{false};
  // The player presses Return once the box shows, again until it goes.
  std::thread player([&] {
    shown = WaitForBoxOnTheDisplay("notice", 60);
    while (!answered) {
      for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(window);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = SDL_SCANCODE_RETURN;
        e.key.keysym.sym = SDLK_RETURN;
        SDL_PushEvent(&e);
      }
      usleep(300000);
    }
  });
  const int answer = MessageBoxA(c.minimised ? main : nullptr, "alone", "notice", MB_OK);
  answered = true;
  player.join();
  alarm(0);
  EXPECT_TRUE(shown) << "the box did not show";
  EXPECT_EQ(answer, IDOK);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "main");
  int x = 0, y = 0, width = 0, height = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &width, &height);
  EXPECT_EQ(std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height),
            "100,80 800x600");
  EXPECT_EQ((SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN) != 0, !c.minimised);
  EXPECT_EQ(IsIconic(main) != 0, c.minimised);
  plat::StopPlatform(0);
}

INSTANTIATE_TEST_SUITE_P(Table, BoxOverAnUnshownWindow, ::testing::ValuesIn(kUnshown),
                         [](const ::testing::TestParamInfo<Unshown>& info) { return std::string(info.param.name); });

}  // namespace
