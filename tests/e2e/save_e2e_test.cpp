// The save screen seen from outside: a script opens it, the player hovers
// and chooses a slot, types a comment into the panel's box and leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

TEST(SaveScreen, OpensFromTheScriptTakesACommentAndCloses) {
  std::string game = GameWithStart("save-screen", "::START\r\nsaveenable\r\nfloat(1)\r\nfloat(2)\r\n::END\r\n");
  ASSERT_FALSE(::testing::Test::HasFailure());
  KivOptions o;
  o.gameDir = game;
  // After the brand logo: the save screen; slot 1 hovered, chosen; a
  // comment typed; no; the right button leaves; the load screen opens (no
  // game saved yet: its slots cannot be chosen) and is left too.
  KivRun r = RunKiv("save-screen",
                    "wait 4300\nmove 200 390\nwait 300\ncapture save.bmp\n"
                    "click left 200 390\nwait 400\ntext 潮風の午後\nwait 200\ncapture panel.bmp\n"
                    "click left 476 338\nwait 400\nclick right\nwait 500\ncapture load.bmp\n"
                    "click right\nwait 500\nend\n",
                    o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  const Capture save = ReadCapture(r.workDir + "/save.bmp"), panel = ReadCapture(r.workDir + "/panel.bmp"),
                load = ReadCapture(r.workDir + "/load.bmp");
  ASSERT_TRUE(save.ok && panel.ok && load.ok);
  // The comment box inside the panel: white, with the typed text in it.
  EXPECT_GT(Brightness(panel.At(510, 302)), 3 * 240);
  EXPECT_GT(Count(panel, 284, 294, 360, 310, [](uint32_t c) { return Brightness(c) < 200; }), 20);
  // The save and the load screens are pictures of their own.
  EXPECT_GT(Differing(save, load, 0, 0, 800, 600, 0, 8), 1000);
}

TEST(SaveScreen, TheQuitQuestionOverThePanelHidesTheCommentAndKeepsIt) {
  std::string game = GameWithStart("save-quit", "::START\r\nsaveenable\r\nfloat(1)\r\n::END\r\n");
  ASSERT_FALSE(::testing::Test::HasFailure());
  KivOptions o;
  o.gameDir = game;
  // A comment typed into the panel's box; the window's close box asks the
  // quit question over the panel; text typed meanwhile; no; the panel again.
  KivRun r = RunKiv("save-quit",
                    "wait 4300\nclick left 200 390\nwait 400\ntext 潮風の午後\nwait 200\nmove 400 450\nwait 200\n"
                    "capture panel.bmp\nclose\nwait 600\ncapture question.bmp\ntext 波\nwait 200\n"
                    "click left 476 338\nwait 600\nmove 400 450\nwait 200\ncapture again.bmp\n"
                    "click left 476 338\nwait 400\nclick right\nwait 500\nend\n",
                    o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  const Capture panel = LoadCapture(r.workDir + "/panel.bmp"), question = LoadCapture(r.workDir + "/question.bmp"),
                again = LoadCapture(r.workDir + "/again.bmp");
  ASSERT_FALSE(::testing::Test::HasFailure());
  // The box (282, 292, 236 x 20): white under the panel, not over the
  // question, which shows its own picture there.
  const int white = Count(panel, 282, 292, 518, 312, [](uint32_t c) { return Brightness(c) > 3 * 250; });
  EXPECT_GT(white, 3000);
  EXPECT_LT(Count(question, 282, 292, 518, 312, [](uint32_t c) { return Brightness(c) > 3 * 250; }), white / 4);
  // Back at the panel, the box holds the comment as it was, nothing typed
  // during the question added.
  EXPECT_EQ(Differing(panel, again, 282, 292, 518, 312), 0);
}

// The display modes, each on a desktop where the game's coordinates are
// the client's, and how the comment box shows in a capture (the scaled
// mode's box is above the picture, in the client).
const struct DisplayMode {
  int mode;
  const char* desktop;
  const char* capture;
} kModes[] = {{0, "1024x768", ""}, {1, "800x600", " client"}, {2, "1024x768", ""}};

// A game whose START opens the save screen, set to start in a display mode.
KivOptions SaveScreenIn(const std::string& name, const DisplayMode& m) {
  KivOptions o;
  o.gameDir = GameWithStart(name, "::START\r\nsaveenable\r\nfloat(1)\r\n::END\r\n");
  std::filesystem::create_directories(o.gameDir + "/save");
  std::ofstream(o.gameDir + "/save/system.dat", std::ios::binary) << SettingsWith(0, m.mode);
  o.env = {{"KIV_DESKTOP", m.desktop}};
  return o;
}

// The comment of the game saved in slot 1: bytes 80 to 111 of its header.
std::string SavedComment(const std::string& game) {
  const std::string saved = ReadFile(game + "/save/file01.dat");
  return saved.size() >= 112 ? std::string(saved.c_str() + 80) : "";
}

// A comment typed in the panel's box comes back as it was after a switch to
// another program and back, in each display mode (the full-screen modes go
// back to the window and down to the task bar meanwhile): its text, its
// selection (here the last four letters, which the next typing replaces)
// and the focus: in the box, the next typing goes there; on the panel (after
// Tab), typing does nothing until Tab gives the box the focus again.
TEST(SaveScreen, TheTypedCommentItsSelectionAndTheFocusSurviveASwitchAway) {
  const struct {
    const char* name;
    const char* away;  // what the player does before the switch and after it
    const char* back;
  } focus[] = {{"box", "", ""}, {"panel", "key Tab\nwait 200\n", "text xx\nwait 200\nkey Tab\nwait 200\n"}};
  for (const auto& m : kModes)
    for (const auto& f : focus) {
      const std::string name = "save-switch-" + std::to_string(m.mode) + "-" + f.name;
      SCOPED_TRACE(name);
      const KivOptions o = SaveScreenIn(name, m);
      KivRun r = RunKiv(name,
                        std::string("wait 4300\nclick left 200 390\nwait 400\ntext seawind\nwait 200\n"
                                    "key Shift down\nkey Left\nkey Left\nkey Left\nkey Left\nkey Shift up\n"
                                    "wait 200\n") +
                            f.away + "switch away\nwait 1500\nswitch back\nwait 2000\n" + f.back +
                            "text gull\nwait 200\nkey Return\nwait 800\nclick left 324 338\nwait 800\n"
                            "click right\nwait 500\nend\n",
                        o);
      EXPECT_EQ(r.exitCode, 0) << r.log;
      if (m.mode != 0) {
        EXPECT_TRUE(Has(r.log, "mode 0")) << "the switch away went through the window\n" << r.log;
      }
      EXPECT_EQ(SavedComment(o.gameDir), "seagull");
    }
}

// What the input method composes shows in the panel's box at the caret,
// underlined, before it is committed; the committed text takes its place
// and is saved. In each display mode (each has its own box or its own
// scaling of the picture).
TEST(SaveScreen, TheInputMethodsCompositionShowsAtTheCaretInTheCommentBox) {
  // The longest run of dark pixels on one row of the box (282, 292, 236 x 20).
  auto longestDarkRun = [](const Capture& c) {
    int longest = 0;
    for (int y = 292; y < 312; y++)
      for (int x = 282, run = 0; x < 518; x++) {
        run = Brightness(c.At(x, y)) < 3 * 64 ? run + 1 : 0;
        longest = std::max(longest, run);
      }
    return longest;
  };
  for (const auto& m : kModes) {
    const std::string name = "save-compose-" + std::to_string(m.mode);
    SCOPED_TRACE(name);
    const KivOptions o = SaveScreenIn(name, m);
    auto capture = [&](const char* file) { return std::string("capture ") + file + m.capture + "\n"; };
    KivRun r = RunKiv(name,
                      "wait 4300\nclick left 200 390\nwait 400\ntext 潮風\nwait 200\n" + capture("typed.bmp") +
                          "compose にほんご\nwait 200\n" + capture("composing.bmp") + "text 日本語\nwait 200\n" +
                          capture("committed.bmp") + "key Return\nwait 800\nclick left 324 338\nwait 800\n" +
                          "click right\nwait 500\nend\n",
                      o);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    const Capture typed = ReadCapture(r.workDir + "/typed.bmp"), composing = ReadCapture(r.workDir + "/composing.bmp"),
                  committed = ReadCapture(r.workDir + "/committed.bmp");
    if (!typed.ok || !composing.ok || !committed.ok) {
      ADD_FAILURE() << "no captures\n" << r.log;
      continue;
    }
    // The composition stands right of the typed text (which stays; the caret
    // after it goes), with a line under it longer than any stroke of the
    // letters.
    EXPECT_EQ(Differing(typed, composing, 282, 292, 312, 312, 24), 0);
    EXPECT_GT(Differing(typed, composing, 320, 292, 400, 312, 24), 60);
    EXPECT_GT(longestDarkRun(composing), longestDarkRun(typed) + 30);
    EXPECT_LT(longestDarkRun(committed), longestDarkRun(typed) + 10);
    EXPECT_GT(Differing(composing, committed, 320, 292, 400, 312, 24), 60);
    EXPECT_EQ(SavedComment(o.gameDir), "\x92\xaa\x95\x97\x93\xfa\x96\x7b\x8c\xea");  // 潮風日本語
  }
}

}  // namespace
