// A game quick-saved at a prompt and loaded again goes on as it did when it
// was read straight through: the window shows the page as it stood, and one
// click at its prompt brings what followed it then (the next line, the next
// page, the rest of the message, the choice with every item in its place);
// saved at a prompt inside a message, the backlog holds the whole message.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

std::string Wait(int ms) { return "wait " + std::to_string(ms) + "\n"; }
std::string Shot(const std::string& name) { return "capture " + name + ".bmp\n"; }

// The sample game's window (its buttons from SETUP) at (20, 400); text from
// (60, 478), lines 26 apart.
const std::string kAdvance = Click(400, 100);
const std::string kQuickSave = Click(474, 450);
const std::string kQuickLoad = Click(526, 450);
const std::string kYes = Click(324, 338);
constexpr int kTextTop = 478, kLine = 26;
std::string ChoiceItem(int i) { return Click(200, kTextTop + kLine * (1 + i) + 12); }

// The window's text, the prompt icons and the name plate: light pixels.
// Text already read comes back in its own colour, as blue as white.
bool Light(uint32_t c) { return B(c) > 160; }
int WindowDifference(const Capture& a, const Capture& b) { return DifferingBy(a, b, 20, 400, 780, 590, Light); }
// Whether two captures show the same window but for the prompt icon's
// animation: the pixels that differ fit in one cell of an icon.
bool SameWindow(const Capture& a, const Capture& b) {
  int left = 800, top = 600, right = -1, bottom = -1;
  for (int y = 400; y < 590; y++)
    for (int x = 20; x < 780; x++)
      if (Light(a.At(x, y)) != Light(b.At(x, y))) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  return right < left || (right - left < 24 && bottom - top < 24);
}
// The backlog's text: entries without a voice are drawn in cyan.
bool LogText(uint32_t c) { return R(c) < 120 && G(c) > 200 && B(c) > 200; }
int LightOnLine(const Capture& c, int line) {
  const int top = kTextTop + kLine * line;
  return Count(c, 60, top, 660, top + 20, Light);
}

struct Case {
  const char* name;
  const char* text;  // the script after the window is made
  int textSpeed;     // -1: the default (a page at once)
  bool log = false;  // the backlog's only entry is the message of the prompt
};

// In script mode 1 the lines up to a command or an empty line make one
// message; the game is saved at the prompt where the first one waits.
const Case kCases[] = {
    // The end of a message that the next one follows on the same page.
    {"line-prompt",
     "あいうえおかきくけこ\n"
     "さしすせそたちつてと\n"
     "wait(1)\n"
     "なにぬねのはひふへほ\n"
     "まみむめもやゆよ\n",
     -1},
    // The same typed a character at a time.
    {"line-prompt-speed2",
     "あいうえおかきくけこ\n"
     "さしすせそたちつてと\n"
     "wait(1)\n"
     "なにぬねのはひふへほ\n"
     "まみむめもやゆよ\n",
     2},
    // The end of a page: the next page follows on a cleared window.
    {"page-prompt",
     "あいうえおかきくけこ\n"
     "さしすせそたちつてと\n"
     "\n"
     "なにぬねのはひふへほ\n"
     "まみむめもやゆよ\n",
     -1},
    // A prompt inside a message (a page at once passes it): the rest of the
    // message follows.
    {"prompt-inside",
     "あいうえおかきくけこ\n"
     "さしすせそ\\pたちつてと\n"
     "なにぬねのはひふへほ\n",
     2, true},
    // The same in script mode 2, where the load takes the backlog's entry
    // from the typewriter text (the lines, read in while script mode 1 was
    // on, make one message).
    {"prompt-inside-mode2",
     "mode(2)\n"
     "さしすせそ\\pたちつてと\n"
     "なにぬねのはひふへほ\n",
     2, true},
    // A named speaker's line right before a choice.
    {"before-choice",
     "[灯]\n"
     "「ほら、あそこ。何か光ってる」\n"
     "/近づいてみる/やめておく//\n"
     "^if(%reg == 1)\n"
     "secondRoute(1)\n"
     "^endi\n"
     "選んだ。\n",
     -1},
};

TEST(LoadResume, OneClickAtTheRestoredPromptGoesOnAsReadStraightThrough) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("resume-") + c.name;
    const std::string game = GameWithStart(name, std::string("::START\n"
                                                             "mode(1)\n"
                                                             "fnt(20, 0xFFFFFF, 2, 0x402010)\n"
                                                             "^gsb(SETUP)\n") +
                                                     c.text + "wait(60000)\n::END\n");
    if (c.textSpeed >= 0) {
      EXPECT_EQ(system(("mkdir -p '" + game + "/save'").c_str()), 0);
      EXPECT_TRUE(std::ofstream(game + "/save/system.dat", std::ios::binary) << SettingsWith(8, c.textSpeed));
    }
    // Where the backlog is looked at, it is opened by the wheel and left
    // by the right button.
    const auto log = [&](const std::string& name) {
      return c.log ? "wheel 1\n" + Wait(1000) + Shot(name) + "click right\n" + Wait(1000) : std::string();
    };
    // Saved at the first prompt, then one click on; loaded back, and one
    // click.
    std::string s = Wait(4500) + Shot("saved") + kQuickSave + Wait(800) + kAdvance + Wait(1500) + Shot("straight");
    s += log("log-straight") + kQuickLoad + Wait(800) + kYes + Wait(1500) + Shot("loaded") + log("log-loaded");
    s += kAdvance + Wait(1500) + Shot("resumed");
    const bool choice = std::string(c.name) == "before-choice";
    if (choice) s += ChoiceItem(1) + Wait(1500);
    KivOptions o;
    o.gameDir = game;
    const KivRun r = RunKiv(name, s + "close\n" + Wait(500) + kYes + Wait(1000), o);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(Last(r.log), "exit 0") << r.log;
    const std::string dir = r.workDir + "/";
    const Capture saved = LoadCapture(dir + "saved.bmp"), straight = LoadCapture(dir + "straight.bmp");
    const Capture loaded = LoadCapture(dir + "loaded.bmp"), resumed = LoadCapture(dir + "resumed.bmp");
    if (!saved.ok || !straight.ok || !loaded.ok || !resumed.ok) continue;
    // What the click at the saved prompt brought is something else.
    EXPECT_GT(WindowDifference(saved, straight), 300);
    EXPECT_TRUE(SameWindow(saved, loaded));
    EXPECT_TRUE(SameWindow(straight, resumed));
    if (c.log) {
      // The backlog after the load shows the message as read straight
      // through, the text after the prompt too.
      const Capture logStraight = LoadCapture(dir + "log-straight.bmp");
      const Capture logLoaded = LoadCapture(dir + "log-loaded.bmp");
      if (logStraight.ok && logLoaded.ok) {
        EXPECT_GT(Count(logStraight, 40, 40, 700, 400, LogText), 1000);
        EXPECT_LT(DifferingBy(logStraight, logLoaded, 40, 40, 700, 400, LogText), 50);
      }
    }
    if (choice) {
      // Both items where they were, the second one taken by the mouse.
      EXPECT_GT(LightOnLine(resumed, 1), 100);
      EXPECT_GT(LightOnLine(resumed, 2), 100);
      EXPECT_TRUE(Has(r.log, "box デバッグ | コマンド secondRoute は定義されていません。 -> IDOK")) << r.log;
    }
    EXPECT_EQ(Boxes(r.log).size(), choice ? 1u : 0u) << r.log;
  }
}

}  // namespace
