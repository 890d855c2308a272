// The sample game's movies played by the real program: the movie screen with
// "movie/op.mpg" at its place over the game, then the AVI "ed.avi" over the
// whole window until a click takes it away. Captured and checked at chosen
// pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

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
  // After the logo (about 3.5 s) the movie plays for 4 s, then the AVI for 3 s,
  // whose last picture stays until the click. The players' threads keep their
  // own pace: on a loaded machine their pictures come late, so the run takes
  // a capture every 250 ms over both plays and the checks look at the first
  // one that shows each.
  constexpr int kMovieCaptures = 22, kAviCaptures = 20;
  std::string scenario = "wait 3000\n";
  for (int i = 0; i < kMovieCaptures; i++) scenario += "wait 250\ncapture movie" + std::to_string(i) + ".bmp\n";
  for (int i = 0; i < kAviCaptures; i++) scenario += "wait 250\ncapture avi" + std::to_string(i) + ".bmp\n";
  scenario += "click left 400 300\nwait 500\ncapture after.bmp\nclose\nwait 300\nclick left 324 338\nwait 500\nend\n";
  KivRun r = RunKiv("movies", scenario, o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_EQ(r.log.find("box "), std::string::npos) << r.log;

  // Every capture in order: those of the movie's time, then the AVI's.
  std::vector<Capture> shots;
  for (int i = 0; i < kMovieCaptures + kAviCaptures; i++) {
    std::string name = i < kMovieCaptures ? "movie" + std::to_string(i) : "avi" + std::to_string(i - kMovieCaptures);
    shots.push_back(ReadCapture(r.workDir + "/" + name + ".bmp"));
    ASSERT_TRUE(shots.back().ok) << name;
  }
  // The first picture of the movie: its sky and its sea where the 320x240
  // movie at (240, 180) has them.
  size_t m = 0;
  while (m < kMovieCaptures && !(Sky(shots[m].At(300, 200)) && Sea(shots[m].At(300, 400)))) m++;
  ASSERT_LT(m, (size_t)kMovieCaptures) << "no capture shows the movie";
  // The game's movie is the picture alone: the blinking square that tells
  // the frames apart in the tests' movies is not in its top-left corner.
  for (size_t i = m; i < kMovieCaptures; i++) {
    if (Sky(shots[i].At(300, 200))) {
      EXPECT_EQ(Count(shots[i], 244, 184, 268, 208, White), 0) << "capture " << i;
    }
  }
  // The game's black picture all around it.
  const Capture& movie = shots[m];
  for (auto [x, y] : {std::pair{100, 100}, {235, 300}, {565, 300}, {400, 425}})
    EXPECT_EQ(movie.At(x, y), 0u) << x << "," << y << " in capture " << m;

  // The first picture of the AVI after the movie's: over the whole window.
  size_t a = m + 1;
  while (a < shots.size() && shots[a].At(400, 60) == 0u) a++;
  ASSERT_LT(a, shots.size()) << "no capture shows the AVI";
  EXPECT_TRUE(Sky(shots[a].At(400, 60))) << std::hex << shots[a].At(400, 60);
  EXPECT_TRUE(Sea(shots[a].At(100, 560))) << std::hex << shots[a].At(100, 560);
  // It stays until the click.
  EXPECT_TRUE(Sky(shots.back().At(400, 60))) << std::hex << shots.back().At(400, 60);

  Capture after = ReadCapture(r.workDir + "/after.bmp");
  ASSERT_TRUE(after.ok);
  EXPECT_EQ(after.At(400, 60), 0u) << "the click took the AVI away";
  EXPECT_EQ(after.At(100, 560), 0u);
}

