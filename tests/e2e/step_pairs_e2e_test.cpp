// Every pair of steps a script can put in a row, played headless: each kind
// of step (a message, a choice, script buttons, a transition, a save and a
// load, a screen opened from the script, ...) followed by each other. What
// the second step shows (the window's text, the name plate, the buttons, the
// gauge, the pictures) and how long it lasts are compared with what it shows
// alone, after nothing but a pause; the event log tells whether each step
// waited as long as it should.
//
// One case a second step: one run of the program plays that step alone and
// then after every kind, each pair from a clean scene (a return to the title
// resets it). A pair that leaves the run out of step with its scenario is
// judged as it stands, and the run starts again from the next pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

// ---- the scene ---------------------------------------------------------------
// The sample game's window (SETUP) at (20, 400), text from (60, 478) in lines
// 26 apart, 21 pixels a character. The first step's text stands in the right
// half of the window (after 16 blanks), so that the second step's own text
// is the left half's.
const std::string kBlanks = "　　　　　　　　　　　　　　　　";
constexpr int kTextLeft = 60, kTextTop = 478, kLineStep = 26, kCharStep = 21, kHalf = 392;
// Each part of the scene has its own place: the two script buttons (their
// inner parts), the gauge, the character a transition brings, the gull a layer
// motion moves, the sky where the rain shows, the name plate.
struct Area {
  int x0, y0, x1, y1;
  int Size() const { return (x1 - x0) * (y1 - y0); }
};
const Area kButtonAreas[] = {{304, 120, 496, 148}, {304, 176, 496, 204}};
const Area kGaugeArea{56, 326, 266, 348};
const Area kCharacterArea{600, 80, 780, 380};
const Area kGullStart{10, 10, 126, 94}, kGullEnd{170, 10, 286, 94};
const Area kSkyArea{10, 110, 280, 320};
const Area kPlateArea{40, 436, 176, 460};
const Area kWindowLeft{40, 420, kHalf, 590};

// ---- what a step shows -------------------------------------------------------
enum Look : unsigned {
  kText = 1,        // its text in the left half of the window's lines
  kPlate = 2,       // the name plate
  kButtons = 4,     // the two script buttons' areas
  kGauge = 8,       // the gauge's area
  kCharacter = 16,  // the character the transition shows
  kGull = 32,       // the gull at the end of its move
  kRain = 64,       // rain over the sky
  kNoWindow = 128,  // the window's left half as alone (hidden for the effect)
  kRestores = 256,  // the screen after it as before it, in the same pair
};

enum Role { kFirst, kSecond };

// A kind of step. Its script lines and scenario are templates: {pad} is the
// first step's blanks, {who} a speaker's name, {AB} A or B by the role, {id}
// the pair's name, {pick} the pick of a choice's first item; {sync} (lines)
// and {before} (scenario) are a pause before a screen that must give the
// picture back, where the picture is captured, in the second role only.
struct Kind {
  const char* name;
  const char* lines;
  // Scenario from the step's start to where it shows ("capture {id}.bmp").
  const char* show = "";
  // Scenario from there to the step's end.
  const char* finish = "";
  unsigned looks = 0;
  int chars = 0;            // the longest line of its text, in characters
  bool waits = false;       // it holds the script until the player acts
  const char* report = "";  // lines after the second step that say what reg holds
  // A step that ends by itself after this many milliseconds: as the second
  // step it is captured before its end ("{id}-early") and after it
  // ("{id}-late"), and the log must show its end between them.
  int lasts = 0;
  // How long the scenario of the step as the first one runs on past the
  // step's end (what the second step's times are counted from).
  int over = 0;
  const char* firstShow = nullptr;  // the first role's scenario, when it differs
};

// The player's inputs. A click at a place moves the pointer there first; the
// pointer then goes back to its corner, away from everything.
std::string ClickAt(int x, int y) { return Click(x, y) + "wait 100\nmove 790 10\n"; }
const std::string kQuickSave = ClickAt(474, 450), kQuickLoad = ClickAt(526, 450), kYes = ClickAt(324, 338);
// What the scenario of "key" or "click" followed by "wait 200" runs on past
// the press that ends a step.
constexpr int kAfterPress = 260, kAfterClickAt = 360;

