// GetPrivateProfileStringA / GetPrivateProfileIntA with the Windows rules.
#include <gtest/gtest.h>

#include "kernel_test_util.h"

namespace {

using kiv_test::Sjis;
using kiv_test::TempDir;
using kiv_test::WriteText;

// Plants small ini files in a fresh temporary folder for each test and reads them back through the
// profile functions, covering lookup, truncation, name lists and integers. SetUp writes the files
// and Get makes one string query against them. Tests call the API directly where they need their
// own buffer, the integer form or another file.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText(dir / "setup.ini",
              "; comment line\r\n"
              "[Reg]\r\n"
              "  SubKey = TidewalkLumora  \r\n"
              "Quoted = \"  spaced  \"\r\n"
              "Single='x'\r\n"
              "Half=\"open\r\n"
              "Empty=\r\n"
              "NoEquals\r\n"
              "Jp=" + Sjis("セーブ") + "\r\n"
              "Comment=a ; not a comment\r\n"
              "\r\n"
              "[ reg ]\r\n"
              "SubKey=second section, never read\r\n"
              "Other=only here\r\n"
              "[Other]\r\n"
              "Key=1\r\n"
              "key=second key, never read\r\n"
              "Num= -12abc\r\n"
              "Big=4294967297\r\n");
    WriteText(dir / "lf.ini", "[A]\nb=c\n");
  }
  // The buffer is filled with 'z' first, so a NUL found at the returned length must have been
  // written by the call. The path is joined with a backslash, so these lookups also cover
  // Windows-style separators. Keep size at 256 or less, the length of the real buffer; a smaller
  // value plays a short caller buffer.
  std::string Get(const char* section, const char* key, const char* def = "dflt", DWORD size = 256,
                  DWORD* result = nullptr, const std::string& file = "setup.ini") {
    char buf[256];
    memset(buf, 'z', sizeof(buf));
    DWORD n = GetPrivateProfileStringA(section, key, def, buf, size, (dir.path() + "\\" + file).c_str());
    if (result) *result = n;
    EXPECT_EQ(buf[n], '\0');
    // Built from the length, not up to the first NUL, because name lists hold NULs between the
    // names.
    return std::string(buf, n);
  }
  TempDir dir;
};

TEST_F(ProfileTest, LooksUpValuesWithTheWindowsRules) {
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    std::string expected;
  } cases[] = {
      {"Reg", "SubKey", "0", "TidewalkLumora"},
      {"REG", "subkey", "0", "TidewalkLumora"},
      {"Reg", "Quoted", "", "  spaced  "},
      {"Reg", "Single", "", "x"},
      {"Reg", "Half", "", "\"open"},
      {"Reg", "Empty", "dflt", ""},
      {"Reg", "NoEquals", "dflt", ""},
      {"Reg", "Jp", "", Sjis("セーブ")},
      {"Reg", "Comment", "", "a ; not a comment"},
      {"Reg", "Other", "dflt", "dflt"},  // only in the second [reg]: the first section wins
      {"Other", "KEY", "", "1"},          // the first key wins
      {"Reg", "Missing", "dflt  ", "dflt"},  // the default, trailing blanks trimmed
      {"Nowhere", "SubKey", "0", "0"},
      {"Reg", "Missing", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(Get(c.section, c.key, c.def), c.expected);
  }
  EXPECT_EQ(Get("Reg", "SubKey", "0", 256, nullptr, "missing.ini"), "0");
  EXPECT_EQ(Get("a", "B", "", 256, nullptr, "LF.INI"), "c");  // LF lines; the file found without case
}

TEST_F(ProfileTest, TruncatesToTheBufferWithoutSplittingACharacter) {
  DWORD n = 0;
  // Size 5 leaves four bytes for text and one for the NUL, which the result does not count.
  EXPECT_EQ(Get("Reg", "SubKey", "0", 5, &n), "Tide");
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(Get("Reg", "Missing", "default", 4, &n), "def");
  // "セーブ" is 6 bytes; 3 would cut "ー" in half, so 2 are copied.
  EXPECT_EQ(Get("Reg", "Jp", "", 4, &n), Sjis("セ"));
  char one = 'z';
  EXPECT_EQ(GetPrivateProfileStringA("Reg", "SubKey", "", &one, 1, (dir.path() + "/setup.ini").c_str()), 0u);
  EXPECT_EQ(one, '\0');
}

TEST_F(ProfileTest, ListsSectionAndKeyNames) {
  DWORD n = 0;
  // The result counts the NUL after each name but not the extra one that closes the list: 4 + 4 +
  // 6 = 14. Both spellings of the section are listed, although lookups use only the first.
  EXPECT_EQ(Get(nullptr, nullptr, "", 256, &n), std::string("Reg\0reg\0Other\0", 14));
  EXPECT_EQ(n, 14u);
  EXPECT_EQ(Get("other", nullptr, "", 256, &n), std::string("Key\0key\0Num\0Big\0", 16));
  // Cut short: the last name is cut and followed by two NULs, the result is size - 2.
  char buf[10];
  // Of the 10 bytes, 8 hold the first two names with their NULs, so the cut falls between names
  // and "Other" is lost entirely.
  n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof(buf), (dir.path() + "/setup.ini").c_str());
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(std::string(buf, 10), std::string("Reg\0reg\0\0\0", 10));
  EXPECT_EQ(Get("Nowhere", nullptr, "", 256, &n), "");
  EXPECT_EQ(n, 0u);
}

TEST_F(ProfileTest, ReadsIntegers) {
  std::string file = dir.path() + "/setup.ini";
  EXPECT_EQ(GetPrivateProfileIntA("Other", "Key", 7, file.c_str()), 1u);
  // Parsing skips the blank, takes the sign and stops at the first letter; the negative result
  // comes back as its unsigned 32-bit pattern.
  EXPECT_EQ(GetPrivateProfileIntA("Other", "Num", 7, file.c_str()), (UINT)-12);
  EXPECT_EQ(GetPrivateProfileIntA("Other", "Big", 7, file.c_str()), 1u);  // wraps as a 32-bit value
  // Text without leading digits gives 0, but an empty value gives the default, like a missing key.
  EXPECT_EQ(GetPrivateProfileIntA("Reg", "SubKey", 7, file.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileIntA("Reg", "Empty", 7, file.c_str()), 7u);
  EXPECT_EQ(GetPrivateProfileIntA("Reg", "Missing", 7, file.c_str()), 7u);
}

// The file is read as it is when read, not as its size said when it was
// found: /proc's files say 0 bytes.
TEST_F(ProfileTest, ReadsAFileWholeWhateverItsSizeSaid) {
  std::string line = kiv_test::ReadText("/proc/version");
  line = line.substr(0, line.find('\n'));
  ASSERT_FALSE(line.empty());
  // Such a line would be split at the equals sign or taken as a header or comment, so it could not
  // come back whole as a key name.
  if (line.find('=') != std::string::npos || line[0] == '[' || line[0] == ';') GTEST_SKIP() << line;
  char buf[4096];
  DWORD n = GetPrivateProfileStringA("", nullptr, "", buf, sizeof buf, "/proc/version");
  EXPECT_EQ(std::string(buf, n), line + '\0');
}

}  // namespace
