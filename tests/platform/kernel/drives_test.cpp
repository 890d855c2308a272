// Drive letters: the fixed disk, CD-ROM drives from KIV_CDROM folders and
// disc mounts, and paths below them.
#include <gtest/gtest.h>

#include "kernel_test_util.h"
#include "platform/kernel/internal.h"

namespace {

using kiv_test::ScopedSettings;
using kiv_test::TempDir;
using kiv_test::WriteText;

// The first folder in cdromFolders is seen as D: and the second as E:, so cd1's SETUP.INI and
// cd2's CV.KVA each exist on one drive only.
class DrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText(dir / "cd1/SETUP.INI", "[Reg]\r\nSubKey=FromCd\r\n");
    WriteText(dir / "cd2/CV.KVA", "kva");
  }
  TempDir dir;
  // The lambda reads dir through this, so dir must stay declared above settings: members are built
  // in declaration order and destroyed in reverse.
  ScopedSettings settings{[this](plat::DriverSettings& s) { s.cdromFolders = {dir / "cd1", dir / "cd2"}; }};
};

TEST_F(DrivesTest, DriveTypesAndLetters) {
  // A root may lack its separator, use "/" or be in lower case. D:\SETUP.INI exists but is no
  // root, so it gets DRIVE_NO_ROOT_DIR.
  struct Case {
    const char* root;
    UINT type;
  } cases[] = {
      {"D:\\", DRIVE_CDROM}, {"e:", DRIVE_CDROM},        {"E:/", DRIVE_CDROM},
      {"C:\\", DRIVE_FIXED}, {"A:\\", DRIVE_NO_ROOT_DIR}, {"D:\\SETUP.INI", DRIVE_NO_ROOT_DIR},
      {nullptr, DRIVE_FIXED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root ? c.root : "(null)");
    EXPECT_EQ(GetDriveTypeA(c.root), c.type);
  }
  // Bit 0 stands for A, so C, D and E give 4 + 8 + 16 = 0x1C; the mask leaves letters from F on
  // unchecked.
  EXPECT_EQ(GetLogicalDrives() & 0x1F, 0x1Cu);  // C, D and E; no A or B
}

