// The save screen seen from outside: a script opens it, the player hovers
// and chooses a slot, types a comment into the panel's box and leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "e2e/run_kiv.h"

namespace {

const std::string kScriptconv = std::string(KIV_BINARY_DIR) + "/tools/scriptconv/scriptconv";

struct Rgb {
  int r, g, b;
};

// A pixel of an 800x600 24-bit bottom-up capture.
Rgb At(const std::string& bmp, int x, int y) {
  const size_t at = 54 + static_cast<size_t>(599 - y) * 2400 + static_cast<size_t>(x) * 3;
  if (bmp.size() < at + 3) return {-1, -1, -1};
  return {(uint8_t)bmp[at + 2], (uint8_t)bmp[at + 1], (uint8_t)bmp[at]};
}

TEST(SaveScreen, OpensFromTheScriptTakesACommentAndCloses) {
  std::string game = CopyGame("save-screen");
  ASSERT_EQ(system(("mkdir -p '" + game + "/txt'").c_str()), 0);
  std::ofstream(game + "/txt/START.utf8") << "::START\r\nsaveenable\r\nfloat(1)\r\nfloat(2)\r\n::END\r\n";
  ASSERT_EQ(system((kScriptconv + " '" + game + "/txt/START.utf8' '" + game + "/txt/START.TXT'").c_str()), 0);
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
  std::string save = ReadFile(r.workDir + "/save.bmp"), panel = ReadFile(r.workDir + "/panel.bmp"),
              load = ReadFile(r.workDir + "/load.bmp");
  ASSERT_GE(save.size(), 54u + 2400 * 600);
  ASSERT_GE(panel.size(), 54u + 2400 * 600);
  // The comment box inside the panel: white, with the typed text in it.
  Rgb box = At(panel, 510, 302);
  EXPECT_GT(box.r + box.g + box.b, 3 * 240);
  int dark = 0;
  for (int y = 294; y < 310; y++)
    for (int x = 284; x < 360; x++) {
      Rgb c = At(panel, x, y);
      dark += c.r + c.g + c.b < 200;
    }
  EXPECT_GT(dark, 20);
  // The save and the load screens are pictures of their own.
  int differ = 0;
  for (int y = 0; y < 600; y += 8)
    for (int x = 0; x < 800; x += 8) {
      Rgb a = At(save, x, y), b = At(load, x, y);
      differ += a.r != b.r || a.g != b.g || a.b != b.b;
    }
  EXPECT_GT(differ, 1000);
}

}  // namespace
