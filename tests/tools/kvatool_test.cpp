// kvatool, run as the built program: archives it packs are read by the
// engine's reader, blocks it packs by the engine's decoder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/arc.h"
#include "gfx/huffman.h"
#include "tools/kvatool/kva_write.h"

#ifndef KIV_KVATOOL
#define KIV_KVATOOL KIV_BINARY_DIR "/tools/kvatool/kvatool"
#endif

namespace {

using Bytes = std::vector<uint8_t>;

class Kvatool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(KIV_KVATOOL, X_OK), 0) << "build the kvatool target: " << KIV_KVATOOL;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = ::testing::TempDir() + "kvatool_" + std::to_string(getpid()) + "_" + info->name();
    ASSERT_EQ(system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/in'").c_str()), 0);
  }

  void TearDown() override {
    if (!HasFailure()) system(("rm -rf '" + dir_ + "'").c_str());
  }

  // Runs the tool with the arguments; returns its exit code and its output.
  int Run(const std::string& args, std::string* out = nullptr) {
    std::string command = std::string(KIV_KVATOOL) + " " + args + " 2>" + dir_ + "/stderr.txt";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // What the last run wrote to its standard error.
  std::string ReadStderr() {
    Bytes b = Get(dir_ + "/stderr.txt");
    return std::string(b.begin(), b.end());
  }

  std::string Put(const std::string& name, const Bytes& data) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return path;
  }
  Bytes Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string dir_;
};

Bytes Random(size_t n, unsigned seed, int spread) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<uint8_t>(rng() % static_cast<unsigned>(spread));
  return b;
}

TEST_F(Kvatool, PackListExtract) {
  std::vector<std::pair<std::string, Bytes>> files = {{"in/msgcell1.bmp", Random(70000, 1, 256)},
                                                      {"in/START.SCR", Random(333, 2, 20)},
                                                      {"in/empty.dat", {}},
                                                      {"in/cglist00.dat", Random(48 * 3 + 8, 3, 256)}};
  std::string args = "pack " + dir_ + "/GRP.KVA";
  for (auto& [name, data] : files) {
    args += " ";
    args += Put(name, data);
  }
  ASSERT_EQ(Run(args), 0);

  std::string listing;
  ASSERT_EQ(Run("list " + dir_ + "/GRP.KVA", &listing), 0);
  EXPECT_EQ(listing, "msgcell1.bmp\t70000\nSTART.SCR\t333\nempty.dat\t0\ncglist00.dat\t152\n");

  // The engine's reader finds every member, in any letter case.
  CArc arc;
  ASSERT_EQ(arc.Open((dir_ + "/GRP.KVA").c_str(), 0), 1);
  ASSERT_EQ(arc.GetCount(), 4u);
  Bytes buf(100000);
  EXPECT_EQ(arc.Read("MSGCELL1.BMP", buf.data(), 100000), 70000);
  EXPECT_TRUE(std::equal(files[0].second.begin(), files[0].second.end(), buf.begin()));
  EXPECT_EQ(arc.Read("start.scr", buf.data(), 100000), 333);
  EXPECT_TRUE(std::equal(files[1].second.begin(), files[1].second.end(), buf.begin()));
  EXPECT_EQ(arc.GetSize("empty.dat"), 0);

  ASSERT_EQ(Run("extract " + dir_ + "/GRP.KVA " + dir_ + "/out"), 0);
  for (auto& [name, data] : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Get(dir_ + "/out/" + name.substr(3)), data);
  }
}

TEST_F(Kvatool, RefusesWhatTheReaderCannotUse) {
  std::string a = Put("in/a.bmp", {1}), b = Put("in/A.BMP", {2});
  std::string longName = Put("in/" + std::string(32, 'n'), {3});
  EXPECT_EQ(Run("pack " + dir_ + "/x.kva " + a + " " + b), 1);        // same name ignoring case
  EXPECT_NE(ReadStderr().find("differ only in letter case"), std::string::npos) << ReadStderr();
  // The same name twice (from two folders) is said to be given twice.
  ASSERT_EQ(system(("mkdir -p '" + dir_ + "/in/other'").c_str()), 0);
  std::string again = Put("in/other/a.bmp", {4});
  EXPECT_EQ(Run("pack " + dir_ + "/x.kva " + a + " " + again), 1);
  EXPECT_NE(ReadStderr().find("\"a.bmp\" is given twice"), std::string::npos) << ReadStderr();
  // A folder is no member: refused with a message, not a crash.
  EXPECT_EQ(Run("pack " + dir_ + "/x.kva " + a + " " + dir_ + "/in/other"), 1);
  EXPECT_NE(ReadStderr().find("is a folder"), std::string::npos) << ReadStderr();
  EXPECT_EQ(Run("pack " + dir_ + "/x.kva " + longName), 1);           // 32 bytes: no room for the NUL
  EXPECT_EQ(Run("pack " + dir_ + "/x.kva " + dir_ + "/in/none"), 1);  // missing input
  EXPECT_NE(access((dir_ + "/x.kva").c_str(), F_OK), 0);
  EXPECT_EQ(Run("pack " + dir_ + "/x.kva"), 2);
  EXPECT_EQ(Run("frobnicate a b"), 2);
  // The usage says what a packed block is for: scripts and pictures.
  const std::string usage = ReadStderr();
  const size_t huff = usage.find("kvatool huff");
  ASSERT_NE(huff, std::string::npos) << usage;
  const std::string huffHelp = usage.substr(huff, usage.find("kvatool unhuff") - huff);
  EXPECT_NE(huffHelp.find(".scr"), std::string::npos) << usage;
  EXPECT_NE(huffHelp.find(".dat"), std::string::npos) << usage;
  EXPECT_EQ(Run("list " + a), 1);  // not an archive

  // An archive from elsewhere with names that are no plain file names, a
  // member past its end and one whose position passes 4 GB (wrapped round it
  // would be the archive's first bytes): those are skipped, the rest is
  // extracted.
  Bytes arc = kvatool::BuildKva(
      {{"ok.bin", {7, 7}}, {"xx.bin", {1}}, {"yy.bin", {2}}, {"zz.bin", {3}}, {"ww.bin", {4, 4, 4, 4}}});
  memcpy(&arc[273 + 40], "../evil", 8);
  memcpy(&arc[273 + 80], "a/b\0", 4);
  arc[273 + 120 + 36] = 200;
  const uint32_t dataBase = 273 + 200;
  for (int i = 0; i < 4; i++) arc[273 + 160 + 32 + i] = static_cast<uint8_t>((0u - dataBase) >> (8 * i));
  std::string bad = Put("bad.kva", arc);
  EXPECT_EQ(Run("extract " + bad + " " + dir_ + "/out"), 1);
  EXPECT_EQ(Get(dir_ + "/out/ok.bin"), (Bytes{7, 7}));
  EXPECT_NE(access((dir_ + "/evil").c_str(), F_OK), 0);
  EXPECT_NE(access((dir_ + "/out/zz.bin").c_str(), F_OK), 0);
  EXPECT_NE(access((dir_ + "/out/ww.bin").c_str(), F_OK), 0);
  EXPECT_NE(ReadStderr().find("member ww.bin is damaged: its position passes 4 GB"), std::string::npos)
      << ReadStderr();
}

