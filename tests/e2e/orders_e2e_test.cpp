// Steps in the orders authors put them in, played headless on small games of
// the tests' own: choice lists and script-button menus right after a pick,
// buttons switched off with no window fade after them, a choice list after
// a message that ended its page without a prompt, a speaker in the middle
// of a page, a save inside a macro, and a gauge shown before a transition,
// before the window shows and across a load.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

// The brand logo plays for about 3.5 s; the scene's own fade-in takes 300 ms.
const char kAfterLogo[] = "wait 4500\n";

// The sample game's message window (text from 60, 478, lines 26 pixels
// apart, 21 pixels a character) with its quick-save and quick-load buttons,
// two script buttons' records, and a background faded in.
const std::string kScene = std::string(kMessageWindowLines) +
                           "title(\"順\")\n"
                           "wnd(0, BTN, \"wbtn_qsave\", \"quicksave\", 430, 38)\n"
                           "wnd(0, BTN, \"wbtn_qload\", \"quickload\", 482, 38)\n"
                           "btn(2, MEMBER)\n"
                           "spr(1)\n"
                           "bgon(\"bg01\", 0, 0)\n"
                           "ud(OL_RGB, 300)\n";
constexpr int kTextLeft = 60, kTextTop = 478, kLine = 26, kCell = 21;
// The window buttons' middles.
const char kQuickSave[] = "move 474 450\nwait 200\nclick left 474 450\nwait 500\n";
const char kQuickLoad[] = "move 526 450\nwait 200\nclick left 526 450\nwait 500\n"
                          // yes on the question
                          "click left 324 338\nwait 1500\n";

// Two script buttons of the title's picture (220 x 48 a cell) at (290, 110)
// and (290, 166), shown as the sample's title shows its menu: the window
// hidden, faded in with the buttons, a message without a prompt, the wait.
struct Rect {
  int x, y, w, h;
};
const Rect kButton[2] = {{290, 110, 220, 48}, {290, 166, 220, 48}};
std::string Menu(const char* first, const char* second) {
  return std::string("btnset(0, \"tbtn01\", 290, 110, \"") + first + "\", 60, 14)\n" +
         "btnset(1, \"tbtn01\", 290, 166, \"" + second + "\", 60, 14)\n" +
         "wndoff(0)\nwndon(300)\nどこへ行く？\\i\nbtnenable(0)\n";
}
std::string ClickAt(int x, int y) {
  const std::string at = std::to_string(x) + " " + std::to_string(y);
  return "move " + at + "\nwait 300\nclick left " + at + "\nwait 600\n";
}
std::string ClickButton(int n) { return ClickAt(400, kButton[n].y + 24); }
// Item n of a choice list whose first item stands on text line `first`.
std::string ClickItem(int first, int n) { return ClickAt(200, kTextTop + kLine * (first + n) + 12); }

// The game: START with the scene and then `body`.
std::string Game(const std::string& name, const std::string& body) {
  return GameWithStart(name, "::START\n" + kScene + body + "wait(60000)\n::END\n");
}

// memo(TAGn) for the value n of reg (0 to 2): the caption tells the pick.
std::string MemoOfReg(const std::string& tag) {
  std::string s = "^sw(%reg)\n";
  for (int n = 0; n < 3; n++) s += "^case(" + std::to_string(n) + ")\n\tmemo(\"" + tag + std::to_string(n) + "\")\n";
  return s + "^ends\n";
}
std::vector<std::string> Memos(const KivRun& r) { return ::Memos(r.log, "順"); }
using Strings = std::vector<std::string>;

bool Text(uint32_t c) { return White(c) || Grey(c); }
// More than a character's anti-aliased edges show (one in white or grey
// has about 25 such pixels).
constexpr int kSomeText = 15;
// Text pixels (white or the items' grey) on text line `line` from x0 to x1.
int TextOn(const Capture& c, int line, int x0 = kTextLeft, int x1 = kTextLeft + 30 * kCell) {
  const int top = kTextTop + kLine * line;
  return Count(c, x0, top, x1, top + 22, Text);
}
int Changed(const Capture& a, const Capture& b, const Rect& r) { return Differing(a, b, r.x, r.y, r.x + r.w, r.y + r.h, 6); }
// The same inside a button's round ends, where its caption is: the looks of
// the ends' blended rims differ with what the button was drawn over.
int ChangedInside(const Capture& a, const Capture& b, const Rect& r) {
  return Changed(a, b, Rect{r.x + 40, r.y + 6, r.w - 80, r.h - 12});
}

