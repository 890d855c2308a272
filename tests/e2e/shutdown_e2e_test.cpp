// Every way the program is ended, from inside what the player can open at a
// message prompt, runs the shutdown: the program exits with 0 and has written
// the read marks and the settings. So do the system's requests to end
// (SIGTERM, SIGINT, SIGHUP), without a question.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

// A message window with the window buttons that open screens, the backlog's
// layout, and three lines to wait at.
const char kStart[] =
    "::START\n"
    "mode(1)\n"
    "wnd(1, MEMBER)\n"
    "wnd(0, SIZE, 760, 190)\n"
    "wnd(0, POS, 20, 400)\n"
    "wnd(0, TXT, 40, 78, 6, 0, 4, 30)\n"
    "wnd(0, 5, 0, 0, 760, 190, 0x102040)\n"
    "wnd(0, FRM, \"msgwnd01\", 0, 30)\n"
    "wnd(0, BTN, \"wbtn_auto\", \"savemenu\", 430, 38)\n"
    "wnd(0, BTN, \"wbtn_log\", \"config\", 534, 38)\n"
    "wnd(0, BTN, \"wbtn_auto\", \"quicksave\", 586, 38)\n"
    "wnd(0, BTN, \"wbtn_skip\", \"quickload\", 638, 38)\n"
    "wbl(5, 0, 0, 800, 600, 0x000000, 100)\n"
    "wbl(TXT, 64, 64, 10, 0, 0, 30)\n"
    "wbl(FRM, \"logwnd01\", 0, 0)\n"
    "wbl(BTN, \"lbtn_close\", 4, 704, 512)\n"
    "saveenable\n"
    "loadenable\n"
    "潮風の午後。\n"
    "二行目。\n"
    "三行目。\n";
// The brand logo and the first line.
const char kAtPrompt[] = "wait 4500\n";

// The two files the shutdown writes were written by it: the read marks hold
// a record (the start leaves the file empty) and the settings were written
// after them (the start writes them first).
void ExpectShutdownFiles(const std::string& game) {
  struct stat marks {}, settings {};
  ASSERT_EQ(stat((game + "/save/readal.dat").c_str(), &marks), 0);
  ASSERT_EQ(stat((game + "/save/system.dat").c_str(), &settings), 0);
  EXPECT_GT(marks.st_size, 0);
  EXPECT_EQ(settings.st_size, 1292);
  EXPECT_GE(settings.st_mtim.tv_sec * 1000000000LL + settings.st_mtim.tv_nsec,
            marks.st_mtim.tv_sec * 1000000000LL + marks.st_mtim.tv_nsec);
}

struct Ending {
  const char* name;
  const char* screen;  // opens it at the prompt
  const char* way;     // ends the program from inside it
};

// Yes on the quit question (window mode: client = game coordinates).
#define YES "click left 324 338\nwait 800\n"
const char kCloseYes[] = "close\nwait 500\n" YES;
const char kMenuYes[] = "menu 113\nwait 500\n" YES;
// The question left unanswered: the session ends.
const char kSession[] = "close\nwait 500\nend\n";

