// The program's frame seen from outside: closing and its question (the
// yes/no picture, or the message box when the picture is missing), the menu
// commands, the About dialog, a second copy.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

const char kQuitBoxCancel[] = "box 確認 | 終了してもよろしいですか？ -> IDCANCEL";
const char kQuitBoxOk[] = "box 確認 | 終了してもよろしいですか？ -> IDOK";
// The brand logo plays for about 3.5 s at start; a scenario that acts on the
// game waits it out first.
const char kAfterLogo[] = "wait 4000\n";
// The buttons of the yes/no question (window mode: client = game coordinates).
const char kYes[] = "click left 324 338\n";
const char kNo[] = "click left 476 338\n";

// The question's panel (228, 220, 344x160) shows: a bright rim, a deep blue
// inside, and the two buttons.
void ExpectQuestion(const Capture& q, const std::string& what) {
  ASSERT_EQ(q.w, 800) << what;
  for (auto [x, y] : {std::pair{229, 300}, {400, 221}, {570, 300}}) {
    uint32_t rim = q.At(x, y);
    EXPECT_GT(Brightness(rim), 3 * 150) << what << " rim at " << x << "," << y;
  }
  for (auto [x, y] : {std::pair{250, 360}, {550, 240}, {400, 370}}) {
    uint32_t inside = q.At(x, y);
    EXPECT_GT(B(inside), 40) << what;
    EXPECT_GT(B(inside), R(inside) + 25) << what;
  }
  for (int x : {290, 510}) EXPECT_GT(B(q.At(x, 330)), 100) << what << " button at " << x;
}

TEST(Frame, CloseAsksTheQuestionNoKeepsRunningYesEnds) {
  const std::string dir = WorkDir("close-shots");
  KivRun r = RunKiv("close", std::string(kAfterLogo) + "capture " + dir + "/before.bmp\nclose\nwait 300\ncapture " +
                                 dir + "/question.bmp\n" + kNo + "wait 500\nclose\nwait 300\n" + kYes + "wait 500\n");
  EXPECT_EQ(r.exitCode, 0) << r.log;
  std::vector<std::string> lines = Lines(r.log);
  ASSERT_FALSE(lines.empty()) << r.log;
  EXPECT_EQ(lines.back(), "exit 0");
  // The answers came from the picture question: no box, and the program
  // ended by the Yes, not by the session's end.
  EXPECT_TRUE(Boxes(r.log).empty()) << r.log;
  EXPECT_FALSE(Has(r.log, "session end")) << r.log;
  EXPECT_EQ(Count(r.log, "capture " + dir + "/question.bmp"), 1u) << r.log;

  Capture before = ReadCapture(dir + "/before.bmp"), question = ReadCapture(dir + "/question.bmp");
  ExpectQuestion(question, "quit");
  // Around the panel the game's picture is darkened, never brightened.
  ASSERT_EQ(before.w, 800);
  int darker = 0, brighter = 0;
  for (int y = 0; y < 600; y += 10)
    for (int x = 0; x < 800; x += 10) {
      if (x >= 220 && x <= 580 && y >= 210 && y <= 390) continue;
      int b0 = Brightness(before.At(x, y));
      int b1 = Brightness(question.At(x, y));
      darker += b1 < b0;
      brighter += b1 > b0 + 6;
    }
  EXPECT_GT(darker, 100);
  EXPECT_EQ(brighter, 0);
}

TEST(Frame, EndOfScenarioLeavesTheQuestionOpenAndTheSessionEnds) {
  KivRun r = RunKiv("end", std::string(kAfterLogo) + "end\n");
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Has(r.log, "session end")) << r.log;
  EXPECT_TRUE(Boxes(r.log).empty()) << r.log;
  std::vector<std::string> lines = Lines(r.log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "exit 0");
}

