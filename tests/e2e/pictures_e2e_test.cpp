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
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/run_kiv.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Rgb& o) const { return !(*this == o); }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// An 800x600 24-bit bottom-up BMP, as the captures and the game's pictures are.
struct Picture {
  std::string bytes;
  bool Valid() const {
    return bytes.size() >= 54 + 2400 * 600 && bytes.compare(0, 2, "BM") == 0 && bytes[28] == 24 &&
           static_cast<uint8_t>(bytes[18]) == 0x20 && static_cast<uint8_t>(bytes[19]) == 0x03;
  }
  Rgb At(int x, int y) const {
    const size_t at = 54 + static_cast<size_t>(599 - y) * 2400 + static_cast<size_t>(x) * 3;
    auto byte = [&](size_t i) { return static_cast<int>(static_cast<uint8_t>(bytes[at + i])); };
    return {byte(2), byte(1), byte(0)};
  }
};

Picture Load(const std::string& path) {
  Picture p{ReadFile(path)};
  EXPECT_TRUE(p.Valid()) << path;
  return p;
}

::testing::AssertionResult Near(const Rgb& got, const Rgb& want, int steps = 2) {
  if (std::abs(got.r - want.r) <= steps && std::abs(got.g - want.g) <= steps && std::abs(got.b - want.b) <= steps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got << " is not near " << want;
}

// The pixels of a sampled grid where two pictures differ.
int Differing(const Picture& a, const Picture& b) {
  int n = 0;
  for (int y = 0; y < 600; y += 4)
    for (int x = 0; x < 800; x += 4) n += a.At(x, y) != b.At(x, y);
  return n;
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
  for (const std::string& line : lines)
    if (line.rfind("box ", 0) == 0) EXPECT_NE(line.find("終了してもよろしいですか"), std::string::npos) << line;

  // bg02 lies in the archive only as a packed member: its painted original.
  const Picture duskSea = Load(std::string(KIV_GAME_DIR) + "/../game_work/pictures/bg02.bmp");
  const Picture daySea = Load(r.gameDir + "/GRP/bg01.bmp");
  const Picture dusk = Load(r.workDir + "/dusk.bmp");
  const Picture mask = Load(r.workDir + "/mask.bmp");
  const Picture girl = Load(r.workDir + "/girl.bmp");
  const Picture cross = Load(r.workDir + "/cross.bmp");
  const Picture morning = Load(r.workDir + "/morning.bmp");
  if (::testing::Test::HasFailure()) return;

  const Rgb skin{252, 222, 200}, dress{40, 80, 160};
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
  EXPECT_GT(Differing(mask, dusk), 2000);
  EXPECT_GT(Differing(mask, girl), 2000);

  // The cross-fade's middle lies between the dusk and the morning sea; the
  // girl stays in place through it.
  for (const auto& p : {std::pair{100, 100}, std::pair{700, 300}, std::pair{0, 0}}) {
    const Rgb from = duskSea.At(p.first, p.second), to = daySea.At(p.first, p.second),
              mid = cross.At(p.first, p.second);
    EXPECT_NE(mid, from);
    EXPECT_NE(mid, to);
    EXPECT_TRUE(mid.b > std::min(from.b, to.b) && mid.b < std::max(from.b, to.b)) << mid << from << to;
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
  const Picture daySea = Load(r.gameDir + "/GRP/bg01.bmp");
  const Picture morning = Load(r.workDir + "/morning.bmp");
  const Picture petals = Load(r.workDir + "/petals.bmp");
  const Picture after = Load(r.workDir + "/after.bmp");
  if (::testing::Test::HasFailure()) return;

  // Left of the girl: the petals (pink, redder than the sea and the sky)
  // and the mist (the picture brighter on the whole).
  auto pink = [](const Rgb& c) { return c.r > 200 && c.r > c.g + 20 && c.r > c.b + 10; };
  int pinkBefore = 0, pinkNow = 0;
  long lightBefore = 0, lightNow = 0;
  for (int y = 0; y < 600; y += 2)
    for (int x = 0; x < 220; x += 2) {
      pinkBefore += pink(morning.At(x, y));
      pinkNow += pink(petals.At(x, y));
      const Rgb a = morning.At(x, y), b = petals.At(x, y);
      lightBefore += a.r + a.g + a.b;
      lightNow += b.r + b.g + b.b;
    }
  EXPECT_GT(pinkNow, pinkBefore + 20) << pinkBefore;
  EXPECT_GT(lightNow, lightBefore + lightBefore / 50);
  // The girl walked 120 pixels to the right: her face at x 520.
  const Rgb skin{252, 222, 200};
  EXPECT_TRUE(Near(morning.At(400, 160), skin));
  EXPECT_FALSE(Near(petals.At(400, 160), skin, 20));

  // After the fade: the morning sea as painted, the girl back in place.
  for (const auto& p : {std::pair{100, 100}, std::pair{700, 300}, std::pair{0, 0}, std::pair{150, 250}})
    EXPECT_EQ(after.At(p.first, p.second), daySea.At(p.first, p.second)) << p.first << "," << p.second;
  EXPECT_TRUE(Near(after.At(400, 160), skin));
}

}  // namespace
