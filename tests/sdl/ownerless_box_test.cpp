// A message box with no owner window, shown by the sdl backend on a real
// display and answered by nobody: a request to end (SIGTERM, SIGINT, SIGHUP)
// ends its wait, with a main window (hidden, as at the start's colour-depth
// notice) and without one. Each case wants a process of its own (the session
// ends once): e2e_sdl_window runs them one by one on its display.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "platform/win.h"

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

class OwnerlessBox : public ::testing::TestWithParam<Case> {};

TEST_P(OwnerlessBox, EndsOnARequestToEnd) {
  const Case& c = GetParam();
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no display";
  plat::DriverSettings s;
  s.driver = plat::Driver::Sdl;
  plat::OverrideSettings(s);
  ASSERT_TRUE(plat::StartPlatform());
  if (c.mainWindow) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "OWNERLESS";
    ASSERT_TRUE(RegisterClassExA(&wc));
    ASSERT_TRUE(CreateWindowExA(0, "OWNERLESS", "main", WS_POPUP | WS_CAPTION, 0, 0, 800, 600, nullptr, nullptr,
                                nullptr, nullptr));
  }
  // A box that waits for ever fails the run by the alarm.
  alarm(30);
  std::thread request([&] {
    usleep(800000);
    kill(getpid(), c.signal);
  });
  const int answer = MessageBoxA(nullptr, "no owner", "notice", MB_OK);
  request.join();
  alarm(0);
  EXPECT_EQ(answer, IDOK);
  plat::StopPlatform(0);
}

INSTANTIATE_TEST_SUITE_P(Table, OwnerlessBox, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
