// The sample game's movies played by the real program: the movie screen with
// "movie/op.mpg" at its place over the game, then the AVI "ed.avi" over the
// whole window until a click takes it away. Captured and checked at chosen
// pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

// The movie's picture: an evening sky above two thirds of its height, bands
// of sea below; the sky is bright, the sea dark blue.
bool Sky(uint32_t c) { return R(c) + B(c) > 250; }
bool Sea(uint32_t c) { return B(c) > R(c) + 30 && R(c) < 140; }

TEST(Movies, MovieScreenThenAviOverTheWindow) {
  // START plays the movie at (240, 180), then the AVI; a click ends the AVI.
  std::string game = GameWithStart(
      "movies", "::START\r\nmode(1)\r\nmovie(\"op\", 240, 180)\r\navi(\"ed\")\r\nwait(60000)\r\n::END\r\n");
  ASSERT_FALSE(::testing::Test::HasFailure());
  KivOptions o;
  o.gameDir = game;
  // After the logo (about 3.5 s) the movie plays for 4 s, then the AVI.
  KivRun r = RunKiv("movies",
                    "wait 5000\ncapture movie.bmp\nwait 4000\ncapture avi0.bmp\nwait 200\ncapture avi1.bmp\n"
                    "wait 200\ncapture avi2.bmp\nwait 200\ncapture avi3.bmp\nclick left 400 300\nwait 500\n"
                    "capture after.bmp\nclose\nwait 300\nclick left 324 338\nwait 500\nend\n",
                    o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_EQ(r.log.find("box "), std::string::npos) << r.log;

  Capture movie = ReadCapture(r.workDir + "/movie.bmp");
  ASSERT_TRUE(movie.ok);
  // The 320x240 movie at (240, 180): sky in its upper part, sea in its
  // lower; the game's black picture all around.
  EXPECT_TRUE(Sky(movie.At(300, 200))) << std::hex << movie.At(300, 200);
  EXPECT_TRUE(Sea(movie.At(300, 400))) << std::hex << movie.At(300, 400);
  for (auto [x, y] : {std::pair{100, 100}, {235, 300}, {565, 300}, {400, 425}})
    EXPECT_EQ(movie.At(x, y), 0u) << x << "," << y;

  // The AVI thread keeps real time: on a loaded machine its first picture
  // may come a few captures late (its last one stays until the click).
  Capture avi;
  for (int i = 0; i < 4; i++) {
    avi = ReadCapture(r.workDir + "/avi" + std::to_string(i) + ".bmp");
    ASSERT_TRUE(avi.ok) << i;
    if (avi.At(400, 60) != 0u) break;
  }
  // The AVI over the whole window.
  EXPECT_TRUE(Sky(avi.At(400, 60))) << std::hex << avi.At(400, 60);
  EXPECT_TRUE(Sea(avi.At(100, 560))) << std::hex << avi.At(100, 560);

  Capture after = ReadCapture(r.workDir + "/after.bmp");
  ASSERT_TRUE(after.ok);
  EXPECT_EQ(after.At(400, 60), 0u) << "the click took the AVI away";
  EXPECT_EQ(after.At(100, 560), 0u);
}

}  // namespace