const std::vector<Kind>& Kinds() {
  static const std::string qsl = "wait 500\ncapture {id}-before.bmp\n" + kQuickSave + "wait 700\n" + kQuickLoad +
                                 "wait 700\n" + kYes + "wait 1100\ncapture {id}.bmp\n";
  static const std::string pick = "wait 700\n" + ClickAt(400, 134) + "wait 200\ncapture {id}.bmp\n";
  static const char* const kPrompt = "wait 400\ncapture {id}.bmp\n";
  static const char* const kNext = "key Return\nwait 200\n";
  static const char* const kScreen = "{before}wait 600\nclick right\nwait 400\ncapture {id}.bmp\n";
  static const char* const kButtonsMenu =
      "btnset(0, \"tbtn01\", 290, 110, \"はい\", 60, 14)\nbtnset(1, \"tbtn01\", 290, 166, \"いいえ\", 60, 14)\n"
      "rbtn(9)\nwndoff(0)\nwndon(300)\n{pad}どちらですか？\\i\nbtnenable(0)\n";
  static const std::vector<Kind> kinds = {
      {.name = "msg", .lines = "{pad}波の音が聞こえる。\n", .show = kPrompt, .finish = kNext, .looks = kText,
       .chars = 9, .waits = true, .over = kAfterPress},
      {.name = "page", .lines = "{pad}ページの終わりです。\n\n", .show = kPrompt, .finish = kNext, .looks = kText,
       .chars = 10, .waits = true, .over = kAfterPress},
      {.name = "speaker", .lines = "[{who}]\n{pad}「途中のせりふです」\n", .show = kPrompt, .finish = kNext,
       .looks = kText | kPlate, .chars = 10, .waits = true, .over = kAfterPress},
      // A choice taken by the keys (the second item), and one looked at after
      // its pick (the first item: by the mouse as the first step, where the
      // list stands on the empty window, by the keys as the second).
      {.name = "choice", .lines = "/{pad}はい/{pad}いいえ//\n", .show = kPrompt,
       .finish = "key Down\nwait 100\nkey Down\nwait 100\nkey Return\nwait 200\nmove 790 10\n", .looks = kText,
       .chars = 3, .waits = true, .report = "^if(%reg == 1)\ntitle(\"ok.{id}\")\n^endi\n", .over = kAfterPress},
      {.name = "choicepick", .lines = "/{pad}はい/{pad}いいえ//\n", .show = "wait 400\n{pick}wait 200\ncapture {id}.bmp\n",
       .looks = kText, .chars = 3, .report = "^if(%reg == 0)\ntitle(\"ok.{id}\")\n^endi\n", .over = kAfterClickAt},
      // The sample title's menu: two buttons, the window faded in with a
      // message that ends without a prompt, the wait for a button; ended by
      // the right button (rbtn), or looked at after a click on the first.
      {.name = "btn", .lines = kButtonsMenu, .show = "wait 700\ncapture {id}.bmp\n", .finish = "click right\nwait 200\n",
       .looks = kButtons | kText, .chars = 7, .waits = true, .report = "^if(%reg == 9)\ntitle(\"ok.{id}\")\n^endi\n",
       .over = kAfterPress},
      {.name = "btnpick", .lines = kButtonsMenu, .show = pick.c_str(), .looks = kButtons | kText, .chars = 7,
       .report = "^if(%reg == 0)\ntitle(\"ok.{id}\")\n^endi\n", .over = kAfterClickAt},
      {.name = "btnreset", .lines = "btnreset(-1)\n", .show = "wait 300\ncapture {id}.bmp\n", .looks = kButtons,
       .over = 300},
      {.name = "btnoff", .lines = "btnoff(-1)\n", .show = "wait 300\ncapture {id}.bmp\n", .looks = kButtons,
       .over = 300},
      {.name = "gauge", .lines = "ggon(0, 0)\n", .show = "wait 300\ncapture {id}.bmp\n", .looks = kGauge, .over = 300},
      {.name = "wait", .lines = "wait(1200)\n", .lasts = 1200},
      {.name = "pause", .lines = "pause\n", .show = "wait 600\ncapture {id}-early.bmp\n", .finish = kNext,
       .waits = true, .over = kAfterPress},
      {.name = "ud", .lines = "chon(1, \"ch01\", 560, 60)\nud(OL_RGB, 400)\n", .looks = kCharacter | kNoWindow,
       .lasts = 400},
      {.name = "ef", .lines = "chon(2, \"gull01\", 20, 20)\nef(2, 5, 180, 20, 0, 500)\n", .looks = kGull | kNoWindow,
       .lasts = 500},
      // Rain, looked at three times: it moves.
      {.name = "rain", .lines = "fall(2)\n",
       .show = "wait 800\ncapture {id}-r0.bmp\nwait 300\ncapture {id}-r1.bmp\nwait 300\ncapture {id}.bmp\n",
       .looks = kRain, .over = 300, .firstShow = "wait 300\n"},
      // A quick save at a message's prompt and a quick load (the window's
      // buttons, then yes).
      {.name = "qsl", .lines = "{pad}保存する文です。\n", .show = qsl.c_str(), .finish = kNext, .looks = kText | kRestores,
       .chars = 8, .waits = true, .over = kAfterPress},
      // Screens opened from the script and closed with the right button.
      {.name = "save", .lines = "{sync}float(1)\n", .show = kScreen, .looks = kRestores, .over = 460},
      {.name = "load", .lines = "{sync}float(2)\n", .show = kScreen, .looks = kRestores, .over = 460},
      {.name = "config", .lines = "{sync}float(9)\n", .show = kScreen, .looks = kRestores, .over = 460},
      {.name = "movie", .lines = "{sync}movie(\"op\", 240, 180)\n", .show = kScreen, .looks = kRestores, .over = 460},
      // A message in a subroutine of the script, and one in a macro.
      {.name = "gsb", .lines = "^gsb(.SUB{AB})\n", .show = kPrompt, .finish = kNext, .looks = kText, .chars = 9,
       .waits = true, .over = kAfterPress},
      {.name = "macro", .lines = "msg{AB}\n", .show = kPrompt, .finish = kNext, .looks = kText, .chars = 8,
       .waits = true, .over = kAfterPress},
  };
  return kinds;
}