// File names are UTF-8 on this system; the engine looks members up by their
// CP932 names. (This file's literals are CP932: the UTF-8 bytes are spelled out.)
TEST_F(Kvatool, MembersAreNamedInCp932AsTheEngineLooksThemUp) {
  // "立ち絵.bmp", and a name of eleven kanji whose 33 UTF-8 bytes would not
  // fit an entry while its 22 CP932 bytes do.
  const std::string tachie = "\xE7\xAB\x8B\xE3\x81\xA1\xE7\xB5\xB5.bmp";
  std::string eleven;
  for (int i = 0; i < 11; i++) eleven += "\xE7\x81\xAF";  // 灯
  std::string args = "pack " + dir_ + "/GRP.KVA " + Put("in/" + tachie, {1, 2, 3}) + " " + Put("in/" + eleven, {4});
  ASSERT_EQ(Run(args), 0);
  CArc arc;
  ASSERT_EQ(arc.Open((dir_ + "/GRP.KVA").c_str(), 0), 1);
  EXPECT_EQ(arc.GetSize("\x97\xA7\x82\xBF\x8A\x47.BMP"), 3);
  std::string elevenCp932;
  for (int i = 0; i < 11; i++) elevenCp932 += "\x93\x94";
  EXPECT_EQ(arc.GetSize(elevenCp932.c_str()), 1);
  // Listed and extracted under their names on this system again.
  std::string listing;
  ASSERT_EQ(Run("list " + dir_ + "/GRP.KVA", &listing), 0);
  EXPECT_EQ(listing, tachie + "\t3\n" + eleven + "\t1\n");
  ASSERT_EQ(Run("extract " + dir_ + "/GRP.KVA " + dir_ + "/out"), 0);
  EXPECT_EQ(Get(dir_ + "/out/" + tachie), (Bytes{1, 2, 3}));

  // A name with a character that CP932 lacks cannot be looked up: refused,
  // with the name in the message.
  const std::string emoji = "sea\xF0\x9F\x8C\x8A.bmp";
  EXPECT_EQ(Run("pack " + dir_ + "/x.kva " + Put("in/" + emoji, {5})), 1);
  EXPECT_NE(ReadStderr().find(emoji), std::string::npos) << ReadStderr();
  EXPECT_NE(access((dir_ + "/x.kva").c_str(), F_OK), 0);
}

TEST_F(Kvatool, HuffAndUnhuff) {
  std::string text;
  for (int i = 0; i < 300; i++) text += "::START\r\n\x82\xa0\x82\xa2 " + std::to_string(i) + "\r\n";
  std::vector<std::pair<std::string, Bytes>> inputs = {{"empty", {}},
                                                       {"one symbol", Bytes(5000, 'z')},
                                                       {"noise", Random(100000, 4, 256)},
                                                       {"skewed", Random(20000, 5, 3)},
                                                       {"script", Bytes(text.begin(), text.end())}};
  for (auto& [what, data] : inputs) {
    SCOPED_TRACE(what);
    std::string in = Put("plain", data);
    ASSERT_EQ(Run("huff " + in + " " + dir_ + "/packed"), 0);
    Bytes packed = Get(dir_ + "/packed");
    Bytes out(data.size() + 1);
    EXPECT_EQ(HuffmanDecode(packed.data(), packed.size(), out.data(), data.size()), static_cast<int>(data.size()));
    out.resize(data.size());
    EXPECT_EQ(out, data);
    ASSERT_EQ(Run("unhuff " + dir_ + "/packed " + dir_ + "/unpacked"), 0);
    EXPECT_EQ(Get(dir_ + "/unpacked"), data);
  }
  // Cut short, or claiming more than the engine ever unpacks.
  Bytes packed = Get(dir_ + "/packed");
  packed.resize(packed.size() / 2);
  EXPECT_EQ(Run("unhuff " + Put("cut", packed) + " " + dir_ + "/o"), 1);
  EXPECT_EQ(Run("unhuff " + Put("huge", {0xFF, 0xFF, 0xFF, 0x7F, 0x20, 0x80}) + " " + dir_ + "/o"), 1);
}

}  // namespace
