// What the player sees at a prompt must not depend on how the window came
// to show it. A random script (e2e/random_script.h) is played straight
// through, headless, and its screen and event log captured at every
// prompt; then again with one way of showing the prompt once more at every
// prompt where that way acts: two right clicks (the window hidden and shown),
// skip mode from the prompt before, the backlog opened and closed, the save
// screen opened (a game saved) and closed, a quick save and a quick load in
// the same run, and a load from the title in a new run (of every game the
// save screen saved, a few prompts played on after each load). Each must
// give straight play's screen, pixel for pixel (the prompt icons have one
// cell, so the screen at a prompt does not change with time), and straight
// play's memos and boxes between the prompts.
#pragma once

#include <string>
#include <vector>

#include "e2e/random_script.h"

namespace rscript {

enum class Reshow { kRightClicks, kSkip, kBacklog, kSaveScreen, kQuickLoad, kNewRun };
constexpr Reshow kAllReshows[] = {Reshow::kRightClicks, Reshow::kSkip,      Reshow::kBacklog,
                                  Reshow::kSaveScreen,  Reshow::kQuickLoad, Reshow::kNewRun};
const char* ReshowName(Reshow how);

// The first difference one way of showing again makes; later ones may be
// its consequences.
struct Difference {
  Reshow how = Reshow::kRightClicks;
  int prompt = -1;      // the prompt (counted in straight play) where it shows
  int after = -1;       // the prompt of the re-show it follows (another one when it shows only later)
  PromptKind kind = PromptKind::kLine;  // the kind of prompt `after`
  int step = -1;        // the id of the step of `prompt`
  std::string what;     // where: "name plate", "window", "buttons", "gauge", "scene", "out of step"
  std::string detail;
};

struct Verdict {
  // Where straight play does not meet the prompts the script's model says
  // (a mistake of the generator, or a fault straight play shows by itself).
  std::string model;
  std::vector<Difference> differences;  // at most one a way of showing again
  int runs = 0;                         // program runs made
  const Difference* Find(Reshow how) const;
};

struct CheckOptions {
  std::vector<Reshow> reshows{std::begin(kAllReshows), std::end(kAllReshows)};
  int parallel = 3;      // program runs at once
  int playedOn = 2;      // prompts played on after a load in a new run
  bool keepRuns = false; // keep the run folders (captures, logs) to be looked at
};

// Plays the script straight through and in every way asked for; `name`
// names its run folders.
Verdict CheckScript(const Script& script, const std::string& name, const CheckOptions& options = {});

// The smallest list of the script's steps (delta debugging) whose check
// still shows a difference of the same way and place as `d`.
Script Shrink(const Script& script, const std::string& name, const Difference& d, int* runs = nullptr);

std::string DescribeDifference(const Difference& d);

}  // namespace rscript