TEST_F(DrivesTest, PathsBelowADriveAndASearchOfTheDrives) {
  // The search for "setup.ini" on the CD drives.
  std::string found;
  for (char letter = 'A'; letter <= 'Z' && found.empty(); letter++) {
    std::string root = std::string(1, letter) + ":";
    if (GetDriveTypeA(root.c_str()) != DRIVE_CDROM) continue;
    // The file on disk is SETUP.INI, so this opens only if lookup ignores case; found keeps the
    // spelling built here.
    std::string candidate = root + "\\setup.ini";
    HANDLE h = CreateFileA(candidate.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      found = candidate;
      CloseHandle(h);
    }
  }
  EXPECT_EQ(found, "D:\\setup.ini");
  char buf[32];
  // Section, key and file name all differ in case from what SetUp wrote; a failed lookup would
  // leave the default "0".
  GetPrivateProfileStringA("reg", "subkey", "0", buf, sizeof(buf), "d:\\Setup.ini");
  EXPECT_STREQ(buf, "FromCd");
  EXPECT_NE(GetFileAttributesA("E:\\cv.kva"), INVALID_FILE_ATTRIBUTES);
  // Only cd1 holds this file. The drive itself exists, hence a missing file and not a missing
  // path.
  EXPECT_EQ(GetFileAttributesA("E:\\setup.ini"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

// A parsed name is its base folder with the components joined onto it: each
// component and each run of the first k components can be taken back out,
// whether the base ends in "/" (the root) or not (a drive's folder).
TEST_F(DrivesTest, ParsedNamesAreTheirComponentsJoinedOntoTheBase) {
  using V = std::vector<std::string>;
  const std::string cd = dir / "cd1";
  struct Case {
    std::string name, base;
    V parts;
    bool trailing;
  } cases[] = {
      {"D:\\Data\\File.txt", cd, {"Data", "File.txt"}, false},
      {"d:/a\\\\b/", cd, {"a", "b"}, true},
      {"D:\\a\\..\\..\\b\\.", cd, {"b"}, false},  // ".." stops at the drive's root
      {"D:", cd, {}, false},
      {"D:\\..", cd, {}, false},
      {"\\x\\.\\y\\z", "/", {"x", "y", "z"}, false},
      {"/..\\x", "/", {"x"}, false},
      {"\\", "/", {}, false},
      {"\\" + kiv_test::Sjis("ソフト") + "\\" + kiv_test::Sjis("表"), "/", {"ソフト", "表"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::kern::ParsedPath p;
    ASSERT_TRUE(plat::kern::ParsePath(c.name.c_str(), &p));
    EXPECT_EQ(p.Base(), c.base);
    EXPECT_EQ(p.trailingSeparator, c.trailing);
    // This must stop the test on a mismatch, because the loop below indexes p by the expected
    // number of parts.
    ASSERT_EQ(p.count, c.parts.size());
    std::string joined = c.base;
    EXPECT_EQ(p.path.substr(0, p.PrefixEnd(0)), joined);
    for (size_t k = 0; k < c.parts.size(); k++) {
      EXPECT_EQ(p.Part(k), c.parts[k]);
      // The root base already ends in "/", so it gets no second one: "/" grows to "/x", "/x/y" and
      // "/x/y/z", with prefix ends 1, 2, 4 and 6.
      joined += (joined.back() == '/' ? "" : "/") + c.parts[k];
      EXPECT_EQ(p.path.substr(0, p.PrefixEnd(k + 1)), joined);
    }
    EXPECT_EQ(p.path, joined);
    // With no components there is no last one, and back() on an empty vector is undefined.
    if (p.count > 0) {
      EXPECT_EQ(p.path.substr(p.LastAt()), c.parts.back());
    }
  }
}

TEST_F(DrivesTest, DiskSpaceAndErrorMode) {
  // freeC starts at 7 so that the 0 expected for the CD must have been written by the call.
  DWORD spc = 0, bps = 0, freeC = 7, total = 0;
  ASSERT_TRUE(GetDiskFreeSpaceA("D:\\", &spc, &bps, &freeC, &total));
  EXPECT_EQ(bps, 2048u);
  EXPECT_EQ(spc, 1u);
  EXPECT_EQ(freeC, 0u);
  ASSERT_TRUE(GetDiskFreeSpaceA("C:\\", &spc, &bps, &freeC, &total));
  EXPECT_EQ(bps, 512u);
  EXPECT_GT(total, 0u);
  EXPECT_FALSE(GetDiskFreeSpaceA("Q:\\", &spc, &bps, &freeC, &total));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);

  UINT old = SetErrorMode(SEM_FAILCRITICALERRORS);
  // SetErrorMode returns the mode it replaces, so this one call restores the old mode and reads
  // back the one just set.
  EXPECT_EQ(SetErrorMode(old), (UINT)SEM_FAILCRITICALERRORS);
}

TEST(DiscMountsTest, FindsIso9660AndUdfMountPoints) {
  // The mount table writes a space as \040, which must come back as a space. Other file system
  // types and the line with too few fields yield nothing.
  const char* mounts =
      "/dev/vda / ext4 rw,relatime 0 0\n"
      "/dev/sr0 /media/cdrom0 iso9660 ro,nosuid 0 0\n"
      "proc /proc proc rw 0 0\n"
      "/dev/loop3 /run/media/player/My\\040Disc udf ro 0 0\n"
      "truncated-line\n";
  std::vector<std::string> expected = {"/media/cdrom0", "/run/media/player/My Disc"};
  EXPECT_EQ(plat::kern::ParseDiscMounts(mounts), expected);
}

}  // namespace
