// The settings screen seen from outside: a script opens it, the player
// changes a setting on each page and leaves, and "system.dat" keeps the
// changes when the game ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

int32_t WordAt(const std::string& bytes, size_t word) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes.at(word * 4 + i))) << (8 * i);
  return static_cast<int32_t>(v);
}

TEST(Config, ChangedSettingsAreKeptAfterLeaving) {
  // START opens the settings and then waits.
  std::string game = GameWithStart("config", "::START\nfloat(9)\nwait(60000)\n::END\n");
  ASSERT_FALSE(::testing::Test::HasFailure());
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
  const std::string page0Bytes = ReadFile(dir + "/page0.bmp");
  ASSERT_EQ(page0Bytes.size(), 54u + 800 * 600 * 3);
  const Capture page0 = ReadCapture(dir + "/page0.bmp"), speed = ReadCapture(dir + "/speed.bmp");
  const Capture page1 = ReadCapture(dir + "/page1.bmp"), left = ReadCapture(dir + "/left.bmp");
  ASSERT_TRUE(page0.ok && speed.ok && page1.ok && left.ok);
  EXPECT_NE(page0.At(360, 289), speed.At(360, 289));  // slowest: now chosen
  EXPECT_NE(page0.At(619, 289), speed.At(619, 289));  // whole page: no longer
  EXPECT_NE(page0.At(132, 114), page1.At(132, 114));  // the music toggle
  // Left, the game's own picture is back.
  EXPECT_NE(left.At(360, 289), speed.At(360, 289));
}

}  // namespace
