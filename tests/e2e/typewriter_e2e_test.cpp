// The typewriter's waits seen from outside: a line prompt right before the
// end of a message waits, and the end waits once more; a timed wait or a
// pause that the script starts right after a choice lasts as written;
// the prompt icons stay on every frame while weather or an overlay moves,
// and the line icon stands after its message there; the click at a page's
// end takes the page from the display at once, whatever the script does
// next.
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

TEST(Typewriter, AWaitOrAPauseRightAfterAChoiceLastsAsWritten) {
  const int item0 = kTextTop + kLine + 12;
  const std::string pick = "move 200 " + std::to_string(item0) + "\nwait 300\nclick left 200 " +
                           std::to_string(item0) + "\n";
  const struct {
    const char* name;
    const char* line;      // the line right after the choice
    const char* release;   // what ends it, after the capture during it
  } cases[] = {
      {"choice-wait", "wait(5000)\n", "wait 4500\n"},
      {"choice-pause", "pause\n", "wait 3000\nkey Return\nwait 600\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string game = GameWithStart(c.name, std::string("::START\n") + kMessageWindowLines +
                                                       "どちらにする？\n"
                                                       "/はい/いいえ//\n" +
                                                       c.line +
                                                       "つぎの文です。\n"
                                                       "wait(60000)\n"
                                                       "::END\n");
    KivOptions o;
    o.gameDir = game;
    KivRun r = RunKiv(c.name,
                      std::string(kAfterLogo) + "key Return\nwait 500\ncapture choice.bmp\n" + pick +
                          "wait 1500\ncapture during.bmp\n" + c.release + "capture after.bmp\nend\n",
                      o);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const Capture choice = LoadCapture(r.workDir + "/choice.bmp");
    const Capture during = LoadCapture(r.workDir + "/during.bmp");
    const Capture after = LoadCapture(r.workDir + "/after.bmp");
    if (!choice.ok || !during.ok || !after.ok) continue;
    // The items below the question, the one under the pointer in white.
    EXPECT_GT(Count(choice, kTextLeft, kTextTop + kLine, kTextRight, kTextTop + 3 * kLine, Grey) +
                  TextOnLine(choice, 1) + TextOnLine(choice, 2),
              100);
    // A second and a half after the pick the page is empty: the beat
    // lasts. After it ends, the next message stands on the cleared page.
    EXPECT_EQ(TextOnLine(during, 0), 0);
    EXPECT_EQ(Count(during, kTextLeft, kTextTop, kTextRight, kTextTop + 3 * kLine, Grey), 0);
    EXPECT_GT(TextOnLine(after, 0), 100);
    EXPECT_EQ(Count(after, kTextLeft, kTextTop + kLine, kTextRight, kTextTop + 3 * kLine, Grey), 0);
  }
}

TEST(Typewriter, ThePromptIconsShowOnEveryFrameUnderWeatherAndAnOverlay) {
  // The line icon at the end of a message of five characters (21 pixels
  // apart), the page icon at its place in the window (716, 156).
  struct Icon {
    int x, y;
  };
  const Icon line{kTextLeft + 5 * 21, kTextTop}, page{20 + 716, 400 + 156};
  const struct {
    const char* name;
    const char* layers;
    const char* message;  // with the line after it
    Icon icon;
  } cases[] = {
      {"rain-line", "fall(2)\n", "あいうえお\nwait(60000)\n", line},
      {"mist-line", "filter(1, \"mist01\", -2, 0)\n", "あいうえお\nwait(60000)\n", line},
      {"petals-mist-page", "fall(3)\nfilter(1, \"mist01\", -2, 0)\n", "あいうえお\n\nwait(60000)\n", page},
      {"still-page", "", "あいうえお\n\nwait(60000)\n", page},
  };
  constexpr int kShots = 12;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string game = GameWithStart(c.name, std::string("::START\n") + kMessageWindowLines +
                                                       "spr(1)\nbgon(\"bg01\", 0, 0)\nud(OL_RGB, 300)\n" + c.layers +
                                                       c.message + "::END\n");
    KivOptions o;
    o.gameDir = game;
    // Captures 20 ms apart catch every presented frame (one each 33 ms).
    std::string scenario = std::string(kAfterLogo) + "wait 2000\n";
    for (int i = 0; i < kShots; i++) scenario += "wait 20\ncapture shot" + std::to_string(i) + ".bmp\n";
    KivRun r = RunKiv(c.name, scenario + "end\n", o);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    for (int i = 0; i < kShots; i++) {
      const Capture shot = LoadCapture(r.workDir + "/shot" + std::to_string(i) + ".bmp");
      if (!shot.ok) break;
      // The icons' cells are bright, pale blue to white or yellow (the
      // smallest line star has 20 such pixels); the window under them is
      // dark.
      EXPECT_GT(Count(shot, c.icon.x, c.icon.y, c.icon.x + 24, c.icon.y + 24,
                      [](uint32_t px) { return Brightness(px) > 550; }),
                10)
          << "shot " << i;
    }
  }
}

