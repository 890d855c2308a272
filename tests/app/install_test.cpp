// Installation settings: "setup.ini" beside the program or on a CD, the
// registry values, the relaunch decision, the CD search, the save folder and
// exports into "save\bmp". Runs on the headless driver with its own registry
// file, CD folder (drive D:) and event log per test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/kiv_base.h"
#include "base/arc.h"
#include "base/path.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "platform/internal/log.h"
#include "tools/kvatool/kva_write.h"

namespace {

// UTF-8 texts of the log (the test's own literals are CP932).
std::string Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

const std::string kNoIni = Utf8(u8"box KIV | 初期化ファイルが開けませんでした。 -> IDOK");
const std::string kNoSubKey = Utf8(u8"box KIV | 初期化ファイルのレジストリ指定で失敗しました。 -> IDOK");
const std::string kNoBmpFile = Utf8(u8"box KIV | 出力ＢＭＰファイルの生成に失敗しました。 -> IDOK");
const std::string kBmpNotWritten = Utf8(u8"box KIV | 出力ＢＭＰファイルの書き込みに失敗しました。 -> IDOK");

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = plat::Settings();
    Fresh();
    engine_ = std::make_unique<CKivBase>();
  }
  void TearDown() override {
    engine_.reset();
    plat::OpenLog(saved_.logFile);
    plat::OverrideSettings(saved_);
    if (!HasFailure()) system(("rm -rf '" + root_ + "'").c_str());
  }
  // Empty folders, registry and log for the next case.
  void Fresh() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = ::testing::TempDir() + "install_" + std::to_string(getpid()) + "_" + info->name();
    ASSERT_EQ(system(("rm -rf '" + root_ + "'").c_str()), 0);
    for (const char* d : {"", "/game", "/cd", "/inst"}) ASSERT_EQ(mkdir((root_ + d).c_str(), 0755), 0);
    running_ = root_ + "/game/kiv";
    WriteText(running_, "program");
    plat::DriverSettings s = plat::Settings();
    s.driver = plat::Driver::Headless;
    s.registryFile = root_ + "/registry.ini";
    s.cdromFolders = {root_ + "/cd"};
    plat::OverrideSettings(s);
    ASSERT_TRUE(plat::StartPlatform());
    plat::OpenLog(root_ + "/log.txt");
  }

  // The warning boxes shown so far.
  std::vector<std::string> Boxes() {
    std::vector<std::string> boxes;
    std::istringstream in(ReadText(root_ + "/log.txt"));
    for (std::string line; std::getline(in, line);)
      if (line.rfind("box ", 0) == 0) boxes.push_back(line);
    return boxes;
  }

  void SetUpIni(const std::string& folder, const std::string& subKey) {
    WriteText(root_ + folder + "/setup.ini", "[Reg]\r\nSubKey=" + subKey + "\r\n");
  }
  // Registry values under Software\Tavik\<subKey>; an empty value is not set.
  void Registry(const std::string& subKey, const std::string& path, long instType, const std::string& exe) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ("Software\\Tavik\\" + subKey).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    if (!path.empty())
      RegSetValueExA(key, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                     static_cast<DWORD>(path.size() + 1));
    if (instType >= 0) {
      DWORD v = static_cast<DWORD>(instType);
      RegSetValueExA(key, "InstType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    }
    if (!exe.empty())
      RegSetValueExA(key, "Exe", 0, REG_SZ, reinterpret_cast<const BYTE*>(exe.c_str()),
                     static_cast<DWORD>(exe.size() + 1));
    RegCloseKey(key);
  }

  plat::DriverSettings saved_;
  std::string root_;
  std::string running_;
  std::unique_ptr<CKivBase> engine_;
};

