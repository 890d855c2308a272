// Random scripts against straight play: at every prompt the screen and the
// event log after each way of showing the prompt again (e2e/reshow.h) are
// straight play's. A fixed set of seeds and a table of small scripts run
// here; any number of new seeds run with tests/e2e/random_scripts.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "e2e/random_script.h"
#include "e2e/reshow.h"

namespace {

using namespace rscript;

// ---- the scripts ---------------------------------------------------------------
// Small scripts by hand, each of what one fault needs (the name says which).
struct Row {
  const char* name;
  int mode;
  std::function<std::vector<Step>()> steps;
  bool readColour = false;
  int textSpeed = 3;
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      // Text the window no longer shows comes back when the page is shown
      // again: after cls, and after a transition, a fade, a layer motion and
      // a window fade that hid the window.
      {"cls", 1, [] { return std::vector<Step>{Message({"一行目の文です。"}), Cls(), Message({"二行目の文です。"})}; }},
      {"ud", 1,
       [] {
         return std::vector<Step>{Message({"一行目の文です。"}), Transition(0, 1, 300), Message({"二行目の文です。"})};
       }},
      {"bout-bin", 1,
       [] { return std::vector<Step>{Message({"一行目の文です。"}), Fade(false, 300, 0), Message({"二行目の文です。"})}; }},
      {"ef", 1, [] { return std::vector<Step>{Message({"一行目の文です。"}), Motion(0, 300), Message({"二行目の文です。"})}; }},
      {"wndoff-wndon", 1,
       [] { return std::vector<Step>{Message({"一行目の文です。"}), WindowFade(0, 200), Message({"二行目の文です。"})}; }},
      // A speaker in the middle of a page.
      {"speaker-mid-page", 1,
       [] { return std::vector<Step>{Message({"一行目の文です。"}), Message({"「途中のせりふです」"}, 0, "灯")}; }},
      // A page of more lines than the window's four.
      {"full-page", 1,
       [] {
         return std::vector<Step>{Message({"一行目の文です。", "二行目の文です。", "三行目の文です。", "四行目の文です。"}),
                                  Message({"五行目の文です。"})};
       }},
      {"speaker-on-full-page", 1,
       [] {
         return std::vector<Step>{Message({"一行目の文です。", "二行目の文です。", "三行目の文です。", "四行目の文です。"}),
                                  Message({"「五行目のせりふです」"}, 0, "灯")};
       }},
      // Text read before beside text read for the first time on one page.
      {"read-colour", 1,
       [] { return std::vector<Step>{Repeat({"潮風が頬をなでていく。"}), Message({"初めて読む文です。"})}; }, true},
      // Script buttons left on the screen after their menu; the items of a
      // choice.
      {"buttons-kept", 1,
       [] {
         return std::vector<Step>{Buttons(kButtonsPlain, kShowByCut, kAskNoPrompt, -1, kAfterKeep),
                                  Message({"ボタンが残っている。"})};
       }},
      {"choice", 1, [] { return std::vector<Step>{Message({"どちらへ行こう。"}), Choice({"港へ行く", "浜に残る"}, 1)}; }},
      // A button switched off and on again before a saved prompt.
      {"btnoff-btnon", 1,
       [] { return std::vector<Step>{Buttons(kButtonOffOn, kShowByCut, kAskPrompt, 1, kAfterReset)}; }},
      {"btnreset-btnon", 1,
       [] { return std::vector<Step>{Buttons(kButtonResetOn, kShowByWindow, kAskPrompt, 1, kAfterReset)}; }},
      // A layer changed by chon, bgon or fill, no transition after it.
      {"chon-pending", 1, [] { return std::vector<Step>{Layer(2), Message({"人影はまだ見えない。"})}; }},
      {"bgon-pending", 1, [] { return std::vector<Step>{Layer(0), Message({"景色はまだ変わらない。"})}; }},
      {"fill-pending-mid-page", 1,
       [] { return std::vector<Step>{Message({"一行目の文です。"}), Layer(8), Message({"景色はまだ変わらない。"})}; }},
      // The window's quick-save button at a pause.
      {"pause", 1, [] { return std::vector<Step>{Message({"一行目の文です。"}), Pause(), Message({"二行目の文です。"})}; }},
      // The script mode changed inside GAME, which was read in another.
      {"mode-1-to-2", 1,
       [] {
         return std::vector<Step>{Mode(2), Message({"一行目の文です。", "二行目の文です。"}), Message({"三行目の文です。"})};
       }},
      {"mode-2-to-1", 2,
       [] {
         return std::vector<Step>{Mode(1), Message({"一行目の文です。", "二行目の文です。"}), Message({"三行目の文です。"})};
       }},
      // clrbacklog in the middle of a page.
      {"clrbacklog", 1,
       [] { return std::vector<Step>{Message({"一行目の文です。"}), ClearLog(), Message({"二行目の文です。"})}; }},
      // A variable named as a kind of list, after a list of that kind.
      {"stack-named", 1, [] { return std::vector<Step>{Variable("stack", "stack")}; }},
      // More layers, script buttons and gauges than START makes.
      {"more-layers-buttons-gauges", 1,
       [] { return std::vector<Step>{Counts(0), Counts(1), Counts(2), Message({"七枚目の絵と八つ目のボタンです。"})}; }},
      // Text speed 2: a line prompt inside a line (\p), its icon erased by
      // the click and the line typed on.
      {"prompt-inside-a-line", 1,
       [] { return std::vector<Step>{Message({"一行目の文です。", "灯台の明かりが\\p遠くに見えた。"})}; }, false, 2},
      // Script buttons set, not yet shown, at a prompt.
      {"buttons-not-yet-shown", 1,
       [] {
         return std::vector<Step>{Message({"一行目の文です。"}),
                                  Buttons(kButtonsPlain, kShowByCut, kAskPrompt, 0, kAfterReset)};
       }},
      // A pause right after a message that ends without a prompt.
      {"pause-after-no-prompt", 1,
       [] { return std::vector<Step>{Message({"一行目の文です。"}, kNoPrompt), Pause(), Message({"二行目の文です。"})}; }},
      // Script mode 2: a speaker's message takes the lines after its name;
      // GAME and START read again after a ^gsb, in the mode of the moment
      // (a macro defined in START after mode(2)).
      {"speaker-in-mode-2", 2,
       [] { return std::vector<Step>{Message({"一行目のせりふです。", "二行目の文です。"}, 0, "灯")}; }},
      {"mode-changed-then-gsb", 2,
       [] {
         return std::vector<Step>{Mode(1), Subroutine({Wait(100)}), Message({"一行目の文です。", "二行目の文です。"})};
       }},
      {"macro-in-mode-2", 2,
       [] { return std::vector<Step>{Macro({Message({"段取りの文です。", "二行目の文です。"})})}; }},
  };
  return rows;
}

