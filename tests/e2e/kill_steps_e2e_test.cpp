// A kill at each step of a save and of the shutdown's writes: the program is
// killed (SIGKILL) just before one change to a file (KIV_KILL_AT), once for
// every change it makes from the save's first on. Each time the next start
// lists the slots and loads the one being saved, and finds every slot the
// old pair of game and thumbnail, or the new pair, whole; the settings,
// globals and read marks are each one whole version; nothing else is left.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"
#include "e2e/two_sides.h"

namespace {

using Bytes = std::string;

int Shell(const std::string& cmd) { return system(cmd.c_str()); }

// A game of links to the sample game's files with the START of `start`
// and a copy of the folder "save" given (none: no folder).
std::string Game(const std::string& name, const std::string& start, const std::string& save) {
  const std::string game = LinkGame(name);
  WriteScript(game + "/txt/START.TXT", start);
  if (!save.empty()) {
    EXPECT_EQ(Shell("cp -a '" + save + "' '" + game + "/save'"), 0);
  }
  return game;
}

struct Pair {
  Bytes game, thumb;
};

// The memo of a saved game (bytes 16 to 79), the colour (0xRRGGBB) at the
// middle of a 400x300 thumbnail, and whether a colour is the blue side's.
std::string Memo(const Bytes& game) { return game.size() < 80 ? "" : std::string(game.c_str() + 16); }
uint32_t ThumbnailCentre(const Bytes& thumb) {
  const size_t at = (150 * 400 + 200) * 4;
  if (thumb.size() < at + 4) return 0;
  return (uint32_t)(uint8_t)thumb[at] | (uint32_t)(uint8_t)thumb[at + 1] << 8 | (uint32_t)(uint8_t)thumb[at + 2] << 16;
}
bool Bluish(uint32_t c) { return B(c) > R(c) + 60; }

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(folder, error)) names.insert(e.path().filename().string());
  return names;
}

