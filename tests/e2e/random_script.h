// Random scripts made of the steps a game's author writes (messages at line
// and page prompts, speakers, choices, button menus, gauges, waits, pauses,
// transitions, layer motions, fades, weather, layers, sounds, cls, window
// fades, subroutines, macros, conditions, variables in text, script modes),
// with every prompt the player meets when the script is played straight
// through and the input that answers it.
//
// A script is a list of steps; each step is self-contained (its variables,
// labels and macros carry its id), so that any of them can be left out and
// the rest still plays. Played, a script is a small game of its own: START
// makes the window as the sample game does, TITLE goes into GAME (or opens
// the load screen, for a load in a new run), GAME holds the steps and ends
// with a closing page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rscript {

enum class Kind {
  kMessage,     // text lines: a line prompt, a page prompt, prompts inside, a speaker, no prompt
  kChoice,      // a choice list, the item taken, what the script does with reg
  kButtons,     // a menu of script buttons: how they are set up, shown, answered and put away
  kGauge,       // a gauge's value, shown or hidden
  kWait,        // wait(ms)
  kPause,       // pause
  kTransition,  // the layers changed, then ud
  kMotion,      // ef and efex on a layer
  kFade,        // bout/bin, wout/win
  kWeather,     // falling particles that fall and fade out again
  kLayer,       // a layer changed with no transition after it
  kSound,       // music, environment sound, sound effects, voices
  kCls,         // cls(0)
  kWindowFade,  // wndoff and wndon
  kSubroutine,  // ^gsb to a section of GAME: its steps, then ^ret
  kMacro,       // a macro defined in START: its steps
  kIf,          // ^if ... ^else ... ^endi: the steps of the branch taken
  kVariable,    // string and list variables, shown in messages
  kMode,        // mode(n)
  kClearLog,    // clrbacklog
  kCounts,      // more layers, script buttons or gauges than START made
  kRepeat,      // a message played twice by a loop (the second time it is text already read)
};

// What a step is made of: its numbers and texts mean what its kind says
// (see the factories below); nested steps for subroutines, macros and
// conditions.
struct Step {
  Kind kind = Kind::kWait;
  int id = 0;  // names the step's labels, variables and macros; its memo
  std::vector<int> v;
  std::vector<std::string> text;
  std::string name, list;  // a speaker, a variable and its list
  std::vector<Step> body, orElse;
};

struct Script {
  uint64_t seed = 0;  // 0: made by hand
  int mode = 1;       // the script mode START sets (and GAME is read in)
  // Text already read drawn in its own colour (readal(1), as the game
  // starts); else START switches it off (readal(0)): a load in a new run
  // that follows another load in the same run shows text the run has read
  // since, where straight play read it for the first time.
  bool readColour = false;
  // The settings' text speed: 3 prints a page at once (where \p does not
  // wait), 2 one character each 16 ms.
  int textSpeed = 3;
  std::vector<Step> steps;
};

// The kinds of prompt.
enum class PromptKind { kLine, kPage, kChoice, kButtons, kPause };
const char* PromptName(PromptKind k);

struct Prompt {
  PromptKind kind = PromptKind::kLine;
  int step = 0;           // the id of the innermost step it belongs to
  int mode = 1;           // the script mode in force (how the player answers)
  bool savable = false;   // the save screen and quick save act here
  bool logShown = false;  // the backlog has a page to show
  bool inMacro = false;   // a macro's line waits (no game can be saved)
  bool windowShown = false;  // the message window stands on the screen
  bool read = false;      // its text was read before (skip mode passes it)
  bool weatherBefore = false;  // a weather fell since the prompt before (its particles go with time)
  bool unreadBefore = false;   // text not read before came since the prompt before, with no prompt of its own
  int ms = 0;             // timed commands between the previous answer and it
  std::string answer;     // scenario lines that answer it
};

