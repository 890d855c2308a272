// The sample game's movies played by the real program: the movie screen with
// "movie/op.mpg" at its place over the game, then the AVI "ed.avi" over the
// whole window until a click takes it away. Captured and checked at chosen
// pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/run_kiv.h"

namespace {

const std::string kScriptconv = std::string(KIV_BINARY_DIR) + "/tools/scriptconv/scriptconv";

struct Capture {
  std::vector<uint32_t> px;  // 0xRRGGBB, top row first
  bool ok = false;
  uint32_t At(int x, int y) const { return px[(size_t)y * 800 + x]; }
};

Capture ReadCapture(const std::string& path) {
  Capture c;
  const std::string bytes = ReadFile(path);
  if (bytes.size() < 54 + 800u * 600 * 3) return c;
  uint32_t offset;
  memcpy(&offset, bytes.data() + 10, 4);
  if (offset + 800u * 600 * 3 > bytes.size()) return c;
  c.px.resize(800 * 600);
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + offset + ((599 - y) * 800 + x) * 3;
      c.px[(size_t)y * 800 + x] = (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
    }
  c.ok = true;
  return c;
}

int R(uint32_t c) { return (c >> 16) & 255; }
int B(uint32_t c) { return c & 255; }

// The movie's picture: an evening sky above two thirds of its height, bands
// of sea below; the sky is bright, the sea dark blue.
bool Sky(uint32_t c) { return R(c) + B(c) > 250; }
bool Sea(uint32_t c) { return B(c) > R(c) + 30 && R(c) < 140; }

TEST(Movies, MovieScreenThenAviOverTheWindow) {
  std::string game = CopyGame("movies");
  // START plays the movie at (240, 180), then the AVI; a click ends the AVI.
  ASSERT_TRUE((bool)(std::ofstream(game + "/START.utf8")
                     << "::START\r\nmode(1)\r\nmovie(\"op\", 240, 180)\r\navi(\"ed\")\r\nwait(60000)\r\n::END\r\n"));
  ASSERT_EQ(system(("mkdir -p '" + game + "/txt' && " + kScriptconv + " '" + game + "/START.utf8' '" + game +
                    "/txt/START.TXT.new' && mv '" + game + "/txt/START.TXT.new' '" + game + "/txt/START.TXT'")
                       .c_str()),
            0);
  KivOptions o;
  o.gameDir = game;
  // After the logo (about 3.5 s) the movie plays for 4 s, then the AVI.
  KivRun r = RunKiv("movies",
                    "wait 5000\ncapture movie.bmp\nwait 4000\ncapture avi.bmp\nclick left 400 300\nwait 500\n"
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

  Capture avi = ReadCapture(r.workDir + "/avi.bmp");
  ASSERT_TRUE(avi.ok);
  // The AVI over the whole window.
  EXPECT_TRUE(Sky(avi.At(400, 60))) << std::hex << avi.At(400, 60);
  EXPECT_TRUE(Sea(avi.At(100, 560))) << std::hex << avi.At(100, 560);

  Capture after = ReadCapture(r.workDir + "/after.bmp");
  ASSERT_TRUE(after.ok);
  EXPECT_EQ(after.At(400, 60), 0u) << "the click took the AVI away";
  EXPECT_EQ(after.At(100, 560), 0u);
}

}  // namespace
