// Every example of the script reference (docs/script-reference.md) played by
// the program and held to what the reference says it shows. The examples are
// read from the file at test time, and each is found in the table below by
// its text as the reference has it: an example that is changed, added or
// removed fails until its entry says what it must show again. An entry's
// cases run the example's own lines (its parts, "{1}", "{2}", ... or
// "{block}"), with the lines around them that give it its setting, in one
// of a few runs of the program; each case says what it must show: its boxes,
// its lines on standard error, its log lines, its captures.
//
// The cases of a run play in the order of the table, one after the other in
// one START: the lines a case adds use names of their own, but the examples'
// own variables are the ones the examples declare (the `var` example's
// before the assignments that use them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e/capture.h"
#include "e2e/reference_examples.h"
#include "e2e/run_kiv.h"

namespace {

enum class Run {
  Values,       // variables, globals, captions: boxes, lines, values in reg
  Pictures,     // layers, effects and transitions, no window
  Windows,      // the message window, text, choices, buttons, gauges
  Sound,        // music, sound effects, voices
  Screens,      // the game's screens and movies
  MinimalGame,  // the minimal game, made as the reference says (its own test)
  Tools,        // the tools' command lines (their own test)
};

struct Entry {
  Run run;
  std::string example;  // its text, as ReadExamples gives it
  std::vector<Case> cases;
};

std::string Debug(const std::string& text) { return "debugコマンド実行 | " + text; }
std::string Int(const std::string& name, int value) {
  return Debug("整数変数 " + name + " の値は " + std::to_string(value) + " です。");
}
std::string Text(const std::string& name, const std::string& value) {
  return Debug("文字列変数 " + name + " の値は " + value + " です。");
}
std::string Fault(const std::string& text) { return "デバッグ | " + text; }
std::string NoPicture(const std::string& name) { return "ファイルオープンエラー | 不正なグラフィック指定：" + name; }

// The sample game's pictures as the build painted them (before packing).
std::string Painted(const std::string& file) { return std::string(KIV_BINARY_DIR) + "/game_work/pictures/" + file; }
// The morning sea, the background of most cases.
Capture Sea() { return LoadCapture(Painted("bg01.bmp")); }

// The message window of the Windows run (kMessageWindowLines): its text
// lines, 26 pixels apart from 478, and its name plate.
int TextOn(const Capture& c, int line) { return c.ok ? WhitePixels(c, 60, 478 + 26 * line, 660, 498 + 26 * line) : -1; }
int InkOn(const Capture& c, int line) {
  return c.ok ? Count(c, 60, 478 + 26 * line, 660, 498 + 26 * line, [](uint32_t p) { return White(p) || Grey(p); })
              : -1;
}
int NamePlate(const Capture& c) { return c.ok ? WhitePixels(c, 37, 432, 179, 464) : -1; }
// The window's rectangle less the prompt icons, which turn.
int WindowDiffers(const Capture& a, const Capture& b) { return a.ok && b.ok ? Differing(a, b, 20, 400, 700, 590) : -1; }
// Whether the log of a segment has `first` before `second`.
bool Before(const Seen& s, const std::string& first, const std::string& second) {
  const auto a = std::find(s.log.begin(), s.log.end(), first), b = std::find(s.log.begin(), s.log.end(), second);
  return a != s.log.end() && b != s.log.end() && a < b;
}

// The sound of the Sound run (KIV_AUDIO_OUT): its loudest sample between two
// times of a case (from its start). Where the scenario's time lies in the
// mix is taken from the first case, whose sound effect starts as it starts.
struct Mix {
  std::string path;
  std::vector<int16_t> samples;  // 44,100 Hz stereo
  int zeroMs = 0;                // the scenario's time 0 in the mix
};
Mix& TheMix() {
  static Mix mix;
  return mix;
}
void TakeMixFrom(const Seen& s) {
  Mix& mix = TheMix();
  mix.path = s.workDir + "/sound.wav";
  mix.samples = WavSamples(ReadFile(mix.path));
  size_t first = 0;
  while (first < mix.samples.size() && std::abs(mix.samples[first]) < 300) first++;
  mix.zeroMs = (int)(first / 2 * 1000 / 44100) - s.atMs;
}
int Peak(const Seen& s, int fromMs, int toMs) {
  const Mix& mix = TheMix();
  EXPECT_EQ(mix.path, s.workDir + "/sound.wav") << "the mix of another run";
  int peak = 0;
  for (long ms = fromMs; ms < toMs; ms++) {
    const long frame = (long)(s.atMs + mix.zeroMs + ms) * 44100 / 1000;
    for (long k = frame * 2; k < (frame + 44) * 2 && k >= 0 && k < (long)mix.samples.size(); k++)
      peak = std::max(peak, std::abs((int)mix.samples[(size_t)k]));
  }
  return peak;
}
constexpr int kLoud = 300, kQuiet = 100;

// Pixels of the whole screen that differ between two captures.
int Changed(const Capture& a, const Capture& b, int tolerance = 0) {
  return a.ok && b.ok ? Differing(a, b, 0, 0, 800, 600, tolerance) : -1;
}
double Light(const Capture& c, int x0 = 0, int y0 = 0, int x1 = 800, int y1 = 600) {
  return c.ok ? Mean(c, 0, x0, y0, x1, y1) + Mean(c, 1, x0, y0, x1, y1) + Mean(c, 2, x0, y0, x1, y1) : -1;
}

// ---- the examples -----------------------------------------------------------------------

const std::vector<Entry>& Table() {
  static const std::vector<Entry> table = {
      // ---- Values: variables, globals, captions ----
      {Run::Values,
       "Example: `debug($gift)`. A variable that does not exist: \"変数 gift は宣言されていません。\".",
       {
           Case("debug: a variable that does not exist", "{1}\n").Boxes({Debug("変数 gift は宣言されていません。")}),
           Case("debug: texts, variables and numbers",
                "var $dbgText, %dbgNumber\n"
                "$dbgText = \"abc\"\n"
                "%dbgNumber = 3\n"
                "debug($dbgText)\n"
                "debug(%dbgNumber)\n"
                "debug(\"波の音\")\n"
                "debug(12)\n")
               .Boxes({Text("dbgText", "abc"), Int("dbgNumber", 3), Debug("波の音"), Debug("12")}),
           Case("debug: nothing while dbg is 0", "%dbg = 0\n{1}\n%dbg = 1\n"),
           Case("debug: none of its forms", "debug(reg)\ndebug(foo)\ndebug(CENTER)\n")
               .Lines({"the variable reg is written without its sign", "foo is neither a variable nor a named constant",
                       "CENTER is a named constant"}),
       }},
      {Run::Values,
       "Example: `var %route, %shells, $gift`. A name in use: \"変数 route が再宣言されました。\" (it keeps its "
       "value); "
       "a missing sign after a comma (`var %tide, route`): \"変数routeの宣言に不正な識別子が使用されています。\" (`var "
       "route` "
       "reads as the unknown command `varroute`).",
       {
           Case("var: declared empty", "{1}\ndebug(%route)\ndebug($gift)\n").Boxes({Int("route", 0), Text("gift", "")}),
           Case("var: a name in use keeps its value", "%route = 5\n{1}\ndebug(%route)\n")
               .Boxes({Fault("変数 route が再宣言されました。"), Fault("変数 shells が再宣言されました。"),
                       Fault("変数 gift が再宣言されました。"), Int("route", 5)}),
           Case("var: a missing sign", "{2}\nvar route\n")
               .Boxes({Fault("変数routeの宣言に不正な識別子が使用されています。"),
                       Fault("コマンド varroute は定義されていません。")}),
       }},
      // The assignments use the variables the `var` example declared.
      {Run::Values,
       "%shells = 3             stores 3\n"
       "%shells += 1            also -=, *=, /=, %= (remainder), `= (power), &=, |=, ^=, ~= (stores the complement)\n"
       "%route = %reg\n"
       "$gift = \"貝がら\" + $name  a string: texts and string variables joined by +\n"
       "$gift += \"と瓶\"         appends",
       {
           Case("assignments: as their notes say",
                "var $name\n$name = \"浜\"\n%reg = 7\n{block}\ndebug(%shells)\ndebug(%route)\ndebug($gift)\n")
               .Boxes({Int("shells", 4), Int("route", 7), Text("gift", "貝がら浜と瓶")}),
           // The operators of the second line's note, one after the other.
           Case("assignments: the other operators",
                "%shells = 7\n"
                "%shells -= 2\ndebug(%shells)\n"
                "%shells *= 3\ndebug(%shells)\n"
                "%shells /= 4\ndebug(%shells)\n"
                "%shells %= 2\ndebug(%shells)\n"
                "%shells = 3\n"
                "%shells `= 3\ndebug(%shells)\n"
                "%shells &= 6\ndebug(%shells)\n"
                "%shells |= 5\ndebug(%shells)\n"
                "%shells ^= 2\ndebug(%shells)\n"
                "%shells ~= 5\ndebug(%shells)\n")
               .Boxes({Int("shells", 5), Int("shells", 15), Int("shells", 3), Int("shells", 1), Int("shells", 27),
                       Int("shells", 2), Int("shells", 7), Int("shells", 5), Int("shells", -6)}),
       }},
      // A file label and a local label: ^gsb and ^go reach the first, ^jsb
      // and ^jp the second; a ^jp keeps the ^gsb, so that ^ret returns.
      {Run::Values,
       "::CHAPTER1      a file label: ^go(FILE.CHAPTER1) and ^gsb go to it\n"
       ":again          a local label: ^jp(again) and ^jsb go to it",
       {
           Case("labels: the four jumps",
                "var %labelsBy\n"
                "^gsb(FILE.CHAPTER1)\n"
                "debug(\"gsbの後\")\n"
                "%labelsBy = 1\n"
                "^go(FILE.CHAPTER1)\n"
                "::LABELS\n"
                "debug(\"goの後\")\n")
               .File("FILE",
                     "::START\n"
                     "^ret\n"
                     "{1}\n"
                     "debug(\"第一章\")\n"
                     "^if(%labelsBy == 1)\n"
                     "^go(START.LABELS)\n"
                     "^endi\n"
                     "^jsb(again)\n"
                     "debug(\"jsbの後\")\n"
                     "%labelsBy = 2\n"
                     "^jp(again)\n"
                     "{2}\n"
                     "debug(\"again\")\n"
                     "^ret\n"
                     "::END\n")
               .Boxes({Debug("第一章"), Debug("again"), Debug("jsbの後"), Debug("again"), Debug("gsbの後"),
                       Debug("第一章"), Debug("goの後")}),
       }},
      {Run::Values,
       "Example: `def灯の名\"灯\"`. A name in use: \"定数 灯の名 が再宣言されているか、同じ名前の変数が存在します。\"; "
       "nothing changes.",
       {
           Case("def: a string variable", "{1}\ndebug($灯の名)\n").Boxes({Text("灯の名", "灯")}),
           Case("def: a name in use", "def灯の名-3\ndebug($灯の名)\n")
               .Boxes({Fault("定数 灯の名 が再宣言されているか、同じ名前の変数が存在します。"), Text("灯の名", "灯")}),
           Case("def: a value that is no value", "def数２3\ndef数=3\ndebug(%数)\n")
               .Boxes({Int("数", 0)})
               .Lines({"no value follows the name 数２3", "=3 after the name 数 is no value"}),
           // The forms of the reference's table.
           Case("def: an integer and floats", "def残り-3\ndef速さ.5\ndef傾き-2.5\ndebug(%残り)\ndebug(!速さ)\ndebug(!傾き)\n")
               .Boxes({Int("残り", -3), Debug("整数変数 速さ の値は 0.500000 です。"),
                       Debug("整数変数 傾き の値は -2.500000 です。")}),
       }},
      {Run::Values,
       "Example: `que(\"bag\", \"桜貝\")`. A name in use: \"キュー変数 bag が再宣言されました。\" (and the like for "
       "stacks "
       "and pools); a variable as `first` that does not exist: \"キュー変数 bag の初期値を示す変数 x は未定義です。\".",
       {
           Case("que: a variable as first that does not exist", "que(\"bag\", $x)\n")
               .Boxes({Fault("キュー変数 bag の初期値を示す変数 x は未定義です。")}),
           Case("que: one element", "{1}\ndeque(\"bag\")\ndebug($reg)\n").Boxes({Text("reg", "桜貝")}),
           Case("que: a name in use", "{1}\nstack(\"貝殻\", 1)\nstack(\"貝殻\", 1)\npool(\"砂\", 1)\npool(\"砂\", 1)\n")
               .Boxes({Fault("キュー変数 bag が再宣言されました。"), Fault("スタック変数 貝殻 が再宣言されました。"),
                       Fault("プール変数 砂 が再宣言されました。")}),
       }},
      {Run::Values,
       "Example: `enque(\"dream\", \"ev01\", \"bg02\")`. No such list: \"キュー変数 dream が宣言されていません。\" "
       "(\"スタック変数 ... \" for `push`).",
       {
           Case("enque: no such list", "{1}\npush(\"dream\", 1)\n")
               .Boxes({Fault("キュー変数 dream が宣言されていません。"),
                       Fault("スタック変数 dream が宣言されていません。")}),
           // At the end in order; a stack's last in comes out first.
           Case("enque: the values in order",
                "que(\"dream\", \"bg01\")\n{1}\ndeque(\"dream\")\ndebug($reg)\n"
                "stack(\"潮\", 1)\npush(\"潮\", 2, 3)\npop(\"潮\")\ndebug(%reg)\n")
               .Boxes({Text("reg", "bg01"), Int("reg", 3)}),
       }},
      // The queue of the enque example holds ev01 and bg02.
      {Run::Values,
       "Example: `deque(\"dream\")` then `bgon($reg, 0, 0)`. No such list: as above.",
       {
           Case("deque: the first element, and a background of it", "{1}\ndebug($reg)\n{2}\n")
               .Boxes({Text("reg", "ev01")}),
           Case("deque: an empty list leaves reg", "{1}\n{1}\ndebug($reg)\n").Boxes({Text("reg", "bg02")}),
           Case("deque: no such list", "deque(\"nosuch\")\npop(\"nosuch\")\n")
               .Boxes({Fault("キュー変数 nosuch が宣言されていません。"),
                       Fault("スタック変数 nosuch が宣言されていません。")}),
       }},
      {Run::Values,
       "Example: `global(%opening, -1)` then `^if(%reg == 1)`. A missing sign: "
       "\"グローバル変数openingの宣言に型識別子がありません。\"; a variable as `value` that does not exist: "
       "\"globalコマンドの引数変数が存在しません。\".",
       {
           // Read only, before it exists: -1. (The checks look at files as
           // the run left them: global.dat holds the next case's global.)
           Case("global: not there yet", "{1}\ndebug(%reg)\n{2}\ndebug(\"見た\")\n^else\ndebug(\"まだ\")\n^endi\n")
               .Boxes({Int("reg", -1), Debug("まだ")}),
           Case("global: stored, then read", "global(%opening, 1)\ndebug(%reg)\n{1}\n{2}\ndebug(\"見た\")\n^endi\n")
               .Boxes({Int("reg", -1), Debug("見た")})
               .Check([](const Seen& s) {
                 EXPECT_NE(ReadFile(s.gameDir + "/save/global.dat").find(IntGlobal("opening", 1)), std::string::npos);
               }),
           Case("global: a missing sign, a value that does not exist", "global(opening, 1)\nglobal(%潮, %nosuch)\n")
               .Boxes({Fault("グローバル変数openingの宣言に型識別子がありません。"),
                       Fault("globalコマンドの引数変数が存在しません。")}),
       }},
      {Run::Values,
       "Example: `title(\"潮騒の町\")` (a blank would be dropped; use \"　\").",
       {
           Case("title: the caption", "{1}\n").Log({"caption 潮騒の町"}),
           Case("title: blanks dropped, the full-width one kept", "title(\"My first  game\")\ntitle(\"潮騒　の町\")\n")
               .Log({"caption Myfirstgame", "caption 潮騒　の町"}),
       }},
      {Run::Values,
       "Example: `memo(\"第一章\")`.",
       {
           Case("memo: after the title, and cleared by it",
                "title(\"潮騒の町２\")\n{1}\nmemo(\"\")\n{1}\ntitle(\"潮騒の町３\")\n")
               .Log({"caption 潮騒の町２ － 第一章", "caption 潮騒の町２", "caption 潮騒の町３"}),
       }},
      {Run::Values,
       "Example: `max(%a, %b, %c)` gives 1 when `%b` is the largest.",
       {
           Case("max: the place of the largest, the first of a tie",
                "var %a, %b, %c\n%a = 3\n%b = 9\n%c = 5\n{1}\ndebug(%reg)\n%c = 9\n{1}\ndebug(%reg)\n"
                "min(%a, %b, %c)\ndebug(%reg)\n")
               .Boxes({Int("reg", 1), Int("reg", 1), Int("reg", 0)}),
       }},
      {Run::Values,
       "Example: `num($answer)`.",
       {
           Case("num: full-width figures, hexadecimal, no text",
                "var $answer\n$answer = \"－１２\"\n{1}\ndebug(%reg)\n$answer = \"0x1F\"\n{1}\ndebug(%reg)\n"
                "num(5)\ndebug(%reg)\n")
               .Boxes({Int("reg", -12), Int("reg", 31), Int("reg", 0)}),
       }},
      {Run::Values,
       "Example: `rand(6)`. Not an integer, or 0 or less: \"randコマンドの引数が不正です。\" (for 0 or less `reg` := "
       "0).",
       {
           Case("rand: from 0 to n - 1",
                "var %randI\n"
                "^wh(%randI < 40)\n"
                "{1}\n"
                "^if(%reg < 0)\ndebug(\"小さすぎる\")\n^endi\n"
                "^if(%reg > 5)\ndebug(\"大きすぎる\")\n^endi\n"
                "%randI += 1\n"
                "^endw\n"),
           Case("rand: wrong arguments", "rand(0)\ndebug(%reg)\nrand(-2)\nrand(\"x\")\nrand(2.5)\n")
               .Boxes({Fault("randコマンドの引数が不正です。"), Int("reg", 0), Fault("randコマンドの引数が不正です。"),
                       Fault("randコマンドの引数が不正です。"), Fault("randコマンドの引数が不正です。")}),
           // Twenty calls in one pass of the script: a dice that rolls.
           Case("rand: calls in a row go on",
                "var %randFirst, %randOther, %randJ\n"
                "{1}\n"
                "%randFirst = %reg\n"
                "^wh(%randJ < 20)\n"
                "{1}\n"
                "^if(%reg != %randFirst)\n%randOther = 1\n^endi\n"
                "%randJ += 1\n"
                "^endw\n"
                "debug(%randOther)\n")
               .Boxes({Int("randOther", 1)}),
       }},

      // ---- Pictures: layers, effects, transitions ----
      {Run::Pictures,
       "Example: `spr(5)`.",
       {
           Case("spr: nothing shows before it", "bgon(\"bg01\", 0, 0)\nud(0)\n")
               .Player("wait 300\ncapture before\n")
               .Lines({"spr"})
               .Check([](const Seen& s) { EXPECT_GT(Changed(s.Shot("before"), Sea()), 400000); }),
           Case("spr: layers 0 to n - 1",
                "{1}\nbgon(\"bg01\", 0, 0)\nchon(4, \"ch01\", 0, 0, 0, 0)\nchon(5, \"ch01\", 400, 0, 0, 0)\nud(0)\n")
               .Player("wait 300\ncapture layers\n")
               .Boxes({Fault("chonコマンドに不正な引数が渡されました。")})
               .Check([](const Seen& s) {
                 const Capture c = s.Shot("layers"), sea = Sea();
                 EXPECT_GT(Differing(c, sea, 0, 0, 320, 600), 20000) << "layer 4";
                 EXPECT_EQ(Differing(c, sea, 400, 0, 800, 600), 0) << "no layer 5";
               }),
       }},
      {Run::Pictures,
       "Example: `ch(1, PNT, 1, 0)` then `chon(1, \"ch01\", CENTER, 60, 0, 0)` (centred on the screen).",
       {
           // Centred: as the picture (320 wide) shown with its left edge at 240.
           Case("ch: centred on the screen",
                "choff(-1)\n{1}\n{2}\nud(0)\npause\nch(1, PNT, 0, 0)\nchon(1, \"ch01\", 240, 60, 0, 0)\nud(0)\n")
               .Player("wait 300\ncapture centred\nclick left 2 2\nwait 300\ncapture left\n")
               .Check([](const Seen& s) {
                 const Capture centred = s.Shot("centred");
                 EXPECT_GT(Changed(centred, Sea()), 20000);
                 EXPECT_EQ(Changed(centred, s.Shot("left")), 0);
               }),
       }},
      {Run::Pictures,
       "Example: `chon(1, \"ch01\", CENTER, 60, 0, 0)`. A name that is no text, or a layer that does not exist: "
       "\"chonコマンドに不正な引数が渡されました。\".",
       {
           // The right edge at 400 with the anchor at the right.
           Case("chon: x by the anchor",
                "choff(-1)\nch(1, PNT, 2, 0)\n{1}\nud(0)\npause\nch(1, PNT, 0, 0)\nchon(1, \"ch01\", 80, 60, 0, "
                "0)\nud(0)\n")
               .Player("wait 300\ncapture right\nclick left 2 2\nwait 300\ncapture left\n")
               .Check([](const Seen& s) {
                 const Capture right = s.Shot("right");
                 EXPECT_GT(Changed(right, Sea()), 20000);
                 EXPECT_EQ(Changed(right, s.Shot("left")), 0);
               }),
           Case("chon: no text, no such layer", "chon(1, 5, 0, 0, 0, 0)\nchon(9, \"ch01\", 0, 0, 0, 0)\n")
               .Boxes({Fault("chonコマンドに不正な引数が渡されました。"),
                       Fault("chonコマンドに不正な引数が渡されました。")}),
       }},
      {Run::Pictures,
       "Example: `choff(-1)`.",
       {
           Case("choff: every layer but the background",
                "chon(1, \"ch01\", 0, 0, 0, 0)\nchon(2, \"ch01\", 400, 0, 0, 0)\nud(0)\n{1}\nud(0)\n")
               .Player("wait 300\ncapture off\n")
               .Check([](const Seen& s) { EXPECT_EQ(Changed(s.Shot("off"), Sea()), 0); }),
       }},
      {Run::Pictures,
       "Example: `bgon(\"bg01\", 0, 0)`. No text: \"bgonコマンドに不正な引数が渡されました。\".",
       {
           Case("bgon: the background", "choff(-1)\nfill(255, 0, 0)\nud(0)\n{1}\nud(0)\n")
               .Player("wait 300\ncapture sea\n")
               .Check([](const Seen& s) { EXPECT_EQ(Changed(s.Shot("sea"), Sea()), 0); }),
           // The fill colour is black again where the picture does not reach.
           Case("bgon: the fill colour reset", "fill(255, 0, 0)\nbgon(\"bg01\", 100, 0)\nud(0)\n")
               .Player("wait 300\ncapture moved\n")
               .Check([](const Seen& s) {
                 const Capture c = s.Shot("moved");
                 EXPECT_EQ(Light(c, 0, 0, 100, 600), 0.0);
               }),
           Case("bgon: no text", "bgon(5, 0, 0)\n").Boxes({Fault("bgonコマンドに不正な引数が渡されました。")}),
       }},
      {Run::Pictures,
       "Example: `cgon(\"ev01\", 0, 0)`. No text: \"cgonコマンドに不正な引数が渡されました。\".",
       {
           Case("cgon: shown and marked seen", "{1}\nud(0)\n")
               .Player("wait 300\ncapture night\n")
               .Check([](const Seen& s) {
                 const Capture night = s.Shot("night"), picture = ReadCapture(Painted("ev01.bmp"), 800, 1200);
                 ASSERT_TRUE(picture.ok);
                 EXPECT_EQ(Differing(night, picture, 0, 0, 800, 600), 0);
                 EXPECT_NE(ReadFile(s.gameDir + "/save/global.dat").find(IntGlobal("ev01", 1)), std::string::npos);
               }),
           Case("cgon: no text", "cgon(5, 0, 0)\n").Boxes({Fault("cgonコマンドに不正な引数が渡されました。")}),
       }},
      {Run::Pictures,
       "Example: `fill(0, 0, 0)`.",
       {
           Case("fill: behind the layers", "bgon(\"bg01\", 0, 0)\nchon(1, \"ch01\", 0, 0, 0, 0)\nud(0)\n{1}\nud(0)\n")
               .Player("wait 300\ncapture black\n")
               .Check([](const Seen& s) {
                 const Capture c = s.Shot("black");
                 EXPECT_EQ(Light(c, 400, 0, 800, 600), 0.0) << "no background";
                 EXPECT_GT(Light(c, 0, 0, 320, 600), 50.0) << "the layer";
               }),
       }},
      // Sepia: the blue sea turns brown; a picture shown after mono(-1) keeps
      // its colours, those recoloured stay so.
      {Run::Pictures,
       "Example: `mono(1)` for a flashback, `mono(-1)` after it.",
       {
           Case("mono: sepia, and back for new pictures",
                "choff(-1)\nbgon(\"bg01\", 0, 0)\nud(0)\n{1}\nud(0)\npause\n{2}\nchon(1, \"ch01\", 240, 60, 0, "
                "0)\nud(0)\n"
                "pause\nchoff(-1)\nbgon(\"bg01\", 0, 0)\nud(0)\n")
               .Player("wait 300\ncapture sepia\nclick left 2 2\nwait 300\ncapture after\nclick left 2 2\nwait 300\n"
                       "capture new\n")
               .Check([](const Seen& s) {
                 const Capture sea = Sea(), sepia = s.Shot("sepia"), after = s.Shot("after"), fresh = s.Shot("new");
                 // The sea, below the horizon.
                 EXPECT_GT(Mean(sea, 2, 300, 400, 800, 600), Mean(sea, 0, 300, 400, 800, 600));
                 EXPECT_GT(Mean(sepia, 0, 300, 400, 800, 600), Mean(sepia, 2, 300, 400, 800, 600));
                 EXPECT_EQ(Differing(after, sepia, 600, 0, 800, 600), 0) << "the background stays sepia";
                 // The dress of the picture shown after mono(-1) is blue.
                 EXPECT_GT(Mean(after, 2, 420, 300, 480, 400), Mean(after, 0, 420, 300, 480, 400) + 40);
                 EXPECT_EQ(Changed(fresh, sea), 0) << "a new background in its colours";
               }),
       }},

      // The gull flaps (animation 0), then glides (animation 1): the script
      // goes on once the switch is made.
      {Run::Pictures,
       "Example: `anmnum(3, 1)`.",
       {
           Case("anmnum: the second animation",
                "choff(-1)\nbgon(\"bg01\", 0, 0)\nch(3, PNT, 0, 0)\nchon(3, \"gull01\", 400, 100, 0, "
                "0)\nud(0)\nwait(500)\n{1}\n"
                "debug(\"switched\")\n")
               .Player("wait 3000\n")
               .Boxes({Debug("switched")}),
       }},
      {Run::Pictures,
       "Example: `ef(1, EF_L2R, 400, 60, 120, 1200)` (the layer slides from 400 to 520).",
       {
           Case("ef: the slide",
                "choff(-1)\nbgon(\"bg01\", 0, 0)\nch(1, PNT, 0, 0)\nchon(1, \"ch01\", 0, 60, 0, 0)\nud(0)\n{1}\npause\n"
                "chon(1, \"ch01\", 520, 60, 0, 0)\nud(0)\n")
               .Player("wait 600\ncapture middle\nwait 900\ncapture end\nclick left 2 2\nwait 300\ncapture at520\n")
               .Check([](const Seen& s) {
                 const Capture sea = Sea(), middle = s.Shot("middle"), end = s.Shot("end");
                 EXPECT_EQ(Changed(end, s.Shot("at520")), 0);
                 const int left = DifferingColumns(end, sea, 0, 60, 800, 580).first;
                 const int now = DifferingColumns(middle, sea, 0, 60, 800, 580).first;
                 EXPECT_GT(now, left - 120 + 20) << "under way at its middle";
                 EXPECT_LT(now, left - 20) << "under way at its middle";
               }),
       }},
      // Both layers move together, each to its place.
      {Run::Pictures,
       "Example: `efex(3, 11, 600, 200)`, `efex(4, 11, 100, 200)`, `efex(0, 1, 800)`.",
       {
           Case("efex: two moves at once",
                "choff(-1)\nbgon(\"bg01\", 0, 0)\nch(-1, PNT, 0, 0)\nchon(3, \"ch01\", 0, 0, 0, 0)\n"
                "chon(4, \"ch01\", 480, 0, 0, 0)\nud(0)\npause\n{1}\n{2}\n{3}\npause\nchon(3, \"ch01\", 600, 200, 0, "
                "0)\n"
                "chon(4, \"ch01\", 100, 200, 0, 0)\nud(0)\n")
               .Player("wait 300\ncapture start\nclick left 2 2\nwait 400\ncapture middle\nwait 700\ncapture end\n"
                       "click left 2 2\nwait 300\ncapture there\n")
               .Check([](const Seen& s) {
                 const Capture start = s.Shot("start"), middle = s.Shot("middle"), end = s.Shot("end");
                 EXPECT_EQ(Changed(end, s.Shot("there")), 0);
                 EXPECT_GT(Changed(middle, start), 20000);
                 EXPECT_GT(Changed(middle, end), 20000);
               }),
       }},
      // The screen goes black, stays black while the layers change, and
      // comes back with the new layer.
      {Run::Pictures,
       "Example: `bout(800)`, then change the layers, then `bin(800)`.",
       {
           Case("bout, bin: through black",
                "choff(-1)\nbgon(\"bg01\", 0, 0)\nud(0)\n{1}\nchon(1, \"ch01\", 240, 60, 0, 0)\nwait(500)\n{2}\n")
               .Player("wait 400\ncapture darker\nwait 700\ncapture black\nwait 800\ncapture lighter\nwait 800\n"
                       "capture shown\n")
               .Check([](const Seen& s) {
                 const Capture sea = Sea(), shown = s.Shot("shown");
                 const double full = Light(shown);
                 EXPECT_LT(Light(s.Shot("darker")), Light(sea) * 0.8);
                 EXPECT_GT(Light(s.Shot("darker")), Light(sea) * 0.2);
                 EXPECT_EQ(Light(s.Shot("black")), 0.0);
                 EXPECT_LT(Light(s.Shot("lighter")), full * 0.9);
                 EXPECT_GT(Light(s.Shot("lighter")), full * 0.2);
                 EXPECT_GT(Differing(shown, sea, 240, 60, 560, 580), 20000) << "the new layer";
               }),
       }},
      // A cross-fade from the sea to black, then the rule mask from black
      // back to the sea (2000 ms given, the mask takes half of them).
      {Run::Pictures,
       "Example: `ud(OL_RGB, 500)`, `ud(OL_MASK, \"mask01\", 2000)`.",
       {
           Case("ud: cross-fade and rule mask",
                "choff(-1)\nbgon(\"bg01\", 0, 0)\nud(0)\nfill(0, 0, 0)\n{1}\npause\nbgon(\"bg01\", 0, 0)\n{2}\n")
               .Player("wait 250\ncapture fade\nwait 500\ncapture black\nclick left 2 2\nwait 500\ncapture mask\n"
                       "wait 700\ncapture sea\n")
               .Check([](const Seen& s) {
                 const Capture sea = Sea(), fade = s.Shot("fade"), mask = s.Shot("mask");
                 EXPECT_NEAR(Light(fade), Light(sea) / 2, Light(sea) * 0.15);
                 EXPECT_EQ(Light(s.Shot("black")), 0.0);
                 EXPECT_GT(Changed(mask, sea), 50000) << "under way";
                 EXPECT_GT(Light(mask), 20.0) << "under way";
                 EXPECT_EQ(Changed(s.Shot("sea"), sea), 0);
               }),
       }},
      {Run::Pictures,
       "Example: `raster(1)` ... `raster(0)`.",
       {
           Case("raster: a wave, then calm",
                "choff(-1)\nbgon(\"bg01\", 0, 0)\nud(0)\n{1}\nwait(1000)\n{2}\ndebug(\"calm\")\n")
               .Player("wait 500\ncapture wave\nwait 6000\ncapture calm\n")
               .Boxes({Debug("calm")})
               .Check([](const Seen& s) {
                 EXPECT_GT(Changed(s.Shot("wave"), Sea()), 20000);
                 EXPECT_EQ(Changed(s.Shot("calm"), Sea()), 0);
               }),
       }},
      {Run::Pictures,
       "Example: `fall(2)`.",
       {
           Case("fall: rain over the sea", "choff(-1)\nbgon(\"bg01\", 0, 0)\nud(0)\n{1}\n")
               .Player("wait 1500\ncapture rain\n")
               .Check([](const Seen& s) { EXPECT_GT(Changed(s.Shot("rain"), Sea(), 24), 2000); }),
           // Over a white screen as well.
           Case("fall: rain over a bright background", "fill(255, 255, 255)\nud(0)\n")
               .Player("wait 1500\ncapture rain\n")
               .Check([](const Seen& s) {
                 const Capture rain = s.Shot("rain");
                 EXPECT_GT(Count(rain, 0, 0, 800, 600, [](uint32_t p) { return ::Brightness(p) < 740; }), 2000);
               }),
           Case("fall: the rain fades out", "fall(0)\nbgon(\"bg01\", 0, 0)\nud(0)\n")
               .Player("wait 4000\ncapture gone\n")
               .Check([](const Seen& s) { EXPECT_EQ(Changed(s.Shot("gone"), Sea()), 0); }),
       }},
      // The overlay scrolls one pixel a frame to the right, fading in.
      {Run::Pictures,
       "Example: `filter(1, \"fog01\", 1, 0)`.",
       {
           Case("filter: a scrolling overlay", "choff(-1)\nbgon(\"bg01\", 0, 0)\nud(0)\n{1}\n")
               .Player("wait 1500\ncapture fog\nwait 500\ncapture later\n")
               .Check([](const Seen& s) {
                 const Capture sea = Sea(), fog = s.Shot("fog"), later = s.Shot("later");
                 EXPECT_GT(Changed(fog, sea, 12), 100000);
                 EXPECT_GT(Changed(later, fog, 6), 10000) << "it scrolls";
               }),
           Case("filter: faded out", "filter(0)\n").Player("wait 3000\ncapture gone\n").Check([](const Seen& s) {
             EXPECT_EQ(Changed(s.Shot("gone"), Sea()), 0);
           }),
           // No box: a line only.
           Case("filter: a missing picture", "filter(1, \"nosuchfog\", 1, 0)\n").Lines({"不正なグラフィック指定：nosuchfog"}),
       }},
      // The picture file as it is, into save/bmp; a packed picture (.dat) is
      // not among those it copies.
      {Run::Pictures,
       "Example: `bmp(\"ev01\")`. No text: \"bmpコマンドに不正な引数が渡されました。\".",
       {
           Case("bmp: a copy of the file", "{1}\n").Check([](const Seen& s) {
             const std::string copy = ReadFile(s.gameDir + "/save/bmp/ev01.bmp");
             EXPECT_FALSE(copy.empty());
             EXPECT_EQ(copy, ReadFile(Painted("ev01.bmp")));
           }),
           Case("bmp: not a packed picture, no text", "bmp(\"bg02\")\nbmp(5)\n")
               .Boxes({NoPicture("bg02"), Fault("bmpコマンドに不正な引数が渡されました。")}),
       }},
      {Run::Pictures,
       "Example: `wait(300)`.",
       {
           Case("wait: 300 ms", "fill(255, 0, 0)\nud(0)\n{1}\nfill(0, 0, 255)\nud(0)\n")
               .Player("wait 200\ncapture during\nwait 200\ncapture after\n")
               .Check([](const Seen& s) {
                 EXPECT_EQ(s.Shot("during").At(400, 300), 0xFF0000u);
                 EXPECT_EQ(s.Shot("after").At(400, 300), 0x0000FFu);
               }),
       }},

      // ---- Windows: messages, choices, buttons, gauges ----
      {Run::Windows,
       "Example: `mode(1)`, the first line of the sample's `START`.",
       {
           Case("mode: clicks go on from a message", "{1}\n浜に出た。\n\ndebug(\"進んだ\")\n")
               .Player("wait 1500\nclick left 2 2\nwait 300\n")
               .Boxes({Debug("進んだ")})
               .Check([](const Seen&) {
                 // The first line after the comments and the label.
                 std::string first;
                 for (const std::string& l : Lines(ReadFile(std::string(KIV_SOURCE_DIR) + "/game/scripts/START.txt")))
                   if (!l.empty() && l[0] != '#' && l[0] != ':' && l != "\r") {
                     first = l;
                     break;
                   }
                 EXPECT_EQ(first.substr(0, 7), "mode(1)");
               }),
           // In mode 0 the click does not go on; holding Ctrl does (and a
           // choice, which skipping does not pass, waits for it to end).
           Case("mode: not in mode 0", "mode(0)\n浜に出た。\n\n{1}\n/続ける//\ndebug(\"進んだ\")\n")
               .Player("wait 1500\nclick left 2 2\nwait 500\ncapture still\nkey Ctrl down\nwait 500\nkey Ctrl up\n"
                       "wait 500\nclick left 100 488\nwait 300\n")
               .Boxes({Debug("進んだ")})
               .Check([](const Seen& s) {
                 EXPECT_GT(TextOn(s.Shot("still"), 0), 50);
                 EXPECT_TRUE(Before(s, "capture " + s.shotPrefix + "still.bmp", "box " + Debug("進んだ") + " -> IDOK"));
               }),
       }},
      // Two lines, one message; the empty line ends the page; the speaker's
      // message on a cleared window, the name in the plate.
      {Run::Windows,
       "灯は窓の外を見た。\n海はまだ眠っている。\n\n[灯]\n「おはよう」",
       {
           Case("message text: one message of two lines, then the speaker's", "{block}\n\n")
               .Player(
                   "wait 2000\ncapture first\nclick left 2 2\nwait 2000\ncapture second\nclick left 2 2\nwait 300\n")
               .Check([](const Seen& s) {
                 const Capture first = s.Shot("first"), second = s.Shot("second");
                 EXPECT_GT(TextOn(first, 0), 50);
                 EXPECT_GT(TextOn(first, 1), 50) << "the second line without a click";
                 EXPECT_EQ(NamePlate(first), 0);
                 EXPECT_GT(NamePlate(second), 20) << "the name in the plate";
                 EXPECT_GT(TextOn(second, 0), 50) << "the speaker's text on the first line";
                 EXPECT_EQ(WhitePixels(second, 200, 478, 660, 498), 0) << "a cleared window";
                 EXPECT_EQ(TextOn(second, 1), 0) << "a cleared window";
               }),
           // Window 1, at the same place without a frame image: the name in
           // brackets on the first line, the text on the second.
           Case("message text: the speaker's name in brackets", ">1\n[灯]\n「おはよう」\n\n>0\n")
               .Player("wait 2000\ncapture plain\nclick left 2 2\nwait 300\n")
               .Check([](const Seen& s) {
                 const Capture plain = s.Shot("plain");
                 EXPECT_GT(TextOn(plain, 0), 30) << "the name";
                 EXPECT_GT(TextOn(plain, 1), 30) << "the text";
                 EXPECT_EQ(TextOn(plain, 2), 0);
                 EXPECT_EQ(NamePlate(plain), 0);
               }),
           // In a file read in script mode 2 each line is a message of its
           // own: the second waits for a click, and the empty line is a line
           // break. The file sets mode 1 again before START is read back.
           Case("message text: each line its own in mode 2", "mode(2)\n^gsb(MODE2.TEXT)\n")
               .File("MODE2", "::TEXT\n{block}\n\nmode(1)\n^ret\n")
               .Player(
                   "wait 1500\ncapture first\nclick left 2 2\nwait 1500\ncapture second\nclick left 2 2\nwait 1500\n"
                   "click left 2 2\nwait 1500\nclick left 2 2\nwait 1500\nclick left 2 2\nwait 300\n")
               .Last()
               .Check([](const Seen& s) {
                 const Capture first = s.Shot("first"), second = s.Shot("second");
                 EXPECT_GT(TextOn(first, 0), 50);
                 EXPECT_EQ(TextOn(first, 1), 0) << "the second line waits for a click";
                 EXPECT_GT(TextOn(second, 1), 50);
               }),
       }},
      {Run::Windows,
       "/近づいてみる/やめておく//",
       {
           Case("choices: under the message, the item into reg", "波の音がする。\n{1}\ndebug(%reg)\n")
               .Player("wait 1500\nclick left 2 2\nwait 800\ncapture items\nclick left 120 540\nwait 300\n")
               .Boxes({Int("reg", 1)})
               .Check([](const Seen& s) {
                 const Capture items = s.Shot("items");
                 EXPECT_GT(TextOn(items, 0), 50) << "the message";
                 EXPECT_GT(InkOn(items, 1), 50) << "the first item";
                 EXPECT_GT(InkOn(items, 2), 50) << "the second item";
                 EXPECT_EQ(InkOn(items, 3), 0);
               }),
           // Three lines of text leave one line for three items.
           Case("choices: items that do not fit", "一行目。\n二行目。\n三行目。\n/一/二/三//\ndebug(%reg)\n")
               .Player("wait 2500\nclick left 2 2\nwait 800\nclick left 120 566\nwait 300\n")
               .Loose()
               .Lines({"/一/二/三//"}),
       }},
      {Run::Windows,
       "str(%shells)\n$gift = $reg\n拾った貝がらは\\sgift個になった。",
       {
           // As the message written out.
           Case("str: a number into a message",
                "var %shells, $gift\n%shells = 12\n{block}\n\n拾った貝がらは１２個になった。\n\n")
               .Player(
                   "wait 2000\ncapture block\nclick left 2 2\nwait 2000\ncapture written\nclick left 2 2\nwait 300\n")
               .Check([](const Seen& s) {
                 const Capture block = s.Shot("block");
                 EXPECT_GT(TextOn(block, 0), 50);
                 EXPECT_EQ(WindowDiffers(block, s.Shot("written")), 0);
               }),
       }},
      // Ctrl pressed at the locked page's prompt does not pass it; the
      // click does, and skipenable lifts what is left of the lock.
      {Run::Windows,
       "skipdisable\nこれは飛ばせない。\\f",
       {
           Case("skipdisable: Ctrl does not pass the page", "{block}\ndebug(\"飛ばせない行の後\")\nskipenable\n")
               .Player("wait 300\nkey Ctrl down\nwait 1500\ncapture held\nkey Ctrl up\nwait 300\nclick left 2 2\nwait 500\n")
               .Boxes({Debug("飛ばせない行の後")})
               .Check([](const Seen& s) {
                 EXPECT_GT(TextOn(s.Shot("held"), 0), 50);
                 EXPECT_TRUE(
                     Before(s, "capture " + s.shotPrefix + "held.bmp", "box " + Debug("飛ばせない行の後") + " -> IDOK"));
               }),
       }},
      {Run::Windows,
       "^macro(\"wave\")\nざあ……と、波の音がした。\n\nwait(300)\n^endm",
       {
           Case("macros: the name runs the lines, then the line after it", "{block}\nwave\ndebug(\"戻った\")\n")
               .Player("wait 2000\ncapture wave\nclick left 2 2\nwait 800\n")
               .Boxes({Debug("戻った")})
               .Check([](const Seen& s) {
                 EXPECT_GT(TextOn(s.Shot("wave"), 0), 50);
                 EXPECT_TRUE(Before(s, "capture " + s.shotPrefix + "wave.bmp", "box " + Debug("戻った") + " -> IDOK"));
               }),
       }},
      {Run::Windows,
       "Example: `fnt(20, 0xFFFFFF, 2, 0x402010)` (white text with a navy shadow). A size below 1: "
       "\"fntコマンドの引数が不正です。\", and the font stays.",
       {
           // White; a size below 1 changes nothing; 0x0000FF is red.
           Case("fnt: colours, and a size below 1",
                "{1}\n白い文字。\n\nfnt(0, 0x0000FF, 2, 0)\n白い文字。\n\nfnt(20, 0x0000FF, 2, "
                "0x402010)\n白い文字。\n\n{1}\n")
               .Player("wait 1500\ncapture white\nclick left 2 2\nwait 1500\ncapture stays\nclick left 2 2\nwait 1500\n"
                       "capture red\nclick left 2 2\nwait 300\n")
               .Boxes({Fault("fntコマンドの引数が不正です。")})
               .Check([](const Seen& s) {
                 const Capture white = s.Shot("white"), red = s.Shot("red");
                 EXPECT_GT(TextOn(white, 0), 50);
                 EXPECT_EQ(WindowDiffers(white, s.Shot("stays")), 0);
                 EXPECT_EQ(TextOn(red, 0), 0);
                 EXPECT_GT(
                     Count(red, 60, 478, 660, 498, [](uint32_t p) { return R(p) > 200 && G(p) < 60 && B(p) < 60; }),
                     50);
               }),
       }},
      // 30 two-byte characters a line, from 60, 478 (the window at 20, 400).
      {Run::Windows,
       "Example: `wnd(0, TXT, 40, 78, 6, 0, 4, 30)`.",
       {
           Case("wnd: the text's place and its lines",
                "{1}\nあああああああああああああああああああああああああああああああ\n\n")
               .Player("wait 3000\ncapture text\nclick left 2 2\nwait 300\n")
               .Check([](const Seen& s) {
                 const Capture c = s.Shot("text");
                 EXPECT_GT(WhitePixels(c, 60, 478, 80, 498), 10) << "the first character";
                 EXPECT_GT(WhitePixels(c, 600, 478, 700, 498), 100) << "the thirtieth";
                 EXPECT_EQ(WhitePixels(c, 720, 470, 800, 500), 0) << "no thirty-first";
                 EXPECT_GT(WhitePixels(c, 60, 504, 80, 524), 10) << "the thirty-first, on the next line";
                 EXPECT_EQ(WhitePixels(c, 85, 504, 700, 524), 0);
                 EXPECT_EQ(WhitePixels(c, 0, 400, 58, 600), 0) << "nothing left of the text";
               }),
       }},
      // The backlog view with its frame; its close button closes it.
      {Run::Windows,
       "Example: `wbl(BTN, \"lbtn_close\", 4, 704, 512)`.",
       {
           Case("wbl: the close button",
                "wbl(5, 0, 0, 800, 600, 0x000000, 100)\nwbl(TXT, 64, 64, 10, 0, 0, 30)\nwbl(FRM, \"logwnd01\", 0, "
                "0)\n{1}\n"
                "浜辺の記録。\n\n")
               .Player("wait 1500\ncapture story\nwheel 1\nwait 800\ncapture log\nclick left 726 532\nwait 800\n"
                       "capture closed\nclick left 2 2\nwait 300\n")
               .Check([](const Seen& s) {
                 const Capture story = s.Shot("story"), log = s.Shot("log"), closed = s.Shot("closed");
                 EXPECT_GT(Changed(log, story), 100000) << "the backlog";
                 EXPECT_GT(Changed(log, s.Shot("closed"), 0), 100000) << "closed by its button";
                 EXPECT_EQ(WindowDiffers(closed, story), 0) << "the story again";
               }),
       }},
      {Run::Windows,
       "Example: `cls(0)`.",
       {
           Case("cls: the text starts again at the first line", "一行目。\n{1}\n二つ目。\n\n")
               .Player("wait 1500\nclick left 2 2\nwait 1500\ncapture after\nclick left 2 2\nwait 300\n")
               .Check([](const Seen& s) {
                 const Capture after = s.Shot("after");
                 EXPECT_GT(TextOn(after, 0), 50);
                 EXPECT_EQ(TextOn(after, 1), 0);
               }),
       }},
      {Run::Windows,
       "Example: `wndoff(0)` then `wndon(300)`.",
       {
           Case("wndoff, wndon: hidden at once, faded in", "一行目。\n\n{1}\nwait(500)\n{2}\nwait(300)\n")
               .Player("wait 1500\nclick left 2 2\nwait 250\ncapture off\nwait 400\ncapture middle\nwait 600\n"
                       "capture on\n")
               .Check([](const Seen& s) {
                 const Capture sea = Sea(), off = s.Shot("off"), middle = s.Shot("middle"), on = s.Shot("on");
                 EXPECT_EQ(WindowDiffers(off, sea), 0) << "hidden";
                 EXPECT_GT(WindowDiffers(on, sea), 50000) << "shown";
                 EXPECT_GT(WindowDiffers(middle, off), 20000) << "fading";
                 EXPECT_GT(WindowDiffers(middle, on), 20000) << "fading";
               }),
       }},
      {Run::Windows,
       "Example: `btn(6, MEMBER)`.",
       {
           Case("btn: a number while none exist", "btn(0, POS, 10, 10)\n")
               .Boxes({Fault("btn コマンドのボタン番号指定が間違っています。")}),
           Case("btn: buttons 0 to 5",
                "{1}\nbtnset(5, \"tbtn01\", 290, 300)\nud(0)\nbtnenable(0)\ndebug(%reg)\nbtnreset(-1)\n")
               .Player("wait 500\nmove 400 324\nwait 100\nclick left 400 324\nwait 300\n")
               .Boxes({Int("reg", 5)}),
       }},
      {Run::Windows,
       "Example: `btnset(0, \"tbtn01\", 290, 110, \"はじめから\", 60, 14)`. Wrong kinds: "
       "\"btnsetコマンドの第1引数に不正な値が渡されました。\" (the first; the command ends) up to \"...第6引数...\" "
       "(the command goes on).",
       {
           // Not drawn by btnset; the cut draws it with its caption.
           Case("btnset: shown by the next cut", "btn(2, MEMBER)\n{1}\npause\nud(0)\n")
               .Player("wait 300\ncapture set\nclick left 2 2\nwait 300\ncapture cut\n")
               .Check([](const Seen& s) {
                 const Capture sea = Sea(), set = s.Shot("set"), cut = s.Shot("cut");
                 EXPECT_EQ(Differing(set, sea, 290, 110, 510, 158), 0);
                 EXPECT_GT(Differing(cut, sea, 290, 110, 510, 158), 3000);
                 EXPECT_GT(WhitePixels(cut, 350, 124, 510, 150), 20) << "the caption";
               }),
           Case("btnset: wrong kinds",
                "btnset(\"a\", \"tbtn01\", 0, 0)\nbtnset(1, 5, 0, 0)\nbtnset(1, \"tbtn01\", \"x\", 0)\n"
                "btnset(1, \"tbtn01\", 0, 0, 5, 0, 0)\nbtnset(1, \"tbtn01\", 0, 0, \"c\", \"x\", 0)\n"
                "btnset(1, \"tbtn01\", 0, 0, \"c\", 0, \"y\")\n")
               .Boxes({Fault("btnsetコマンドの第1引数に不正な値が渡されました。"),
                       Fault("btnsetコマンドの第2引数に不正な値が渡されました。"),
                       Fault("btnsetコマンドの第3引数に不正な値が渡されました。"),
                       Fault("btnsetコマンドの第4引数に不正な値が渡されました。"),
                       Fault("btnsetコマンドの第5引数に不正な値が渡されました。"),
                       Fault("btnsetコマンドの第6引数に不正な値が渡されました。")}),
       }},
      {Run::Windows,
       "Example: `btnenable(0)` then `^sw(%reg)`.",
       {
           Case("btnenable: the button clicked into reg",
                "btnset(0, \"tbtn01\", 290, 110, \"はじめから\", 60, 14)\nbtnset(1, \"tbtn01\", 290, 170, \"つづき\", "
                "60, 14)\n"
                "ud(0)\n{1}\n{2}\n^case(0)\ndebug(\"はじめから\")\n^case(1)\ndebug(\"つづき\")\n^ends\n")
               .Player("wait 500\nmove 400 194\nwait 100\nclick left 400 194\nwait 300\n")
               .Boxes({Debug("つづき")}),
       }},
      // The buttons of the menu before leave the screen.
      {Run::Windows,
       "Example: `btnreset(-1)` after the menu.",
       {
           Case("btnreset: the buttons leave the screen", "{1}\n")
               .Player("wait 300\ncapture reset\n")
               .Check([](const Seen& s) { EXPECT_EQ(Differing(s.Shot("reset"), Sea(), 290, 110, 510, 218), 0); }),
       }},
      {Run::Windows,
       "Example: `rbtn(5)` (a right click answers as button 5, \"return\").",
       {
           Case("rbtn: the right click's value",
                "btnset(0, \"tbtn01\", 290, 110, \"はじめから\", 60, "
                "14)\nud(0)\n{1}\nbtnenable(0)\ndebug(%reg)\nbtnreset(-1)\n")
               .Player("wait 500\nclick right 2 2\nwait 300\n")
               .Boxes({Int("reg", 5)}),
       }},
      // A bar of 200 at 100, 100, full at 200: half of it red.
      {Run::Windows,
       "Example: `gg(0, PER, 50)`.",
       {
           Case("gg: a number while none exist", "{1}\n")
               .Boxes({Fault("gg コマンドのゲージ番号指定が間違っています。")}),
           Case("gg: half a bar",
                "gg(1, NUM)\ngg(0, SIZE, 200, 20)\ngg(0, POS, 100, 100)\ngg(0, TRANS, 0)\ngg(0, MAX, 200)\n"
                "gg(0, COLOR, 0xFF0000)\n{1}\nggon(0)\n")
               .Player("wait 300\ncapture gauge\n")
               .Check([](const Seen& s) {
                 const Capture gauge = s.Shot("gauge"), sea = Sea();
                 EXPECT_EQ(Count(gauge, 100, 100, 200, 120, [](uint32_t p) { return p == 0xFF0000u; }), 100 * 20);
                 EXPECT_EQ(Differing(gauge, sea, 201, 100, 300, 120), 0);
               }),
       }},

      // ---- Sound: music, environment sound, sound effects, voices ----
      // The first case of the run: the mix's time is taken from its start.
      {Run::Sound,
       "Example: `seon(\"se01\", 0, 0)`.",
       {
           Case("seon: once, and the script goes on", "{1}\ndebug(\"続く\")\n")
               .Player("wait 2000\n")
               .Boxes({Debug("続く")})
               .Check([](const Seen& s) {
                 TakeMixFrom(s);
                 EXPECT_GT(Peak(s, 0, 400), kLoud);
                 EXPECT_LT(Peak(s, 1500, 2000), kQuiet) << "once";
               }),
       }},
      {Run::Sound,
       "Example: `bgmon(\"bgm02\", 0)`.",
       {
           // The same name again keeps it playing; bgm holds the name.
           Case("bgmon: music, and its name in bgm", "{1}\ndebug($bgm)\nwait(1500)\n{1}\nwait(500)\nbgmoff(1)\n")
               .Player("wait 3000\n")
               .Boxes({Text("bgm", "bgm02")})
               .Check([](const Seen& s) {
                 EXPECT_GT(Peak(s, 200, 1400), kLoud);
                 EXPECT_GT(Peak(s, 1600, 1900), kLoud);
                 EXPECT_LT(Peak(s, 2400, 3000), kQuiet) << "stopped";
               }),
           Case("bgmon: a number only into bgm", "bgmon(7)\ndebug(%bgm)\n")
               .Player("wait 1000\n")
               .Boxes({Int("bgm", 7)})
               .Check([](const Seen& s) { EXPECT_LT(Peak(s, 0, 1000), kQuiet); }),
           // A short music played once, then a music that cannot be found:
           // the first does not come back.
           Case("bgmon: a missing music after one that ended",
                "bgmon(\"bgmshort\", 1)\nwait(1000)\nbgmon(\"nosuchbgm\", 0)\nwait(2500)\nbgmoff(1)\n")
               .Player("wait 4000\n")
               .Boxes({"警告 | 「 nosuchbgm 」　サウンドファイルオープンに失敗しました。"})
               .Check([](const Seen& s) {
                 EXPECT_GT(Peak(s, 0, 400), kLoud);
                 EXPECT_LT(Peak(s, 1200, 3400), kQuiet);
               }),
       }},
      // A fade of two seconds that the script waits for; then at once.
      {Run::Sound,
       "Example: `bgmoff(0, 2000)`; `bgmoff(1)` stops at once.",
       {
           Case("bgmoff: faded, then at once",
                "bgmon(\"bgm02\", 0)\nwait(1000)\n{1}\ndebug($bgm)\nbgmon(\"bgm02\", "
                "0)\nwait(1000)\n{2}\ndebug(\"止めた\")\n")
               .Player("wait 1500\ncapture fading\nwait 3500\n")
               .Boxes({Text("bgm", ""), Debug("止めた")})
               .Check([](const Seen& s) {
                 EXPECT_TRUE(Before(s, "capture " + s.shotPrefix + "fading.bmp", "box " + Text("bgm", "") + " -> IDOK"))
                     << "the script waits for the fade";
                 const int before = Peak(s, 300, 900), fading = Peak(s, 2300, 2700);
                 EXPECT_GT(before, kLoud);
                 EXPECT_LT(fading, before * 3 / 4) << "fading";
                 EXPECT_GT(Peak(s, 3400, 3900), kLoud) << "again";
                 EXPECT_LT(Peak(s, 4300, 4900), kQuiet) << "stopped at once";
               }),
       }},
      {Run::Sound,
       "Example: `envon(\"env01\", 0)`.",
       {
           Case("envon: the environment sound", "{1}\nwait(1000)\nenvoff(1)\n")
               .Player("wait 2000\n")
               .Check([](const Seen& s) {
                 EXPECT_GT(Peak(s, 200, 900), kLoud);
                 EXPECT_LT(Peak(s, 1300, 2000), kQuiet);
               }),
       }},
      {Run::Sound,
       "Example: `cv(\"mwd\")`. A `\\c` before any `cv`: \"cvコマンドが未使用です。\".",
       {
           Case("cv: a voice escape before any cv", "\\c0001「やあ」\n\n")
               .Player("wait 1500\nclick left 2 2\nwait 300\n")
               .Boxes({Fault("cvコマンドが未使用です。")}),
           Case("cv: the voice of an escape", "{1}\n\\c0001「やあ」\n\n")
               .Player("wait 1500\nclick left 2 2\nwait 300\n")
               .Check([](const Seen& s) { EXPECT_GT(Peak(s, 0, 1200), kLoud); }),
       }},
      {Run::Sound,
       "Example: `cvon(\"aa0002\")`.",
       {
           Case("cvon: the voice now", "{1}\nwait(1500)\ncvoff\n").Player("wait 2000\n").Check([](const Seen& s) {
             EXPECT_GT(Peak(s, 0, 800), kLoud);
             EXPECT_LT(Peak(s, 1700, 2000), kQuiet);
           }),
           // A voice found nowhere: a line for the author, no box.
           Case("cvon: a voice found nowhere", "cvon(\"aa0009\")\n").Player("wait 500\n").Lines({"aa0009"}),
       }},

      // ---- Screens ----
      // The settings over the game; its return button closes it.
      {Run::Screens,
       "Example: `float(9)`.",
       {
           Case("float: the settings", "{1}\ndebug(\"閉じた\")\n")
               .Player("wait 1500\ncapture settings\nmove 727 552\nwait 100\nclick left 727 552\nwait 1500\ncapture "
                       "closed\n")
               .Boxes({Debug("閉じた")})
               .Check([](const Seen& s) {
                 const Capture settings = s.Shot("settings"), page = LoadCapture(Painted("cfm_bk0.bmp"));
                 for (auto [x, y] : {std::pair{20, 580}, {780, 10}, {150, 300}})
                   EXPECT_EQ(settings.At(x, y), page.At(x, y)) << x << "," << y;
                 EXPECT_EQ(Changed(s.Shot("closed"), Sea()), 0);
               }),
       }},
      // The movie of 320 x 240 at 240, 180 over the game's picture, ended by
      // a right click; its threads keep their own pace, so several captures.
      {Run::Screens,
       "Example: `movie(\"op\", 240, 180)`.",
       {
           Case("movie: at its place, ended by a right click", "{1}\ndebug(\"終わった\")\n")
               .Player("wait 250\ncapture m0\nwait 250\ncapture m1\nwait 250\ncapture m2\nwait 250\ncapture m3\n"
                       "wait 250\ncapture m4\nwait 250\ncapture m5\nwait 250\ncapture m6\nwait 250\ncapture m7\n"
                       "click right 400 300\nwait 600\ncapture after\nwait 1000\n")
               .Boxes({Debug("終わった")})
               .Check([](const Seen& s) {
                 auto sky = [](uint32_t c) { return R(c) + B(c) > 250; };
                 auto sea = [](uint32_t c) { return B(c) > R(c) + 30 && R(c) < 140; };
                 const Capture game = Sea();
                 bool shown = false;
                 for (int i = 0; i < 8 && !shown; i++) {
                   const Capture m = s.Shot("m" + std::to_string(i));
                   if (!m.ok || !sky(m.At(300, 200)) || !sea(m.At(300, 400))) continue;
                   shown = true;
                   for (auto [x, y] : {std::pair{100, 100}, {235, 300}, {565, 300}, {400, 425}})
                     EXPECT_EQ(m.At(x, y), game.At(x, y)) << x << "," << y << " of capture " << i;
                 }
                 EXPECT_TRUE(shown) << "no capture shows the movie";
                 EXPECT_EQ(Changed(s.Shot("after"), Sea()), 0) << "ended before its four seconds";
               }),
       }},

      // ---- The minimal game, made and played as the reference says ----
      {Run::MinimalGame,
       "mygame/\n"
       "  kiv                  the program (a copy or a hard link of build/game/kiv)\n"
       "  setup.ini            the installation settings (copy game/setup.ini)\n"
       "  txt/START.TXT        run first\n"
       "  txt/TITLE.TXT        the title, run after START and at every return to the title\n"
       "  GRP/room.bmp         a background, 800x600\n"
       "  GRP/frame.abm        the message window's frame, with transparency",
       {Case("minimal game: its folder", "")}},
      {Run::MinimalGame,
       "# Run first: what every scene needs, made once.\n"
       "::START\n"
       "mode(1)\n"
       "title(\"はじめてのゲーム\")\n"
       "fnt(20, 0xFFFFFF, 2, 0x000000)\n"
       "spr(3)\n"
       "wnd(1, MEMBER)\n"
       "wnd(0, SIZE, 760, 160)\n"
       "wnd(0, POS, 20, 420)\n"
       "wnd(0, TXT, 24, 24, 8, 0, 4, 34)\n"
       "wnd(0, FRM, \"frame\", 0, 0)\n"
       "^go(TITLE)\n"
       "::END",
       {Case("minimal game: START", "").Log({"caption はじめてのゲーム"})}},
      {Run::MinimalGame,
       "::START\n"
       "bgon(\"room\", 0, 0)\n"
       "ud(OL_RGB, 500)\n"
       "はじめまして。\n"
       "これが最初のメッセージです。\n"
       "/もう一度/おわる//\n"
       "^if(%reg == 1)\n"
       "    exit\n"
       "^endi\n"
       "^go(TITLE)\n"
       "::END",
       {Case("minimal game: TITLE", "").Boxes({"確認 | 終了してもよろしいですか？"})}},
      {Run::MinimalGame,
       "build/tools/scriptconv/scriptconv START.txt mygame/txt/START.TXT\n"
       "build/tools/scriptconv/scriptconv TITLE.txt mygame/txt/TITLE.TXT\n"
       "build/tools/pngconv/pngconv bmp room.png mygame/GRP/room.bmp\n"
       "build/tools/pngconv/pngconv abm frame.png mygame/GRP/frame.abm",
       {Case("minimal game: its commands", "")}},
      // ---- The tools ----
      {Run::Tools, "build/tools/pngconv/pngconv msk radial.png GRP/radial.msk", {Case("rule masks: pngconv msk", "")}},
  };
  return table;
}

// The cases that disagree with the reference today, each with the reason.
// A case here runs as the others do; its failures are printed as notes, and
// it fails the test only once it passes: then its line must go.
const std::map<std::string, std::string>& KnownMismatches() {
  static const std::map<std::string, std::string> known = {
  };
  return known;
}

const std::vector<Example>& Examples() {
  static const std::vector<Example> examples = ReadExamples(ReadFile(ReferencePath()));
  return examples;
}

// The table's cases of a run, in the table's order (those marked Last at the
// end); only those whose name matches KIV_REFERENCE_CASES (a regular
// expression) when it is set, to look at a few.
std::vector<Planned> CasesOf(Run run) {
  const char* only = getenv("KIV_REFERENCE_CASES");
  const std::regex chosen(only ? only : "");
  std::vector<Planned> out;
  for (bool last : {false, true})
    for (const Entry& entry : Table()) {
      if (entry.run != run) continue;
      const Example* found = nullptr;
      for (const Example& e : Examples())
        if (e.text == entry.example) found = &e;
      if (!found) continue;  // said by EveryExampleHasItsEntry
      for (const Case& c : entry.cases)
        if (c.last == last && (!only || std::regex_search(c.name, chosen))) out.push_back({&c, found});
    }
  return out;
}

// The examples of a run's entries, in the table's order.
std::vector<const Example*> ExamplesOf(Run run) {
  std::vector<const Example*> out;
  for (const Entry& entry : Table())
    if (entry.run == run)
      for (const Example& e : Examples())
        if (e.text == entry.example) out.push_back(&e);
  return out;
}

int Shell(const std::string& command) { return system(command.c_str()); }

TEST(ReferenceExamples, EveryExampleHasItsEntry) {
  ASSERT_FALSE(Examples().empty()) << ReferencePath();
  std::set<std::string> texts;
  for (const Example& e : Examples()) {
    EXPECT_TRUE(texts.insert(e.text).second) << "two examples read alike (line " << e.line << "): " << e.text;
    size_t entries = 0;
    const Entry* entry = nullptr;
    for (const Entry& t : Table())
      if (t.example == e.text) {
        entries++;
        entry = &t;
      }
    EXPECT_EQ(entries, 1u) << "docs/script-reference.md:" << e.line << " (" << e.heading
                           << "): the example has no entry in the table of " << __FILE__
                           << " that says what it must show" << (entries ? " (it has several)" : "") << "; its text:\n"
                           << e.text;
    if (!entry) continue;
    EXPECT_FALSE(entry->cases.empty()) << e.text;
    // Each text of the program's own that the example quotes is one that a
    // case expects to see.
    for (const std::string& quoted : e.quoted) {
      std::vector<std::string> pieces;
      for (size_t at = 0;;) {
        const size_t dots = quoted.find("...", at);
        std::string piece = quoted.substr(at, dots == std::string::npos ? std::string::npos : dots - at);
        piece.erase(0, piece.find_first_not_of(' '));
        piece.erase(piece.find_last_not_of(' ') + 1);
        if (!piece.empty()) pieces.push_back(piece);
        if (dots == std::string::npos) break;
        at = dots + 3;
      }
      bool expected = false;
      for (const Case& c : entry->cases) {
        std::vector<std::string> shown = c.boxes;
        shown.insert(shown.end(), c.lines.begin(), c.lines.end());
        shown.insert(shown.end(), c.logLines.begin(), c.logLines.end());
        for (const std::string& s : shown) {
          bool all = true;
          for (const std::string& piece : pieces) all &= s.find(piece) != std::string::npos;
          expected |= all;
        }
      }
      EXPECT_TRUE(expected) << "docs/script-reference.md:" << e.line << ": no case expects \"" << quoted
                            << "\", which the example quotes";
    }
  }
  std::set<std::string> names;
  for (const Entry& t : Table()) {
    EXPECT_TRUE(
        std::any_of(Examples().begin(), Examples().end(), [&](const Example& e) { return e.text == t.example; }))
        << "an entry whose example the reference no longer has:\n"
        << t.example;
    for (const Case& c : t.cases) EXPECT_TRUE(names.insert(c.name).second) << "two cases named " << c.name;
  }
  for (const auto& [name, why] : KnownMismatches()) EXPECT_TRUE(names.count(name)) << "no case named " << name;
}

TEST(ReferenceExamples, Pictures) {
  Batch batch;
  batch.name = "reference-pictures";
  batch.prelude = "mode(1)\n%dbg = 1\n";
  // The overlay of the filter example, and a night picture as a loose BMP
  // for the bmp example (the sample game packs its own).
  batch.assets = {{"GRP/fog01.abm", Painted("mist01.abm")}, {"GRP/ev01.bmp", Painted("ev01.bmp")}};
  RunBatch(batch, CasesOf(Run::Pictures), KnownMismatches());
}

TEST(ReferenceExamples, Windows) {
  Batch batch;
  batch.name = "reference-windows";
  // The sample's window as window 0, and window 1 at its place without a
  // frame image.
  std::string windows = kMessageWindowLines;
  windows.replace(windows.find("wnd(1, MEMBER)"), 14, "wnd(2, MEMBER)");
  batch.prelude = windows + "wnd(1, SIZE, 760, 190)\nwnd(1, POS, 20, 400)\nwnd(1, TXT, 40, 78, 6, 0, 4, 30)\n" +
                  "%dbg = 1\nspr(4)\nbgon(\"bg01\", 0, 0)\nud(0)\n";
  RunBatch(batch, CasesOf(Run::Windows), KnownMismatches());
}

// The virtual clock pulls the mix as the time moves on, so the mix keeps
// step with the scenario however busy the machine is.
TEST(ReferenceExamples, Sound) {
  Batch batch;
  batch.name = "reference-sound";
  batch.prelude = std::string(kMessageWindowLines) + "%dbg = 1\nspr(4)\nbgon(\"bg01\", 0, 0)\nud(0)\n";
  const std::string sounds = std::string(KIV_BINARY_DIR) + "/game_work/sounds/";
  // The voice of the cvon example, and a short music.
  batch.assets = {{"cv/aa0002.ogg", sounds + "aa0001.ogg"}, {"bgm/bgmshort.ogg", sounds + "se01.ogg"}};
  batch.env = {{"KIV_AUDIO_OUT", std::string(KIV_RUNS_DIR) + "/" + batch.name + "/sound.wav"}};
  RunBatch(batch, CasesOf(Run::Sound), KnownMismatches());
}

TEST(ReferenceExamples, Screens) {
  Batch batch;
  batch.name = "reference-screens";
  batch.prelude = "mode(1)\n%dbg = 1\nspr(4)\nbgon(\"bg01\", 0, 0)\nud(0)\n";
  RunBatch(batch, CasesOf(Run::Screens), KnownMismatches());
}

TEST(ReferenceExamples, Values) {
  Batch batch;
  batch.name = "reference-values";
  batch.prelude = "mode(1)\n%dbg = 1\nspr(2)\n";
  RunBatch(batch, CasesOf(Run::Values), KnownMismatches());
}

// The minimal game: its two scripts as the author writes them, a background
// and a frame painted as PNG, the commands of the reference run in its own
// folder as written ("build/" being the build's folder), the folder as it
// lists it; then played: the title's message and choice, "もう一度" shows the
// title again, "おわる" asks whether to quit (no picture for the question:
// a message box), no and then yes.
TEST(ReferenceExamples, MinimalGame) {
  const std::vector<const Example*> examples = ExamplesOf(Run::MinimalGame);
  ASSERT_EQ(examples.size(), 4u);
  const Example &tree = *examples[0], &start = *examples[1], &title = *examples[2], &commands = *examples[3];
  const std::string work = WorkDir("reference-minimal"), game = work + "/mygame";
  ASSERT_EQ(Shell("mkdir -p '" + game + "/txt' '" + game + "/GRP'"), 0);
  std::ofstream(work + "/START.txt") << start.text << "\n";
  std::ofstream(work + "/TITLE.txt") << title.text << "\n";
  // A plain room, and a frame of a translucent blue with a white border.
  ASSERT_EQ(
      Shell("cd '" + work +
            "' && convert -size 800x600 xc:'#336699' room.png && "
            "convert -size 760x160 xc:'rgba(16,32,64,0.75)' -fill none -stroke white -draw 'rectangle 2,2 757,157' "
            "frame.png"),
      0);
  ASSERT_EQ(
      Shell("ln '" KIV_GAME_DIR "/kiv' '" + game + "/kiv' && cp '" KIV_SOURCE_DIR "/game/setup.ini' '" + game + "/'"),
      0);
  for (std::string line : commands.parts) {
    ASSERT_EQ(line.rfind("build/", 0), 0u) << line;
    line = std::string(KIV_BINARY_DIR) + line.substr(5);
    EXPECT_EQ(Shell("cd '" + work + "' && " + line), 0) << line;
  }
  // Every file the folder lists.
  ASSERT_EQ(tree.parts.front(), "mygame/");
  for (size_t k = 1; k < tree.parts.size(); k++) {
    const std::string file = tree.parts[k].substr(tree.parts[k].find_first_not_of(' '));
    EXPECT_TRUE(std::filesystem::is_regular_file(game + "/" + file)) << file;
  }
  if (::testing::Test::HasFailure()) return;

  // The window at 20, 420, its text from 44, 444 in lines 28 pixels apart.
  const std::string pick0 = Click(100, 510), pick1 = Click(100, 538);
  KivOptions options;
  options.gameDir = game;
  const KivRun run = RunKiv("reference-minimal-run",
                            "wait 1500\ncapture message.bmp\nclick left 2 2\nwait 800\ncapture choice.bmp\n" + pick0 +
                                "wait 1500\nclick left 2 2\nwait 800\nanswer IDCANCEL\n" + pick1 +
                                "wait 1500\nclick left 2 2\nwait 800\nanswer IDOK\n" + pick1 + "wait 1000\n",
                            options);
  EXPECT_EQ(run.exitCode, 0) << run.log << run.errors;
  EXPECT_TRUE(Has(run.log, "caption はじめてのゲーム")) << run.log;
  // An OK / Cancel box: Cancel is the no.
  EXPECT_EQ(Boxes(run.log), (std::vector<std::string>{"box 確認 | 終了してもよろしいですか？ -> IDCANCEL",
                                                      "box 確認 | 終了してもよろしいですか？ -> IDOK"}))
      << run.log;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(Last(run.log), "exit 0");
  const Capture message = LoadCapture(run.workDir + "/message.bmp"), choice = LoadCapture(run.workDir + "/choice.bmp");
  if (::testing::Test::HasFailure()) return;
  EXPECT_EQ(message.At(400, 200), 0x336699u) << "the room, faded in";
  EXPECT_NE(message.At(400, 550), 0x336699u) << "the frame over it";
  auto text = [](const Capture& c, int line) { return WhitePixels(c, 44, 444 + 28 * line, 700, 464 + 28 * line); };
  auto ink = [](const Capture& c, int line) {
    return Count(c, 44, 444 + 28 * line, 700, 464 + 28 * line, [](uint32_t p) { return White(p) || Grey(p); });
  };
  EXPECT_GT(text(message, 0), 50);
  EXPECT_GT(text(message, 1), 50) << "one message of two lines";
  EXPECT_EQ(ink(message, 2), 0);
  EXPECT_GT(text(choice, 1), 50) << "the message stays";
  EXPECT_GT(ink(choice, 2), 50) << "the choice under it";
  EXPECT_GT(ink(choice, 3), 50);
}

// pngconv makes the rule mask of a radial wipe from a grey PNG, as written in
// a game's folder: an 8-bit BMP of the PNG's levels.
TEST(ReferenceExamples, RuleMaskTool) {
  const std::vector<const Example*> examples = ExamplesOf(Run::Tools);
  ASSERT_EQ(examples.size(), 1u);
  const std::string work = WorkDir("reference-mask");
  ASSERT_EQ(Shell("mkdir -p '" + work + "/GRP' && cd '" + work +
                  "' && convert -size 800x600 radial-gradient:black-white "
                  "-colorspace Gray radial.png"),
            0);
  std::string line = examples[0]->parts[0];
  ASSERT_EQ(line.rfind("build/", 0), 0u) << line;
  line = std::string(KIV_BINARY_DIR) + line.substr(5);
  ASSERT_EQ(Shell("cd '" + work + "' && " + line), 0) << line;
  const std::string mask = ReadFile(work + "/GRP/radial.msk");
  ASSERT_GE(mask.size(), 54u + 1024u + 800u * 600u);
  auto word = [&](size_t at, int bytes) {
    uint32_t v = 0;
    for (int k = bytes - 1; k >= 0; k--) v = v << 8 | (uint8_t)mask[at + (size_t)k];
    return v;
  };
  EXPECT_EQ(mask.substr(0, 2), "BM");
  EXPECT_EQ(word(18, 4), 800u);
  EXPECT_EQ(word(22, 4), 600u);
  EXPECT_EQ(word(28, 2), 8u) << "8 bits a pixel";
  EXPECT_EQ(word(30, 4), 0u) << "not packed";
  // Rows from the bottom up: the centre black, the corners white.
  const size_t pixels = word(10, 4);
  auto level = [&](int x, int y) { return (uint8_t)mask[pixels + (size_t)(599 - y) * 800 + (size_t)x]; };
  EXPECT_LT(level(400, 300), 10);
  EXPECT_GT(level(0, 0), 200);
  EXPECT_GT(level(799, 599), 200);
}

}  // namespace
