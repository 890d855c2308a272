// The engine's set-up seen from outside: the first script from each of its
// three sources, the refusal of an 8-bit display, a missing "setup.ini".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

int Shell(const std::string& cmd) { return system(cmd.c_str()); }

const std::string kKvatool = std::string(KIV_BINARY_DIR) + "/tools/kvatool/kvatool";

// A START script whose one unknown command shows that it ran.
void WriteStart(const std::string& dir, const std::string& marker) {
  ASSERT_TRUE(WriteScript(dir + "/START.TXT", "::START\r\n" + marker + "(1)\r\n::END\r\n"));
}

// The brand logo plays for about 3.5 s at start: the scripts run after it.
// Then the picture question of the quit is answered with its Yes button.
const char kAfterLogoAndQuit[] = "wait 4300\nclose\nwait 300\nclick left 324 338\nwait 500\n";

std::string UnknownCommandBox(const std::string& word) {
  return "box デバッグ | コマンド " + word + " は定義されていません。 -> IDOK";
}

TEST(Setup, FirstScriptFromEachOfItsThreeSources) {
  // 1: the loose text in "txt".
  std::string game = CopyGame("start-txt");
  WriteStart(game, "fromtxt");
  // The copy's files are links to the sample game's: replace, never write through.
  ASSERT_EQ(Shell("mkdir -p '" + game + "/txt' && cp --remove-destination '" + game + "/START.TXT' '" + game +
                  "/txt/START.TXT'"),
            0);
  KivOptions o;
  o.gameDir = game;
  KivRun r = RunKiv("start-txt", kAfterLogoAndQuit, o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Has(r.log, UnknownCommandBox("fromtxt"))) << r.log;

  // 2: packed in "SCR", with no loose text.
  game = CopyGame("start-scr");
  WriteStart(game, "fromscr");
  ASSERT_EQ(Shell("rm -rf '" + game + "/txt' && mkdir -p '" + game + "/SCR' && " + kKvatool + " huff '" + game +
                "/START.TXT' '" + game + "/SCR/START.scr'"),
            0);
  o.gameDir = game;
  r = RunKiv("start-scr", kAfterLogoAndQuit, o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Has(r.log, UnknownCommandBox("fromscr"))) << r.log;

  // 3: a member of "SCR.KVA" only.
  game = CopyGame("start-kva");
  WriteStart(game, "fromkva");
  ASSERT_EQ(Shell("rm -rf '" + game + "/txt' '" + game + "/SCR' && " + kKvatool + " huff '" + game + "/START.TXT' '" +
                game + "/START.SCR' && rm -f '" + game + "/SCR.KVA' && " + kKvatool + " pack '" + game +
                "/SCR.KVA' '" + game + "/START.SCR' >/dev/null"),
            0);
  o.gameDir = game;
  r = RunKiv("start-kva", kAfterLogoAndQuit, o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Has(r.log, UnknownCommandBox("fromkva"))) << r.log;
}

TEST(Setup, EightBitDisplayIsRefused) {
  KivOptions o;
  o.env = {{"KIV_DESKTOP", "1024x768x8"}};
  KivRun r = RunKiv("eight-bit", "wait 300\nend\n", o);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Lines(r.log), (std::vector<std::string>{"caption TidewalkLumora",
                                                    "box 中止 | 65536色以上のカラーモードでお楽しみ下さい。 -> IDOK",
                                                    "exit 0"}))
      << r.log;
}

TEST(Setup, MissingSetupIniIsReportedAndTheGameRuns) {
  std::string game = CopyGame("no-ini");
  ASSERT_EQ(Shell("rm -f '" + game + "/setup.ini'"), 0);
  KivOptions o;
  o.gameDir = game;
  KivRun r = RunKiv("no-ini", kAfterLogoAndQuit, o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Has(r.log, "box KIV | 初期化ファイルが開けませんでした。 -> IDOK")) << r.log;
  // It ran on and ended by the answer to its quit question.
  EXPECT_FALSE(Has(r.log, "session end")) << r.log;
  EXPECT_TRUE(Has(r.log, "exit 0")) << r.log;
}

}  // namespace