const Kind* FindKind(const std::string& name) {
  for (const Kind& k : Kinds())
    if (name == k.name) return &k;
  return nullptr;
}

// Pairs known to fail, each group with its reason. They are played and
// judged like every pair; their failures are shown, not counted.
struct Known {
  const char* reason;
  std::vector<const char*> pairs;
};
const std::vector<Known> kKnown = {
    // The saved game holds each button's picture, place and caption, not the
    // look it had: after a load every button shows its normal look.
    {"a pressed button comes back from a load in its normal look", {"btnpick.qsl"}},
};

const char* KnownReason(const std::string& pair) {
  for (const Known& k : kKnown)
    for (const char* p : k.pairs)
      if (pair == p) return k.reason;
  return nullptr;
}

// ---- the scripts and the scenario ------------------------------------------------
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

std::string Fill(const std::string& text, Role role, const std::string& id) {
  const bool first = role == kFirst;
  std::string s = Replace(text, "{pad}", first ? kBlanks : "");
  s = Replace(s, "{who}", first ? "案内人" : "灯");
  s = Replace(s, "{AB}", first ? "A" : "B");
  s = Replace(s, "{sync}", first ? "" : "pause\n");
  s = Replace(s, "{before}", first ? "" : "wait 300\ncapture {id}-before.bmp\nkey Return\n");
  s = Replace(s, "{pick}", first ? ClickAt(400, kTextTop + 12) : "key Down\nwait 100\nkey Return\nwait 100\n");
  return Replace(s, "{id}", id);
}

struct Pair {
  const Kind* first;  // none for the second step alone
  const Kind* second;
  std::string Id() const { return std::string(first ? first->name : "none") + "." + second->name; }
};

bool Rains(const Pair& p) { return p.second == FindKind("rain") || p.first == FindKind("rain"); }

// A step whose last line is a text line runs on into a next step that begins
// with text: the two make one message, and the first has no prompt of its
// own.
bool RunsOn(const Kind& a, const Kind& b) {
  auto lastLine = [](const std::string& lines) {
    std::vector<std::string> all = Lines(lines);
    return all.empty() ? std::string() : all.back();
  };
  auto text = [](unsigned char c) { return c >= 0x80; };
  const std::string last = lastLine(Fill(a.lines, kFirst, "")), next = Fill(b.lines, kSecond, "");
  return !last.empty() && (text(last[0]) || last[0] == '[') && !next.empty() && text(next[0]);
}

