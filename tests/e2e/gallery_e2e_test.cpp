// The galleries seen from outside: a START script unlocks some pictures and
// a scene and opens the CG gallery or the scene replay; the captures are
// checked at chosen pixels (thumbnail cells, the viewer's picture) and kept
// for a look.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "e2e/run_kiv.h"

namespace {

const std::string kScriptconv = std::string(KIV_BINARY_DIR) + "/tools/scriptconv/scriptconv";

// The copy's START replaced by the given lines (the copy's files are links
// to the sample game's: replace, never write through).
std::string GameWithStart(const std::string& name, const std::string& lines) {
  std::string game = CopyGame(name);
  std::ofstream(game + "/START.utf8") << "::START\r\n" << lines << "::END\r\n";
  EXPECT_EQ(system(("rm -f '" + game + "/txt/START.TXT' && " + kScriptconv + " '" + game + "/START.utf8' '" + game +
                    "/txt/START.TXT'")
                       .c_str()),
            0);
  return game;
}

struct Rgb {
  int r, g, b;
};

// A pixel of an 800x600 24-bit bottom-up capture.
Rgb At(const std::string& bmp, int x, int y) {
  const size_t at = 54 + static_cast<size_t>(599 - y) * 2400 + static_cast<size_t>(x) * 3;
  if (bmp.size() < at + 3) return {-1, -1, -1};
  return {static_cast<uint8_t>(bmp[at + 2]), static_cast<uint8_t>(bmp[at + 1]), static_cast<uint8_t>(bmp[at])};
}
int Brightness(const Rgb& c) { return c.r + c.g + c.b; }

// After the brand logo (about 3.5 s) the START script opens the screen.
const char kQuit[] = "close\nwait 300\nclick left 324 338\nwait 500\n";

TEST(Gallery, CgGalleryShowsSeenItemsAndTheViewerStepsThroughThem) {
  // Of the first item (dusk, morning) only the dusk picture is seen; the
  // tall night picture is seen; nothing else is.
  std::string game = GameWithStart("gallery-cg", "global(%bg02, 1)\r\nglobal(%EV01, 1)\r\nfloat(3)\r\npause\r\n");
  KivOptions o;
  o.gameDir = game;
  KivRun r = RunKiv("gallery-cg",
                    "wait 5500\nmove 175 155\nwait 300\ncapture page.bmp\n"
                    // The first item: the dusk sea.
                    "click left 175 155\nwait 1200\ncapture dusk.bmp\n"
                    // Decide: no further seen picture of the item, back to the page.
                    "click left 175 155\nwait 1200\ncapture back.bmp\n"
                    // The night picture starts at its bottom (the sea) and scrolls up.
                    "click left 370 155\nwait 1000\ncapture night_start.bmp\nwait 6000\ncapture night_end.bmp\n"
                    "click right\nwait 1200\nclick right 400 300\nwait 1000\ncapture left.bmp\n" +
                        std::string(kQuit),
                    o);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  const std::string dir = r.workDir + "/";
  const std::string page = ReadFile(dir + "page.bmp");
  // Thumbnail 1 (hovered, tint 64) and 2 (tint 128) show pictures with their
  // counts; the third cell is empty (the background's frame).
  EXPECT_GT(Brightness(At(page, 175, 200)), 60);
  EXPECT_LT(Brightness(At(page, 565, 155)), Brightness(At(page, 370, 130)));
  const std::string dusk = ReadFile(dir + "dusk.bmp"), night0 = ReadFile(dir + "night_start.bmp"),
                    night1 = ReadFile(dir + "night_end.bmp");
  // The dusk sea fills the screen; the page is back after the item.
  EXPECT_GT(Brightness(At(dusk, 400, 100)), 150);
  const std::string back = ReadFile(dir + "back.bmp");
  for (int x : {120, 175, 230}) EXPECT_EQ(Brightness(At(back, x, 200)), Brightness(At(page, x, 200))) << x;
  // The night: the moon (upper part of the tall picture) only at the end.
  EXPECT_LT(Brightness(At(night0, 496, 240)), Brightness(At(night1, 496, 240)));
  for (const std::string& line : Lines(r.log))
    if (line.rfind("box ", 0) == 0) {
      EXPECT_NE(line.find("終了してもよろしいですか"), std::string::npos) << line;
    }
}

TEST(Gallery, ReplayPlaysTheChosenSceneAndComesBackToItsPage) {
  // The first scene is unlocked, the second not; the replay script runs the
  // gallery, the chosen scene (the seaside pictures, a click a pause), and
  // the gallery again.
  std::string game = GameWithStart("gallery-replay", "mode(1)\r\nglobal(%hs01, 1)\r\n^go(REPLAY)\r\n");
  KivOptions o;
  o.gameDir = game;
  KivRun r = RunKiv("gallery-replay",
                    "wait 5500\nmove 370 155\nwait 300\ncapture page.bmp\n"
                    // The locked scene does nothing.
                    "click left 370 155\nwait 500\ncapture locked.bmp\n"
                    "click left 175 155\nwait 2500\ncapture scene.bmp\n"
                    "click left 400 300\nwait 3000\nclick left 400 300\nwait 3000\n"
                    "click left 400 300\nwait 3000\nclick left 400 300\nwait 3000\ncapture again.bmp\n" +
                        std::string(kQuit),
                    o);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  const std::string dir = r.workDir + "/";
  const std::string page = ReadFile(dir + "page.bmp"), scene = ReadFile(dir + "scene.bmp"),
                    again = ReadFile(dir + "again.bmp");
  // The page: the unlocked thumbnail bright, the locked one (hovered) dark.
  EXPECT_GT(Brightness(At(page, 175, 130)), Brightness(At(page, 400, 130)));
  EXPECT_EQ(Brightness(At(ReadFile(dir + "locked.bmp"), 175, 130)), Brightness(At(page, 175, 130)));
  // The scene's dusk sea fills the screen, then the page is back.
  EXPECT_GT(Brightness(At(scene, 400, 100)), 150);
  EXPECT_NEAR(Brightness(At(again, 175, 130)), Brightness(At(page, 175, 130)), 6);
  for (const std::string& line : Lines(r.log))
    if (line.rfind("box ", 0) == 0) {
      EXPECT_NE(line.find("終了してもよろしいですか"), std::string::npos) << line;
    }
}

}  // namespace
