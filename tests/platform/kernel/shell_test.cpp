// ShellExecuteA: headless logging, and with the sdl driver programs and
// xdg-open started directly, never through a shell; a document is opened,
// never run, whatever its mode bits.
#include "platform/shell.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "kernel_test_util.h"
#include "platform/internal/log.h"
#include "platform/kernel/internal.h"

namespace {

using kiv_test::ReadText;
using kiv_test::ScopedSettings;
using kiv_test::Sjis;
using kiv_test::TempDir;
using kiv_test::WriteText;

INT_PTR Code(HINSTANCE h) { return (INT_PTR)h; }

// The file's contents once it holds `lines` lines (a started program writes it).
std::string WaitForLines(const std::string& path, int lines) {
  for (int i = 0; i < 5000; i++) {
    std::string text = ReadText(path);
    if (std::count(text.begin(), text.end(), '\n') >= lines) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return "<timed out>";
}

void WriteScript(const std::string& path, const std::string& body) {
  WriteText(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

// A program image (a copy of /bin/sh), started with its script's path as the
// first parameter.
void WriteProgram(const std::string& path) {
  WriteText(path, ReadText("/bin/sh"));
  chmod(path.c_str(), 0755);
}

TEST(ShellTest, HeadlessLogsAndStartsNothing) {
  TempDir dir;
  ScopedSettings settings([&](plat::DriverSettings& s) { s.driver = plat::Driver::Headless; });
  plat::OpenLog(dir / "events.log");
  WriteScript(dir / "prog", "touch \"$0.ran\"\n");
  EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", "https://tidewalk.example.jp/", nullptr, nullptr, 1)), 42);
  std::string prog = dir.path() + "\\prog";
  EXPECT_GT(Code(ShellExecuteA(nullptr, nullptr, prog.c_str(), nullptr, nullptr, 0)), 32);
  std::string jp = Sjis("/ゲーム/kiv");
  ShellExecuteA(nullptr, "open", jp.c_str(), nullptr, nullptr, 0);
  // A program folder shown as "C:" is logged by its real name.
  plat::kern::OverrideProgramFile(dir / "zoë/kiv");
  ShellExecuteA(nullptr, "open", "C:\\readme.txt", nullptr, "C:", 1);
  plat::kern::OverrideProgramFile("");
  plat::OpenLog("");
  EXPECT_EQ(ReadText(dir / "events.log"),
            "shell open https://tidewalk.example.jp/\n"
            "shell open " + prog + "\n"
            "shell open /ゲーム/kiv\n"
            "shell open " + dir / "zoë/readme.txt\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(kiv_test::Exists(dir / "prog.ran"));
}

class SdlShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stand-in for xdg-open found first on PATH: it records its arguments.
    WriteScript(dir / "fakebin/xdg-open", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + dir.path() +
                                              "/opened.txt\"\n");
    const char* path = getenv("PATH");
    oldPath = path ? path : "";
    setenv("PATH", (dir.path() + "/fakebin:" + oldPath).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }
  TempDir dir;
  ScopedSettings settings{[](plat::DriverSettings& s) { s.driver = plat::Driver::Sdl; }};
  std::string oldPath;
};

TEST_F(SdlShellTest, StartsAProgramInItsFolderWithItsParameters) {
  WriteProgram(dir / "Bin/prog");
  WriteText(dir / "args.sh", "{ pwd; echo \"$#\"; echo \"$1\"; echo \"$2\"; } > \"$1\"\n");
  mkdir((dir / "Work").c_str(), 0755);
  std::string out = dir / "out.txt";
  HINSTANCE r = ShellExecuteA(nullptr, "open", (dir.path() + "\\bin\\PROG").c_str(),
                              (dir / "args.sh" + " " + out + "   $HOME;x").c_str(), (dir.path() + "\\work").c_str(), 0);
  EXPECT_GT(Code(r), 32);
  EXPECT_EQ(WaitForLines(out, 4), dir / "Work" + "\n2\n" + out + "\n$HOME;x\n");  // no shell expanded anything
}

TEST_F(SdlShellTest, AddressesAndDocumentsGoToXdgOpen) {
  std::string url = "https://tidewalk.example.jp/?a=1&b=$(x)";
  EXPECT_GT(Code(ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, 1)), 32);
  EXPECT_EQ(WaitForLines(dir / "opened.txt", 1), url + "\n");
  unlink((dir / "opened.txt").c_str());
  WriteText(dir / "Readme.txt", "text");
  EXPECT_GT(Code(ShellExecuteA(nullptr, "open", (dir.path() + "\\README.TXT").c_str(), nullptr, nullptr, 1)), 32);
  EXPECT_EQ(WaitForLines(dir / "opened.txt", 1), dir / "Readme.txt" + "\n");
}

// Files from FAT, exFAT and NTFS sticks, and many unpacked from zip
// archives, carry the execute bit: opening a document hands it to the
// desktop's opener whatever its mode bits, its first line and its content
// say. A name with an extension is a document even when the file is a
// program image, and so is a name that is only a dot and an extension.
TEST_F(SdlShellTest, ExecutableDocumentsAreOpenedNeverRun) {
  const std::string marker = dir / "ran";
  WriteText(dir / "touch.sh", "touch \"" + marker + "\"\n");
  const struct {
    const char* name;
    bool programImage;  // else a text that starts like a shell script
  } cases[] = {{"readme.txt", false}, {"notes", false},      {"manual.pdf", true}, {"readme.txt", true},
               {"guide.html", true},  {"Manual.PDF", true}, {".txt", true},       {".readme", true},
               {".txt", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.programImage ? " (a program image)" : " (a script)"));
    const std::string file = dir / c.name;
    if (c.programImage)
      WriteProgram(file);
    else
      WriteScript(file, "touch \"" + marker + "\"\n");
    unlink((dir / "opened.txt").c_str());
    // The parameters would make a started program touch the marker.
    EXPECT_GT(Code(ShellExecuteA(nullptr, "open", (dir.path() + "\\" + c.name).c_str(), (dir / "touch.sh").c_str(),
                                 dir.path().c_str(), 1)),
              32);
    EXPECT_EQ(WaitForLines(dir / "opened.txt", 1), file + "\n");
    EXPECT_FALSE(kiv_test::Exists(marker));
    unlink(file.c_str());
  }
}

// The one rule of what has an extension: the last dot of the last name that
// a character follows, a leading one too; a folder's dots do not count, nor
// a trail byte 0x5C of a two-byte character as a separator.
TEST(PathFindExtensionTest, TheExtensionOfTheLastName) {
  const struct {
    std::string path;
    std::string extension;
  } rows[] = {
      {"readme.txt", ".txt"},     {".txt", ".txt"},          {".readme", ".readme"},
      {"a.tar.gz", ".gz"},        {"notes", ""},             {"readme.", ""},
      {".", ""},                  {"", ""},                  {"C:\\game.d\\kiv", ""},
      {"dir.x/notes", ""},        {"C:\\a.b\\c.html", ".html"}, {"d:.ini", ".ini"},
      {Sjis("a.表"), Sjis(".表")}, {Sjis("表.d\\ソ"), ""},
  };
  for (const auto& r : rows) {
    const char* got = PathFindExtensionA(r.path.c_str());
    EXPECT_EQ(std::string(got), r.extension) << r.path;
    EXPECT_EQ(got + strlen(got), r.path.c_str() + r.path.size()) << r.path;  // a pointer into the text
  }
}

TEST_F(SdlShellTest, ErrorsForMissingFilesAndOtherVerbs) {
  WriteText(dir / "doc.txt", "x");
  EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", (dir.path() + "\\missing.exe").c_str(), nullptr, nullptr, 1)),
            SE_ERR_FNF);
  EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", (dir.path() + "\\no\\prog").c_str(), nullptr, nullptr, 1)),
            SE_ERR_PNF);
  EXPECT_EQ(Code(ShellExecuteA(nullptr, "print", (dir.path() + "\\doc.txt").c_str(), nullptr, nullptr, 1)),
            SE_ERR_NOASSOC);
  EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", nullptr, nullptr, nullptr, 1)), SE_ERR_FNF);
}

}  // namespace

