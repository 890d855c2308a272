// The sample game's picture scene seen from outside: the dusk sea fades in
// and waits for a click, the girl appears through a rule mask at the
// screen's centre and waits again, then the sea crosses over to the morning
// with the girl in place; at the next click cherry petals fall and a sea mist
// drifts over the morning while the girl walks to the right, and the click
// after that lets them fade. Captured frames are checked at chosen pixels
// against the game's own pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

// A pixel as "(r, g, b)".
std::string Text(uint32_t c) {
  char text[40];
  snprintf(text, sizeof text, "(%d, %d, %d)", R(c), G(c), B(c));
  return text;
}

::testing::AssertionResult Near(uint32_t got, uint32_t want, int steps = 2) {
  if (std::abs(R(got) - R(want)) <= steps && std::abs(G(got) - G(want)) <= steps && std::abs(B(got) - B(want)) <= steps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Text(got) << " is not near " << Text(want);
}

TEST(Pictures, TheSeasideSceneShowsItsPicturesWhereTheScriptPutsThem) {
  // The first pause comes after the brand logo and the fade-in; each click
  // ends a pause.
  KivRun r = RunKiv("pictures",
                    "wait 8000\ncapture dusk.bmp\n"
                    "click left 400 300\nwait 500\ncapture mask.bmp\n"
                    "wait 1500\ncapture girl.bmp\n"
                    "click left 400 300\nwait 750\ncapture cross.bmp\n"
                    "wait 2000\ncapture morning.bmp\n"
                    "end\n");
  ASSERT_EQ(r.exitCode, 0) << r.log;
  std::vector<std::string> lines = Lines(r.log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "exit 0");
  for (const std::string& line : Boxes(r.log))
    EXPECT_NE(line.find("終了してもよろしいですか"), std::string::npos) << line;

  // bg02 lies in the archive only as a packed member: its painted original.
  const Capture duskSea = LoadCapture(std::string(KIV_GAME_DIR) + "/../game_work/pictures/bg02.bmp");
  const Capture daySea = LoadCapture(r.gameDir + "/GRP/bg01.bmp");
  const Capture dusk = LoadCapture(r.workDir + "/dusk.bmp");
  const Capture mask = LoadCapture(r.workDir + "/mask.bmp");
  const Capture girl = LoadCapture(r.workDir + "/girl.bmp");
  const Capture cross = LoadCapture(r.workDir + "/cross.bmp");
  const Capture morning = LoadCapture(r.workDir + "/morning.bmp");
  if (::testing::Test::HasFailure()) return;

  const uint32_t skin = 0xFCDEC8, dress = 0x2850A0;  // (252, 222, 200), (40, 80, 160)
  const int points[][2] = {{0, 0}, {100, 100}, {400, 160}, {400, 360}, {700, 300}, {799, 599}};
  // The dusk sea alone, exactly as painted.
  for (const auto& p : points) EXPECT_EQ(dusk.At(p[0], p[1]), duskSea.At(p[0], p[1])) << p[0] << "," << p[1];

  // The girl stands where "chon" put her: 320 x 520, her centre at x 400
  // ("CENTER" with the centre anchor), her top at y 60; her face and her
  // dress there, the sea around her.
  EXPECT_TRUE(Near(girl.At(400, 160), skin));
  EXPECT_TRUE(Near(girl.At(400, 360), dress));
  for (int x : {100, 239, 561, 700}) EXPECT_EQ(girl.At(x, 300), duskSea.At(x, 300)) << x;
  int left = 800, right = -1, top = 600, bottom = -1;
  for (int x = 0; x < 800; x++)
    if (girl.At(x, 300) != duskSea.At(x, 300)) left = std::min(left, x), right = std::max(right, x);
  for (int y = 0; y < 600; y++)
    if (girl.At(400, y) != duskSea.At(400, y)) top = std::min(top, y), bottom = std::max(bottom, y);
  EXPECT_NEAR(left + right, 800, 3) << left << ".." << right;  // the skirt, centred
  EXPECT_NEAR(right - left, 139, 6);
  EXPECT_NEAR(top, 85, 4);  // the top of her hair, 25 rows into the picture

  // The mask transition's middle is neither end.
  EXPECT_GT(Differing(mask, dusk, 0, 0, 800, 600, 0, 4), 2000);
  EXPECT_GT(Differing(mask, girl, 0, 0, 800, 600, 0, 4), 2000);

  // The cross-fade's middle lies between the dusk and the morning sea; the
  // girl stays in place through it.
  for (const auto& p : {std::pair{100, 100}, std::pair{700, 300}, std::pair{0, 0}}) {
    const uint32_t from = duskSea.At(p.first, p.second), to = daySea.At(p.first, p.second),
                   mid = cross.At(p.first, p.second);
    EXPECT_NE(mid, from);
    EXPECT_NE(mid, to);
    EXPECT_TRUE(B(mid) > std::min(B(from), B(to)) && B(mid) < std::max(B(from), B(to)))
        << Text(mid) << Text(from) << Text(to);
  }
  EXPECT_TRUE(Near(cross.At(400, 160), skin));
  EXPECT_TRUE(Near(cross.At(400, 360), dress));

  // The morning sea with the girl (the prologue's window lies below y 400).
  for (const auto& p : {std::pair{100, 100}, std::pair{700, 300}, std::pair{0, 0}})
    EXPECT_EQ(morning.At(p.first, p.second), daySea.At(p.first, p.second)) << p.first << "," << p.second;
  EXPECT_TRUE(Near(morning.At(400, 160), skin));
  EXPECT_TRUE(Near(morning.At(400, 360), dress));
}

TEST(Pictures, PetalsAndMistOverTheMorningSeaAndTheirFadeOut) {
  KivRun r = RunKiv("petals",
                    "wait 8000\nclick left 400 300\nwait 2500\nclick left 400 300\nwait 2500\n"
                    "capture morning.bmp\n"
                    "click left 400 300\nwait 2500\ncapture petals.bmp\n"
                    "click left 400 300\nwait 2500\ncapture after.bmp\n"
                    "end\n");
  ASSERT_EQ(r.exitCode, 0) << r.log;
  const Capture daySea = LoadCapture(r.gameDir + "/GRP/bg01.bmp");
  const Capture morning = LoadCapture(r.workDir + "/morning.bmp");
  const Capture petals = LoadCapture(r.workDir + "/petals.bmp");
  const Capture after = LoadCapture(r.workDir + "/after.bmp");
  if (::testing::Test::HasFailure()) return;

  // Left of the girl: the petals (pink, redder than the sea and the sky)
  // and the mist (the picture brighter on the whole).
  auto pink = [](uint32_t c) { return R(c) > 200 && R(c) > G(c) + 20 && R(c) > B(c) + 10; };
  int pinkBefore = 0, pinkNow = 0;
  long lightBefore = 0, lightNow = 0;
  for (int y = 0; y < 600; y += 2)
    for (int x = 0; x < 220; x += 2) {
      pinkBefore += pink(morning.At(x, y));
      pinkNow += pink(petals.At(x, y));
      lightBefore += Brightness(morning.At(x, y));
      lightNow += Brightness(petals.At(x, y));
    }
  EXPECT_GT(pinkNow, pinkBefore + 20) << pinkBefore;
  EXPECT_GT(lightNow, lightBefore + lightBefore / 50);
  // The girl walked 120 pixels to the right: her face at x 520.
  const uint32_t skin = 0xFCDEC8;
  EXPECT_TRUE(Near(morning.At(400, 160), skin));
  EXPECT_FALSE(Near(petals.At(400, 160), skin, 20));

  // After the fade: the morning sea as painted, the girl back in place.
  for (const auto& p : {std::pair{100, 100}, std::pair{700, 300}, std::pair{0, 0}, std::pair{150, 250}})
    EXPECT_EQ(after.At(p.first, p.second), daySea.At(p.first, p.second)) << p.first << "," << p.second;
  EXPECT_TRUE(Near(after.At(400, 160), skin));
}

}  // namespace