TEST(Frame, WithoutItsPictureTheQuitQuestionIsAMessageBox) {
  std::string game = CopyGame("close-box");
  ASSERT_EQ(system(("rm -f '" + game + "/GRP/end_yn.abm'").c_str()), 0);
  KivOptions o;
  o.gameDir = game;
  KivRun r = RunKiv("close-box", std::string(kAfterLogo) + "answer IDCANCEL\nclose\nwait 500\nclose\nwait 500\n", o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_EQ(Boxes(r.log), (std::vector<std::string>{kQuitBoxCancel, kQuitBoxOk})) << r.log;
  std::vector<std::string> lines = Lines(r.log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "exit 0");
  EXPECT_FALSE(Has(r.log, "session end")) << r.log;
}

TEST(Frame, MenuQuitAsksAndAboutOpens) {
  KivRun r = RunKiv("menu", std::string(kAfterLogo) + "menu 111\nwait 100\nmenu 113\nwait 300\n" + kNo +
                                "wait 300\nmenu 113\nwait 300\n" + kYes + "wait 500\n");
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Has(r.log, "menu 111")) << r.log;
  EXPECT_TRUE(Has(r.log, "box バージョン情報 | TidewalkLumora\\nVer.1.00\\n(c) Tidewalk -> 1001")) << r.log;
  EXPECT_EQ(Count(r.log, "menu 113"), 2u) << r.log;
  EXPECT_EQ(Boxes(r.log).size(), 1u) << r.log;
  EXPECT_FALSE(Has(r.log, "session end")) << r.log;
}

// The window's menu from the keyboard, as a player without a mouse opens it:
// F10, or Alt pressed and released alone, highlights the first title of the
// bar; Down opens its pop-up at the first item, Right goes to the next
// title, Return opens a title's pop-up (first item) or chooses the item;
// Escape goes from a pop-up back to its title and from a title out of the
// menu. In the window and in the scaled full screen, where the bar is not
// shown. The version box of "ヘルプ" shows that the choice arrived.
TEST(Frame, TheMenuOpensFromTheKeyboardInTheWindowAndTheScaledFullScreen) {
  const char kVersion[] = "box バージョン情報 | TidewalkLumora\\nVer.1.00\\n(c) Tidewalk -> 1001";
  const struct {
    const char* name;
    int mode;
    const char* keys;  // the player's keys, a pass of the program apart
    bool opens;
  } cases[] = {
      {"f10", 0, "F10 Right Down Return", true},
      {"alt", 0, "Alt Right Return Return", true},
      {"f10-scaled", 1, "F10 Right Down Return", true},
      {"alt-scaled", 1, "Alt Right Return Return", true},
      // Escape in the open pop-up: back to the title, where Right and Return
      // open the next one.
      {"escape-to-title", 0, "F10 Down Escape Right Return Return", true},
      // Escape at a title, a second Alt, F10 again: out of the menu.
      {"escape-out", 0, "F10 Escape Right Return Return", false},
      {"alt-twice", 0, "Alt Alt Right Return Return", false},
      {"f10-twice", 1, "F10 F10 Right Return Return", false},
      // Alt with another key is no way into the menu.
      {"alt-with-a-key", 0, "Alt:down X Alt:up Right Return Return", false},
  };
  for (const auto& c : cases) {
    const std::string name = std::string("menu-keys-") + c.name;
    SCOPED_TRACE(name);
    std::string game = CopyGame(name);
    std::filesystem::create_directories(game + "/save");
    std::ofstream(game + "/save/system.dat", std::ios::binary) << SettingsWith(0, c.mode);
    KivOptions o;
    o.gameDir = game;
    std::string keys;
    std::istringstream words(c.keys);
    for (std::string k; words >> k;) {
      const size_t colon = k.find(':');
      keys += "key " + (colon == std::string::npos ? k : k.substr(0, colon) + " " + k.substr(colon + 1)) + "\nwait 50\n";
    }
    KivRun r = RunKiv(name, std::string(kAfterLogo) + keys + "wait 500\nend\n", o);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(Count(r.log, "menu 111"), c.opens ? 1u : 0u) << r.log;
    EXPECT_EQ(Has(r.log, kVersion), c.opens) << r.log;
    EXPECT_EQ(WithPrefix(r.log, "menu ").size(), c.opens ? 1u : 0u) << r.log;
  }
}

