// The sample game played as a story: the prologue's pages clicked through in
// the message window, the title's script buttons, and the first chapter's
// choice, whose answer changes what follows. The captures are checked at
// chosen pixels: the window's frame and text, the buttons with their
// captions, the highlighted choice.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

// The message window: at (20, 400); its frame from y 430; text lines 26
// pixels apart from (60, 478), thirty characters wide.
constexpr int kTextLeft = 60, kTextTop = 478, kLine = 26, kTextRight = 660;
// The title's first button, 220 x 48 at (290, 110); the others 56 pixels apart.
constexpr int kButtonX = 290, kButtonY = 110, kButtonStep = 56;
// A place off the window and the buttons, for the clicks that advance.
const char kAdvance[] = "click left 400 100\nwait 2500\n";

// The scenario: past the logo and the seaside picture scene (four pauses),
// the seven prologue pages, the title's first
// button, the chapter's first message, then the choice's item `pick` with
// the pointer resting on it first.
std::string StoryScenario(int pick) {
  std::string s = "wait 8000\nclick left 400 100\nwait 2500\nclick left 400 100\nwait 2500\n";
  s += "click left 400 100\nwait 2500\nclick left 400 100\nwait 4000\ncapture page1.bmp\n";
  for (int i = 0; i < 7; i++) s += kAdvance;
  s += "capture title.bmp\n";
  s += "move 400 134\nwait 300\nclick left 400 134\nwait 3000\n";
  s += kAdvance;
  const int itemY = kTextTop + kLine * (1 + pick) + 12;
  s += "move 200 " + std::to_string(itemY) + "\nwait 300\ncapture choice.bmp\n";
  s += "click left 200 " + std::to_string(itemY) + "\nwait 2500\ncapture answer.bmp\nend\n";
  return s;
}

TEST(Story, PagesButtonsAndAChoiceThatChangesWhatFollows) {
  const KivRun r = RunKiv("story-1", StoryScenario(1));
  ASSERT_EQ(r.exitCode, 0) << r.log;
  std::vector<std::string> lines = Lines(r.log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "exit 0");
  for (const std::string& line : lines) EXPECT_NE(line.rfind("box デバッグ", 0), 0u) << line;

  // The first page: the frame with its pale rim and its glass over the
  // black scene, and the two lines of text in white.
  const Capture page = ReadCapture(r.workDir + "/page1.bmp");
  ASSERT_TRUE(page.ok);
  const uint32_t rim = page.At(400, 431), glass = page.At(400, 570);
  EXPECT_GT(R(rim), 190) << std::hex << rim;
  EXPECT_GT(B(glass), R(glass) + 20) << std::hex << glass;
  EXPECT_GT(Count(page, kTextLeft, kTextTop, kTextRight, kTextTop + 20, White), 200);
  EXPECT_GT(Count(page, kTextLeft, kTextTop + kLine, kTextRight, kTextTop + kLine + 20, White), 200);
  EXPECT_EQ(Count(page, kTextLeft, kTextTop + 2 * kLine, kTextRight, kTextTop + 2 * kLine + 20, White), 0);

  // The title: its first three blue buttons with their captions, the first one below
  // the pointer in its hover look after the move (checked by the choice).
  const Capture title = ReadCapture(r.workDir + "/title.bmp");
  ASSERT_TRUE(title.ok);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    const int top = kButtonY + kButtonStep * i;
    const uint32_t body = title.At(kButtonX + 20, top + 30);
    EXPECT_GT(B(body), R(body) + 30) << std::hex << body;
    EXPECT_GT(Count(title, kButtonX + 40, top + 12, kButtonX + 180, top + 36, White), 30);
  }

  // The choice: the item under the pointer in white, the other in grey.
  const Capture choice = ReadCapture(r.workDir + "/choice.bmp");
  ASSERT_TRUE(choice.ok);
  const int item0 = kTextTop + kLine, item1 = kTextTop + 2 * kLine;
  EXPECT_GT(Count(choice, kTextLeft, item1, kTextRight, item1 + 20, White), 50);
  EXPECT_EQ(Count(choice, kTextLeft, item0, kTextRight, item0 + 20, White), 0);
  EXPECT_GT(Count(choice, kTextLeft, item0, kTextRight, item0 + 20, Grey), 50);
  // The question above them.
  EXPECT_GT(Count(choice, kTextLeft, kTextTop, kTextRight, kTextTop + 20, White), 100);

  // The answer on a page of its own: the items are gone.
  const Capture answer = ReadCapture(r.workDir + "/answer.bmp");
  ASSERT_TRUE(answer.ok);
  EXPECT_GT(Count(answer, kTextLeft, kTextTop, kTextRight, kTextTop + 20, White), 100);
  EXPECT_EQ(Count(answer, kTextLeft, item0, kTextRight, item1 + 20, Grey), 0);

  // The other item leads to another text.
  const KivRun other = RunKiv("story-0", StoryScenario(0));
  ASSERT_EQ(other.exitCode, 0) << other.log;
  const Capture otherAnswer = ReadCapture(other.workDir + "/answer.bmp");
  ASSERT_TRUE(otherAnswer.ok);
  EXPECT_GT(DifferingBy(answer, otherAnswer, kTextLeft, kTextTop, kTextRight, kTextTop + 20, White), 200);
}

}  // namespace
