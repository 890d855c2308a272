// The settings screen seen from outside: a script opens it, the player
// changes a setting on each page and leaves, and "system.dat" keeps the
// changes when the game ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "e2e/run_kiv.h"

namespace {

int Shell(const std::string& cmd) { return system(cmd.c_str()); }

const std::string kScriptconv = std::string(KIV_BINARY_DIR) + "/tools/scriptconv/scriptconv";

int32_t WordAt(const std::string& bytes, size_t word) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes.at(word * 4 + i))) << (8 * i);
  return static_cast<int32_t>(v);
}

// A 24-bit bottom-up BMP capture: the pixel as 0xRRGGBB.
uint32_t PixelAt(const std::string& bmp, int x, int y) {
  const size_t at = 54 + (static_cast<size_t>(599 - y) * 800 + x) * 3;
  const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bmp.at(i))); };
  return b(at + 2) << 16 | b(at + 1) << 8 | b(at);
}

TEST(Config, ChangedSettingsAreKeptAfterLeaving) {
  // START opens the settings and then waits.
  std::string game = CopyGame("config");
  std::string work = WorkDir("config-src");
  std::ofstream(work + "/START.txt") << "::START\nfloat(9)\nwait(60000)\n::END\n";
  ASSERT_EQ(Shell("mkdir -p '" + game + "/txt' && rm -f '" + game + "/txt/START.TXT' && " + kScriptconv + " '" + work +
                  "/START.txt' '" + game + "/txt/START.TXT'"),
            0);
  const std::string dir = WorkDir("config");
  KivOptions o;
  o.gameDir = game;
  // After the brand logo: page 0, the slowest text speed, page 1, the music
  // slider pressed at its left end (silent), return; then quit with Yes.
  KivRun r = RunKiv("config",
                    "wait 4500\ncapture " + dir +
                        "/page0.bmp\n"
                        "click left 360 289\nwait 300\ncapture " +
                        dir +
                        "/speed.bmp\n"
                        "click left 705 35\nwait 300\n"
                        "click left 205 120\nwait 300\ncapture " +
                        dir +
                        "/page1.bmp\n"
                        "click left 727 552\nwait 500\ncapture " +
                        dir +
                        "/left.bmp\n"
                        "close\nwait 300\nclick left 324 338\nwait 500\n",
                    o);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  const std::string settings = ReadFile(r.gameDir + "/save/system.dat");
  ASSERT_EQ(settings.size(), 1292u);
  EXPECT_EQ(WordAt(settings, 8), 0);    // text speed
  EXPECT_EQ(WordAt(settings, 5), 100);  // music attenuation
  EXPECT_EQ(WordAt(settings, 7), 50);   // the sound effects' as they were

  // The pages show their backgrounds with the items; the chosen speed moved.
  const std::string page0 = ReadFile(dir + "/page0.bmp"), speed = ReadFile(dir + "/speed.bmp");
  const std::string page1 = ReadFile(dir + "/page1.bmp"), left = ReadFile(dir + "/left.bmp");
  ASSERT_EQ(page0.size(), 54u + 800 * 600 * 3);
  ASSERT_EQ(speed.size(), page0.size());
  ASSERT_EQ(page1.size(), page0.size());
  ASSERT_EQ(left.size(), page0.size());
  EXPECT_NE(PixelAt(page0, 360, 289), PixelAt(speed, 360, 289));  // slowest: now chosen
  EXPECT_NE(PixelAt(page0, 619, 289), PixelAt(speed, 619, 289));  // whole page: no longer
  EXPECT_NE(PixelAt(page0, 132, 114), PixelAt(page1, 132, 114));  // the music toggle
  // Left, the game's own picture is back.
  EXPECT_NE(PixelAt(left, 360, 289), PixelAt(speed, 360, 289));
}

}  // namespace