TEST(Frame, ReturnToTitleAnsweredNoChangesNothing) {
  const std::string dir = WorkDir("title-shots");
  KivRun r = RunKiv("title", std::string(kAfterLogo) + "menu 112\nwait 300\ncapture " + dir + "/title.bmp\n" + kNo +
                                 "wait 300\nclose\nwait 300\ncapture " + dir + "/quit.bmp\n" + kYes + "wait 500\n");
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Boxes(r.log).empty()) << r.log;
  // No return to the title: its script would show its memo in the caption.
  for (const std::string& line : Lines(r.log)) EXPECT_EQ(line.find("タイトル"), std::string::npos) << line;
  EXPECT_FALSE(Has(r.log, "session end")) << r.log;
  // Both questions are pictures of the same panel that differ in their text
  // (by more than 12 steps over the three channels).
  Capture title = ReadCapture(dir + "/title.bmp"), quit = ReadCapture(dir + "/quit.bmp");
  ExpectQuestion(title, "title");
  ExpectQuestion(quit, "quit");
  ASSERT_EQ(title.w, 800);
  ASSERT_EQ(quit.w, 800);
  EXPECT_GT(Differing(title, quit, 268, 250, 268 + 264, 250 + 40, 12), 200);
  // The Yes button (the pointer is on No in the second).
  EXPECT_EQ(Differing(title, quit, 276, 322, 276 + 96, 322 + 32, 12), 0);
}

TEST(Frame, SecondCopyEndsAtOnceWithoutWindowOrBox) {
  std::string runtime = WorkDir("single-runtime");
  KivOptions first;
  first.env = {{"XDG_RUNTIME_DIR", runtime}, {"KIV_CLOCK", "real"}};
  KivProcess running = StartKiv("single-first", std::string("wait 6000\nclose\nwait 3000\n") + kYes + "wait 2000\n", first);
  // Wait until the first copy shows its window (it holds the mutex by then).
  for (int i = 0; i < 6000 && ReadFile(running.logPath).find("caption") == std::string::npos; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(ReadFile(running.logPath).find("caption"), std::string::npos) << ReadFile(running.logPath);
  KivOptions second;
  second.env = {{"XDG_RUNTIME_DIR", runtime}};
  KivRun r = RunKiv("single-second", "wait 100\nend\n", second);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Lines(r.log), (std::vector<std::string>{"exit 0"})) << r.log;
  // The first copy runs on: on a real clock its question may come late on a
  // loaded machine, so only its normal end is checked.
  KivRun r1 = WaitKiv(running);
  EXPECT_EQ(r1.exitCode, 0) << r1.log;
  EXPECT_EQ(Last(r1.log), "exit 0") << r1.log;
}

TEST(Frame, AbandonedMutexIsTakenOver) {
  std::string runtime = WorkDir("abandon-runtime");
  KivOptions o;
  o.env = {{"XDG_RUNTIME_DIR", runtime}, {"KIV_CLOCK", "real"}};
  KivProcess crashed = StartKiv("abandon-first", "wait 60000\n", o);
  // Killed once it holds the mutex: its window exists by then.
  for (int i = 0; i < 600 && ReadFile(crashed.logPath).find("caption ") == std::string::npos; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_NE(ReadFile(crashed.logPath).find("caption "), std::string::npos) << ReadFile(crashed.logPath);
  kill(crashed.pid, SIGKILL);
  WaitKiv(crashed, 10);
  // Closed during the brand logo: the question shows over it. The second
  // copy runs on the virtual clock, so that a loaded machine cannot make
  // the click come before the question.
  KivOptions second;
  second.env = {{"XDG_RUNTIME_DIR", runtime}};
  KivRun r = RunKiv("abandon-second", std::string("wait 100\nclose\nwait 500\n") + kYes + "wait 1000\n", second);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Boxes(r.log).empty()) << r.log;
  EXPECT_FALSE(Has(r.log, "session end")) << r.log;
  EXPECT_EQ(Last(r.log), "exit 0") << r.log;
}

}  // namespace