KivRun Play(const std::string& name, const std::string& body, const std::string& scenario) {
  KivOptions o;
  o.gameDir = Game(name, body);
  KivRun r = RunKiv(name, std::string(kAfterLogo) + scenario + "end\n", o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  return r;
}
Capture Shot(const KivRun& r, const std::string& name) { return LoadCapture(r.workDir + "/" + name + ".bmp"); }

// ---- what follows a pick -----------------------------------------------------------------

// Three lists in a row, picked by the mouse, the mouse and the keys: each
// shows whole at once, the first under its question, the others from the
// top of the page the pick started.
TEST(Orders, ChoiceListsInARowShowAndTakeTheMouseAndTheKeys) {
  const KivRun r = Play("orders-lists",
                       "どうする？\n/話す/調べる//\n" + MemoOfReg("a") + "/右へ/左へ/戻る//\n" + MemoOfReg("b") +
                           "/上/下//\n" + MemoOfReg("c"),
                       "key Return\nwait 500\ncapture first.bmp\n" + ClickItem(1, 1) + "capture second.bmp\n" +
                           ClickItem(0, 2) + "capture third.bmp\n" + "key Down\nwait 200\nkey Down\nwait 200\n" +
                           "key Return\nwait 600\n");
  EXPECT_EQ(Memos(r), (Strings{"a1", "b2", "c1"})) << r.log;
  const Capture first = Shot(r, "first"), second = Shot(r, "second"), third = Shot(r, "third");
  if (!first.ok || !second.ok || !third.ok) return;
  for (int line : {0, 1, 2}) EXPECT_GT(TextOn(first, line), kSomeText) << "first list, line " << line;
  for (int line : {0, 1, 2}) EXPECT_GT(TextOn(second, line), kSomeText) << "second list, line " << line;
  for (int line : {0, 1}) EXPECT_GT(TextOn(third, line), kSomeText) << "third list, line " << line;
  EXPECT_EQ(TextOn(third, 2), 0);
}

// The title's recipe of a button menu right after a pick: the buttons show,
// and answer the mouse and the keys.
TEST(Orders, AButtonMenuRightAfterAChoicePickShowsAndAnswers) {
  const struct {
    const char* name;
    std::string answer;  // picks button 1
  } cases[] = {
      {"mouse", ClickButton(1)},
      {"keys", "key Down\nwait 200\nkey Down\nwait 200\nkey Return\nwait 600\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("orders-menu-after-pick-") + c.name;
    const KivRun r = Play(name, "どうする？\n/話す/調べる//\n" + Menu("はい", "いいえ") + MemoOfReg("b"),
                         "capture plain.bmp\nkey Return\nwait 500\n" + ClickItem(1, 0) + "wait 900\ncapture menu.bmp\n" +
                             c.answer);
    EXPECT_EQ(Memos(r), Strings{"b1"}) << r.log;
    const Capture plain = Shot(r, "plain"), menu = Shot(r, "menu");
    if (!plain.ok || !menu.ok) continue;
    for (const Rect& b : kButton) EXPECT_GT(Changed(menu, plain, b), 3000);
  }
}

// A second menu right after a button pick, with no fade between: it shows
// whole, as it does when shown first, and the first menu's pressed button
// is gone.
TEST(Orders, ASecondButtonMenuRightAfterAButtonPickShowsWhole) {
  const std::string second = "btnset(0, \"tbtn01\", 290, 110, \"みぎ\", 60, 14)\n"
                             "btnset(1, \"tbtn01\", 290, 166, \"ひだり\", 60, 14)\n"
                             "btnenable(0)\n";
  const KivRun r = Play("orders-second-menu", Menu("はい", "いいえ") + "btnreset(-1)\n" + second + MemoOfReg("c"),
                       "wait 1000\n" + ClickButton(0) + "wait 300\ncapture second.bmp\n" + ClickButton(1));
  // The same menu shown first, with the pointer where the pick left it.
  const KivRun shown = Play("orders-second-menu-alone", Menu("みぎ", "ひだり"),
                           "wait 1000\nmove 400 134\nwait 900\ncapture second.bmp\n");
  EXPECT_EQ(Memos(r), Strings{"c1"}) << r.log;
  const Capture after = Shot(r, "second"), alone = Shot(shown, "second");
  if (!after.ok || !alone.ok) return;
  for (const Rect& b : kButton) EXPECT_LT(ChangedInside(after, alone, b), 10);
}

// Buttons switched off with no window fade after them leave the screen,
// through a pause and a choice list after them; one switched off alone
// leaves the other in sight.
TEST(Orders, ButtonsSwitchedOffLeaveTheScreen) {
  const struct {
    const char* command;
    bool gone[2];
  } cases[] = {
      {"btnreset(-1)", {true, true}},
      {"btnoff(-1)", {true, true}},
      {"btnreset(1)", {false, true}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string name = "orders-buttons-off-" + std::to_string(n++);
    // The picture without buttons first, at a pause before the menu.
    const KivRun r = Play(name, "pause\n" + Menu("はい", "いいえ") + c.command + "\npause\n/右へ/左へ//\n",
                         "capture plain.bmp\nkey Return\nwait 1000\n" + ClickButton(0) +
                             "move 700 300\nwait 300\ncapture paused.bmp\nkey Return\nwait 600\ncapture choice.bmp\n");
    const Capture plain = Shot(r, "plain"), paused = Shot(r, "paused"), choice = Shot(r, "choice");
    if (!plain.ok || !paused.ok || !choice.ok) continue;
    for (int b = 0; b < 2; b++) {
      if (c.gone[b]) {
        EXPECT_LT(Changed(paused, plain, kButton[b]), 20) << "button " << b;
        EXPECT_LT(Changed(choice, plain, kButton[b]), 20) << "button " << b;
      } else {
        EXPECT_GT(Changed(paused, plain, kButton[b]), 3000) << "button " << b;
      }
    }
    // The choice list came, in the window's first two lines.
    EXPECT_GT(TextOn(choice, 0), kSomeText);
    EXPECT_GT(TextOn(choice, 1), kSomeText);
  }
}

// A choice list after a message that ended its page without a prompt starts
// the next page, at the window's first line: after a button pick with the
// window hidden (the title's recipe), and right after the message.
TEST(Orders, AChoiceListAfterAMessageEndedWithoutAPromptStartsThePage) {
  const struct {
    const char* name;
    std::string body;
    std::string scenario;
  } cases[] = {
      {"after-buttons", Menu("はい", "いいえ") + "btnreset(-1)\nwndoff(0)\n/右へ/左へ//\n",
       "wait 1000\n" + ClickButton(0) + "move 700 300\nwait 300\n"},
      {"after-message", "どこへ行く？\\i\n/右へ/左へ//\n", "wait 500\nmove 700 300\nwait 300\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KivRun r = Play(std::string("orders-page-") + c.name, c.body, c.scenario + "capture choice.bmp\n");
    const Capture choice = Shot(r, "choice");
    if (!choice.ok) continue;
    // "右へ" and "左へ" from the line's start; nothing further right, where
    // the first item stood after the question.
    EXPECT_GT(TextOn(choice, 0, kTextLeft, kTextLeft + 2 * kCell), kSomeText);
    EXPECT_GT(TextOn(choice, 1, kTextLeft, kTextLeft + 2 * kCell), kSomeText);
    EXPECT_EQ(TextOn(choice, 0, kTextLeft + 3 * kCell), 0);
    EXPECT_EQ(TextOn(choice, 2), 0);
  }
}

// ---- speakers ----------------------------------------------------------------------------

// A speaker after two lines of narration speaks on the next line, below
// them, with the name in the plate; so from a macro, and after another
// speaker earlier on the page, whose name leaves the plate.
TEST(Orders, ASpeakerInTheMiddleOfAPageSpeaksBelowTheText) {
  const std::string speech = "[案内人]\n「ページの途中のせりふです」\n";
  const std::string narration = "一行目の地の文です。\n二行目の地の文です。\n";
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"plain", narration + speech},
      {"macro", "^macro(\"guide\")\n" + speech + "^endm\n" + narration + "guide\n"},
      {"second-speaker", "[灯]\n「はじめのせりふ」\n地の文です。\n" + speech},
  };
  // The plate as it shows the guide's name at the top of a page.
  const KivRun top = Play("orders-speaker-top", speech, "wait 1500\ncapture speech.bmp\n");
  const Capture topSpeech = Shot(top, "speech");
  const Rect plate{37, 432, 142, 32};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KivRun r =
        Play(std::string("orders-speaker-") + c.name, c.body, "key Return\nwait 800\ncapture before.bmp\nkey Return\nwait 1500\ncapture after.bmp\n");
    const Capture before = Shot(r, "before"), after = Shot(r, "after");
    if (!before.ok || !after.ok || !topSpeech.ok) continue;
    // The first two lines as they were (their text; the line icon stood
    // after the second), the speech on the third.
    for (int line : {0, 1}) {
      const int top = kTextTop + kLine * line;
      EXPECT_EQ(Differing(before, after, kTextLeft, top, kTextLeft + 8 * kCell, top + 22), 0) << "line " << line;
    }
    EXPECT_GT(TextOn(after, 2), 10 * kSomeText);
    EXPECT_EQ(TextOn(after, 3), 0);
    EXPECT_EQ(Differing(after, topSpeech, plate.x, plate.y, plate.x + plate.w, plate.y + plate.h, 6), 0);
  }
}

// ---- saves -------------------------------------------------------------------------------

// A saved game holds the script's line, not a place inside a macro: a quick
// save at a macro's message is refused (as saving is refused while it is not
// allowed), and the macro goes on; at the message before the macro the
// same save is written.
TEST(Orders, SavingInsideAMacroIsRefused) {
  const std::string body = "^macro(\"two\")\nmemo(\"m1\")\nマクロの一つ目です。\nmemo(\"m2\")\nマクロの二つ目です。\n^endm\n"
                           "memo(\"before\")\nまえの文です。\ntwo\nmemo(\"after\")\nあとの文です。\n";
  const struct {
    const char* name;
    const char* reach;  // Returns to the message where the save is tried
    bool written;
  } cases[] = {
      {"before-the-macro", "", true},
      {"inside-the-macro", "key Return\nwait 800\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KivRun r = Play(std::string("orders-save-") + c.name, body,
                         std::string("wait 800\n") + c.reach + kQuickSave + "move 700 300\nwait 300\nkey Return\nwait 800\n");
    struct stat file {};
    EXPECT_EQ(stat((r.gameDir + "/save/file101.dat").c_str(), &file) == 0, c.written);
    const Strings memos = Memos(r);
    EXPECT_EQ(memos, c.written ? (Strings{"before", "m1"}) : (Strings{"before", "m1", "m2"})) << r.log;
  }
}

// ---- gauges ------------------------------------------------------------------------------

// A gauge half full of red at (100, 100), 200 x 16 pixels: its bar is
// there after what comes after the ggon: a transition, the window's first
// message, a message in the shown window, a quick save and a quick load;
// and a bar shown again shorter, after the scene was made again with the
// longer one, is the shorter one only.
TEST(Orders, AGaugeStaysInSightAfterWhatFollowsIt) {
  const std::string gauge = "gg(1)\ngg(0, SIZE, 200, 16)\ngg(0, POS, 100, 100)\ngg(0, MAX, 10)\n"
                            "gg(0, COLOR, 0xFF0000)\ngg(0, VALUE, 5)\n";
  const struct {
    const char* name;
    std::string body;
    std::string scenario;
  } cases[] = {
      {"transition", gauge + "ggon(0, 0)\nbgon(\"bg02\", 0, 0)\nud(OL_RGB, 300)\nゲージのあとの文です。\n", "wait 1500\n"},
      {"first-message", gauge + "ggon(0, 0)\nゲージのあとの文です。\n", "wait 1500\n"},
      {"shown-window", gauge + "ゲージのまえの文です。\nggon(0, 0)\nゲージのあとの文です。\n", "wait 800\nkey Return\nwait 800\n"},
      {"load", gauge + "ggon(0, 0)\nゲージのあとの文です。\nつぎの文です。\n",
       std::string("wait 800\n") + kQuickSave + "move 700 300\nwait 300\nkey Return\nwait 800\n" + kQuickLoad},
      {"shorter", gauge + "gg(0, VALUE, 8)\nggon(0, 0)\nud(OL_RGB, 300)\nゲージのあとの文です。\ngg(0, VALUE, 5)\nggon(0, 0)\n",
       "wait 1500\nkey Return\nwait 800\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KivRun r = Play(std::string("orders-gauge-") + c.name, c.body, c.scenario + "capture gauge.bmp\n");
    const Capture shot = Shot(r, "gauge");
    if (!shot.ok) continue;
    const int red = Count(shot, 100, 100, 300, 118, [](uint32_t p) { return R(p) > 0xE0 && G(p) < 0x20 && B(p) < 0x20; });
    EXPECT_EQ(red, 100 * 18);
  }
}

}  // namespace
