// A FIFO, a device or a folder at a name the program reads (as a game's
// archive can carry them, or a mistake makes them) never holds it up: each
// is a file that cannot be opened, with the box that file's failure shows,
// and a line on the standard error stream names it and says what it is. The
// game goes on and ends as it does without the file. One run for each place
// and kind; a FIFO the program waited for would hold the run until it is cut
// off.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

// A game that reads every kind of file: a loose picture and one from the
// archive, loose and archived sounds and music, the load screen (the slot
// files and, under the pointer, a thumbnail), the CG gallery's list and a
// movie.
const char kStart[] =
    "::START\n"
    "mode(1)\n"
    "loadenable\n"
    "spr(4)\n"
    "bgon(\"bg01\", 0, 0)\n"
    "bgon(\"title01\", 0, 0)\n"
    "ud(OL_CUTIN)\n"
    "seon(\"se01\", 0, 0)\n"
    "seon(\"se02\", 0, 0)\n"
    "bgmon(\"bgm01\", 0)\n"
    "bgmon(\"bgm02\", 0)\n"
    "float(2)\n"
    "float(3)\n"
    "movie(\"op\", 240, 180)\n"
    "wait(60000)\n"
    "::END\n";

// After the logo the load screen: the pointer on slot 1, then back; the
// gallery: back; the movie: to its end or the scenario's.
const char kScenario[] =
    "wait 4500\nmove 201 389\nwait 300\nclick right\nwait 800\nclick right\nwait 800\nwait 3000\nend\n";

enum class Kind { kFifo, kDevice, kFolder };

struct Place {
  const char* name;    // for the test's name
  const char* path;    // in the game's folder; "" for the registry store
  const char8_t* box;  // the box that file's failure shows, or none
};

const Place kPlaces[] = {
    {"SystemDat", "save/system.dat", u8"box エラー | システム情報のロードに失敗しました。"},
    {"GlobalDat", "save/global.dat", u8"box エラー | グローバル変数のロードに失敗しました。"},
    {"ReadalDat", "save/readal.dat", u8"box エラー | 既読情報のロードに失敗しました。"},
    {"SlotFile", "save/file01.dat", nullptr},
    {"Thumbnail", "save/file01c.dat", nullptr},
    {"SetupIni", "setup.ini", u8"box KIV | 初期化ファイルが開けませんでした。"},
    {"GrpKva", "GRP.KVA", u8"box ファイルオープンエラー | 不正なグラフィック指定：title01"},
    {"ScrKva", "SCR.KVA", nullptr},
    {"BgmKva", "BGM.KVA", nullptr},
    {"SeKva", "SE.KVA", nullptr},
    {"StartScript", "txt/START.TXT", u8"box エラー | 「 START 」スクリプトファイルは存在しません。"},
    {"LoosePicture", "GRP/bg01.bmp", u8"box ファイルオープンエラー | 不正なグラフィック指定：bg01"},
    {"LooseSound", "se/se01.ogg", nullptr},
    {"LooseMusic", "bgm/bgm01.ogg", nullptr},
    {"GalleryList", "cglist00.dat", nullptr},
    {"Movie", "movie/op.mpg", nullptr},
    {"RegistryStore", "", nullptr},
};

struct Case {
  Place place;
  Kind kind;
};

const char* Said(Kind kind) {
  switch (kind) {
    case Kind::kFifo: return "a FIFO (a named pipe)";
    case Kind::kDevice: return "a character device";
    case Kind::kFolder: return "a folder";
  }
  return "";
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Place& p : kPlaces)
    for (Kind k : {Kind::kFifo, Kind::kDevice, Kind::kFolder}) cases.push_back({p, k});
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  const char* kinds[] = {"Fifo", "Device", "Folder"};
  return std::string(info.param.place.name) + kinds[static_cast<int>(info.param.kind)];
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.place.name << " " << Said(c.kind); }

class NotAFileAt : public ::testing::TestWithParam<Case> {};

TEST_P(NotAFileAt, IsAFileThatCannotBeOpened) {
  const Case& c = GetParam();
  const std::string name = "not-a-file-" + CaseName(::testing::TestParamInfo<Case>(c, 0));
  KivOptions o;
  o.gameDir = GameWithStart(name, kStart);
  o.timeoutSeconds = 60;
  ASSERT_FALSE(::testing::Test::HasFailure());
  // The registry store lies outside the game, in a folder of its own.
  const std::string storeDir = WorkDir(name + "-registry");
  std::string path = c.place.path[0] ? o.gameDir + "/" + c.place.path : storeDir + "/registry.ini";
  if (!c.place.path[0]) o.env["KIV_REGISTRY"] = path;
  ASSERT_EQ(system(("mkdir -p \"$(dirname '" + path + "')\" && rm -rf '" + path + "'").c_str()), 0);
  switch (c.kind) {
    case Kind::kFifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
    case Kind::kDevice: ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); break;
    case Kind::kFolder: ASSERT_EQ(mkdir(path.c_str(), 0755), 0); break;
  }
  KivRun r = RunKiv(name, kScenario, o);
  EXPECT_EQ(r.exitCode, 0) << r.log << r.errors;
  EXPECT_EQ(Last(r.log), "exit 0") << r.log;
  EXPECT_NE(r.errors.find("kiv: " + path + " is " + Said(c.kind) + ", not a file"), std::string::npos) << r.errors;
  if (c.place.box) {
    EXPECT_TRUE(Has(r.log, std::string(reinterpret_cast<const char*>(c.place.box)) + " -> IDOK")) << r.log;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, NotAFileAt, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
