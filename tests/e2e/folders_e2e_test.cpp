// The game copied into folders of every kind of name: one that CP932 spells
// (with a character whose second byte is a backslash), one it cannot, one it
// spells as another character, one with a backslash in its name and one far
// deeper than 260 bytes. Each plays as an ordinary folder does: "setup.ini",
// the scripts and the pictures are found, the save folder is made, the
// settings are written and a picture is exported; a box that names a path
// names the folder as the player knows it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <utility>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The sea picture from the loose folder, then its export into "save\bmp".
const char kSeaAndExport[] =
    "::START\r\n"
    "spr(4)\r\n"
    "bgon(\"bg01\", 0, 0)\r\n"
    "ud(OL_RGB, 300)\r\n"
    "wait(600)\r\n"
    "bmp(\"bg01\")\r\n"
    "wait(60000)\r\n"
    "::END\r\n";

// After the brand logo and the sea, the quit question is answered on its
// picture with Yes.
const char kCaptureAndQuit[] = "wait 5600\ncapture sea.bmp\nclose\nwait 300\nclick left 324 338\nwait 500\nend\n";

std::string DeepFolder() {
  std::string deep = "deep";
  while (deep.size() < 300) deep += "/a-folder-of-the-players-own-games";
  return deep;
}

TEST(Folders, TheGamePlaysFromAFolderOfAnyName) {
  const std::pair<const char*, std::string> folders[] = {
      {"cp932", "ソフト"},             // 0x83 0x5C: the second byte is a backslash
      {"not-cp932", "zoë"},            // no CP932 character for ë
      {"wave-dash", "wave〜dash"},     // CP932 turns U+301C into the full-width tilde U+FF5E
      {"backslash", "back\\slash"},    // a separator to the program
      {"deep", DeepFolder()},          // beyond 260 bytes
  };
  for (const auto& [tag, folder] : folders) {
    SCOPED_TRACE(tag);
    const std::string game = GameWithStart("folders/" + folder, kSeaAndExport);
    KivOptions o;
    o.gameDir = game;
    KivRun r = RunKiv(std::string("folders-") + tag, kCaptureAndQuit, o);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_TRUE(Boxes(r.log).empty()) << r.log;  // "setup.ini", the save folder, the export
    EXPECT_TRUE(IsFile(game + "/save/system.dat"));
    EXPECT_TRUE(IsFile(game + "/save/global.dat"));
    EXPECT_TRUE(IsFile(game + "/save/bmp/bg01.bmp"));
    const Capture sea = LoadCapture(game + "/GRP/bg01.bmp");
    const Capture shown = LoadCapture(r.workDir + "/sea.bmp");
    if (::testing::Test::HasFailure()) continue;
    for (auto [x, y] : {std::pair{20, 20}, {400, 300}, {780, 580}})
      EXPECT_EQ(shown.At(x, y), sea.At(x, y)) << x << "," << y;
  }
}

// The save folder's "bmp" is a plain file, so the export cannot make its
// folder and says so, naming the folder by its real name.
TEST(Folders, ABoxNamesTheFolderAsThePlayerKnowsIt) {
  const std::string game =
      GameWithStart("folders/zoë-box", "::START\r\nbmp(\"bg01\")\r\nwait(60000)\r\n::END\r\n");
  ASSERT_EQ(mkdir((game + "/save").c_str(), 0755), 0);
  std::ofstream(game + "/save/bmp") << "not a folder";
  KivOptions o;
  o.gameDir = game;
  KivRun r = RunKiv("folders-box", "wait 4500\nclose\nwait 300\nclick left 324 338\nwait 500\nend\n", o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  const std::string box = "box KIV | 指定のフォルダ " + game + "/save\\bmp が作成できません。 -> IDOK";
  EXPECT_EQ(Boxes(r.log), std::vector<std::string>{box}) << r.log;
}

}  // namespace