TEST(Typewriter, TheLineIconStandsAfterItsMessageUnderWeather) {
  // Messages of one, four and eight characters under rain, each ended by
  // a line prompt (a command follows it) and followed on its page by a
  // short message with a page prompt. At text speed 0 (a character every
  // 90 ms) frames of the rain come between the last character and the
  // message's end: the icon stands after the last character, not over the
  // first.
  const int lengths[] = {1, 4, 8};
  const std::string characters = "あいうえおかきく";  // three bytes each
  std::string script =
      std::string("::START\n") + kMessageWindowLines + "spr(1)\nbgon(\"bg01\", 0, 0)\nud(OL_RGB, 300)\nfall(2)\n";
  std::string scenario = std::string(kAfterLogo) + "wait 1500\n";
  for (int n : lengths) {
    script += characters.substr(0, 3 * n) + "\nwait(1)\n次。\n\n";
    scenario += "capture line" + std::to_string(n) + ".bmp\nkey Return\nwait 700\nkey Return\nwait 1500\n";
  }
  const std::string game = GameWithStart("weather-line-icon", script + "wait(60000)\n::END\n");
  ASSERT_EQ(system(("mkdir -p '" + game + "/save'").c_str()), 0);
  std::ofstream(game + "/save/system.dat", std::ios::binary) << SettingsWith(8, 0);
  KivOptions o;
  o.gameDir = game;
  KivRun r = RunKiv("weather-line-icon", scenario + "end\n", o);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  for (int n : lengths) {
    const Capture shot = LoadCapture(r.workDir + "/line" + std::to_string(n) + ".bmp");
    if (!shot.ok) break;
    const int x = kTextLeft + 21 * n;
    EXPECT_GT(Count(shot, x, kTextTop, x + 24, kTextTop + 24, [](uint32_t px) { return Brightness(px) > 550; }), 10)
        << n << " characters";
  }
}

TEST(Typewriter, TheClickAtAPageEndTakesThePageAway) {
  // A still scene (nothing recomposes it by itself), a page ended by its
  // prompt, then a step that shows nothing of its own: the display must not
  // keep the finished page and its icon while the step waits.
  const char* const followers[] = {"pause\n", "wait(60000)\n"};
  for (const char* follower : followers) {
    SCOPED_TRACE(follower);
    const std::string game = GameWithStart("page-click", std::string("::START\n") + kMessageWindowLines +
                                                            "bgon(\"bg01\", 0, 0)\nud(0)\nあいうえお\n\n" + follower +
                                                            "wait(60000)\n::END\n");
    KivOptions o;
    o.gameDir = game;
    KivRun r = RunKiv("page-click", std::string(kAfterLogo) + "capture page.bmp\nkey Return\nwait 700\ncapture after.bmp\nend\n", o);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const Capture page = LoadCapture(r.workDir + "/page.bmp");
    const Capture after = LoadCapture(r.workDir + "/after.bmp");
    if (!page.ok || !after.ok) continue;
    auto icon = [](const Capture& c) {
      return Count(c, 736, 556, 760, 580, [](uint32_t px) { return Brightness(px) > 550; });
    };
    EXPECT_GT(TextOnLine(page, 0), 100);
    EXPECT_GT(icon(page), 10);
    EXPECT_EQ(TextOnLine(after, 0), 0);
    EXPECT_LE(icon(after), 2);
  }
}