// START makes the window and the gauge, defines the macros and goes to
// TITLE; TITLE plays one pair from its label each time it is entered, and a
// return to it resets the scene.
std::string StartScript() {
  return "::START\nmode(1)\nfnt(20, 0xFFFFFF, 2, 0x402010)\n^gsb(SETUP)\nreadal(0)\n"
         "gg(1, 0)\ngg(0, 1, 200, 12)\ngg(0, 2, 60, 330)\ngg(0, 4, 10)\ngg(0, 7, 5)\ngg(0, 6, 0xFF8000)\n"
         "^macro(\"msgA\")\n" +
         kBlanks +
         "段取りの文です。\n^endm\n"
         "^macro(\"msgB\")\n段取りの文です。\n^endm\n"
         "var $next\n$next = \"p0\"\n^go(TITLE)\n::END\n";
}

std::string TitleScript(const std::vector<Pair>& pairs) {
  std::string s = "::START\nbgon(\"bg01\", 0, 0)\nud(0)\n^jp($next)\n";
  for (size_t i = 0; i < pairs.size(); i++) {
    const Pair& p = pairs[i];
    const std::string id = p.Id();
    s += ":p" + std::to_string(i) + "\ntitle(\"S." + id + "\")\npause\n";
    if (p.first) s += Fill(p.first->lines, kFirst, id);
    s += Fill(p.second->lines, kSecond, id) + Fill(p.second->report, kSecond, id);
    s += "title(\"D." + id + "\")\npause\n";
    if (Rains(p)) s += "fall(0)\nwait(600)\n";
    s += "$next = \"p" + std::to_string(i + 1) + "\"\nbacktitle\n";
  }
  s += ":p" + std::to_string(pairs.size()) + "\nwait(60000)\n";
  s += "::SUBA\n" + kBlanks + "呼ばれた文です。\n^ret\n::SUBB\n呼ばれた文です。\n^ret\n";
  return s + "::END\n";
}

// How long the scenario runs on past the end of the first step before the
// second step's part of it begins: its times are counted from there.
int RunOn(const Kind* first) {
  if (!first) return 60;  // the press that ends the start's pause
  return first->lasts ? 200 : first->over;
}

std::string Scenario(const std::vector<Pair>& pairs) {
  std::string s = "wait 4500\n";
  bool rained = false;
  for (const Pair& p : pairs) {
    const std::string id = p.Id();
    // The reset after rain waits for it to go. The pointer rests in its
    // corner, over nothing (a choice item under it would be highlighted).
    s += std::string(rained ? "wait 1400\n" : "wait 700\n") + "move 790 10\ncapture start-" + id +
         ".bmp\nkey Return\n";
    rained = Rains(p);
    const bool joined = p.first && RunsOn(*p.first, *p.second);
    if (p.first && !joined) {
      const Kind& a = *p.first;
      const std::string show = a.lasts ? "wait " + std::to_string(a.lasts + 200) + "\n" : a.firstShow ? a.firstShow : a.show;
      s += Fill(show, kFirst, id + "-a") + Fill(a.finish, kFirst, id + "-a");
    }
    const Kind& b = *p.second;
    if (b.lasts) {
      const int early = std::max(b.lasts - 300 - RunOn(joined ? nullptr : p.first), 10);
      s += "wait " + std::to_string(early) + "\ncapture {id}-early.bmp\nwait 700\ncapture {id}-late.bmp\ncapture {id}.bmp\n";
      s = Replace(s, "{id}", id);
    } else {
      s += Fill(b.show, kSecond, id) + Fill(b.finish, kSecond, id);
    }
    s += "wait 200\ncapture tail-" + id + ".bmp\nkey Return\n";
  }
  return s + "end\n";
}

// Reasons joined into one.
void Add(std::string* why, const std::string& reason) {
  if (!reason.empty()) *why += (why->empty() ? "" : "; ") + reason;
}

// ---- the log ----------------------------------------------------------------
struct Log {
  std::vector<std::string> lines;
  // The first line from `from` on that is `line`, or -1.
  int Find(const std::string& line, int from = 0) const {
    for (size_t i = std::max(from, 0); i < lines.size(); i++)
      if (lines[i] == line) return (int)i;
    return -1;
  }
  int Capture(const std::string& name, int from = 0) const { return Find("capture " + name + ".bmp", from); }
};