Script RowScript(const Row& row) {
  ResetIds();
  Script s;
  s.mode = row.mode;
  s.readColour = row.readColour;
  s.textSpeed = row.textSpeed;
  s.steps = row.steps();
  return s;
}

// The seeds CI plays: of the first three hundred, ones that pass in script
// modes 0 to 3 with many kinds of step between them (button menus, choices,
// macros, subroutines, conditions, pauses, weather, layer motions, mode
// changes, variables), and three that show faults listed below.
const uint64_t kSeeds[] = {34, 232, 223, 188, 238, 206, 245, 114, 186, 250, 89};

// ---- what fails today --------------------------------------------------------------
// Scripts that show a difference today, each with the fault it shows and the
// ways of showing again that show it; their differences are printed, not
// counted. Delete an entry when its fault is mended (the test says when it
// no longer fails).
struct Known {
  const char* script;  // "row NAME" or "seed N"
  const char* fault;
  std::set<Reshow> ways;  // none: straight play itself does not play as the script's model says
};
const std::set<Reshow> kReprints = {Reshow::kRightClicks, Reshow::kBacklog, Reshow::kQuickLoad, Reshow::kNewRun};
const std::set<Reshow> kLoads = {Reshow::kQuickLoad, Reshow::kNewRun};
const std::vector<Known>& KnownFailures() {
  static const std::vector<Known> known = {
      {"seed 186", "counts on load", {Reshow::kNewRun}},
      // The save holds the page's text without its colours, and the read
      // marks (the highest line reached in each block) cannot tell them: at
      // the save every earlier line of the block compares as read, whether
      // it was typed the first time (text colour) or again (read colour).
      {"row read-colour", "read colour", kLoads},
      {"row btnoff-btnon", "button captions after a load from the load screen", {Reshow::kNewRun}},
      {"row btnreset-btnon", "button captions after a load from the load screen", {Reshow::kNewRun}},
      {"row buttons-kept", "button levels", {Reshow::kNewRun}},
      {"row bgon-pending", "chon after load (bgon)", kLoads},
      {"row more-layers-buttons-gauges", "counts on load", {Reshow::kNewRun}},
      {"row buttons-not-yet-shown", "buttons shown before the cut that shows them", kReprints},
  };
  return known;
}

const Known* FindKnown(const std::string& script, Reshow how) {
  for (const Known& k : KnownFailures())
    if (script == k.script && k.ways.count(how)) return &k;
  return nullptr;
}
const Known* FindKnownInStraightPlay(const std::string& script) {
  for (const Known& k : KnownFailures())
    if (script == k.script && k.ways.empty()) return &k;
  return nullptr;
}

// KIV_KEEP_RUNS keeps the runs' folders; KIV_RUNS_AT_ONCE says how many
// runs go at once.
CheckOptions OptionsFromEnvironment() {
  CheckOptions o;
  o.keepRuns = getenv("KIV_KEEP_RUNS") != nullptr;
  if (const char* n = getenv("KIV_RUNS_AT_ONCE")) o.parallel = std::max(atoi(n), 1);
  return o;
}