TEST(Typewriter, APageAfterAMessageWithoutItsPromptLooksAsAFirstPage) {
  // The message after one that ended without a prompt starts a cleared
  // page: its window, name plate and speaker's name must look as they do on
  // the window's first page (the plate drawn, the name drawn once).
  const char* const pages[] = {"さしすせそ\n", "[灯]\n「さしすせそ」\n"};
  for (const char* page : pages) {
    SCOPED_TRACE(page);
    Capture looks[2];
    for (int after = 0; after < 2; after++) {
      const std::string name = std::string("page-plate-") + std::to_string(after);
      const std::string game = GameWithStart(
          name, std::string("::START\n") + kMessageWindowLines + "bgon(\"bg01\", 0, 0)\nud(0)\n" +
                    (after ? "かきくけこ\\i\nwait(1)\n" : "") + page + "wait(60000)\n::END\n");
      KivOptions o;
      o.gameDir = game;
      KivRun r = RunKiv(name, std::string(kAfterLogo) + "capture page.bmp\nend\n", o);
      ASSERT_EQ(r.exitCode, 0) << r.log;
      looks[after] = LoadCapture(r.workDir + "/page.bmp");
    }
    if (!looks[0].ok || !looks[1].ok) continue;
    EXPECT_GT(TextOnLine(looks[1], 0) + TextOnLine(looks[1], 1), 100);
    // The window from its top edge to below its first two lines.
    EXPECT_LE(Differing(looks[0], looks[1], 20, 400, 780, kTextTop + 2 * kLine, 24), 10);
  }
}

// A framed window's name plate is part of its look: shown empty with the
// window, it stays on every page that starts on a cleared window without a
// speaker, also after a page with one (which writes its name into it).
TEST(Typewriter, AFramedWindowKeepsItsEmptyNamePlateOnEveryPage) {
  const std::string game = GameWithStart("name-plate", std::string("::START\n") + kMessageWindowLines +
                                                           "fill(0, 0, 160)\nud(0)\n"
                                                           "wndoff(0)\nwndon(100)\n"
                                                           "一ページ目。\\i\nwait(2000)\n"
                                                           "二ページ目。\\i\nwait(2000)\n"
                                                           "[灯]\n「三ページ目。」\\i\nwait(2000)\n"
                                                           "四ページ目。\\i\nwait(60000)\n"
                                                           "::END\n");
  KivOptions o;
  o.gameDir = game;
  KivRun r = RunKiv("name-plate",
                    std::string(kAfterLogo) + "capture p1.bmp\nwait 2000\ncapture p2.bmp\nwait 2000\n"
                                              "capture p3.bmp\nwait 2000\ncapture p4.bmp\nend\n",
                    o);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  const Capture p1 = LoadCapture(r.workDir + "/p1.bmp"), p2 = LoadCapture(r.workDir + "/p2.bmp"),
                p3 = LoadCapture(r.workDir + "/p3.bmp"), p4 = LoadCapture(r.workDir + "/p4.bmp");
  ASSERT_FALSE(::testing::Test::HasFailure());
  // The plate (142 x 32 at the window's 37, 432) over the frame's top edge:
  // lighter than the window's ground below it.
  const int x0 = 37, y0 = 432, x1 = 37 + 142, y1 = 432 + 32;
  EXPECT_GT(Count(p1, x0, y0, x1, y1, [](uint32_t c) { return Brightness(c) > 3 * 0x90; }), 200);
  EXPECT_EQ(Differing(p1, p2, x0, y0, x1, y1, 12), 0) << "the second page";
  EXPECT_GT(Differing(p1, p3, x0, y0, x1, y1, 12), 20) << "the speaker's name in the plate";
  EXPECT_EQ(Differing(p1, p4, x0, y0, x1, y1, 12), 0) << "the page after the speaker's";
}

}  // namespace
