// The player's presses as the program takes them in, played headless on
// small games of the tests' own: a key tapped faster than the program reads
// it, and a click at a place the pointer has only just reached (a tablet pen
// or a touch screen brings the pointer and the press together) on script
// buttons, on a choice's items and on the message window's buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

// Past the brand logo.
const char kAfterLogo[] = "wait 4000\n";

// The sample game's message window: at (20, 400), text from (60, 478) in
// lines 26 pixels apart; its buttons "automode" at (606, 438) and "calllog"
// at (710, 438), 52 pixels apart.
const char kWindow[] =
    "wnd(1, MEMBER)\n"
    "wnd(0, SIZE, 760, 190)\n"
    "wnd(0, POS, 20, 400)\n"
    "wnd(0, TXT, 40, 78, 6, 0, 4, 30)\n"
    "wnd(0, 5, 0, 0, 760, 190, 0x102040)\n"
    "wnd(0, FRM, \"msgwnd01\", 0, 30)\n"
    "wnd(0, FP, \"pageicon\", 716, 156)\n"
    "wnd(0, PP, \"lineicon\")\n"
    "wnd(0, BTN, \"wbtn_auto\", \"automode\", 586, 38)\n"
    "wnd(0, BTN, \"wbtn_skip\", \"startskip\", 638, 38)\n"
    "wnd(0, BTN, \"wbtn_log\", \"calllog\", 690, 38)\n";

// A game whose START shows the window (with `withWindow`) and runs `body`.
std::string Game(const std::string& name, const std::string& body, bool withWindow = true) {
  return GameWithStart(name, std::string("::START\nmode(1)\ntitle(\"入力\")\n") + (withWindow ? kWindow : "") + body +
                                 "wait(60000)\n::END\n");
}

std::vector<std::string> Memos(const KivRun& r) { return ::Memos(r.log, "入力"); }

using Strings = std::vector<std::string>;

// A key let go before the program read it again still counts: each tap
// turns one page.
TEST(Input, AKeyTappedBetweenTwoReadsTurnsOnePage) {
  KivOptions o;
  o.gameDir = Game("input-tap", "memo(\"一\")\n一ページ目。\n\nmemo(\"二\")\n二ページ目。\n\nmemo(\"三\")\n");
  const char kTap[] = "key Return down\nkey Return up\nwait 1500\n";
  const KivRun r = RunKiv("input-tap", std::string(kAfterLogo) + "wait 1500\n" + kTap + kTap + "end\n", o);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_EQ(Memos(r), (Strings{"一", "二", "三"})) << r.log;
}

// The pointer rests on one script button, then the press comes at the other.
TEST(Input, AClickWhereThePointerHasJustArrivedTakesTheScriptButtonThere) {
  KivOptions o;
  o.gameDir = Game("input-buttons",
                   "btn(2, MEMBER)\n"
                   "btnset(0, \"tbtn01\", 290, 110, \"上\", 90, 14)\n"
                   "btnset(1, \"tbtn01\", 290, 222, \"下\", 90, 14)\n"
                   "btnenable(0)\n"
                   "^sw(%reg)\n^case(0)\n\tmemo(\"上\")\n^case(1)\n\tmemo(\"下\")\n^ends\n",
                   false);
  const KivRun r =
      RunKiv("input-buttons", std::string(kAfterLogo) + "move 400 134\nwait 300\nclick left 400 246\nwait 1000\nend\n", o);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_EQ(Memos(r), Strings{"下"}) << r.log;
}

// The question's line prompt is clicked away; the pointer rests on the first
// item of the choice, then the press comes at the second: the highlight
// follows the press, and the second is chosen.
TEST(Input, AClickWhereThePointerHasJustArrivedChoosesTheItemThere) {
  KivOptions o;
  o.gameDir = Game("input-choice",
                   "memo(\"問い\")\nどちらへ行く？\n/左へ/右へ//\n"
                   "^sw(%reg)\n^case(0)\n\tmemo(\"左\")\n^case(1)\n\tmemo(\"右\")\n^ends\n");
  const KivRun r = RunKiv("input-choice",
                          std::string(kAfterLogo) + "wait 1500\nclick left 400 100\nwait 1500\nmove 200 516\nwait 300\n" +
                              "click left 200 542\nwait 1000\nend\n",
                          o);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_EQ(Memos(r), (Strings{"問い", "右"})) << r.log;
}

// The pointer rests on the window's backlog button, then the press comes at
// its auto-mode button: auto mode turns the page without another click
// (once the pointer is off the buttons, which hold an automatic advance back).
TEST(Input, AClickWhereThePointerHasJustArrivedTakesTheWindowButtonThere) {
  KivOptions o;
  o.gameDir = Game("input-window-button", "memo(\"一\")\n一ページ目。\n\nmemo(\"二\")\n");
  const KivRun r = RunKiv("input-window-button",
                          std::string(kAfterLogo) + "wait 1500\nmove 724 450\nwait 300\nclick left 630 450\nmove 400 100\nwait 12000\nend\n", o);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_EQ(Memos(r), (Strings{"一", "二"})) << r.log;
}

}  // namespace
