// A saved game shows what straight play showed, pixel for pixel: at the
// prompt where it was saved and at every prompt after it. Each case is a
// story played straight through to a prompt, quick-saved there and played
// on, then quick-loaded in the same run and played on the same way, and
// quick-loaded once more from the first prompt of a new run; the pictures
// at each prompt must be the same in the three.
#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

std::string Wait(int ms) { return "wait " + std::to_string(ms) + "\n"; }

// The sample game's window (SETUP) at (20, 400) with its buttons; the page
// icon at (736, 556), 24 pixels square, the one part of the picture that
// moves while a page waits.
const std::string kAway = "move 790 10\n" + Wait(300);
const std::string kAdvance = Click(400, 80) + Wait(1500) + kAway;
const std::string kQuickSave = Click(474, 450) + Wait(800) + kAway;
const std::string kQuickLoad = Click(526, 450) + Wait(800) + Click(324, 338) + Wait(1500) + kAway;
constexpr int kIconX = 736, kIconY = 556, kIcon = 24;
// The other ways the player shows the same picture again: the window hidden
// and shown by two right clicks, the backlog opened and closed, the save
// screen opened (the window's first button) and closed.
struct Reshow {
  const char* name;
  std::string steps;
};
const Reshow kReshows[] = {
    {"two right clicks", "click right\n" + Wait(500) + "click right\n" + Wait(800)},
    {"the backlog", "wheel 1\n" + Wait(800) + "click right\n" + Wait(800)},
    {"the save screen", Click(370, 450) + Wait(1500) + "click right\n" + Wait(1500) + kAway},
};

// Every case starts at a page of its own that waits at its page icon; a new
// run loads there. Text already read is drawn in the text colour, so that a
// page read before and after a load looks the same.
const char kPrologue[] =
    "::START\n"
    "mode(1)\n"
    "fnt(20, 0xFFFFFF, 2, 0x402010)\n"
    "^gsb(SETUP)\n"
    "readal(0)\n"
    "bgon(\"bg01\", 0, 0)\n"
    "ud(0)\n"
    "はじめの文です。\n"
    "\n";

struct Case {
  const char* name;
  std::string story;  // after the prologue's page
  // The player's steps from the prologue's page to where the game is
  // saved, and from there on (a step ends where the next prompt waits).
  std::vector<std::string> before, after;
  const char* game = nullptr;  // the file GAME, when the story goes there
};

// Two script buttons shown by a cut; a click on the first, at a button wait.
const char kButtons[] =
    "btnset(0, \"tbtn01\", 290, 110, \"はい\", 60, 14)\n"
    "btnset(1, \"tbtn01\", 290, 166, \"いいえ\", 60, 14)\n"
    "ud(0)\n";
const char kButtonAnswer[] = "^if(%reg == 0)\nはいの文です。\n\n^else\nいいえの文です。\n\n^endi\n";
const std::string kFirstButton = Click(400, 130) + Wait(1500) + kAway;
// The first button switched off by `off`, the game saved, the button on.
std::string OffThenOn(const char* off) {
  return std::string(kButtons) + off + "(0)\n一行目の文です。\n\nbtnon(0)\nbtnenable(0)\n" + kButtonAnswer;
}

// Consecutive text lines are one message when the file is read in a mode
// other than 2 and two when it is read in mode 2, whatever mode the file
// sets later; what a line shows tells whether the line before it ran.
const char kModeLines[] =
    "var $t\n$t = \"東\"\n一行目の\\st文です。\n二行目の文です。\\f\n"
    "$t = \"西\"\n三行目の\\st文です。\\f\n$t = \"南\"\n四行目の\\st文です。\\f\n";
const std::string kModeOneGame = std::string("::START\nmode(1)\n") + kModeLines + "wait(60000)\n::END\n";

