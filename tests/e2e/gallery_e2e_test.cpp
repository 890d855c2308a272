// The galleries seen from outside: a START script unlocks some pictures and
// a scene and opens the CG gallery or the scene replay; the captures are
// checked at chosen pixels (thumbnail cells, the viewer's picture) and kept
// for a look.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

// After the brand logo (about 3.5 s) the START script opens the screen.
const char kQuit[] = "close\nwait 300\nclick left 324 338\nwait 500\n";

TEST(Gallery, CgGalleryShowsSeenItemsAndTheViewerStepsThroughThem) {
  // Of the first item (dusk, morning) only the dusk picture is seen; the
  // tall night picture is seen; nothing else is. The gallery has two albums,
  // their tabs down the left edge.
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
  EXPECT_LT(Brightness(night0.At(496, 288)), Brightness(night1.At(496, 288)));
  for (const std::string& line : Boxes(r.log))
    EXPECT_NE(line.find("終了してもよろしいですか"), std::string::npos) << line;
}

TEST(Gallery, TwoAlbumsLeaveTheThumbnailsWholeToPointAtAndToLookAt) {
  // Both endings' pictures are seen: album 1 (the dusk sea, the night) and
  // album 2 (the lighthouse). The album tabs lie down the left edge, beside
  // the first column of thumbnails.
  std::string game = GameWithStart(
      "gallery-albums",
      "::START\r\nglobal(%bg02, 1)\r\nglobal(%ev01, 1)\r\nglobal(%ev02, 1)\r\nfloat(3)\r\npause\r\n::END\r\n");
  KivOptions o;
  o.gameDir = game;
  // Points of the first thumbnail's cell (95, 95, 160 x 120): its corners,
  // and where the album buttons reached over it.
  const int points[][2] = {{95, 95}, {150, 120}, {150, 200}, {187, 215}, {255, 95}};
  std::string s = "wait 5500\nmove 400 585\nwait 300\ncapture page.bmp\nmove 35 208\nwait 300\ncapture tab2.bmp\n";
  for (size_t i = 0; i < std::size(points); i++) {
    const std::string at = std::to_string(points[i][0]) + " " + std::to_string(points[i][1]);
    s += "click left " + at + "\nwait 1200\ncapture open" + std::to_string(i) + ".bmp\nclick left " + at +
         "\nwait 1200\n";
  }
  // The keys from nothing hovered: right chooses the first thumbnail,
  // Return opens it.
  s += "move 400 585\nwait 300\nkey Right\nwait 300\nkey Return\nwait 1200\ncapture keys.bmp\nkey Return\nwait 1200\n";
  // Album 2; its only thumbnail opened at its left half.
  s += "click left 35 208\nwait 1200\nmove 400 585\nwait 300\ncapture album2.bmp\n"
       "click left 120 150\nwait 1200\ncapture lighthouse.bmp\nclick left 120 150\nwait 1200\n";
  KivRun r = RunKiv("gallery-albums", s + kQuit, o);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  const std::string dir = r.workDir + "/";
  const Capture page = LoadCapture(dir + "page.bmp"), tab2 = LoadCapture(dir + "tab2.bmp"),
                keys = LoadCapture(dir + "keys.bmp"), album2 = LoadCapture(dir + "album2.bmp"),
                lighthouse = LoadCapture(dir + "lighthouse.bmp"), back = LoadCapture(game + "/GRP/cgm_bk0.bmp");
  ASSERT_FALSE(::testing::Test::HasFailure());
  // Every point of the cell opens the dusk sea, and so do the keys.
  for (size_t i = 0; i < std::size(points); i++) {
    const Capture open = LoadCapture(dir + "open" + std::to_string(i) + ".bmp");
    if (open.ok) {
      EXPECT_GT(Brightness(open.At(400, 100)), 150) << points[i][0] << "," << points[i][1];
    }
  }
  EXPECT_GT(Brightness(keys.At(400, 100)), 150);
  // Album 2's thumbnail opened the lighthouse, which covers the footer line
  // that the album pages share.
  EXPECT_GT(Differing(lighthouse, album2, 0, 520, 680, 600, 24, 4), 1500);
  EXPECT_EQ(Differing(page, album2, 0, 520, 680, 600), 0);
  // The first thumbnail of each album is whole: none of its pixels shows
  // the background under it (the two albums' backgrounds differ only in
  // their tabs).
  auto background = [&](const Capture& c) {
    int n = 0;
    for (int y = 95; y < 215; y++)
      for (int x = 95; x < 255; x++) n += c.At(x, y) == back.At(x, y);
    return n;
  };
  EXPECT_EQ(background(page), 0);
  EXPECT_EQ(background(album2), 0);
  // Hovering tab 2 changes the tab alone: nothing around it (no other
  // button's look, no thumbnail wiped), and the tab takes its hover look.
  const int tabX0 = 6, tabY0 = 172, tabX1 = 64, tabY1 = 246;
  EXPECT_EQ(Differing(page, tab2, 0, 0, 800, tabY0), 0);
  EXPECT_EQ(Differing(page, tab2, 0, tabY1, 800, 600), 0);
  EXPECT_EQ(Differing(page, tab2, 0, tabY0, tabX0, tabY1), 0);
  EXPECT_EQ(Differing(page, tab2, tabX1, tabY0, 800, tabY1), 0);
  EXPECT_GT(Differing(page, tab2, tabX0, tabY0, tabX1, tabY1, 24), 1000);
}

