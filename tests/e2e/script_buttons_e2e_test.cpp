// Script buttons stay on the screen while they are set: through a quick
// save and load, a screen transition, a cut, rain, the window hidden and
// shown again; and they still show their pressed look and answer.
#include <gtest/gtest.h>

#include <string>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

std::string Wait(int ms) { return "wait " + std::to_string(ms) + "\n"; }

// Two buttons of the title's look (220 x 48) at (290, 110) and (290, 166):
// their inner part, which their picture covers whatever lies under it.
struct Area {
  int x0, y0, x1, y1;
};
const Area kYes{304, 120, 496, 148}, kNo{304, 176, 496, 204};
// The sample game's window (SETUP) with its buttons: quick save, quick load.
const std::string kQuickSave = Click(474, 450), kQuickLoad = Click(526, 450), kYesPanel = Click(324, 338);
const std::string kAdvance = Click(400, 80);

struct Case {
  const char* name;
  const char* script;    // after the buttons are shown and a message waits at its prompt
  const char* scenario;  // at that prompt
  bool message = false;  // the script ends with a message, whose prompt is looked at too
};

const Case kCases[] = {
    {"quick-load", "", ""},
    {"cross-fade", "bgon(\"bg02\", 0, 0)\nud(OL_RGB, 300)\n次の文です。\n", "", true},
    {"blinds", "ud(10, 0)\n次の文です。\n", "", true},
    {"cut", "bgon(\"bg02\", 0, 0)\nud(0)\n次の文です。\n", "", true},
    {"rain", "fall(2)\n次の文です。\n", "", true},
    {"window-hidden-and-shown", "", "click right\nwait 500\nclick right\nwait 500\n"},
    // Straight on from the buttons (shown by a cut) to a transition, with a
    // pause between and no message.
    {"transition-in-straight-play", nullptr, ""},
};

TEST(ButtonsOnScreen, StayWhileTheyAreSet) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const bool straight = c.script == nullptr;
    // The scene starts bare; at a pause the buttons are set and shown.
    const bool load = std::string(c.name) == "quick-load";
    std::string script =
        "::START\nmode(1)\nfnt(20, 0xFFFFFF, 2, 0x402010)\n^gsb(SETUP)\nbgon(\"bg01\", 0, 0)\nud(OL_RGB, 300)\n"
        "pause\n"
        "btnset(0, \"tbtn01\", 290, 110, \"はい\", 60, 14)\n"
        "btnset(1, \"tbtn01\", 290, 166, \"いいえ\", 60, 14)\n";
    if (straight) {
      script += "ud(0)\npause\nbgon(\"bg02\", 0, 0)\nud(OL_RGB, 300)\n";
    } else {
      script += std::string("wndoff(0)\nwndon(300)\nどちらにしますか？\n") + c.script;
    }
    script +=
        "btnenable(0)\n^if(%reg == 0)\ntitle(\"yes\")\n^else\ntitle(\"other\")\n^endi\nwait(60000)\n::END\n";
    KivOptions o;
    o.gameDir = GameWithStart(std::string("buttons-") + c.name, script);
    std::string s = Wait(5000) + "capture bare.bmp\n" + kAdvance + Wait(1500) + "capture before.bmp\n";
    if (load) s += kQuickSave + Wait(800) + kQuickLoad + Wait(800) + kYesPanel + Wait(1500) + "capture loaded.bmp\n";
    s += c.scenario + kAdvance + Wait(1500) + "capture after.bmp\n";
    if (c.message) s += kAdvance + Wait(1000);
    s += "capture waiting.bmp\n" + Click(400, 130) + Wait(300) + "capture pressed.bmp\nend\n";
    const KivRun r = RunKiv(std::string("buttons-") + c.name, s, o);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const Capture bare = LoadCapture(r.workDir + "/bare.bmp");
    const Capture before = LoadCapture(r.workDir + "/before.bmp");
    const Capture after = LoadCapture(r.workDir + "/after.bmp");
    const Capture waiting = LoadCapture(r.workDir + "/waiting.bmp");
    const Capture pressed = LoadCapture(r.workDir + "/pressed.bmp");
    if (!bare.ok || !before.ok || !after.ok || !waiting.ok || !pressed.ok) continue;
    // Shown before, as they are while the scene waits for them.
    for (const Area& a : {kYes, kNo}) {
      EXPECT_GT(Differing(bare, before, a.x0, a.y0, a.x1, a.y1, 24), 2000) << "button at y " << a.y0;
      EXPECT_EQ(Differing(before, after, a.x0, a.y0, a.x1, a.y1, 24), 0) << "button at y " << a.y0;
      EXPECT_EQ(Differing(before, waiting, a.x0, a.y0, a.x1, a.y1, 24), 0) << "button at y " << a.y0;
      if (load) {
        const Capture loaded = LoadCapture(r.workDir + "/loaded.bmp");
        if (loaded.ok) {
          EXPECT_EQ(Differing(before, loaded, a.x0, a.y0, a.x1, a.y1, 24), 0) << "button at y " << a.y0;
        }
      }
    }
    // The click on "はい" shows its pressed look and answers 0; "いいえ" stays.
    EXPECT_GT(Differing(before, pressed, kYes.x0, kYes.y0, kYes.x1, kYes.y1, 24), 2000);
    EXPECT_EQ(Differing(before, pressed, kNo.x0, kNo.y0, kNo.x1, kNo.y1, 24), 0);
    EXPECT_TRUE(Has(r.log, "caption yes")) << r.log;
  }
}

}  // namespace
