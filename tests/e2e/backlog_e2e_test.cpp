// The sample game's backlog view and auto mode, played headless: a few
// pages clicked through, the view opened by the wheel and paged, closed by a
// right click; and auto mode switched on by its window button, after which
// the prologue reaches the title without a click.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

// The backlog's text colour (entries without a voice).
bool Cyan(uint32_t c) { return R(c) < 60 && G(c) > 200 && B(c) > 200; }

// The view's text area and its button column.
constexpr int kLogLeft = 64, kLogTop = 64, kLogRight = 664, kLogBottom = 514;
constexpr int kButtonsX = 704, kButtonsRight = 748;
// The message window's first text line.
constexpr int kTextLeft = 60, kTextTop = 478, kTextRight = 660;

// Past the logo and the picture scene to the first prologue page.
const char kFirstPage[] =
    "wait 8000\nclick left 400 100\nwait 2500\nclick left 400 100\nwait 2500\n"
    "click left 400 100\nwait 2500\nclick left 400 100\nwait 4000\n";
const char kAdvance[] = "click left 400 100\nwait 2500\n";

TEST(Backlog, TheViewShowsThePagesReadAndCloses) {
  std::string s = kFirstPage;
  // To the last page of the prologue, whose entry starts a page of the view.
  for (int i = 0; i < 6; i++) s += kAdvance;
  s += "capture before.bmp\nwheel 1\nwait 500\ncapture log.bmp\n";
  s += "wheel 1\nwait 500\ncapture back-a-page.bmp\n";
  // The close button (44 x 40 at 704, 512).
  s += "move 726 532\nwait 100\nclick left 726 532\nmove 400 100\nwait 500\ncapture closed.bmp\nend\n";
  const KivRun r = RunKiv("backlog-view", s);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Boxes(r.log).empty()) << r.log;

  const Capture before = ReadCapture(r.workDir + "/before.bmp");
  const Capture log = ReadCapture(r.workDir + "/log.bmp");
  const Capture back = ReadCapture(r.workDir + "/back-a-page.bmp");
  const Capture closed = ReadCapture(r.workDir + "/closed.bmp");
  ASSERT_TRUE(before.ok && log.ok && back.ok && closed.ok);
  // The view: the entries in cyan, the buttons, no message window and no white text.
  EXPECT_EQ(Count(before, kLogLeft, kLogTop, kLogRight, kLogBottom, Cyan), 0);
  EXPECT_GT(Count(log, kLogLeft, kLogTop, kLogRight, kLogBottom, Cyan), 500);
  EXPECT_EQ(Count(log, kTextLeft, kTextTop, kTextRight, kTextTop + 20, White), 0);
  EXPECT_GT(Count(log, kButtonsX, 60, kButtonsRight, 100, [](uint32_t c) { return B(c) > 150; }), 100);
  // One page back shows other entries.
  EXPECT_GT(DifferingBy(log, back, kLogLeft, kLogTop, kLogRight, kLogBottom, Cyan), 300);
  // Closed: the page in the window as it was.
  EXPECT_EQ(Count(closed, kLogLeft, kLogTop, kLogRight, kLogBottom, Cyan), 0);
  EXPECT_LT(Differing(before, closed, 20, 400, 700, 590), 200);
  EXPECT_GT(Count(closed, kTextLeft, kTextTop, kTextRight, kTextTop + 20, White), 200);
}

TEST(Backlog, AutoModeAdvancesThePagesWithoutClicks) {
  // The "automode" window button (window at 20, 400; button at 586, 38).
  std::string s = kFirstPage;
  s += "capture first.bmp\nmove 630 450\nwait 200\nclick left 630 450\nmove 400 100\nwait 6000\n";
  s += "capture later.bmp\nwait 40000\ncapture title.bmp\nend\n";
  const KivRun r = RunKiv("backlog-auto", s);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  const Capture first = ReadCapture(r.workDir + "/first.bmp");
  const Capture later = ReadCapture(r.workDir + "/later.bmp");
  const Capture title = ReadCapture(r.workDir + "/title.bmp");
  ASSERT_TRUE(first.ok && later.ok && title.ok);
  EXPECT_GT(DifferingBy(first, later, kTextLeft, kTextTop, kTextRight, kTextTop + 20, White), 200);
  // The title's first button (220 x 48 at 290, 110) with its caption.
  const uint32_t body = title.At(310, 140);
  EXPECT_GT(B(body), R(body) + 30) << std::hex << body;
  EXPECT_GT(Count(title, 330, 122, 470, 146, White), 30);
}

}  // namespace
