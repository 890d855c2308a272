// The ini-backed registry store.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "kernel_test_util.h"
#include "platform/kernel/internal.h"

namespace {

using kiv_test::ReadText;
using kiv_test::ScopedSettings;
using kiv_test::Sjis;
using kiv_test::TempDir;
using kiv_test::WriteText;

const char* kKey = "Software\\Tavik\\TidewalkLumora";

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::kern::ForgetRegistryState(); }
  void TearDown() override { plat::kern::ForgetRegistryState(); }
  // A new process: it knows only what the file holds.
  void Restart() { plat::kern::ForgetRegistryState(); }
  HKEY Open(const char* sub, REGSAM access = KEY_READ) {
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, sub, 0, access, &k), ERROR_SUCCESS) << sub;
    return k;
  }
  TempDir dir;
  std::string file = dir / "config/kiv/registry.ini";  // the folders do not exist yet
  ScopedSettings settings{[this](plat::DriverSettings& s) { s.registryFile = file; }};
};

TEST_F(RegistryTest, CreateSetQueryAndReadAgainInANewProcess) {
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, (DWORD)REG_CREATED_NEW_KEY);
  EXPECT_FALSE(kiv_test::Exists(file));  // nothing to write yet
  HKEY again = Open(kKey);
  EXPECT_EQ(RegQueryValueExA(again, "Path", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(again);

  std::string path = Sjis("/ゲーム/tidewalk/");
  ASSERT_EQ(RegSetValueExA(k, "Path", 0, REG_SZ, (const BYTE*)path.c_str(), (DWORD)path.size() + 1), ERROR_SUCCESS);
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExA(k, "InstType", 0, REG_DWORD, (const BYTE*)&one, 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(k, "Exe", 0, REG_SZ, (const BYTE*)"kiv", 3), ERROR_SUCCESS);  // no NUL given
  DWORD zero = 0;
  ASSERT_EQ(RegSetValueExA(k, "insttype", 0, REG_DWORD, (const BYTE*)&zero, 4), ERROR_SUCCESS);  // same value
  ASSERT_EQ(RegSetValueExA(k, "InstType", 0, REG_DWORD, (const BYTE*)&one, 4), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);

  std::string text = ReadText(file);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Tavik\\TidewalkLumora]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nPath=sz:/ゲーム/tidewalk/\n"), std::string::npos) << text;  // UTF-8 on disk
  EXPECT_NE(text.find("\nInstType=dword:1\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("insttype"), std::string::npos) << text;

  Restart();
  HKEY r = Open("software\\TAVIK\\tidewalklumora");
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExA(r, "Path", nullptr, &type, nullptr, &size), ERROR_SUCCESS);  // size only
  EXPECT_EQ(type, (DWORD)REG_SZ);
  EXPECT_EQ(size, path.size() + 1);  // with its NUL
  char buf[261];
  size = 5;
  EXPECT_EQ(RegQueryValueExA(r, "PATH", nullptr, &type, (BYTE*)buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, path.size() + 1);
  size = sizeof(buf);
  EXPECT_EQ(RegQueryValueExA(r, "Path", nullptr, &type, (BYTE*)buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(buf), path);
  size = sizeof(buf);
  EXPECT_EQ(RegQueryValueExA(r, "Exe", nullptr, &type, (BYTE*)buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_STREQ(buf, "kiv");
  DWORD value = 0;
  size = sizeof(value);
  EXPECT_EQ(RegQueryValueExA(r, "InstType", nullptr, &type, (BYTE*)&value, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, (DWORD)REG_DWORD);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(RegQueryValueExA(r, "Path", nullptr, &type, (BYTE*)buf, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExA(r, "Path", 0, REG_SZ, (const BYTE*)"x", 2), ERROR_ACCESS_DENIED);  // opened to read
  RegCloseKey(r);
  RegCloseKey(Open("Software\\Tavik"));  // a key above a stored key exists
}

TEST_F(RegistryTest, AKeyWithoutValuesIsForgottenAndBadHandlesAreRefused) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tavik\\Empty", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS);
  DWORD disposition = 0;
  HKEY k2 = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\tavik\\empty", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k2,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, (DWORD)REG_OPENED_EXISTING_KEY);
  RegCloseKey(k);
  RegCloseKey(k2);
  Restart();
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tavik\\Empty", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA((HKEY)(uintptr_t)0x7777770, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey((HKEY)(uintptr_t)0x7777770), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, EveryKindOfValueSurvivesTheTextForm) {
  struct Case {
    std::string name;
    DWORD type;
    std::string data;
    std::string readBack;  // what a query returns
  } cases[] = {
      {"", REG_SZ, std::string("default\0", 8), std::string("default\0", 8)},
      {"@", REG_SZ, std::string("at\0", 3), std::string("at\0", 3)},
      {"a=b%c", REG_SZ, std::string("50% done\r\nnext\0", 15), std::string("50% done\r\nnext\0", 15)},
      {Sjis("名前"), REG_EXPAND_SZ, Sjis("値") + '\0', Sjis("値") + '\0'},
      {"notcp932", REG_SZ, std::string("\x80\x81\0", 3), std::string("\x80\x81\0", 3)},
      {"max", REG_DWORD, std::string("\xFF\xFF\xFF\xFF", 4), std::string("\xFF\xFF\xFF\xFF", 4)},
      {"short dword", REG_DWORD, std::string("\x01\x02", 2), std::string("\x01\x02", 2)},
      {"bin", REG_BINARY, std::string("\0\x01\xFE", 3), std::string("\0\x01\xFE", 3)},
      {"empty", REG_BINARY, std::string(), std::string()},
      {"multi", 7, std::string("a\0b\0\0", 5), std::string("a\0b\0\0", 5)},
      // Names that are no CP932 text, or that look like a key or a comment
      // line of the text form.
      {"\x9d", REG_SZ, std::string("lone lead byte\0", 15), std::string("lone lead byte\0", 15)},
      {"[not a key]", REG_SZ, std::string("x\0", 2), std::string("x\0", 2)},
      {";not a comment", REG_DWORD, std::string("\x01\0\0\0", 4), std::string("\x01\0\0\0", 4)},
      {Sjis("名前\t=[;"), REG_EXPAND_SZ, Sjis("%PATH%;値=[;]\x7F") + '\0', Sjis("%PATH%;値=[;]\x7F") + '\0'},
  };
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  for (const Case& c : cases)
    ASSERT_EQ(RegSetValueExA(k, c.name.c_str(), 0, c.type, (const BYTE*)c.data.data(), (DWORD)c.data.size()),
              ERROR_SUCCESS);
  RegCloseKey(k);
  // Byte for byte: stored files are read by it.
  EXPECT_EQ(ReadText(file),
            "; kiv registry store: [key path], then Name=type:data (types sz, expand_sz, dword, hex, hex(N))\n"
            "\n[HKEY_CURRENT_USER\\Software\\Tavik\\TidewalkLumora]\n"
            "@=sz:default\n%40=sz:at\na%3Db%25c=sz:50%25 done%0D%0Anext\n名前=expand_sz:値\n"
            "notcp932=hex(1):80,81,00\nmax=dword:4294967295\nshort dword=hex(4):01,02\nbin=hex:00,01,fe\n"
            "empty=hex:\nmulti=hex(7):61,00,62,00,00\n\xEF\xBF\xBD=sz:lone lead byte\n%5Bnot a key]=sz:x\n"
            "%3Bnot a comment=dword:1\n名前%09%3D[;=expand_sz:%25PATH%25;値=[;]%7F\n");
  Restart();
  k = Open(kKey);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buf[64];
    DWORD type = 0, size = sizeof(buf);
    EXPECT_EQ(RegQueryValueExA(k, c.name.c_str(), nullptr, &type, (BYTE*)buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(std::string(buf, size), c.readBack);
  }
  RegCloseKey(k);
}

// The text form as another program or a hand may leave it: values above the
// first key and lines that say nothing are passed over, a "[" line that is
// no header leaves the values below it in the key above, and of a key
// written twice the first holds.
TEST_F(RegistryTest, ValuesBelongToTheKeyHeaderAboveThem) {
  kiv_test::WriteText(file,
                      "Stray=sz:above every key\n"
                      "[HKEY_CURRENT_USER\\Software\\Tavik\\TidewalkLumora]\r\n"
                      "Path=sz:/one/\r\n"
                      "[no header\n"
                      "Exe=sz:kiv\n"
                      "; Note=sz:a comment\n"
                      "\n"
                      "no equals sign\n"
                      "InstType=dword:none\n"
                      "[HKEY_CURRENT_USER\\Software\\Tavik\\Other]\n"
                      "Path=sz:/other/\n"
                      "[HKEY_CURRENT_USER\\Software\\Tavik\\TidewalkLumora]\n"
                      "Path=sz:/second/\n"
                      "Late=sz:in the second\n");
  struct Case {
    const char* key;
    const char* name;
    const char* text;  // null: not there
  } cases[] = {
      {kKey, "Path", "/one/"},  {kKey, "Exe", "kiv"},       {kKey, "Stray", nullptr},
      {kKey, "Note", nullptr},  {kKey, "InstType", nullptr}, {kKey, "Late", nullptr},
      {"Software\\Tavik\\Other", "Path", "/other/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.name);
    HKEY k = Open(c.key);
    char buf[16] = {};
    DWORD size = sizeof(buf) - 1;
    const LONG result = RegQueryValueExA(k, c.name, nullptr, nullptr, (BYTE*)buf, &size);
    if (c.text) {
      EXPECT_EQ(result, ERROR_SUCCESS);
      EXPECT_STREQ(buf, c.text);
    } else {
      EXPECT_EQ(result, ERROR_FILE_NOT_FOUND);
    }
    RegCloseKey(k);
  }
}

// A "%" that starts no escape, as a hand-edited file may have it, is itself.
TEST_F(RegistryTest, APercentSignThatStartsNoEscapeIsRead) {
  kiv_test::WriteText(file,
                      "[HKEY_CURRENT_USER\\Software\\Tavik\\TidewalkLumora]\n"
                      "a%=sz:100%\nb=sz:%4\nc=sz:%zz%41%\n%%41=sz:%%%41\nd=sz:%41%4\n");
  const std::pair<const char*, const char*> cases[] = {
      {"a%", "100%"}, {"b", "%4"}, {"c", "%zzA%"}, {"%A", "%%A"}, {"d", "A%4"}};
  HKEY k = Open(kKey);
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    char buf[16] = {};
    DWORD size = sizeof(buf) - 1;
    EXPECT_EQ(RegQueryValueExA(k, name, nullptr, nullptr, (BYTE*)buf, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, text);
  }
  RegCloseKey(k);
}

// Another process changes the store, keeping its size and its modification
// time: what the file holds now is what the next open reads, and what a value
// set merges with.
TEST_F(RegistryTest, OpensAndSetsTakeTheFileAsItIsNow) {
  // The file as the store writes it.
  auto store = [](const char* path, int instType) {
    return "; kiv registry store: [key path], then Name=type:data (types sz, expand_sz, dword, hex, hex(N))\n"
           "\n[HKEY_CURRENT_USER\\Software\\Tavik\\TidewalkLumora]\nPath=sz:" +
           std::string(path) + "\nInstType=dword:" + std::to_string(instType) + "\n";
  };
  auto path = [](HKEY k) {
    char buf[16] = {};
    DWORD size = sizeof(buf) - 1;
    EXPECT_EQ(RegQueryValueExA(k, "Path", nullptr, nullptr, (BYTE*)buf, &size), ERROR_SUCCESS);
    return std::string(buf);
  };
  for (bool renamed : {false, true}) {
    SCOPED_TRACE(renamed ? "replaced by another file" : "rewritten in place");
    Restart();
    kiv_test::WriteText(file, store("/one/", 1));
    struct stat first;
    ASSERT_EQ(stat(file.c_str(), &first), 0);
    auto change = [&](const std::string& text) {
      const std::string target = renamed ? file + ".new" : file;
      kiv_test::WriteText(target, text);
      const struct timespec times[2] = {first.st_atim, first.st_mtim};
      ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
      if (renamed) {
        ASSERT_EQ(rename(target.c_str(), file.c_str()), 0);
      }
    };

    HKEY k = Open(kKey, KEY_ALL_ACCESS);
    EXPECT_EQ(path(k), "/one/");
    change(store("/two/", 1));
    HKEY again = Open(kKey);
    EXPECT_EQ(path(again), "/two/");
    RegCloseKey(again);

    change(store("/one/", 2));
    ASSERT_EQ(RegSetValueExA(k, "Path", 0, REG_SZ, (const BYTE*)"/two/", 6), ERROR_SUCCESS);
    EXPECT_EQ(ReadText(file), store("/two/", 2));
    // The same set again, on a file that no longer holds what it wrote.
    change(store("/one/", 2));
    ASSERT_EQ(RegSetValueExA(k, "Path", 0, REG_SZ, (const BYTE*)"/two/", 6), ERROR_SUCCESS);
    EXPECT_EQ(ReadText(file), store("/two/", 2));
    RegCloseKey(k);
  }
}

// CP932 has this kanji twice (NEC and IBM), UTF-8 once: a value set in the
// one reads back, from the file, in the other; also when the file already
// held it and was not written again.
TEST_F(RegistryTest, AfterASetAnOpenReadsTheValueAsTheFileHoldsIt) {
  const std::string nec = "\xED\x40", ibm = "\xFA\x5C";
  ASSERT_EQ(plat::Cp932ToUtf8(nec), plat::Cp932ToUtf8(ibm));
  ASSERT_EQ(plat::Utf8ToCp932(plat::Cp932ToUtf8(nec)), ibm);
  for (int set = 0; set < 2; set++) {
    SCOPED_TRACE(set);
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(k, "Path", 0, REG_SZ, (const BYTE*)nec.c_str(), 3), ERROR_SUCCESS);
    RegCloseKey(k);
    k = Open(kKey);
    char buf[8] = {};
    DWORD size = sizeof(buf);
    EXPECT_EQ(RegQueryValueExA(k, "Path", nullptr, nullptr, (BYTE*)buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(buf), ibm);
    RegCloseKey(k);
  }
}

// Text values another program stored without their NUL (in the hex form)
// are kept as they are when the store is written again for another value.
TEST_F(RegistryTest, TextWithoutItsNulSurvivesAnotherValuesSet) {
  kiv_test::WriteText(file,
                      "[HKEY_CURRENT_USER\\Software\\Tavik\\TidewalkLumora]\n"
                      "@=hex(2):\n"
                      "Odd=hex(1):61,62\n");
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExA(k, "InstType", 0, REG_DWORD, (const BYTE*)&one, 4), ERROR_SUCCESS);
  RegCloseKey(k);
  Restart();
  k = Open(kKey);
  struct Case {
    const char* name;
    DWORD type;
    std::string data;
  } cases[] = {{"", REG_EXPAND_SZ, ""}, {"Odd", REG_SZ, "ab"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buf[8] = {};
    DWORD type = 0, size = sizeof(buf);
    ASSERT_EQ(RegQueryValueExA(k, c.name, nullptr, &type, (BYTE*)buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(std::string(buf, size), c.data);
  }
  RegCloseKey(k);
}

// A store that is a folder, a FIFO or a device fails at once (a FIFO
// without a writer would wait for one for ever), said on the standard error
// stream.
TEST_F(RegistryTest, AnUnreadableStoreFails) {
  const std::string fifo = dir / "fifo.ini", device = dir / "device.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", device.c_str()), 0);
  // (A folder of its own: a store right in the shared /tmp is never used.)
  const std::string folder = dir / "folder.ini";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  for (const std::string& store : {folder, fifo, device}) {
    SCOPED_TRACE(store);
    ScopedSettings other([&](plat::DriverSettings& s) { s.registryFile = store; });
    Restart();
    HKEY k = nullptr;
    ::testing::internal::CaptureStderr();
    EXPECT_NE(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("kiv: " + store + " is "), std::string::npos);
    EXPECT_EQ(k, nullptr);
  }
}

// A store that is not the user's own and private (another user's, or one
// others may change: a shared /tmp with no home to go to) is never read: its
// Path and Exe would make the game start another user's program. The store
// then lives in memory for the session: keys and values set are read back,
// the file stays as it was, and one line on the standard error stream says
// so. The cases of another user's files are planted as root gives them away.
TEST_F(RegistryTest, AStoreThatIsNotTheUsersOwnAndPrivateIsNeverRead) {
  const std::string folder = dir / "config/kiv";
  const std::string planted = "[HKEY_CURRENT_USER\\Software\\Tavik\\TidewalkLumora]\nPath=sz:/home/other/\nExe=sz:their\n";
  constexpr uid_t kOther = 65534;
  const struct {
    const char* what;
    bool otherUser;
    std::function<bool()> plant;
  } cases[] = {
      {"a store others may write", false, [&] { return chmod(file.c_str(), 0666) == 0; }},
      {"a store in a folder others may write", false, [&] { return chmod(folder.c_str(), 0777) == 0; }},
      {"a store in a shared folder with the sticky bit", false, [&] { return chmod(folder.c_str(), 01777) == 0; }},
      {"another user's store", true, [&] { return chown(file.c_str(), kOther, kOther) == 0; }},
      {"a store in another user's folder", true, [&] { return chown(folder.c_str(), kOther, kOther) == 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.otherUser && geteuid() != 0) {
      printf("skipped: %s (only root can give files to another user)\n", c.what);
      continue;
    }
    std::filesystem::remove_all(dir / "config");
    WriteText(file, planted);
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    if (!c.plant()) {
      // (A user namespace may have no such user to give files to.)
      ASSERT_TRUE(c.otherUser) << strerror(errno);
      printf("skipped: %s (%s)\n", c.what, strerror(errno));
      continue;
    }
    Restart();
    ::testing::internal::CaptureStderr();
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    char buf[261] = {};
    DWORD size = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(k, "Path", nullptr, nullptr, (BYTE*)buf, &size), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegSetValueExA(k, "Exe", 0, REG_SZ, (const BYTE*)"mine", 5), ERROR_SUCCESS);
    size = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(k, "Exe", nullptr, nullptr, (BYTE*)buf, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "mine");
    RegCloseKey(k);
    HKEY again = Open(kKey);
    size = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(again, "Exe", nullptr, nullptr, (BYTE*)buf, &size), ERROR_SUCCESS);
    RegCloseKey(again);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadText(file), planted);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("kiv: "), std::string::npos) << said;
    EXPECT_NE(said.find("in memory"), std::string::npos) << said;
  }
  // The user's own store in the user's own folder is read and written, as
  // are folders made for it where none were.
  for (const bool made : {false, true}) {
    std::filesystem::remove_all(dir / "config");
    if (!made) {
      WriteText(file, planted);
      ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    }
    Restart();
    ::testing::internal::CaptureStderr();
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    char buf[261] = {};
    DWORD size = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(k, "Exe", nullptr, nullptr, (BYTE*)buf, &size), made ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(k, "InstType", 0, REG_DWORD, (const BYTE*)"\1\0\0\0", 4), ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(ReadText(file).find("InstType=dword:1"), std::string::npos);
  }
}

}  // namespace
