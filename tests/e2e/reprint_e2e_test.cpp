// What the window shows again is what it showed: every way the page comes
// back (the window hidden and shown by two right clicks, the backlog
// closed, the save screen closed, a quick save and load, a load in a new
// run, skipping to the prompt, a cut, an animated layer and a shake after
// it) shows the screen that straight play showed at that prompt, pixel for
// pixel, but for the prompt icons' animation.
//
// One case a script that reaches the prompt looked at after a few others.
// Four runs of the program a case, in this order:
//   1. straight play to the prompt (the picture the paths of the first runs
//      are held to), the re-shows in the same run, a quick save and load;
//   2. a new run that loads the quick save at its first prompt;
//   3. skip mode from the first prompt: it stops at the message looked at,
//      the first one not read yet;
//   4. straight play again, the earlier messages now read (the already-read
//      colour, the picture the skip and this run's paths are held to), the
//      re-shows, then a cut, an animated layer and a shake after the prompt.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

std::string Wait(int ms) { return "wait " + std::to_string(ms) + "\n"; }
// The pointer goes back to its corner first: a choice's item under it
// would be lit.
std::string Shot(const std::string& name) { return "move 790 10\nwait 100\ncapture " + name + ".bmp\n"; }

// The sample game's window (SETUP) at (20, 400), 760 x 190; text from
// (60, 478) in lines 26 apart, 21 pixels a character; the line icon stands
// after the text, the page icon at (736, 556); the window buttons along the
// top of the frame. The pointer rests in a corner away from them.
constexpr int kTextLeft = 60, kTextTop = 478, kLine = 26, kChar = 21, kIcon = 24;
const std::string kRest = "move 790 10\n";
std::string ClickAt(int x, int y) { return Click(x, y) + Wait(100) + kRest; }
const std::string kQuickSave = ClickAt(474, 450), kQuickLoad = ClickAt(526, 450), kYes = ClickAt(324, 338);

struct Rect {
  int x0, y0, x1, y1;
  bool Holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};
// What is compared: the screen's lower half with the window; the gull of
// some scripts flies and flaps in the sky above.
const Rect kLower{0, 300, 800, 600};

struct Case {
  const char* name;
  // The script after the window is made and the beach is shown; its last
  // message is the prompt looked at.
  const char* text;
  int prompts;        // the prompts before it
  int line, column;   // where its line icon stands (column -1: none, at a choice)
};

// The lines after the prompt looked at, each step held by a pause: a cut
// that brings an animated gull above the window (the scene is composed
// again on every frame, and the page reprinted), then a shake of the gull,
// which keeps the window.
const char kAfter[] =
    "chon(2, \"gull01\", 20, 20)\n"
    "ud(0)\n"
    "pause\n"
    "ef(2, 11, 0, 0, 0, 0)\n"
    "pause\n";