const Ending kEndings[] = {
    // The save screen by its hot key and by its window button, the load
    // screen, the settings, the backlog.
    {"SaveKeyCloseYes", "key Z\n", kCloseYes},
    {"SaveKeyMenuYes", "key Z\n", kMenuYes},
    {"SaveKeySessionEnd", "key Z\n", kSession},
    {"SaveButtonCloseYes", "click left 474 450\n", kCloseYes},
    {"SaveButtonMenuYes", "click left 474 450\n", kMenuYes},
    {"SaveButtonSessionEnd", "click left 474 450\n", kSession},
    {"LoadKeyCloseYes", "key X\n", kCloseYes},
    {"LoadKeyMenuYes", "key X\n", kMenuYes},
    {"LoadKeySessionEnd", "key X\n", kSession},
    {"SettingsCloseYes", "click left 578 450\n", kCloseYes},
    {"SettingsMenuYes", "click left 578 450\n", kMenuYes},
    {"SettingsSessionEnd", "click left 578 450\n", kSession},
    {"BacklogCloseYes", "key C\n", kCloseYes},
    {"BacklogMenuYes", "key C\n", kMenuYes},
    {"BacklogSessionEnd", "key C\n", kSession},
    // While another question shows, the quit question is not asked (and
    // the menu's quit is greyed): only the session's end ends the program.
    {"QuickLoadQuestionSessionEnd", "click left 630 450\nwait 500\nclick left 682 450\n", "end\n"},
    {"TitleQuestionSessionEnd", "menu 112\n", "end\n"},
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class EndingFrom : public ::testing::TestWithParam<Ending> {};

TEST_P(EndingFrom, ExitsWithZeroAfterTheShutdownWroteItsFiles) {
  const Ending& e = GetParam();
  const std::string name = std::string("ending-") + e.name;
  KivOptions o;
  o.gameDir = GameWithStart(name, kStart);
  ASSERT_FALSE(::testing::Test::HasFailure());
  // A wheel step the screen does not use is left behind in it.
  KivRun r = RunKiv(name, std::string(kAtPrompt) + e.screen + "wait 1500\nwheel 1\nwait 100\n" + e.way, o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_EQ(Last(r.log), "exit 0") << r.log;
  ExpectShutdownFiles(r.gameDir);
}

INSTANTIATE_TEST_SUITE_P(Table, EndingFrom, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// ---- the system's requests to end --------------------------------------------------------
struct Request {
  const char* name;
  int signal;
  const char* before;  // what the program shows when the request comes
};

const Request kRequests[] = {
    {"TermAtAPrompt", SIGTERM, ""},
    {"InterruptAtAPrompt", SIGINT, ""},
    {"HangUpAtAPrompt", SIGHUP, ""},
    {"TermDuringTheQuitQuestion", SIGTERM, "close\nwait 500\n"},
};

void PrintTo(const Request& q, std::ostream* os) { *os << q.name; }

class EndRequest : public ::testing::TestWithParam<Request> {};

TEST_P(EndRequest, EndsWithoutAQuestionAfterTheShutdown) {
  const Request& q = GetParam();
  const std::string name = std::string("request-") + q.name;
  KivOptions o;
  o.gameDir = GameWithStart(name, kStart);
  ASSERT_FALSE(::testing::Test::HasFailure());
  // On the real clock the program waits for a long time after "ready"
  // (the scenario's end, and a question, would end it on their own).
  o.env = {{"KIV_CLOCK", "real"}};
  KivProcess p = StartKiv(name, std::string(kAtPrompt) + q.before + "capture ready.bmp\nwait 100000\n", o);
  for (int i = 0; i < 6000 && !Has(ReadFile(p.logPath), "capture ready.bmp"); i++) usleep(10000);
  ASSERT_TRUE(Has(ReadFile(p.logPath), "capture ready.bmp")) << ReadFile(p.logPath);
  kill(p.pid, q.signal);
  KivRun r = WaitKiv(p, 60);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Has(r.log, "session end")) << r.log;
  EXPECT_TRUE(Boxes(r.log).empty()) << r.log;
  EXPECT_EQ(Last(r.log), "exit 0") << r.log;
  ExpectShutdownFiles(r.gameDir);
}

INSTANTIATE_TEST_SUITE_P(Table, EndRequest, ::testing::ValuesIn(kRequests),
                         [](const ::testing::TestParamInfo<Request>& info) { return std::string(info.param.name); });

// Started with the hang-up ignored (as "nohup" starts it), the program goes
// on when its terminal closes; the other requests still end it as before.
TEST(EndRequest, AHangUpIgnoredAtTheStartStaysIgnored) {
  const std::string name = "request-ignored-hang-up";
  KivOptions o;
  o.gameDir = GameWithStart(name, kStart);
  ASSERT_FALSE(::testing::Test::HasFailure());
  o.env = {{"KIV_CLOCK", "real"}};
  o.ignored = {SIGHUP};
  KivProcess p = StartKiv(name, std::string(kAtPrompt) + "capture ready.bmp\nwait 100000\n", o);
  for (int i = 0; i < 6000 && !Has(ReadFile(p.logPath), "capture ready.bmp"); i++) usleep(10000);
  ASSERT_TRUE(Has(ReadFile(p.logPath), "capture ready.bmp")) << ReadFile(p.logPath);
  kill(p.pid, SIGHUP);
  // Time for many passes of the main loop, each of which would take a
  // request in.
  usleep(1500000);
  EXPECT_FALSE(Has(ReadFile(p.logPath), "session end")) << ReadFile(p.logPath);
  int status = 0;
  ASSERT_EQ(waitpid(p.pid, &status, WNOHANG), 0) << "the hang-up ended the program\n" << ReadFile(p.logPath);
  kill(p.pid, SIGTERM);
  KivRun r = WaitKiv(p, 60);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Has(r.log, "session end")) << r.log;
  EXPECT_EQ(Last(r.log), "exit 0") << r.log;
  ExpectShutdownFiles(r.gameDir);
}

}  // namespace