// ---- the looks -----------------------------------------------------------------
// A text line of the window's left half: its white and grey (choice) pixels
// and where the leftmost of them stands.
struct TextLine {
  int white = 0, grey = 0, left = -1;
  int Ink() const { return white + grey; }
};

std::vector<TextLine> TextLines(const Capture& c, int x0, int x1) {
  std::vector<TextLine> lines(4);
  for (int i = 0; i < 4; i++) {
    const int top = kTextTop + kLineStep * i - 2;
    for (int y = top; y < top + 24; y++)
      for (int x = x0; x < x1; x++) {
        const uint32_t px = c.At(x, y);
        const bool white = White(px), grey = Grey(px);
        lines[i].white += white;
        lines[i].grey += grey;
        if ((white || grey) && (lines[i].left < 0 || x < lines[i].left)) lines[i].left = x;
      }
  }
  return lines;
}

bool Close(int a, int b) { return std::abs(a - b) <= a * 15 / 100 + 40; }
constexpr int kNoInk = 40;

// The lines of `alone` found in `got`, all moved down by the same number of
// lines (a step after a message begins on the line below it); the lines of
// `got` that none of them lands on hold no ink.
std::string CompareText(const std::vector<TextLine>& alone, const std::vector<TextLine>& got, bool mayMove) {
  std::string best = "no placing of the text matches";
  for (int shift = 0; shift < (mayMove ? 4 : 1); shift++) {
    std::string why;
    std::vector<bool> used(4, false);
    for (int i = 0; i < 4 && why.empty(); i++) {
      if (alone[i].Ink() <= kNoInk) continue;
      const int j = i + shift;
      if (j >= 4) {
        why = "a line falls below the window";
        break;
      }
      used[j] = true;
      const TextLine &a = alone[i], &g = got[j];
      if (!Close(a.white, g.white) || !Close(a.grey, g.grey) || std::abs(a.left - g.left) > 6)
        why = "line " + std::to_string(j) + " shows " + std::to_string(g.white) + " white and " +
              std::to_string(g.grey) + " grey pixels from x " + std::to_string(g.left) + ", alone line " +
              std::to_string(i) + " " + std::to_string(a.white) + " and " + std::to_string(a.grey) + " from x " +
              std::to_string(a.left);
    }
    for (int j = 0; j < 4 && why.empty(); j++)
      if (!used[j] && got[j].Ink() > kNoInk) why = "line " + std::to_string(j) + " holds text of its own";
    if (why.empty()) return "";
    if (shift == 0) best = why;
  }
  return best;
}

// Pixels of an area that differ between two captures by more than a little.
int Changed(const Capture& a, const Capture& b, const Area& r, int tolerance = 48) {
  return Differing(a, b, r.x0, r.y0, r.x1, r.y1, tolerance);
}

// The captures of one step's look: the one it is judged by, the rain's two
// earlier ones, and the scene at the pair's start.
struct Shots {
  Capture shown, bare;
  std::vector<Capture> rain;
  bool ok() const {
    bool all = shown.ok && bare.ok;
    for (const Capture& c : rain) all = all && c.ok;
    return all;
  }
};

Shots ReadShots(const std::string& dir, const std::string& id, bool rain) {
  Shots s{ReadCapture(dir + id + ".bmp"), ReadCapture(dir + "start-" + id + ".bmp"), {}};
  if (rain)
    for (const char* r : {"-r0", "-r1"}) s.rain.push_back(ReadCapture(dir + id + r + ".bmp"));
  return s;
}