const Case kCases[] = {
    // The window's quick-save button saves in a pause, which goes on.
    {"pause", "一行目の文です。\npause\n二行目の文です。\n\n", {kAdvance, kAdvance}, {kAdvance}},
    // Saved there with the window cleared by cls: it is shown, and empty.
    {"pause-after-cls", "一行目の文です。\ncls(0)\npause\n二行目の文です。\n\n", {kAdvance, kAdvance}, {kAdvance}},
    // A button switched off when the game is saved, and on again after it.
    {"btnoff-then-btnon", OffThenOn("btnoff"), {kAdvance}, {kAdvance, kFirstButton}},
    {"btnreset-then-btnon", OffThenOn("btnreset"), {kAdvance}, {kAdvance, kFirstButton}},
    // A choice, and a pick of its second item.
    {"choice", "/東へ行く/西へ行く//\n^if(%reg == 1)\n西への文です。\n\n^endi\n", {kAdvance},
     {Click(200, 516) + Wait(1500) + kAway}},
    {"choice-after-text", "どちらへ行こうか。\n/東へ行く/西へ行く//\n^if(%reg == 1)\n西への文です。\n\n^endi\n",
     {kAdvance, kAdvance}, {Click(200, 542) + Wait(1500) + kAway}},
    {"choice-after-speaker", "[灯]\n「どちらへ行こうか」\n/東へ行く/西へ行く//\n^if(%reg == 1)\n西への文です。\n\n^endi\n",
     {kAdvance, kAdvance}, {Click(200, 542) + Wait(1500) + kAway}},
    // A variable named like a list's elements, declared after the list.
    {"variable-named-stack", "stack(\"s1\", \"a\")\nvar $stack\n$stack = \"ぬの\"\n一行目の文です。\n\n\\sstack\n\n",
     {kAdvance}, {kAdvance}},
    // More layers, script buttons and gauges than the game has when the new
    // run loads (SETUP makes 5 layers and 6 buttons, and no gauge).
    {"longer-tables",
     "spr(8)\nbtn(8, MEMBER)\ngg(4, NUM)\nbgon(\"bg01\", 0, 0)\nchon(6, \"ch01\", CENTER, 60, 0, 0)\n"
     "btnset(7, \"tbtn01\", 40, 110, \"はい\", 60, 14)\n"
     "gg(3, SIZE, 200, 16)\ngg(3, POS, 40, 320)\ngg(3, MAX, 100)\ngg(3, VALUE, 60)\ngg(3, COLOR, 0xFF8000)\n"
     "ud(0)\nggon(3)\n一行目の文です。\n\n",
     {kAdvance}, {}},
    // A layer switched on or off, the game saved before the transition
    // that shows it: the screen still shows the layer as it was.
    {"chon-before-the-transition", "chon(1, \"ch01\", CENTER, 60, 0, 0)\n一行目の文です。\n\nud(0)\n二行目の文です。\n\n",
     {kAdvance}, {kAdvance}},
    {"choff-before-the-transition",
     "chon(1, \"ch01\", CENTER, 60, 0, 0)\nud(0)\n一行目の文です。\n\nchoff(1)\n二行目の文です。\n\nud(0)\n"
     "三行目の文です。\n\n",
     {kAdvance, kAdvance}, {kAdvance}},
    {"bgoff-before-the-transition", "bgoff\n一行目の文です。\n\nud(0)\n二行目の文です。\n\n", {kAdvance}, {kAdvance}},
    // The mode changed after the file was read: saved at a message of two
    // lines, at the one after it, and, the other way round, at the second
    // line of what is two messages.
    {"mode-2-after-the-read", std::string("mode(2)\n") + kModeLines, {kAdvance}, {kAdvance, kAdvance}},
    {"mode-2-after-the-read-later", std::string("mode(2)\n") + kModeLines, {kAdvance, kAdvance}, {kAdvance}},
    {"mode-1-after-the-read", "mode(2)\n^go(GAME)\n", {kAdvance, kAdvance}, {kAdvance, kAdvance}, kModeOneGame.c_str()},
    // Saved in a subroutine that changed the mode: the return reads the
    // file again as it was read before the call.
    {"mode-2-in-a-subroutine",
     std::string("^gsb(.SUB)\n") + kModeLines + "wait(60000)\n::SUB\nmode(2)\nサブの文です。\\f\n^ret\n", {kAdvance},
     {kAdvance, kAdvance, kAdvance}},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The pixels that differ between two pictures, but for the page icon.
int Differences(const Capture& a, const Capture& b) {
  int n = 0;
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) {
      const bool icon = x >= kIconX && x < kIconX + kIcon && y >= kIconY && y < kIconY + kIcon;
      n += !icon && a.At(x, y) != b.At(x, y);
    }
  return n;
}

std::string Shots(const std::string& prefix, const std::vector<std::string>& steps) {
  std::string s = "capture " + prefix + "0.bmp\n";
  for (size_t i = 0; i < steps.size(); i++) s += steps[i] + "capture " + prefix + std::to_string(i + 1) + ".bmp\n";
  return s;
}

class EveryPromptAfterASave : public ::testing::TestWithParam<Case> {};