// Checks a script and judges its differences against the known ones.
void CheckAgainstKnown(const Script& script, const std::string& id, const std::string& name) {
  const Verdict v = CheckScript(script, name, OptionsFromEnvironment());
  const Known* straight = FindKnownInStraightPlay(id);
  if (!v.model.empty() && straight) {
    printf("%s fails as known (%s): %s\n", id.c_str(), straight->fault, v.model.c_str());
    return;
  }
  if (straight)
    printf("%s: straight play passes now; it was known to fail (%s): delete its entry\n", id.c_str(), straight->fault);
  ASSERT_TRUE(v.model.empty()) << "the script does not play as its model says: " << v.model << "\n" << Describe(script);
  for (Reshow how : kAllReshows) {
    const Difference* d = v.Find(how);
    const Known* known = FindKnown(id, how);
    if (d && known) {
      printf("%s fails as known (%s): %s\n", id.c_str(), known->fault, DescribeDifference(*d).c_str());
    } else if (d) {
      const Script small = Shrink(script, name, *d);
      ADD_FAILURE() << id << ": " << DescribeDifference(*d) << "\nthe script, " << Describe(script)
                    << "shrunk to its smallest form, " << Describe(small);
    } else if (known) {
      printf("%s: %s passes now; it was known to fail (%s): delete its entry\n", id.c_str(), ReshowName(how),
             known->fault);
    }
  }
}

class RandomScriptSeeds : public ::testing::TestWithParam<uint64_t> {};
TEST_P(RandomScriptSeeds, ShowEveryPromptAgainAsStraightPlayShowedIt) {
  const uint64_t seed = GetParam();
  CheckAgainstKnown(RandomScript(seed), "seed " + std::to_string(seed), "seed-" + std::to_string(seed));
}
INSTANTIATE_TEST_SUITE_P(Fixed, RandomScriptSeeds, ::testing::ValuesIn(kSeeds),
                         [](const ::testing::TestParamInfo<uint64_t>& info) { return std::to_string(info.param); });

class RandomScriptRows : public ::testing::TestWithParam<size_t> {};
TEST_P(RandomScriptRows, ShowEveryPromptAgainAsStraightPlayShowedIt) {
  const Row& row = Rows()[GetParam()];
  CheckAgainstKnown(RowScript(row), std::string("row ") + row.name, std::string("row-") + row.name);
}
INSTANTIATE_TEST_SUITE_P(Table, RandomScriptRows, ::testing::Range<size_t>(0, Rows().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name = Rows()[info.param].name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Runs of seeds asked for from outside: KIV_RANDOM_SEEDS=FIRST-LAST. One
// line a seed on the standard output, for tests/e2e/random_scripts.sh to
// count; with KIV_SHRINK=1 a failing script's first difference is shrunk,
// with KIV_SHRINK=all each of them; KIV_DESCRIBE=1 prints the scripts alone.
TEST(RandomScripts, SeedsAskedFor) {
  const char* range = getenv("KIV_RANDOM_SEEDS");
  if (!range || !*range) GTEST_SKIP() << "KIV_RANDOM_SEEDS=FIRST-LAST names the seeds to run";
  unsigned long long first = 0, last = 0;
  if (sscanf(range, "%llu-%llu", &first, &last) != 2) last = first = strtoull(range, nullptr, 10);
  const std::string shrink = getenv("KIV_SHRINK") ? getenv("KIV_SHRINK") : "";
  for (unsigned long long seed = first; seed <= last; seed++) {
    const Script script = RandomScript(seed);
    // KIV_DESCRIBE=1: the scripts only, not played.
    if (getenv("KIV_DESCRIBE")) {
      printf("seed %llu: %zu prompts\n%s", seed, Play(script).prompts.size(), Describe(script).c_str());
      continue;
    }
    const std::string name = "random-" + std::to_string(seed);
    const Verdict v = CheckScript(script, name, OptionsFromEnvironment());
    // A line for the seed, one for each difference under it, then the
    // script of a seed that shows any.
    printf("seed %llu: script mode %d, %zu prompts, %d runs\n", seed, script.mode, Play(script).prompts.size(), v.runs);
    if (!v.model.empty()) printf("  - model: %s\n", v.model.c_str());
    for (const Difference& d : v.differences) printf("  - %s\n", DescribeDifference(d).c_str());
    if (!v.model.empty() || !v.differences.empty()) printf("%s", Describe(script).c_str());
    if (shrink == "1" || shrink == "all")
      for (const Difference& d : v.differences) {
        const Script small = Shrink(script, name, d);
        printf("  shrunk for %s, %s:\n%s", ReshowName(d.how), d.what.c_str(), Describe(small).c_str());
        if (shrink == "1") break;
      }
    fflush(stdout);
  }
}

}  // namespace