// The cases of setup.ini and the registry, each on a fresh engine and store.
TEST_F(Install, SetupIniAndRegistry) {
  const std::string longPath = "/" + std::string(299, 'p');
  struct Case {
    const char* what;
    const char* localIni;  // SubKey of the local setup.ini, null: none, "-": no SubKey line
    const char* cdIni;     // the same for the CD's
    const char* path;      // registry values ("" not set; "@" the root folder)
    long instType;
    const char* exe;
    std::vector<std::string> boxes;
    const char* installed;  // relative to the root
    int voiceLocal;
    int result;  // 0: relaunch
    const char* exeName;
    const char* iniUsed;  // relative to the root, or "D:..."
  } cases[] = {
      {"no setup.ini anywhere", nullptr, nullptr, "", -1, "", {kNoIni}, "/game/kiv", 1, 1, "kiv", nullptr},
      {"no SubKey", "-", nullptr, "", -1, "", {kNoSubKey}, "/game/kiv", 1, 1, "kiv", "/game/setup.ini"},
      {"SubKey 0", "0", nullptr, "", -1, "", {kNoSubKey}, "/game/kiv", 1, 1, "kiv", "/game/setup.ini"},
      {"fresh key", "K1", nullptr, "", -1, "", {}, "/game/kiv", 1, 1, "kiv", "/game/setup.ini"},
      {"setup.ini only on the CD", nullptr, "K2", "", 1, "", {}, "/game/kiv", 0, 1, "kiv", "D:\\setup.ini"},
      {"the local one wins over the CD's", "K3", "-", "", 0, "", {}, "/game/kiv", 1, 1, "kiv", "/game/setup.ini"},
      {"InstType 7 leaves the voice local", "K4", nullptr, "", 7, "", {}, "/game/kiv", 1, 1, "kiv", "/game/setup.ini"},
      {"installed in another folder", "K5", nullptr, "@/inst/", 1, "", {}, "/inst/kiv", 0, 0, "kiv", nullptr},
      {"Path without its separator", "K6", nullptr, "@/inst", -1, "", {}, "/inst\\kiv", 1, 0, "kiv", nullptr},
      {"another program of this folder", "K7", nullptr, "", -1, "kiv2", {}, "/game/kiv2", 1, 0, "kiv2", nullptr},
      {"another folder and program", "K8", nullptr, "@/inst/", -1, "other", {}, "/inst/other", 1, 0, "other", nullptr},
      {"the registered program is missing",
       "K9",
       nullptr,
       "@/nowhere/",
       -1,
       "",
       {},
       "/nowhere/kiv",
       1,
       1,
       "kiv",
       nullptr},
      {"paths differ only in case", "K10", nullptr, "@/GAME/", -1, "KIV", {}, "/GAME/KIV", 1, 1, "KIV", nullptr},
      {"the running program registered", "K11", nullptr, "@/game/", 0, "kiv", {}, "/game/kiv", 1, 1, "kiv", nullptr},
      {"Path too long for its buffer", "K12", nullptr, longPath.c_str(), -1, "", {}, "/game/kiv", 1, 1, "kiv", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    auto ini = [&](const char* folder, const char* subKey) {
      if (subKey == nullptr) return;
      if (strcmp(subKey, "-") == 0)
        WriteText(root_ + folder + "/setup.ini", "[Reg]\r\nOther=1\r\n");
      else
        SetUpIni(folder, subKey);
    };
    ini("/game", c.localIni);
    ini("/cd", c.cdIni);
    std::string path = c.path;
    if (path.rfind("@", 0) == 0) path = root_ + path.substr(1);
    const char* subKey = c.localIni && strcmp(c.localIni, "-") ? c.localIni : c.cdIni;
    if (subKey && strcmp(subKey, "-") && strcmp(subKey, "0")) Registry(subKey, path, c.instType, c.exe);
    WriteText(root_ + "/inst/kiv", "installed");
    WriteText(root_ + "/inst/other", "installed");
    WriteText(root_ + "/game/kiv2", "another");

    int result = SetupPathsFromRunningPath(engine_.get(), running_.c_str());
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(engine_->m_bRelaunch, c.result ? 0 : 1);
    EXPECT_EQ(std::string(engine_->m_pathInstalled.GetFull()), root_ + c.installed);
    EXPECT_EQ(std::string(engine_->m_pathRunning.GetFull()), running_);
    EXPECT_EQ(engine_->m_bVoiceLocal, c.voiceLocal);
    ASSERT_NE(engine_->m_strExeName, nullptr);
    EXPECT_STREQ(engine_->m_strExeName, c.exeName);
    if (c.iniUsed) {
      std::string want = c.iniUsed[0] == '/' ? root_ + c.iniUsed : c.iniUsed;
      EXPECT_EQ(std::string(engine_->m_szSetupIniPath), want);
    }
    EXPECT_EQ(Boxes(), c.boxes);
  }
}

TEST_F(Install, RegistryThatCannotBeOpenedIsSilent) {
  SetUpIni("/game", "Locked");
  plat::DriverSettings s = plat::Settings();
  s.registryFile = root_ + "/inst";  // a folder: the store cannot be read
  plat::OverrideSettings(s);
  EXPECT_EQ(SetupPathsFromRunningPath(engine_.get(), running_.c_str()), 1);
  EXPECT_EQ(std::string(engine_->m_pathInstalled.GetFull()), running_);
  EXPECT_EQ(engine_->m_bVoiceLocal, 1);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Install, LongSubKeyAndLongRunningPath) {
  SetUpIni("/game", std::string(4000, 'k'));
  EXPECT_EQ(SetupPathsFromRunningPath(engine_.get(), running_.c_str()), 1);
  EXPECT_EQ(std::string(engine_->m_pathInstalled.GetFull()), running_);
  // A program folder too long for the fixed path buffers: setup.ini cannot
  // be named, which is the missing-file case.
  std::string deep = "/" + std::string(300, 'd') + "/kiv";
  EXPECT_EQ(SetupPathsFromRunningPath(engine_.get(), deep.c_str()), 1);
  EXPECT_EQ(std::string(engine_->m_pathInstalled.GetFull()), deep);
  EXPECT_EQ(Boxes(), std::vector<std::string>{kNoIni});
}

TEST_F(Install, SetupPathsTakesTheRunningProgram) {
  char module[1024] = {};
  ASSERT_GT(GetModuleFileNameA(nullptr, module, sizeof module), 0u);
  EXPECT_EQ(engine_->SetupPaths(), 1);
  EXPECT_STREQ(engine_->m_pathRunning.GetFull(), module);
  EXPECT_STREQ(engine_->m_pathInstalled.GetFull(), module);
}

TEST_F(Install, FindCdFile) {
  char out[MAX_PATH + 1] = "unchanged";
  EXPECT_EQ(FindCdFile(out, engine_.get(), "%s\\CV.KVA"), 0);
  EXPECT_STREQ(out, "D:\\CV.KVA");  // the last CD candidate tried
  // The voice archive on the CD, as InstType 1 finds it; its index loads.
  std::vector<uint8_t> arc = kvatool::BuildKva({{"v0001.ogg", {1, 2, 3}}});
  std::ofstream(root_ + "/cd/CV.KVA", std::ios::binary).write(reinterpret_cast<const char*>(arc.data()), arc.size());
  EXPECT_EQ(FindCdFile(out, engine_.get(), "%s\\CV.KVA"), 1);
  EXPECT_STREQ(out, "D:\\CV.KVA");
  CArc voice;
  ASSERT_EQ(voice.Open(out, 1), 1);
  EXPECT_EQ(voice.Find("V0001.OGG"), 0);
  EXPECT_EQ(FindCdFile(out, nullptr, "%s\\cv.kva"), 1);  // names ignore letter case
  // No CD-ROM drive at all: the out path stays as it was.
  plat::DriverSettings s = plat::Settings();
  s.cdromFolders.clear();
  plat::OverrideSettings(s);
  strcpy(out, "unchanged");
  EXPECT_EQ(FindCdFile(out, engine_.get(), "%s\\CV.KVA"), 0);
  EXPECT_STREQ(out, "unchanged");
}

TEST_F(Install, SaveFolder) {
  engine_->m_pathRunning.Assign(running_.c_str());
  EXPECT_EQ(engine_->EnsureSaveFolder("bmp"), 0);  // one level only: "save" is missing
  EXPECT_EQ(engine_->EnsureSaveFolder(nullptr), 1);
  EXPECT_TRUE(IsDir(root_ + "/game/save"));
  EXPECT_EQ(engine_->EnsureSaveFolder(nullptr), 1);
  EXPECT_EQ(engine_->EnsureSaveFolder("bmp"), 1);
  EXPECT_TRUE(IsDir(root_ + "/game/save/bmp"));
  // A plain file in the folder's place.
  WriteText(root_ + "/game/save/sub", "x");
  EXPECT_EQ(engine_->EnsureSaveFolder("sub"), 0);
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0],
            Utf8(u8"box KIV | 指定のフォルダ ") + root_ + "/game/save\\bmp" + Utf8(u8" が作成できません。 -> IDOK"));
  EXPECT_EQ(boxes[1],
            Utf8(u8"box KIV | 指定のフォルダ ") + root_ + "/game/save\\sub" + Utf8(u8" が作成できません。 -> IDOK"));
}

