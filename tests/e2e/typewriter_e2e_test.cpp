// The typewriter's waits seen from outside: a line prompt right before the
// end of a message waits, and the end waits once more; a timed wait that
// the script starts right after a choice ends with the choice's page start.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

constexpr int kTextLeft = 60, kTextTop = 478, kLine = 26, kTextRight = 660;
// The brand logo plays for about 3.5 s at start: the scripts run after it.
const char kAfterLogo[] = "wait 4500\n";

// White text pixels on text line `line` of the window.
int TextOnLine(const Capture& c, int line) {
  const int top = kTextTop + kLine * line;
  return Count(c, kTextLeft, top, kTextRight, top + 20, White);
}

TEST(Typewriter, ALinePromptAtTheEndOfAMessageWaitsAndTheEndWaitsAgain) {
  // Text speed 2 (word 8 of the settings): one character every 16 ms, and
  // the line prompt waits (at speed 3 a page prints at once past it).
  const std::string game = GameWithStart("prompt-end", std::string("::START\n") + kMessageWindowLines +
                                                           "あいうえお\\p\n"
                                                           "wait(1)\n"
                                                           "かきくけこ\n"
                                                           "wait(60000)\n"
                                                           "::END\n");
  ASSERT_EQ(system(("mkdir -p '" + game + "/save'").c_str()), 0);
  std::ofstream(game + "/save/system.dat", std::ios::binary) << SettingsWith(8, 2);
  KivOptions o;
  o.gameDir = game;
  KivRun r = RunKiv("prompt-end",
                    std::string(kAfterLogo) + "capture typed.bmp\n" +
                        "key Return\nwait 700\ncapture first.bmp\n"
                        "key Return\nwait 700\ncapture second.bmp\nend\n",
                    o);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  const Capture typed = LoadCapture(r.workDir + "/typed.bmp");
  const Capture first = LoadCapture(r.workDir + "/first.bmp");
  const Capture second = LoadCapture(r.workDir + "/second.bmp");
  if (::testing::Test::HasFailure()) return;
  EXPECT_GT(TextOnLine(typed, 0), 100);
  // The first Return ends the prompt of the "p"; the message's end then
  // waits for the second, and only then the next message types below.
  EXPECT_EQ(TextOnLine(first, 1), 0);
  EXPECT_GT(TextOnLine(second, 1), 100);
  EXPECT_GT(TextOnLine(second, 0), 100);
}

TEST(Typewriter, ATimedWaitRightAfterAChoiceEndsWithItsPageStart) {
  const std::string game = GameWithStart("choice-wait", std::string("::START\n") + kMessageWindowLines +
                                                            "どちらにする？\n"
                                                            "/はい/いいえ//\n"
                                                            "wait(5000)\n"
                                                            "つぎの文です。\n"
                                                            "wait(60000)\n"
                                                            "::END\n");
  KivOptions o;
  o.gameDir = game;
  const int item0 = kTextTop + kLine + 12;
  const std::string pick = "move 200 " + std::to_string(item0) + "\nwait 300\nclick left 200 " +
                           std::to_string(item0) + "\n";
  KivRun r = RunKiv("choice-wait",
                    std::string(kAfterLogo) + "key Return\nwait 500\ncapture choice.bmp\n" + pick +
                        "wait 1000\ncapture after.bmp\nend\n",
                    o);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  const Capture choice = LoadCapture(r.workDir + "/choice.bmp");
  const Capture after = LoadCapture(r.workDir + "/after.bmp");
  if (::testing::Test::HasFailure()) return;
  // The items below the question, the one under the pointer in white.
  EXPECT_GT(Count(choice, kTextLeft, kTextTop + kLine, kTextRight, kTextTop + 3 * kLine, Grey) +
                TextOnLine(choice, 1) + TextOnLine(choice, 2),
            100);
  // A second after the pick, long before the wait's five seconds, the next
  // message stands on the cleared page.
  EXPECT_GT(TextOnLine(after, 0), 100);
  EXPECT_EQ(Count(after, kTextLeft, kTextTop + kLine, kTextRight, kTextTop + 3 * kLine, Grey), 0);
}

}  // namespace