// What the second step shows in `got` against what it shows alone. Where the
// first step was rain, it still falls over everything a little.
std::string CompareLooks(const Kind& k, const Shots& alone, const Shots& got, bool rainy) {
  std::string why;
  auto add = [&](const std::string& s) { Add(&why, s); };
  if (k.looks & kText) {
    const int right = kTextLeft + kCharStep * k.chars;
    const std::string text =
        CompareText(TextLines(alone.shown, kTextLeft - 4, right), TextLines(got.shown, kTextLeft - 4, right), true);
    if (!text.empty()) add("text: " + text);
  }
  auto same = [&](const char* what, const Area& r, int allowed) {
    const int n = Changed(alone.shown, got.shown, r);
    if (n > allowed + (rainy ? r.Size() / 25 : 0))
      add(std::string(what) + ": " + std::to_string(n) + " pixels differ from alone");
  };
  if (k.looks & kPlate) same("name plate", kPlateArea, 30);
  if (k.looks & kButtons)
    for (const Area& a : kButtonAreas) same("buttons", a, 20);
  if (k.looks & kGauge) same("gauge", kGaugeArea, 40);
  if (k.looks & kCharacter) same("character", kCharacterArea, kCharacterArea.Size() / 50);
  if (k.looks & kNoWindow) same("window", kWindowLeft, kWindowLeft.Size() / 50);
  // The gull and the rain move: they are counted against the bare scene.
  auto counted = [&](const char* what, const Area& r, int a, int g) {
    const int noise = rainy ? r.Size() / 50 : 0;
    if (g * 2 < a || g > a * 3 + 50 + noise)
      add(std::string(what) + ": " + std::to_string(g) + " pixels changed, alone " + std::to_string(a));
  };
  if (k.looks & kGull)
    for (const Area& r : {kGullEnd, kGullStart})
      counted(&r == &kGullEnd ? "gull at its end" : "gull at its start", r, Changed(alone.bare, alone.shown, r),
              Changed(got.bare, got.shown, r));
  if (k.looks & kRain) {
    // Three looks at moving drops: about as many of them as alone.
    int a = Changed(alone.bare, alone.shown, kSkyArea), g = Changed(got.bare, got.shown, kSkyArea);
    for (size_t i = 0; i < alone.rain.size() && i < got.rain.size(); i++) {
      a += Changed(alone.bare, alone.rain[i], kSkyArea);
      g += Changed(got.bare, got.rain[i], kSkyArea);
    }
    if (g * 3 < a || g > a * 3 + 300)
      add("rain: " + std::to_string(g) + " pixels changed in three looks, alone " + std::to_string(a));
  }
  return why;
}

// What a screen, a save and a load must give back: the same text, buttons,
// gauge, name plate and pictures.
std::string CompareRestored(const Capture& before, const Capture& after, bool rainy) {
  std::string why;
  auto add = [&](const std::string& s) { Add(&why, s); };
  add(CompareText(TextLines(before, kTextLeft - 4, kHalf), TextLines(after, kTextLeft - 4, kHalf), false));
  add(CompareText(TextLines(before, kHalf, 760), TextLines(after, kHalf, 760), false));
  const struct {
    const char* what;
    Area area;
  } parts[] = {{"buttons", kButtonAreas[0]}, {"buttons", kButtonAreas[1]}, {"gauge", kGaugeArea},
               {"name plate", kPlateArea},   {"character", kCharacterArea}, {"window", kWindowLeft}};
  for (const auto& p : parts) {
    const int n = Changed(before, after, p.area);
    if (n > p.area.Size() / (rainy ? 20 : 50) + 30) add(std::string(p.what) + ": " + std::to_string(n) + " pixels differ");
  }
  return why.empty() ? "" : "not given back: " + why;
}

// ---- judging a run ----------------------------------------------------------------
struct Verdict {
  std::string pair;
  std::string failure;  // empty: the pair is as it should be
};

// The log's order of one pair: its start and end captions among the
// scenario's captures. Returns the failures of the order, empty when sound.
std::string CheckOrder(const Pair& p, const Log& log, int startCapture, int tail) {
  const std::string id = p.Id();
  std::string why;
  auto add = [&](const std::string& s) { Add(&why, s); };
  const int done = log.Find("caption D." + id, startCapture);
  if (done < 0 || (tail >= 0 && done > tail)) {
    add("the pair had not ended when its scenario did");
    return why;
  }
  const Kind& k = *p.second;
  const int early = log.Capture(id + "-early", startCapture), late = log.Capture(id + "-late", startCapture);
  if (early >= 0 && done < early) add("the second step ended too soon");
  if (late >= 0 && done > late) add("the second step lasted too long");
  if (k.waits) {
    const int shown = log.Capture(id, startCapture);
    if (shown >= 0 && done < shown) add("the second step did not wait for the player");
  }
  if (k.report[0] && log.Find("caption ok." + id, startCapture) < 0) add("reg does not hold the answer");
  for (int i = startCapture; i < (tail >= 0 ? tail : (int)log.lines.size()); i++)
    if (log.lines[i].rfind("box ", 0) == 0) add("a box: " + log.lines[i]);
  return why;
}