// Links at the folders the program makes: "save" may be a link (the saves
// kept on another disk) and is followed; a folder below it that is a link
// (to a folder elsewhere, to nothing, in another letter case) is refused
// as a folder that cannot be made, with its box and a line on standard
// error, and nothing is written through it.
TEST_F(Install, LinksAtTheSaveFoldersFolders) {
  engine_->m_pathRunning.Assign(running_.c_str());
  const std::string game = root_ + "/game", elsewhere = root_ + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), (game + "/save").c_str()), 0);
  EXPECT_EQ(engine_->EnsureSaveFolder(nullptr), 1);
  EXPECT_EQ(engine_->ExportBmp("kept.bmp", "on the other disk", 17), 1);
  EXPECT_EQ(ReadText(elsewhere + "/bmp/kept.bmp"), "on the other disk");
  EXPECT_TRUE(Boxes().empty());

  const std::string outside = root_ + "/outside";
  ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
  const struct {
    const char* what;
    const char* name;  // the link's name in "save"
    std::string target;
  } links[] = {
      {"a folder outside", "bmp", outside},
      {"a folder outside, in another letter case", "BMP", outside},
      {"nothing", "bmp", root_ + "/missing"},
  };
  for (const auto& l : links) {
    SCOPED_TRACE(l.what);
    ASSERT_EQ(system(("rm -rf '" + elsewhere + "/bmp' '" + elsewhere + "/BMP'").c_str()), 0);
    ASSERT_EQ(symlink(l.target.c_str(), (elsewhere + "/" + l.name).c_str()), 0);
    plat::OpenLog(root_ + "/log.txt");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(engine_->EnsureSaveFolder("bmp"), 0);
    EXPECT_EQ(engine_->ExportBmp("autostart.desktop", "[Desktop Entry]", 15), 0);
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string box = Utf8(u8"box KIV | 指定のフォルダ ") + game + "/save\\bmp" + Utf8(u8" が作成できません。 -> IDOK");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{box, box}));
    EXPECT_NE(said.find(Utf8(u8"指定のフォルダ ") + game + "/save/bmp"), std::string::npos) << said;
    // (A link to nothing is not told from a name that is in the way.)
    if (access(l.target.c_str(), F_OK) == 0) {
      EXPECT_NE(said.find("not a symbolic link"), std::string::npos) << said;
    }
    EXPECT_NE(access((outside + "/autostart.desktop").c_str(), F_OK), 0);
  }
  EXPECT_NE(access((root_ + "/missing").c_str(), F_OK), 0);  // no folder made at the link's end
}