// A script as files and what playing it straight through meets.
struct Played {
  std::string start, title, game;  // the scripts START, TITLE and GAME (UTF-8)
  std::vector<Prompt> prompts;
  std::vector<std::string> memos;  // the memos GAME shows, in order
};

Played Play(const Script& script);
// The script made from a seed: 3 to 6 steps, a script mode of 0 to 3, read
// text in its colour or not.
Script RandomScript(uint64_t seed);
// The script as its factory calls, one step a line (pasted into a test's
// table, it makes the same script again).
std::string Describe(const Script& script);

// ---- the steps, made by hand ---------------------------------------------
// Message flags.
enum : int {
  kPageEnd = 1,   // an empty line after it: the page ends (a line break in script mode 2)
  kNoPrompt = 2,  // the last line ends with \i: no prompt, the next message starts a new page
};
// Text lines; `speaker` before them ("" none). Escapes may stand in them.
Step Message(std::vector<std::string> lines, int flags = 0, std::string speaker = "");
// A choice of items; the player takes `pick`; with `check`, the script shows
// one message when reg holds the pick and another when not.
Step Choice(std::vector<std::string> items, int pick, bool check = false);
// Button menu set-ups.
enum ButtonSetup {
  kButtonsPlain = 0,  // two buttons
  kButtonOffOn = 1,   // button 1 switched off by btnoff, then (after the question) every one on by btnon
  kButtonResetOn = 2, // button 1 switched off by btnreset, then (after the question) every one on by btnon
};
enum ButtonShow { kShowByWindow = 0, kShowByCut = 1 };  // wndoff(0) and wndon(300), or ud(0)
enum ButtonAsk { kAskNone = 0, kAskNoPrompt = 1, kAskPrompt = 2 };  // the question: none, "\i", a line prompt
enum ButtonAfter { kAfterReset = 0, kAfterOff = 1, kAfterKeep = 2 };  // btnreset(-1), btnoff(-1), nothing
// `answer`: the button the player clicks, or -1 for the right button (rbtn 9).
Step Buttons(ButtonSetup setup, ButtonShow show, ButtonAsk ask, int answer, ButtonAfter after);
// gauge `g` set to `value` (of 10), shown with ggon(g) (`how` 0), ggon(g, 0)
// (1), or set and hidden by ggoff (2).
Step Gauge(int g, int value, int how);
Step Wait(int ms);
Step Pause();
// layer change `change` (see kLayerChanges in the source), then ud(type, a1)
// (`a1` is ms, or p for the blinds and stripes).
Step Transition(int change, int type, int a1);
// A layer motion: `how` (see the source), its duration.
Step Motion(int how, int ms);
// bout/bin (`white` 0) or wout/win (1) over ms each, a layer change between.
Step Fade(bool white, int ms, int change);
Step Weather(int kind);
// A layer change with no transition after it.
Step Layer(int change);
// A sound command (see the source).
Step Sound(int how);
Step Cls();
// wndoff(off) then wndon(on); on < 0: wndoff alone.
Step WindowFade(int off, int on);
Step Subroutine(std::vector<Step> body);
Step Macro(std::vector<Step> body);
// ^if(%v == test) with %v := value.
Step If(int value, int test, std::vector<Step> then, std::vector<Step> orElse = {});
// A string variable named `name` ("" for one of the step's own) shown in two
// messages; with `list`, a list variable of that kind ("que", "stack",
// "pool") declared right before it.
Step Variable(std::string name, std::string list = "");
// A stack of two, one taken off and shown.
Step StackShown();
Step Mode(int mode);
Step ClearLog();
// 0: seven layers, one shown on layer 6; 1: eight script buttons, button 7
// shown; 2: four gauges, gauge 3 shown.
Step Counts(int what);
// Message lines played twice, by a local label and ^jp.
Step Repeat(std::vector<std::string> lines);

// Ids for steps made by hand: each factory takes the next one.
void ResetIds(int first = 1);

}  // namespace rscript