TEST(Movies, AMovieOffCentreStandsTheRightWayUpOnItsOwnRectangle) {
  // A movie near the top-left corner, far from the vertical centre: while it
  // plays, and frozen behind the quit question that stops it, it covers
  // (20, 20)-(340, 260) with its sky above its sea, the black game around.
  std::string game = GameWithStart(
      "movie-corner", "::START\r\nmode(1)\r\nmovie(\"corner\", 20, 20)\r\nwait(60000)\r\n::END\r\n");
  ASSERT_FALSE(::testing::Test::HasFailure());
  // Long enough (20 s, no sound) to be still playing when the question comes.
  const std::string moviegen = std::string(KIV_BINARY_DIR) + "/tools/moviegen/moviegen";
  ASSERT_EQ(system((moviegen + " silent '" + game + "/movie/corner.mpg' 20 320 240").c_str()), 0);
  KivOptions o;
  o.gameDir = game;
  constexpr int kPlayingCaptures = 10;
  std::string scenario = "wait 4500\n";
  for (int i = 0; i < kPlayingCaptures; i++) scenario += "wait 500\ncapture playing" + std::to_string(i) + ".bmp\n";
  scenario += "close\nwait 1500\ncapture asked.bmp\nclick left 324 338\nwait 500\nend\n";
  KivRun r = RunKiv("movie-corner", scenario, o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_EQ(r.log.find("box "), std::string::npos) << r.log;

  // The movie's thread keeps its own pace: on a loaded machine its first
  // picture may come several captures late.
  Capture playing;
  for (int i = 0; i < kPlayingCaptures; i++) {
    playing = LoadCapture(r.workDir + "/playing" + std::to_string(i) + ".bmp");
    if (!playing.ok || playing.At(100, 30) != 0u) break;
  }
  const Capture asked = LoadCapture(r.workDir + "/asked.bmp");
  for (const Capture* c : std::initializer_list<const Capture*>{&playing, &asked}) {
    SCOPED_TRACE(c == &playing ? "playing" : "asked");
    if (!c->ok) continue;
    // The sky in the upper two thirds of the movie, the sea in its lowest
    // third: at its left and right edges, where the sun's path on the water
    // never comes, and left of the question's panel (x 230 on, y 220 on).
    for (auto [x, y] : {std::pair{100, 30}, {30, 170}, {300, 60}})
      EXPECT_TRUE(Sky(c->At(x, y))) << x << "," << y << " " << std::hex << c->At(x, y);
    for (auto [x, y] : {std::pair{25, 190}, {25, 255}, {330, 200}})
      EXPECT_TRUE(Sea(c->At(x, y))) << x << "," << y << " " << std::hex << c->At(x, y);
    // Nothing of it elsewhere: above, left of, right of and below its place.
    for (auto [x, y] : {std::pair{100, 10}, {10, 100}, {400, 100}, {100, 270}, {100, 400}, {100, 590}})
      EXPECT_EQ(c->At(x, y), 0u) << x << "," << y;
  }
}

TEST(Movies, TheCancelThatEndsAMovieIsNotTakenByTheScreenAfterIt) {
  // The movie ends on the press of cancel, held for a while; the script then
  // opens the load screen. The release belongs to the movie: the load screen
  // opens and stays. (Taken by the load screen as its own cancel, the release
  // would close it at once, and the game's black picture would show.)
  std::string game = GameWithStart(
      "movie-cancel", "::START\r\nmode(1)\r\nmovie(\"long\", 240, 180)\r\nfloat(2)\r\nwait(60000)\r\n::END\r\n");
  ASSERT_FALSE(::testing::Test::HasFailure());
  const std::string moviegen = std::string(KIV_BINARY_DIR) + "/tools/moviegen/moviegen";
  ASSERT_EQ(system((moviegen + " silent '" + game + "/movie/long.mpg' 20 320 240").c_str()), 0);
  KivOptions o;
  o.gameDir = game;
  const std::string scenario =
      "wait 5000\nkey Space down\nwait 1500\nkey Space up\nwait 1500\ncapture after.bmp\nwait 1000\n"
      "capture later.bmp\nclose\nwait 300\nclick left 324 338\nwait 500\nend\n";
  KivRun r = RunKiv("movie-cancel", scenario, o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_EQ(r.log.find("box "), std::string::npos) << r.log;

  const Capture after = LoadCapture(r.workDir + "/after.bmp");
  const Capture later = LoadCapture(r.workDir + "/later.bmp");
  ASSERT_TRUE(after.ok && later.ok);
  // The load screen's own picture, black nowhere.
  for (auto [x, y] : {std::pair{100, 100}, {400, 300}, {700, 500}}) {
    EXPECT_NE(after.At(x, y), 0u) << x << "," << y << " after the release";
    EXPECT_NE(later.At(x, y), 0u) << x << "," << y << " a second later";
  }
  EXPECT_EQ(Differing(after, later, 0, 0, 800, 600, 0, 8), 0) << "the load screen did not stay";
}

}  // namespace