TEST_F(Install, ExportBmp) {
  engine_->m_pathRunning.Assign(running_.c_str());
  ASSERT_EQ(engine_->EnsureSaveFolder(nullptr), 1);
  const std::string bmp = root_ + "/game/save/bmp/";
  EXPECT_EQ(engine_->ExportBmp("cg01.bmp", "first", 5), 1);
  EXPECT_EQ(ReadText(bmp + "cg01.bmp"), "first");
  // Never overwrites, also not a file it cannot read.
  EXPECT_EQ(engine_->ExportBmp("CG01.bmp", "second", 6), 1);
  EXPECT_EQ(ReadText(bmp + "cg01.bmp"), "first");
  WriteText(bmp + "locked.bmp", "keep");
  chmod((bmp + "locked.bmp").c_str(), 0);
  EXPECT_EQ(engine_->ExportBmp("locked.bmp", "new", 3), 1);
  chmod((bmp + "locked.bmp").c_str(), 0644);
  EXPECT_EQ(ReadText(bmp + "locked.bmp"), "keep");
  // The name's own folders are dropped.
  EXPECT_EQ(engine_->ExportBmp("..\\../escape.bmp", "esc", 3), 1);
  EXPECT_EQ(ReadText(bmp + "escape.bmp"), "esc");
  EXPECT_TRUE(Boxes().empty());

  // Names that name no file, and nothing to write.
  EXPECT_EQ(engine_->ExportBmp("..", "x", 1), 0);
  EXPECT_EQ(engine_->ExportBmp("dir/", "x", 1), 0);
  EXPECT_EQ(engine_->ExportBmp("bad\x01name.bmp", "x", 1), 0);
  EXPECT_EQ(engine_->ExportBmp("empty.bmp", "", 0), 0);
  EXPECT_NE(access((bmp + "empty.bmp").c_str(), F_OK), 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{kNoBmpFile, kNoBmpFile, kNoBmpFile, kBmpNotWritten}));

  // A path past 260 characters is refused, not cut.
  std::string longName = std::string(250, 'n') + ".bmp";
  EXPECT_EQ(engine_->ExportBmp(longName.c_str(), "x", 1), 0);
  EXPECT_EQ(Boxes().back(), kNoBmpFile);
  EXPECT_NE(access((bmp + longName).c_str(), F_OK), 0);
}

}  // namespace

namespace {

// The registered program is this one under another name (a link to it, or
// another letter case of a folder): it is not a relaunch, so copies that
// each take the other for "the installed one" do not start each other.
TEST_F(Install, SameProgramUnderAnotherNameIsNoRelaunch) {
  SetUpIni("/game", "TidewalkLumora");
  ASSERT_EQ(symlink((root_ + "/game").c_str(), (root_ + "/link").c_str()), 0);
  Registry("TidewalkLumora", root_ + "/link/", -1, "kiv");
  EXPECT_EQ(SetupPathsFromRunningPath(engine_.get(), running_.c_str()), 1);
  EXPECT_EQ(engine_->m_bRelaunch, 0);
  // A different program file is a relaunch.
  WriteText(root_ + "/inst/kiv", "other program");
  Registry("TidewalkLumora", root_ + "/inst/", -1, "kiv");
  EXPECT_EQ(SetupPathsFromRunningPath(engine_.get(), running_.c_str()), 0);
  EXPECT_EQ(engine_->m_bRelaunch, 1);
}

}  // namespace
