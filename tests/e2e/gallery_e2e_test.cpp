// The galleries seen from outside: a START script unlocks some pictures and
// a scene and opens the CG gallery or the scene replay; the captures are
// checked at chosen pixels (thumbnail cells, the viewer's picture) and kept
// for a look.
#include <gtest/gtest.h>

#include <string>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

// After the brand logo (about 3.5 s) the START script opens the screen.
const char kQuit[] = "close\nwait 300\nclick left 324 338\nwait 500\n";

TEST(Gallery, CgGalleryShowsSeenItemsAndTheViewerStepsThroughThem) {
  // Of the first item (dusk, morning) only the dusk picture is seen; the
  // tall night picture is seen; nothing else is. The gallery has two albums:
  // their buttons lie over the left part of the first column of thumbnails
  // (x < 188), so the first thumbnail is pointed at right of them.
  std::string game =
      GameWithStart("gallery-cg", "::START\r\nglobal(%bg02, 1)\r\nglobal(%EV01, 1)\r\nfloat(3)\r\npause\r\n::END\r\n");
  KivOptions o;
  o.gameDir = game;
  KivRun r = RunKiv("gallery-cg",
                    "wait 5500\nmove 220 155\nwait 300\ncapture page.bmp\n"
                    // The first item: the dusk sea.
                    "click left 220 155\nwait 1200\ncapture dusk.bmp\n"
                    // Decide: no further seen picture of the item, back to the page.
                    "click left 220 155\nwait 1200\ncapture back.bmp\n"
                    // The night picture starts at its bottom (the sea) and scrolls up.
                    "click left 370 155\nwait 1000\ncapture night_start.bmp\nwait 6000\ncapture night_end.bmp\n"
                    "click right\nwait 1200\nclick right 400 300\nwait 1000\ncapture left.bmp\n" +
                        std::string(kQuit),
                    o);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  const std::string dir = r.workDir + "/";
  const Capture page = ReadCapture(dir + "page.bmp"), dusk = ReadCapture(dir + "dusk.bmp"),
                night0 = ReadCapture(dir + "night_start.bmp"), night1 = ReadCapture(dir + "night_end.bmp"),
                back = ReadCapture(dir + "back.bmp");
  ASSERT_TRUE(page.ok && dusk.ok && night0.ok && night1.ok && back.ok);
  // Thumbnail 1 (hovered, tint 64) and 2 (tint 128) show pictures with their
  // counts; the third cell is empty (the background's frame).
  EXPECT_GT(Brightness(page.At(220, 200)), 60);
  EXPECT_LT(Brightness(page.At(565, 155)), Brightness(page.At(370, 130)));
  // The dusk sea fills the screen; the page is back after the item.
  EXPECT_GT(Brightness(dusk.At(400, 100)), 150);
  for (int x : {120, 175, 230}) EXPECT_EQ(Brightness(back.At(x, 200)), Brightness(page.At(x, 200))) << x;
  // The night: the moon (upper part of the tall picture) only at the end.
  EXPECT_LT(Brightness(night0.At(496, 240)), Brightness(night1.At(496, 240)));
  for (const std::string& line : Boxes(r.log))
    EXPECT_NE(line.find("終了してもよろしいですか"), std::string::npos) << line;
}

TEST(Gallery, ReplayPlaysTheChosenSceneAndComesBackToItsPage) {
  // The first scene is unlocked, the second not; the replay script runs the
  // gallery, the chosen scene (the seaside pictures, a click a narrated
  // page), and the gallery again. The game's set-up makes the message window
  // the narration needs.
  std::string game = GameWithStart(
      "gallery-replay", "::START\r\nmode(1)\r\nglobal(%hs01, 1)\r\n^gsb(SETUP)\r\n^go(REPLAY)\r\n::END\r\n");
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
  const Capture page = ReadCapture(dir + "page.bmp"), locked = ReadCapture(dir + "locked.bmp"),
                scene = ReadCapture(dir + "scene.bmp"), again = ReadCapture(dir + "again.bmp");
  ASSERT_TRUE(page.ok && locked.ok && scene.ok && again.ok);
  // The page: the unlocked thumbnail bright, the locked one (hovered) dark.
  EXPECT_GT(Brightness(page.At(175, 130)), Brightness(page.At(400, 130)));
  EXPECT_EQ(Brightness(locked.At(175, 130)), Brightness(page.At(175, 130)));
  // The scene's dusk sea fills the screen, then the page is back.
  EXPECT_GT(Brightness(scene.At(400, 100)), 150);
  EXPECT_NEAR(Brightness(again.At(175, 130)), Brightness(page.At(175, 130)), 6);
  for (const std::string& line : Boxes(r.log))
    EXPECT_NE(line.find("終了してもよろしいですか"), std::string::npos) << line;
}

}  // namespace