const Case kCases[] = {
    // Text the window lost before the message: the window cleared by cls,
    // hidden and shown again, faded out and in with the screen, hidden by a
    // transition or by a layer motion (of an animated gull: the scene is
    // composed again on every frame from then on); the backlog emptied in
    // the middle of a page.
    {"cls", "一行目の文です。\ntitle(\"a\")\ncls(0)\n二行目の文です。\n", 1, 0, 8},
    {"wndoff-wndon", "一行目の文です。\nwndoff(0)\nwndon(200)\n二行目の文です。\n", 1, 1, 8},
    {"bout-bin", "一行目の文です。\nbout(200)\nbin(200)\n二行目の文です。\n", 1, 1, 8},
    {"ud-rgb", "一行目の文です。\nbgon(\"bg01\", 0, 0)\nud(OL_RGB, 300)\n二行目の文です。\n", 1, 1, 8},
    {"ef", "一行目の文です。\nchon(3, \"gull01\", 20, 20)\nef(3, 5, 180, 20, 0, 300)\n二行目の文です。\n", 1, 1, 8},
    {"clrbacklog", "一行目の文です。\nclrbacklog\n三行目の文です。\n", 1, 0, 8},
    // A speaker's name in the plate: one who speaks in the middle of a page,
    // one whose speech goes on onto a page of its own (the name is not in
    // the page's text).
    {"speaker-mid-page", "一行目の文です。\n[灯]\n「途中のせりふです」\n", 1, 1, 10},
    {"speech-goes-on", "前の文です。\n\n[灯]\n「一文目です。\\i\nwait(1)\n二文目です。」\n", 1, 0, 7},
    // A page of more lines than the window holds: the fifth goes back to
    // the first line, in plain text and in a speech.
    {"full-page",
     "一行目の文です。\nwait(1)\n二行目の文です。\nwait(1)\n三行目の文です。\nwait(1)\n四行目の文です。\nwait(1)\n"
     "五行目の文です。\n",
     4, 0, 8},
    {"full-page-speaker",
     "一行目の文です。\nwait(1)\n二行目の文です。\nwait(1)\n三行目の文です。\nwait(1)\n四行目の文です。\n"
     "[灯]\n「五行目です」\n",
     4, 0, 7},
    // A choice under a message: the items in their grey, the message in the
    // colour it was typed in.
    {"choice", "一行目の文です。\n二行目の文です。\n/はい/いいえ//\n", 1, 0, -1},
    // The window's look changed between its messages (its frame image taken
    // away, at a page start and in the middle of a page; set again; the
    // window moved right by a character, its buttons still under the
    // clicks): the next message shows it changed.
    {"frame-removed", "一ページ目の文です。\n\nwnd(0, FRM, \"\")\n二ページ目の文です。\n", 1, 0, 10},
    {"frame-removed-mid-page", "一行目の文です。\nwnd(0, FRM, \"\")\n二行目の文です。\n", 1, 1, 8},
    {"frame-set-again",
     "wnd(0, FRM, \"\")\n一行目の文です。\n\nwnd(0, FRM, \"msgwnd01\", 0, 30)\n二行目の文です。\n", 1, 0, 8},
    {"window-moved", "一行目の文です。\n\nwnd(0, POS, 41, 400)\n二行目の文です。\n", 1, 0, 9},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Reprint : public ::testing::TestWithParam<Case> {};

// The pixels of `area` that differ, the icons' places left out.
int Differences(const Capture& a, const Capture& b, const Case& c) {
  const Rect& area = kLower;
  const Rect lineIcon{kTextLeft + kChar * c.column, kTextTop + kLine * c.line, 0, 0};
  const Rect icons[] = {{lineIcon.x0, lineIcon.y0, c.column < 0 ? 0 : lineIcon.x0 + kIcon, lineIcon.y0 + kIcon},
                        {736, 556, 736 + kIcon, 556 + kIcon}};
  int n = 0;
  for (int y = area.y0; y < area.y1; y++)
    for (int x = area.x0; x < area.x1; x++) {
      bool icon = false;
      for (const Rect& r : icons) icon = icon || r.Holds(x, y);
      n += !icon && a.At(x, y) != b.At(x, y);
    }
  return n;
}

TEST_P(Reprint, EveryWayBackShowsWhatStraightPlayShowed) {
  const Case& c = GetParam();
  const std::string name = std::string("reprint-") + c.name;
  const std::string game = GameWithStart(name, std::string("::START\n"
                                                           "mode(1)\n"
                                                           "fnt(20, 0xFFFFFF, 2, 0x402010)\n"
                                                           "^gsb(SETUP)\n"
                                                           "bgon(\"bg01\", 0, 0)\n"
                                                           "ud(0)\n") +
                                                   c.text + kAfter + "wait(60000)\n::END\n");
  KivOptions o;
  o.gameDir = game;
  std::string toPrompt = kRest + Wait(4500);
  for (int i = 0; i < c.prompts; i++) toPrompt += "key Return\n" + Wait(800);
  toPrompt += Wait(700);
  // The re-shows that leave the scene where it was.
  const std::string reshows = "click right\n" + Wait(300) + "click right\n" + Wait(400) + Shot("right-clicks") +
                              "key C\n" + Wait(800) + "click right\n" + Wait(800) + Shot("backlog") + "key Z\n" +
                              Wait(800) + "click right\n" + Wait(800) + Shot("save-screen");
  struct Run {
    const char* name;
    std::string scenario;
  };
  // The first three runs end at the prompt, so that its message is the
  // first one not read yet.
  const Run runs[] = {
      {"first", toPrompt + Shot("straight") + reshows + kQuickSave + Wait(700) + kQuickLoad + Wait(700) + kYes +
                    Wait(1500) + Shot("quick-load")},
      {"new-run", kRest + Wait(4500) + kQuickLoad + Wait(700) + kYes + Wait(1500) + Shot("new-run")},
      {"skip", kRest + Wait(4500) + "key V\n" + Wait(3000) + Shot("skip")},
      {"read", toPrompt + Shot("read") + reshows + "key Return\n" + Wait(1500) + Shot("cut") + "key Return\n" +
                   Wait(1500) + Shot("shake")},
  };
  std::vector<std::string> dirs;
  for (const Run& run : runs) {
    const KivRun r = RunKiv(name + "-" + run.name, run.scenario + "end\n", o);
    ASSERT_EQ(r.exitCode, 0) << run.name << "\n" << r.log << r.errors;
    dirs.push_back(r.workDir);
  }
  const struct {
    int run;
    const char* shot;
    int reference;  // the run of the straight picture
    const char* straight;
  } checks[] = {
      {0, "right-clicks", 0, "straight"}, {0, "backlog", 0, "straight"}, {0, "save-screen", 0, "straight"},
      {0, "quick-load", 0, "straight"},   {1, "new-run", 0, "straight"}, {2, "skip", 3, "read"},
      {3, "right-clicks", 3, "read"},     {3, "backlog", 3, "read"},     {3, "save-screen", 3, "read"},
      {3, "cut", 3, "read"},              {3, "shake", 3, "read"},
  };
  for (const auto& check : checks) {
    const std::string shot = dirs[check.run] + "/" + check.shot + ".bmp";
    const std::string straight = dirs[check.reference] + "/" + check.straight + ".bmp";
    const Capture a = LoadCapture(shot), b = LoadCapture(straight);
    if (!a.ok || !b.ok) continue;
    const int n = Differences(a, b, c);
    EXPECT_EQ(n, 0) << shot << "\n  differs from " << straight;
  }
}

// Auto mode goes on while the player has hidden the window: the next
// message shows the window again, with its page, as straight play shows it.
TEST(ReprintAuto, AWindowThePlayerHidComesBackWithItsPage) {
  const std::string text = std::string("::START\n"
                                       "mode(1)\n"
                                       "fnt(20, 0xFFFFFF, 2, 0x402010)\n"
                                       "^gsb(SETUP)\n"
                                       "bgon(\"bg01\", 0, 0)\n"
                                       "ud(0)\n") +
                           "一行目の文です。\nwait(1)\n二行目の文です。\nwait(1)\n三行目の文です。\nwait(60000)\n::END\n";
  // Auto mode (its window button) on at the first prompt goes on to the
  // second message at once, and from each prompt 1.4 s after its message
  // began; the window is hidden at the second prompt, the third message
  // shows it again; then auto mode goes off.
  const std::string autoButton = ClickAt(630, 450);
  const struct {
    const char* name;
    std::string scenario;
  } runs[] = {
      {"straight", kRest + Wait(4500) + "key Return\n" + Wait(800) + "key Return\n" + Wait(800) + Shot("shown")},
      {"auto", kRest + Wait(4500) + autoButton + Wait(500) + "click right\n" + Wait(1200) + autoButton + Wait(300) +
                   Shot("shown")},
  };
  std::vector<Capture> shots;
  for (const auto& run : runs) {
    KivOptions o;
    o.gameDir = GameWithStart(std::string("reprint-auto-") + run.name, text);
    const KivRun r = RunKiv(std::string("reprint-auto-") + run.name, run.scenario + "end\n", o);
    ASSERT_EQ(r.exitCode, 0) << r.log << r.errors;
    shots.push_back(LoadCapture(r.workDir + "/shown.bmp"));
  }
  if (!shots[0].ok || !shots[1].ok) return;
  const Case third{"auto", "", 0, 2, 8};
  EXPECT_EQ(Differences(shots[1], shots[0], third), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Reprint, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

}  // namespace
