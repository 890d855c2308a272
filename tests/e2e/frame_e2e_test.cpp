// The program's frame seen from outside: closing and its question, the menu
// commands, the About dialog, a second copy.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "e2e/run_kiv.h"

namespace {

bool Has(const std::string& log, const std::string& line) {
  for (const std::string& l : Lines(log))
    if (l == line) return true;
  return false;
}

const char kQuitBoxCancel[] = "box 確認 | 終了してもよろしいですか？ -> IDCANCEL";
const char kQuitBoxOk[] = "box 確認 | 終了してもよろしいですか？ -> IDOK";

TEST(Frame, CloseCancelledKeepsRunningAndOkEnds) {
  KivRun r = RunKiv("close", "wait 200\nanswer IDCANCEL\nclose\nwait 500\nclose\nwait 500\n");
  EXPECT_EQ(r.exitCode, 0) << r.log;
  std::vector<std::string> lines = Lines(r.log);
  ASSERT_GE(lines.size(), 3u) << r.log;
  EXPECT_TRUE(Has(r.log, kQuitBoxCancel)) << r.log;
  EXPECT_TRUE(Has(r.log, kQuitBoxOk)) << r.log;
  EXPECT_EQ(lines.back(), "exit 0");
  // The cancelled question came first, and nothing after the program ended.
  size_t cancel = r.log.find(kQuitBoxCancel), ok = r.log.find(kQuitBoxOk);
  EXPECT_LT(cancel, ok);
}

TEST(Frame, EndOfScenarioClosesWithYes) {
  KivRun r = RunKiv("end", "wait 100\nend\n");
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Has(r.log, kQuitBoxOk)) << r.log;
}

TEST(Frame, MenuQuitAsksAndAboutOpens) {
  KivRun r = RunKiv("menu", "wait 100\nmenu 111\nwait 100\nanswer IDCANCEL\nmenu 113\nwait 100\nmenu 113\nwait 200\n");
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Has(r.log, "menu 111")) << r.log;
  EXPECT_TRUE(Has(r.log, "box バージョン情報 | TidewalkLumora\\nVer.1.00\\n(c) Tidewalk -> 1001")) << r.log;
  EXPECT_TRUE(Has(r.log, "menu 113")) << r.log;
  EXPECT_TRUE(Has(r.log, kQuitBoxCancel)) << r.log;
  EXPECT_TRUE(Has(r.log, kQuitBoxOk)) << r.log;
}

TEST(Frame, ReturnToTitleAnsweredNoChangesNothing) {
  KivRun r = RunKiv("title", "wait 100\nanswer IDCANCEL\nmenu 112\nwait 100\nend\n");
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Has(r.log, "box 確認 | タイトルに戻ります。よろしいですか？ -> IDCANCEL")) << r.log;
}

TEST(Frame, SecondCopyEndsAtOnceWithoutWindowOrBox) {
  std::string runtime = WorkDir("single-runtime");
  KivOptions first;
  first.env = {{"XDG_RUNTIME_DIR", runtime}, {"KIV_CLOCK", "real"}};
  KivProcess running = StartKiv("single-first", "wait 6000\nend\n", first);
  // Wait until the first copy shows its window.
  for (int i = 0; i < 1000 && ReadFile(running.logPath).find("caption") == std::string::npos; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  KivOptions second;
  second.env = {{"XDG_RUNTIME_DIR", runtime}};
  KivRun r = RunKiv("single-second", "wait 100\nend\n", second);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Lines(r.log), (std::vector<std::string>{"exit 0"})) << r.log;
  KivRun r1 = WaitKiv(running);
  EXPECT_EQ(r1.exitCode, 0) << r1.log;
  EXPECT_TRUE(Has(r1.log, kQuitBoxOk)) << r1.log;
}

TEST(Frame, AbandonedMutexIsTakenOver) {
  std::string runtime = WorkDir("abandon-runtime");
  KivOptions o;
  o.env = {{"XDG_RUNTIME_DIR", runtime}, {"KIV_CLOCK", "real"}};
  KivProcess crashed = StartKiv("abandon-first", "wait 60000\n", o);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  kill(crashed.pid, SIGKILL);
  WaitKiv(crashed, 10);
  KivRun r = RunKiv("abandon-second", "wait 100\nend\n", o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Has(r.log, kQuitBoxOk)) << r.log;
}

}  // namespace