TEST(KilledAtEachStep, EverySlotIsItsOldPairOrItsNewPairWhole) {
  // The slots before: one side's save in slot 1 (file01), the other's in
  // slot 2 (file02).
  KivOptions o;
  o.gameDir = Game("kill-steps-before", TwoSidesStart(false), "");
  KivRun before = RunKiv("kill-steps-before", kAfterLogo + SaveIn(0) + SaveIn(1) + "end\n", o);
  ASSERT_EQ(before.exitCode, 0) << before.log;
  const std::string saved = before.gameDir + "/save";
  const Pair a{ReadFile(saved + "/file01.dat"), ReadFile(saved + "/file01c.dat")};
  const Pair b{ReadFile(saved + "/file02.dat"), ReadFile(saved + "/file02c.dat")};
  ASSERT_FALSE(a.game.empty() || b.game.empty() || a.game == b.game || a.thumb == b.thumb);

  // The run that saves slot 1's side into slot 2 and ends, with every
  // change it makes to a file logged: the steps to kill it at are those
  // from the save's first on (the shutdown's among them).
  const std::string saves = std::string(kAfterLogo) + SaveIn(1) + "end\n";
  o.gameDir = Game("kill-steps-whole", TwoSidesStart(false), saved);
  o.env["KIV_KILL_AT"] = "0";
  KivRun whole = RunKiv("kill-steps-whole", saves, o);
  ASSERT_EQ(whole.exitCode, 0) << whole.log;
  ASSERT_EQ(ReadFile(whole.gameDir + "/save/file02.dat"), a.game);
  ASSERT_EQ(ReadFile(whole.gameDir + "/save/file02c.dat"), a.thumb);
  std::vector<std::pair<long, std::string>> steps;
  bool saving = false;
  for (const std::string& line : WithPrefix(whole.log, "file ")) {
    const size_t number = line.find(' ') + 1, call = line.find(' ', number) + 1;
    saving = saving || line.find(" file02", call) != std::string::npos;
    if (saving) steps.push_back({std::stol(line.substr(number)), line.substr(call)});
  }
  // The game and thumbnail made, written and flushed, each renamed; global.dat
  // and readal.dat after them; readal.dat and system.dat at shutdown.
  ASSERT_GE(steps.size(), 20u) << whole.log;

  std::set<Bytes> globals, marks = {""};
  for (const Bytes& text : {kShortSide, kLongSide})
    globals.insert(IntGlobal("Mode01", 1) + TextGlobal("pad", text) + Bytes("RF\0\0", 4));
  for (int line = 1; line <= 30; line++) marks.insert(TwoSidesMarks(line));
  const std::map<std::string, std::set<Bytes>> versions = {
      {"global.dat", globals}, {"readal.dat", marks}, {"system.dat", {DefaultSettings()}}};

  // Each kill, then a start that lists the slots (the pointer on slot 2
  // shows its thumbnail) and loads slot 2; four steps at a time.
  // (The logo plays out: a click that cut it short would close the screen.)
  const std::string lists = "wait 4500\nmove 201 433\nwait 300\ncapture listed.bmp\n"
                            "click left 201 433\nwait 300\nclick left 324 338\nwait 1000\nend\n";
  constexpr size_t kAtOnce = 4;
  for (size_t first = 0; first < steps.size(); first += kAtOnce) {
    struct Case {
      std::string step, name;
      KivOptions o;
      KivProcess p;
    };
    std::vector<Case> cases;
    for (size_t i = first; i < steps.size() && i < first + kAtOnce; i++) {
      Case c;
      c.step = "step " + std::to_string(steps[i].first) + " (" + steps[i].second + ")";
      c.name = "kill-step-" + std::to_string(steps[i].first);
      c.o.gameDir = Game(c.name, TwoSidesStart(false), saved);
      c.o.env["KIV_KILL_AT"] = std::to_string(steps[i].first);
      c.p = StartKiv(c.name, saves, c.o);
      cases.push_back(std::move(c));
    }
    for (Case& c : cases) {
      SCOPED_TRACE(c.step);
      KivRun killed = WaitKiv(c.p, 60);
      EXPECT_EQ(killed.exitCode, 128 + 9) << killed.log;
      const std::string save = c.o.gameDir + "/save/";
      for (const auto& [name, known] : versions) {
        const Bytes now = ReadFile(save + name);
        EXPECT_TRUE(known.count(now)) << name << " (" << now.size() << " bytes) is none of its versions";
      }
      // The start after the kill.
      ASSERT_TRUE(WriteScript(c.o.gameDir + "/txt/START.TXT", TwoSidesStart(true)));
      c.o.env.erase("KIV_KILL_AT");
      c.p = StartKiv(c.name + "-next", lists, c.o);
    }
    for (Case& c : cases) {
      SCOPED_TRACE(c.step);
      KivRun next = WaitKiv(c.p, 60);
      EXPECT_EQ(next.exitCode, 0) << next.log;
      EXPECT_TRUE(Boxes(next.log).empty()) << next.log;
      const std::string save = c.o.gameDir + "/save/";
      const Pair slot1{ReadFile(save + "file01.dat"), ReadFile(save + "file01c.dat")};
      const Pair slot2{ReadFile(save + "file02.dat"), ReadFile(save + "file02c.dat")};
      EXPECT_TRUE(slot1.game == a.game && slot1.thumb == a.thumb) << "slot 1 is not its pair";
      const bool isA = slot2.game == a.game && slot2.thumb == a.thumb;
      const bool isB = slot2.game == b.game && slot2.thumb == b.thumb;
      EXPECT_TRUE(isA || isB) << "slot 2: a game of " << slot2.game.size() << " bytes ("
                              << (slot2.game == a.game ? "A" : slot2.game == b.game ? "B" : "neither")
                              << ") with a thumbnail of " << slot2.thumb.size() << " bytes ("
                              << (slot2.thumb == a.thumb ? "A" : slot2.thumb == b.thumb ? "B" : "neither") << ")";
      // As the player sees it: the listing's thumbnail and the game loaded
      // (its memo in the caption) are one side's.
      const Capture listed = LoadCapture(next.workDir + "/listed.bmp");
      const std::vector<std::string> memos = Memos(next.log, "TidewalkLumora");
      if (listed.ok && (isA || isB)) {
        const Pair& pair = isA ? a : b;
        EXPECT_EQ(Bluish(listed.At(560, 166)), Bluish(ThumbnailCentre(pair.thumb)));
        ASSERT_FALSE(memos.empty()) << next.log;
        EXPECT_EQ(memos[0], Memo(pair.game)) << next.log;
      }
      std::set<std::string> names = Names(save);
      names.erase("save.lock");
      EXPECT_EQ(names, (std::set<std::string>{"file01.dat", "file01c.dat", "file02.dat", "file02c.dat", "global.dat",
                                              "readal.dat", "system.dat"}));
    }
  }
}

}  // namespace