TEST_P(EveryPromptAfterASave, LooksAsInStraightPlay) {
  const Case& c = GetParam();
  const std::string name = std::string("as-played-") + c.name;
  KivOptions o;
  const std::string start = kPrologue + c.story + "wait(60000)\n::END\n";
  if (c.game)
    o.gameDir = GameWithScripts(name, {{"START", start}, {"GAME", c.game}});
  else
    o.gameDir = GameWithStart(name, start);
  // Straight play to the save, on from there; the load in the same run.
  std::string s = Wait(4000) + kAway;
  for (const std::string& step : c.before) s += step;
  s += "capture played0.bmp\n";
  for (size_t i = 0; i < std::size(kReshows); i++) s += kReshows[i].steps + "capture reshown" + std::to_string(i) + ".bmp\n";
  s += kQuickSave;
  for (size_t i = 0; i < c.after.size(); i++) s += c.after[i] + "capture played" + std::to_string(i + 1) + ".bmp\n";
  s += kQuickLoad + Shots("loaded", c.after) + "end\n";
  const KivRun played = RunKiv(name, s, o);
  EXPECT_EQ(played.exitCode, 0) << played.log;
  // A new run loads at the prologue's page.
  const KivRun again = RunKiv(name + "-new-run", Wait(4000) + kAway + kQuickLoad + Shots("loaded", c.after) + "end\n", o);
  EXPECT_EQ(again.exitCode, 0) << again.log;
  for (size_t i = 0; i <= c.after.size(); i++) {
    SCOPED_TRACE("prompt " + std::to_string(i) + " after the save");
    const std::string shot = std::to_string(i) + ".bmp";
    const Capture straight = LoadCapture(played.workDir + "/played" + shot);
    const Capture loaded = LoadCapture(played.workDir + "/loaded" + shot);
    const Capture newRun = LoadCapture(again.workDir + "/loaded" + shot);
    if (!straight.ok || !loaded.ok || !newRun.ok) continue;
    EXPECT_EQ(Differences(straight, loaded), 0) << "loaded in the same run";
    EXPECT_EQ(Differences(straight, newRun), 0) << "loaded in a new run";
  }
  const Capture saved = LoadCapture(played.workDir + "/played0.bmp");
  for (size_t i = 0; i < std::size(kReshows) && saved.ok; i++) {
    const Capture again = LoadCapture(played.workDir + "/reshown" + std::to_string(i) + ".bmp");
    if (again.ok) {
      EXPECT_EQ(Differences(saved, again), 0) << "at the saved prompt, after " << kReshows[i].name;
    }
  }
  EXPECT_EQ(Boxes(played.log).size(), 0u) << played.log;
}

// The case's name with "_" for "-".
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (ch == '-') ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, EveryPromptAfterASave, ::testing::ValuesIn(kCases), CaseName);

}  // namespace

namespace {

// The areas of the two script buttons of kButtons.
struct Area {
  int x0, y0, x1, y1;
};
const Area kButtonAreas[] = {{290, 110, 510, 158}, {290, 166, 510, 214}};

int ButtonDifferences(const Capture& a, const Capture& b) {
  int n = 0;
  for (const Area& r : kButtonAreas) n += Differing(a, b, r.x0, r.y0, r.x1, r.y1);
  return n;
}

// A script button looks the same however it comes to be drawn: by the
// composition of the scene, by the button wait, after the pointer has been
// on it, and pressed, by the button wait and by the window hidden and shown
// again (two right clicks).
TEST(LoadsAsPlayed, ScriptButtonsLookTheSameHoweverTheyAreDrawn) {
  const std::string story = std::string(kPrologue) + kButtons + "一行目の文です。\n\nbtnenable(0)\n" + kButtonAnswer +
                            "wait(60000)\n::END\n";
  KivOptions o;
  o.gameDir = GameWithStart("buttons-look", story);
  const std::string s = Wait(4000) + kAway + kAdvance + "capture composed.bmp\n" + kAdvance + "capture waiting.bmp\n" +
                        "move 400 190\n" + Wait(300) + "capture hovered.bmp\n" + kAway + "capture left.bmp\n" +
                        kFirstButton + "capture pressed.bmp\nclick right\n" + Wait(500) + "click right\n" + Wait(800) +
                        "capture shown-again.bmp\nend\n";
  const KivRun r = RunKiv("buttons-look", s, o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  auto shot = [&](const char* name) { return LoadCapture(r.workDir + "/" + name + ".bmp"); };
  const Capture composed = shot("composed"), waiting = shot("waiting"), hovered = shot("hovered"),
                left = shot("left"), pressed = shot("pressed"), shownAgain = shot("shown-again");
  ASSERT_FALSE(::testing::Test::HasFailure());
  EXPECT_EQ(ButtonDifferences(composed, waiting), 0) << "the button wait";
  EXPECT_GT(ButtonDifferences(waiting, hovered), 1000) << "the pointer on the second button";
  EXPECT_EQ(ButtonDifferences(composed, left), 0) << "the pointer gone from it";
  EXPECT_GT(ButtonDifferences(composed, pressed), 1000) << "the first button pressed";
  EXPECT_EQ(ButtonDifferences(pressed, shownAgain), 0) << "the pressed button shown again";
}

}  // namespace
