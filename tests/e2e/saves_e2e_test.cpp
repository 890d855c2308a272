// Saved games seen from outside: the script's quick load asks with the
// picture question and puts back the game of the quick-save slot, which
// goes on at its saved line with its memo in the caption and its fill
// colour on the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

bool HasSuffix(const std::string& log, const std::string& prefix, const std::string& suffix) {
  for (const std::string& l : Lines(log))
    if (l.rfind(prefix, 0) == 0 && l.size() >= suffix.size() &&
        l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0)
      return true;
  return false;
}

// The smallest saved game: the script START at label L2, line 5, an empty
// page, no windows or sprites of its own, the fill colour green.
std::string SmallSavedGame() {
  std::string b(232, '\0');
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back((char)(v >> (8 * i)));
  };
  auto put = [&](size_t at, const char* text) { b.replace(at, strlen(text), text); };
  b[0] = 1;
  put(16, "loaded");
  put(144, "START");
  put(160, "L2");
  b[224] = 5;
  word(0);  // page text
  word(0);  // typewriter text
  word(0);  // bgm mode, keep, name
  word(0);
  for (int i = 0; i < 4; i++) word(0);
  word(0);  // se mode, name
  for (int i = 0; i < 4; i++) word(0);
  word(0);  // env mode, name
  for (int i = 0; i < 4; i++) word(0);
  word(0);           // mono filter
  word(0xFFFFFFFF);  // no current window
  word(0);           // script mode
  word(0);           // wait state
  word(1);           // reserved
  word(0);           // new page
  b += std::string("STK\0top\0VAR\0DEF\0SEL\0", 20);
  word(0);
  b += std::string("WND\0SPR\0BUF\0", 12);
  const uint32_t buf[14] = {0, 0, 0x0000C000, 0, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (uint32_t v : buf) word(v);
  b += std::string("BTN\0ANM\0GG\0\0", 12);
  return b;
}

TEST(Saves, QuickLoadAsksAndTheSavedGameGoesOnAtItsLine) {
  std::string game =
      GameWithStart("saves-quickload", "::START\nfloat(8)\nunknownA(1)\n::L2\nwait(10)\nunknownB(1)\n::END\n");
  ASSERT_EQ(system(("mkdir -p '" + game + "/save'").c_str()), 0);
  ASSERT_FALSE(::testing::Test::HasFailure());
  const std::string saved = SmallSavedGame();
  std::ofstream(game + "/save/file101.dat", std::ios::binary).write(saved.data(), (std::streamsize)saved.size());

  KivOptions o;
  o.gameDir = game;
  KivRun r = RunKiv("saves-quickload",
                    "wait 4300\ncapture question.bmp\nclick left 324 338\nwait 1500\ncapture loaded.bmp\n"
                    "close\nwait 300\nclick left 324 338\nwait 500\n",
                    o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(HasSuffix(r.log, "caption ", " － loaded")) << r.log;
  const std::string box = "box デバッグ | コマンド ";
  const std::string tail = " は定義されていません。 -> IDOK";
  EXPECT_TRUE(Has(r.log, box + "unknownB" + tail)) << r.log;
  EXPECT_FALSE(Has(r.log, box + "unknownA" + tail)) << r.log;
  // The restored screen: the saved fill colour.
  const Capture picture = ReadCapture(r.workDir + "/loaded.bmp");
  ASSERT_TRUE(picture.ok);
  EXPECT_EQ(picture.At(400, 300), 0x00C000u) << std::hex << picture.At(400, 300);
}

}  // namespace
