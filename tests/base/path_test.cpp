// The path object: splitting, rebuilding and the 260-character limit.
#include "base/path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CPath, Splits) {
  struct Case {
    const char* full;
    const char* directory;  // drive + directory
    const char* fileName;   // name + extension
    const char* extension;
  } cases[] = {
      {"C:\\Game\\kiv.exe", "C:\\Game\\", "kiv.exe", ".exe"},
      {"/work/game/kiv", "/work/game/", "kiv", ""},
      {"/work/game.d/kiv", "/work/game.d/", "kiv", ""},
      {"/work/game/archive.tar.gz", "/work/game/", "archive.tar.gz", ".gz"},
      {"/home/u/.hidden", "/home/u/", ".hidden", ".hidden"},
      {"/mixed/dir\\sub\\c.bmp", "/mixed/dir\\sub\\", "c.bmp", ".bmp"},
      {"D:\\setup.ini", "D:\\", "setup.ini", ".ini"},
      {"kiv", "", "kiv", ""},
      {"", "", "", ""},
      {"/game/save/", "/game/save/", "", ""},
      // CP932: the second byte of a double-byte character may be 0x5C and
      // is no separator.
      {"/\x95\x5c/\x83\x5c\x83\x74\x83\x67.dat", "/\x95\x5c/", "\x83\x5c\x83\x74\x83\x67.dat", ".dat"},
      {"/a/\x95\x5c", "/a/", "\x95\x5c", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full);
    // Split on first use, and at once by Assign.
    CPath lazy(c.full);
    EXPECT_STREQ(lazy.GetFull(), c.full);
    EXPECT_EQ(std::string(lazy.GetDirectory()), c.directory);
    EXPECT_EQ(std::string(lazy.GetFileName()), c.fileName);
    CPath p;
    p.Assign(c.full);
    EXPECT_EQ(std::string(p.GetFileName()), c.fileName);
    EXPECT_EQ(std::string(p.GetDirectory()), c.directory);
    // Rebuilding from the parts gives the path back.
    EXPECT_EQ(p.Rebuild(), 1);
    EXPECT_STREQ(p.GetFull(), c.full);
    // The extension as SetExtension sees it: replacing it by itself.
    CPath q(c.full);
    ASSERT_EQ(q.SetExtension(c.extension), 1);
    EXPECT_STREQ(q.GetFull(), c.full);
  }
}

TEST(CPath, ChangesParts) {
  CPath p("/game/kiv");  // not split yet: the changes split it first
  EXPECT_EQ(p.AppendDir("save"), 1);
  EXPECT_STREQ(p.GetFull(), "/game/save\\kiv");
  EXPECT_EQ(p.AppendDir("bmp\\"), 1);
  EXPECT_STREQ(p.GetFull(), "/game/save\\bmp\\kiv");
  EXPECT_EQ(p.AppendDir(""), 1);
  EXPECT_STREQ(p.GetFull(), "/game/save\\bmp\\kiv");
  // Only name and extension of the given text are taken.
  EXPECT_EQ(p.SetFileName("..\\../other/evil.bmp"), 1);
  EXPECT_STREQ(p.GetFull(), "/game/save\\bmp\\evil.bmp");
  EXPECT_EQ(p.SetExtension("txt"), 1);
  EXPECT_STREQ(p.GetFull(), "/game/save\\bmp\\evil.txt");
  EXPECT_EQ(p.SetExtension(".dat"), 1);
  EXPECT_STREQ(p.GetFileName(), "evil.dat");
  EXPECT_EQ(p.SetFileName("noext"), 1);
  EXPECT_STREQ(p.GetFull(), "/game/save\\bmp\\noext");

  // A directory that does not end with a separator gets one.
  CPath q;
  q.Assign("/game/");
  EXPECT_EQ(q.AppendDir("save"), 1);
  EXPECT_STREQ(q.GetFull(), "/game/save\\");
  // An empty directory stays relative.
  CPath r("kiv");
  EXPECT_EQ(r.AppendDir("save"), 1);
  EXPECT_STREQ(r.GetFull(), "save\\kiv");

  CPath copy;
  p.CopyTo(copy);
  EXPECT_STREQ(copy.GetFull(), p.GetFull());
  EXPECT_STREQ(copy.GetFileName(), "noext");
  copy.Assign(copy);
  EXPECT_STREQ(copy.GetFull(), p.GetFull());
}

TEST(CPath, RebuildRefusesMoreThan260Characters) {
  const std::string dir = "/" + std::string(248, 'd') + "/";  // 250 characters
  CPath p((dir + "kiv").c_str());
  EXPECT_EQ(p.SetFileName("0123456789"), 1);  // 260: allowed
  EXPECT_EQ(std::string(p.GetFull()).size(), 260u);
  const std::string before = p.GetFull();
  // 261: refused; the whole path and its parts stay as they were.
  EXPECT_EQ(p.SetFileName("0123456789A"), 0);
  EXPECT_EQ(p.GetFull(), before);
  EXPECT_STREQ(p.GetFileName(), "0123456789");
  EXPECT_EQ(p.SetExtension(".x"), 0);
  EXPECT_EQ(p.AppendDir("a"), 0);
  EXPECT_EQ(p.GetFull(), before);
  EXPECT_EQ(std::string(p.GetDirectory()), dir);
  // A longer path can still be held and split; only rebuilding is refused.
  const std::string longer = dir + std::string(40, 'n') + ".bmp";
  CPath q(longer.c_str());
  EXPECT_EQ(std::string(q.GetFileName()), std::string(40, 'n') + ".bmp");
  EXPECT_EQ(q.Rebuild(), 0);
  EXPECT_EQ(q.GetFull(), longer);
}

// ---- names from game data as file names ----------------------------------------
TEST(GamePath, JoinsPlainNamesAndRefusesNamesThatLeaveTheFolder) {
  struct Case {
    const char* folder;
    const char* name;
    const char* want;  // null: refused
  } cases[] = {
      {"/g\\GRP", "bg01.bmp", "/g\\GRP\\bg01.bmp"},
      {"/g/GRP/", "a..b", nullptr},
      {"/g/GRP/", "x.y.bmp", "/g/GRP/x.y.bmp"},
      {"", "bg01", "bg01"},
      {"/g", "\x95\x5c.bmp", "/g\\\x95\x5c.bmp"},  // 0x5C as a second byte is no separator
      {"/g", "..", nullptr},
      {"/g", "../x.bmp", nullptr},
      {"/g", "..\\x.bmp", nullptr},
      {"/g", "sub/x.bmp", nullptr},
      {"/g", "/etc/passwd", nullptr},
      {"/g", "\\x.bmp", nullptr},
      {"/g", "C:x.bmp", nullptr},
      {"/g", "a\tb", nullptr},
      {"/g", "", nullptr},
      {"/g", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    char out[64] = "junk";
    int ok = MakeGamePath(out, sizeof out, c.folder, c.name);
    EXPECT_EQ(ok, c.want ? 1 : 0) << (c.name ? c.name : "(null)");
    EXPECT_STREQ(out, c.want ? c.want : "") << (c.name ? c.name : "(null)");
  }
  char small[8];
  EXPECT_EQ(MakeGamePath(small, sizeof small, "/g", "abcdef"), 0);  // 9 bytes with the NUL
  EXPECT_EQ(MakeGamePath(small, sizeof small, "/g", "abcd"), 1);
}

}  // namespace