class StepPairs : public ::testing::TestWithParam<const char*> {};

TEST_P(StepPairs, AfterEachStepShowWhatTheyShowAlone) {
  const Kind* second = FindKind(GetParam());
  ASSERT_NE(second, nullptr);
  std::vector<Pair> pairs{{nullptr, second}};
  for (const Kind& k : Kinds()) pairs.push_back({&k, second});

  // The runs: from the first pair not judged yet to the end, again after a
  // pair that left the run out of step.
  std::map<std::string, std::string> failures;
  std::string aloneDir;
  std::vector<std::string> folders;
  size_t next = 0;
  int runs = 0;
  while (next < pairs.size()) {
    const std::vector<Pair> todo(pairs.begin() + (long)next, pairs.end());
    const std::string name = std::string("pairs-") + second->name + "-" + std::to_string(runs++);
    KivOptions o;
    o.gameDir = LinkGame(name);
    ASSERT_TRUE(WriteScript(o.gameDir + "/txt/START.TXT", StartScript()));
    ASSERT_TRUE(WriteScript(o.gameDir + "/txt/TITLE.TXT", TitleScript(todo)));
    o.timeoutSeconds = 900;
    const KivRun r = RunKiv(name, Scenario(todo), o);
    folders.push_back(r.workDir);
    folders.push_back(r.gameDir);
    ASSERT_NE(r.exitCode, -2) << "the run did not end";
    Log log{Lines(r.log)};
    const std::string dir = r.workDir + "/";
    if (aloneDir.empty()) aloneDir = dir;
    const std::string aloneId = pairs[0].Id();
    size_t judged = 0;
    int previousTail = -1;
    for (; judged < todo.size(); judged++) {
      const Pair& p = todo[judged];
      const std::string id = p.Id();
      const int startCapture = log.Capture("start-" + id), tail = log.Capture("tail-" + id);
      const int started = log.Find("caption S." + id, previousTail + 1);
      // Started where the scenario started it: after the last pair's end and
      // before its own start.
      if (startCapture < 0 || started < 0 || started > startCapture) {
        if (judged == 0) failures[id] = "did not start when a run began with it";
        break;
      }
      std::string why = CheckOrder(p, log, startCapture, tail);
      previousTail = tail;
      const bool rain = second->looks & kRain;
      const Shots got = ReadShots(dir, id, rain);
      if (second->looks & kRestores) {
        const Capture before = ReadCapture(dir + id + "-before.bmp");
        Add(&why, before.ok && got.shown.ok ? CompareRestored(before, got.shown, p.first == FindKind("rain")) : "captures missing");
      }
      if (p.first && (second->looks & ~kRestores)) {
        const Shots alone = ReadShots(aloneDir, aloneId, rain);
        Add(&why, alone.ok() && got.ok() ? CompareLooks(*second, alone, got, p.first == FindKind("rain"))
                                         : "captures missing");
      }
      if (!why.empty()) failures[id] = why;
      if (tail < 0) {
        judged++;
        break;
      }
    }
    next += std::max<size_t>(judged, 1);
  }

  // More runs than one: some pair left its run out of step.
  if (runs > 1) printf("%d runs of the program\n", runs);
  bool unexpected = false;
  for (const Pair& p : pairs) {
    const std::string id = p.Id();
    const auto f = failures.find(id);
    const char* known = KnownReason(id);
    if (f == failures.end()) {
      if (known) printf("%s passes now; it was known to fail: %s\n", id.c_str(), known);
    } else if (known) {
      printf("%s fails as known (%s): %s\n", id.c_str(), known, f->second.c_str());
    } else {
      ADD_FAILURE() << id << ": " << f->second;
      unexpected = true;
    }
  }
  // The captures stay to be looked at only where a pair failed unexpectedly.
  std::error_code error;
  if (!unexpected)
    for (const std::string& f : folders) std::filesystem::remove_all(f, error);
}

std::vector<const char*> KindNames() {
  std::vector<const char*> names;
  for (const Kind& k : Kinds()) names.push_back(k.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Table, StepPairs, ::testing::ValuesIn(KindNames()),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