namespace {

// A program started as a program is marked, and a marked program starts no
// program itself: a chain of relaunching copies stops after one step.
TEST_F(SdlShellTest, AStartedProgramStartsNoProgram) {
  std::string out = dir / "env.txt";
  WriteProgram(dir / "prog");
  WriteText(dir / "env.sh", "env > \"" + out + "\"\necho done >> \"" + out + "\"\n");
  const std::string script = dir / "env.sh";
  ASSERT_GT(Code(ShellExecuteA(nullptr, "open", (dir / "prog").c_str(), script.c_str(), nullptr, 0)), 32);
  std::string env = WaitForLines(out, 2);
  EXPECT_NE(env.find("KIV_STARTED_BY_SHELL="), std::string::npos);
  setenv("KIV_STARTED_BY_SHELL", "1", 1);
  EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", (dir / "prog").c_str(), script.c_str(), nullptr, 0)),
            SE_ERR_ACCESSDENIED);
  // Addresses and documents still open.
  EXPECT_GT(Code(ShellExecuteA(nullptr, "open", "https://tidewalk.example.jp/", nullptr, nullptr, 1)), 32);
  EXPECT_EQ(WaitForLines(dir / "opened.txt", 1), "https://tidewalk.example.jp/\n");
  unsetenv("KIV_STARTED_BY_SHELL");
}

}  // namespace