TEST(Gallery, TenAlbumsLeaveTheThumbnailsWholeToPointAtAndToLookAt) {
  // Both galleries with ten albums, each of nine unlocked items (the CG
  // gallery's nine the dusk sea, the replay's nine the first scene). Album
  // buttons 5 and 6 (down the left) reach over the left part of thumbnail 6,
  // album 7 (along the bottom right) over the right part of thumbnail 8.
  // Albums 1-9 show copies of one background and of album 0's sheet, whose
  // cells 3 to 8 are alike: thumbnails 6 and 8 drawn whole look as
  // thumbnails 3 and 5 above them.
  struct Case {
    const char* name;
    std::string start, list, listFormat;
    std::string back, backFormat, sheet, sheetFormat;  // the pictures copied for albums 1-9
    std::string leave;                                 // from an opened thumbnail back to the page
    std::function<bool(const Capture&)> opened;        // the thumbnail's picture, or its scene chosen
  };
  std::string cgList, hmList;
  for (int k = 0; k < 9; k++) {
    std::string name = "bg02";
    name.resize(32, '\0');
    cgList += name + Word(0) + Word(k + 1) + Word(0) + Word(0);
    std::string scene = "hs01";
    scene.resize(32, '\0');
    hmList += scene + Word(0) + Word(0) + Word(0) + Word(k + 1);
  }
  cgList += Word(9) + Word(9);
  hmList += Word(9);
  const Case cases[] = {
      {"gallery-cg-albums", "::START\r\nglobal(%bg02, 1)\r\nfloat(3)\r\npause\r\n::END\r\n", cgList,
       "cglist%02d.dat", "cgm_bk1.bmp", "cgm_bk%d.bmp", "cgm000.bmp", "cgm%d00.bmp", "key Return\nwait 1200\n",
       [](const Capture& c) { return Brightness(c.At(400, 100)) > 150; }},
      // The chosen scene is not played: the replay fades to black and opens
      // again a second later.
      {"gallery-hm-albums",
       "::START\r\nglobal(%hs01, 1)\r\n:again\r\nfloat(4)\r\nwait(1000)\r\n^jp(again)\r\n::END\r\n", hmList,
       "hmlist%02d.dat", "hm_bk0.bmp", "hm_bk%d.bmp", "hm000.bmp", "hm%d00.bmp", "wait 1500\n",
       [](const Capture& c) { return Count(c, 0, 0, 800, 600, [](uint32_t p) { return p != 0; }) == 0; }},
  };
  // Thumbnail 6 (95, 382) and 8 (485, 382), 160 x 120: corners and centres,
  // and a point of album 7 over thumbnail 8.
  const int points[][2] = {{95, 382},  {255, 382}, {95, 502},  {255, 502}, {175, 442}, {485, 382},
                           {645, 382}, {485, 502}, {645, 502}, {565, 442}, {600, 480}};
  // The keys from nothing hovered: to thumbnail 6, and to thumbnail 8.
  const char* keys[] = {"Right Down Down", "Right Right Right Down Down"};
  // The page as album 0's, with album 6 hovered, with album 6 chosen at a
  // point beside the thumbnails, with album 7 hovered, chosen there, and
  // left.
  const char* looks[] = {"page", "hover6", "album6", "hover7", "album7", "rest7"};
  const std::string lookSteps =
      "move 400 585\nwait 300\ncapture page.bmp\nmove 40 450\nwait 300\ncapture hover6.bmp\n"
      "click left 40 450\nwait 1200\ncapture album6.bmp\nmove 610 540\nwait 300\ncapture hover7.bmp\n"
      "click left 610 540\nwait 1200\ncapture album7.bmp\nmove 400 585\nwait 300\ncapture rest7.bmp\n";
  const std::string pictures = std::string(KIV_BINARY_DIR) + "/game_work/pictures/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string game = GameWithStart(c.name, c.start);
    char file[32];
    for (int album = 0; album < 10; album++) {
      snprintf(file, sizeof file, c.listFormat.c_str(), album);
      std::ofstream(game + "/" + file, std::ios::binary | std::ios::trunc) << c.list;
      if (album == 0) continue;
      for (auto [from, format] : {std::pair{c.back, c.backFormat}, {c.sheet, c.sheetFormat}}) {
        snprintf(file, sizeof file, format.c_str(), album);
        std::filesystem::copy_file(pictures + from, game + "/GRP/" + file,
                                   std::filesystem::copy_options::overwrite_existing);
      }
    }
    KivOptions o;
    o.gameDir = game;
    std::string s = "wait 5500\n" + lookSteps;
    for (size_t i = 0; i < std::size(points); i++)
      s += "move 400 585\nwait 300\nclick left " + std::to_string(points[i][0]) + " " + std::to_string(points[i][1]) +
           "\nwait 500\ncapture open" + std::to_string(i) + ".bmp\n" + c.leave;
    for (size_t i = 0; i < std::size(keys); i++) {
      s += "move 400 585\nwait 300\n";
      for (std::string rest = keys[i]; !rest.empty();) {
        const size_t space = rest.find(' ');
        s += "key " + rest.substr(0, space) + "\nwait 300\n";
        rest = space == std::string::npos ? "" : rest.substr(space + 1);
      }
      s += "key Return\nwait 500\ncapture keys" + std::to_string(i) + ".bmp\n" + c.leave;
    }
    KivRun r = RunKiv(c.name, s + kQuit, o);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const std::string dir = r.workDir + "/";
    auto opened = [&](const std::string& capture) {
      const Capture shot = LoadCapture(dir + capture + ".bmp");
      return shot.ok && c.opened(shot);
    };
    for (size_t i = 0; i < std::size(points); i++)
      EXPECT_TRUE(opened("open" + std::to_string(i))) << points[i][0] << "," << points[i][1];
    for (size_t i = 0; i < std::size(keys); i++) EXPECT_TRUE(opened("keys" + std::to_string(i))) << keys[i];
    // Nothing over thumbnails 6 and 8: each looks as the one above it.
    for (const char* look : looks) {
      const Capture shot = LoadCapture(dir + look + ".bmp");
      if (!shot.ok) continue;
      int covered = 0;
      for (int x0 : {95, 485})
        for (int y = 382; y < 502; y++)
          for (int x = x0; x < x0 + 160; x++) covered += shot.At(x, y) != shot.At(x, y - 143);
      EXPECT_EQ(covered, 0) << look;
    }
    // Album 6's click beside the thumbnails chose it: album 0's tab is no
    // longer drawn pressed.
    const Capture page = LoadCapture(dir + "page.bmp"), album6 = LoadCapture(dir + "album6.bmp");
    if (page.ok && album6.ok) {
      EXPECT_GT(Differing(page, album6, 0, 70, 70, 158, 24), 500);
    }
  }
}

TEST(Gallery, ReplayPlaysTheChosenSceneAndComesBackToItsPage) {
  // The first scene is unlocked, the second not; the replay script runs the
  // gallery, the chosen scene (the seaside pictures, a click a narrated
  // page), and the gallery again. The game's set-up makes the message window
  // the narration needs; its buttons come off as at the title, and the
  // replayed scene has them back.
  std::string game = GameWithStart("gallery-replay",
                                   "::START\r\nmode(1)\r\nglobal(%hs01, 1)\r\n^gsb(SETUP)\r\nwnd(0, BTN, \"\")\r\n"
                                   "^go(REPLAY)\r\n::END\r\n");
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
  EXPECT_GT(WindowButtonPixels(scene), 1000);
  EXPECT_NEAR(Brightness(again.At(175, 130)), Brightness(page.At(175, 130)), 6);
  for (const std::string& line : Boxes(r.log))
    EXPECT_NE(line.find("終了してもよろしいですか"), std::string::npos) << line;
}

}  // namespace
