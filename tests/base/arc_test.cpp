// The KVA archive reader: look-ups, reads, damaged archives, positions past
// 2 GB and reads from several threads.
#include "base/arc.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/kvatool/kva_write.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string TempPath(const std::string& name) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + "arc_" + std::to_string(getpid()) + "_" + info->name() + "_" + name;
}

// The files made here go when the test program ends.
struct TempFiles {
  std::vector<std::string> paths;
  ~TempFiles() {
    for (const std::string& p : paths) unlink(p.c_str());
  }
} g_tempFiles;

std::string WriteFile(const std::string& name, const Bytes& bytes) {
  std::string path = TempPath(name);
  g_tempFiles.paths.push_back(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

Bytes Pattern(size_t n, unsigned seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>((i * 131 + seed * 7 + (i >> 8)) & 0xff);
  return b;
}

void PutLe32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A raw index entry, for names the writer refuses (32 bytes without a NUL,
// duplicates).
void PutEntry(Bytes& b, size_t index, const char* name, size_t nameLen, uint32_t offset, uint32_t size) {
  size_t at = 273 + 40 * index;
  memset(&b[at], 0, 32);
  memcpy(&b[at], name, nameLen);
  PutLe32(b, at + 32, offset);
  PutLe32(b, at + 36, size);
}

// Eight entries, including three names that differ only in case and one
// that fills its 32 bytes.
Bytes LookupArchive() {
  const char* names[] = {"msgcell1.bmp", "START.SCR", "title.scr", "DUP.dat",
                         "dup.DAT",      "Dup.dat",   "x",         "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"};
  const int count = 8;
  Bytes b(273 + 40 * count + count, 0);
  PutLe32(b, 4, 273 + 40 * count);
  PutLe32(b, 8, 40 * count);
  for (int i = 0; i < count; i++) {
    PutEntry(b, static_cast<size_t>(i), names[i], strlen(names[i]), static_cast<uint32_t>(i), 1);
    b[273 + 40 * count + static_cast<size_t>(i)] = static_cast<uint8_t>('0' + i);
  }
  return b;
}

TEST(CArc, LookUps) {
  CArc arc;
  ASSERT_EQ(arc.Open(WriteFile("lookup.kva", LookupArchive()).c_str(), 0), 1);
  ASSERT_EQ(arc.GetCount(), 8u);
  enum Op { kFind, kGetSize, kRead, kSeek };
  struct Step {
    Op op;
    const char* name;
    int want;     // index (or size / bytes for GetSize and Read, 1 for a handle)
    int lastHit;  // after the step
  } steps[] = {
      {kFind, "msgcell1.bmp", 0, 0},
      {kFind, "MSGCELL1.BMP", 0, 0},
      {kFind, "start.scr", 1, 1},  // both first letters differ in case: quick test
      {kFind, "Start.scr", 1, 1},  // only one does: full comparison
      {kFind, "TITLE.SCR", 2, 2},
      // From the last hit the quick test runs first, so a name that matches
      // an earlier duplicate only by full comparison finds a later one.
      {kGetSize, "dup.dat", 1, 3},  // 3 "DUP.dat" passes the quick test
      {kFind, "Dup.dat", 5, 5},     // 3 and 4 fail the quick test, 5 passes
      {kFind, "DUP.DAT", 3, 3},     // nothing from 5 passes quickly; from 0, 3 does
      {kFind, "dup.DAT", 3, 3},     // 3 passes the quick test before 4 is reached
      // A failed look-up through GetSize, Read or Seek stores -1: the next one
      // starts at entry 0. Find alone keeps the last hit.
      {kFind, "missing.bmp", -1, 3},
      {kGetSize, "missing.bmp", -1, -1},
      {kFind, "dUP.dat", 3, 3},  // no quick match anywhere: full comparison from 0
      {kRead, "nothing", -1, -1},
      {kRead, "x", 1, 6},
      {kFind, "X", 6, 6},
      {kSeek, "title.scr", 1, 2},
      {kSeek, "titles.scr", 0, -1},
      // A name that fills its 32 bytes is those 32 bytes.
      {kFind, "abcdefghijklmnopqrstuvwxyz012345", 7, 7},
      {kFind, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", -1, 7},
      {kFind, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", -1, 7},
      {kFind, "", -1, 7},
      {kFind, "msgcell1.bm", -1, 7},
      {kFind, "msgcell1.bmpx", -1, 7},
      {kFind, "MSGCELL1.BMP", 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    uint8_t buf[8] = {};
    int got = 0;
    switch (s.op) {
      case kFind:
        got = arc.Find(s.name);
        break;
      case kGetSize:
        got = arc.GetSize(s.name);
        break;
      case kRead:
        got = arc.Read(s.name, buf, sizeof buf);
        if (got == 1) {
          EXPECT_EQ(buf[0], '0' + s.lastHit);
        }
        break;
      case kSeek:
        got = arc.Seek(s.name) != nullptr ? 1 : 0;
        break;
    }
    EXPECT_EQ(got, s.want);
    EXPECT_EQ(arc.GetLastHit(), s.lastHit);
  }
}

TEST(CArc, FoldsOnlyAsciiLetters) {
  std::vector<kvatool::KvaMember> members = {{"[a].bmp", {1}}, {"\x82\xa0.bmp", {2}}, {"\x83\x41", {3}}};
  CArc arc;
  ASSERT_EQ(arc.Open(WriteFile("fold.kva", kvatool::BuildKva(members)).c_str(), 0), 1);
  EXPECT_EQ(arc.Find("[A].BMP"), 0);
  EXPECT_EQ(arc.Find("{a}.bmp"), -1);
  EXPECT_EQ(arc.Find("\x82\xa0.BMP"), 1);
  EXPECT_EQ(arc.Find("\x82\xc0.bmp"), -1);
  // Byte-wise folding: a CP932 trail byte that is a letter folds too.
  EXPECT_EQ(arc.Find("\x83\x61"), 2);
}

struct ReadArchive {
  std::vector<kvatool::KvaMember> members;
  std::string path;
};

ReadArchive MakeReadArchive() {
  ReadArchive a;
  // Sizes around the 32,768-byte and 512-byte chunks, at odd offsets; the
  // last member ends at the end of the file.
  size_t sizes[] = {1, 511, 512, 513, 32767, 32768, 32769, 100003, 7};
  for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; i++) {
    const std::string number = std::to_string(i);
    a.members.push_back({"m" + number + ".bin", Pattern(sizes[i], static_cast<unsigned>(i))});
  }
  a.members.push_back({"empty.bin", {}});
  a.members.push_back({"last.bin", Pattern(70001, 99)});
  a.path = WriteFile("read.kva", kvatool::BuildKva(a.members));
  return a;
}

void ExpectReadsEveryMember(CArc& arc, const ReadArchive& a) {
  Bytes buf(200000);
  for (const auto& m : a.members) {
    SCOPED_TRACE(m.name);
    int n = arc.Read(m.name.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (m.data.empty()) {
      EXPECT_EQ(n, -1);  // a member of size 0 cannot be read
      continue;
    }
    ASSERT_EQ(n, static_cast<int>(m.data.size()));
    EXPECT_TRUE(std::equal(m.data.begin(), m.data.end(), buf.begin()));
  }
}

TEST(CArc, ReadsAcrossChunkBordersAndAtTheEnd) {
  ReadArchive a = MakeReadArchive();
  CArc arc;
  ASSERT_EQ(arc.Open(a.path.c_str(), 0), 1);
  ExpectReadsEveryMember(arc, a);
  // The fixed drive gives 512-byte sectors: many small chunks.
  EXPECT_EQ(arc.SetSectorSize('C'), 512);
  ExpectReadsEveryMember(arc, a);
  EXPECT_EQ(arc.SetSectorSize('Q'), 0);  // no such drive: the chunk size stays
  ExpectReadsEveryMember(arc, a);

  // The buffer must hold the member.
  Bytes buf(100003);
  EXPECT_EQ(arc.Read("m7.bin", buf.data(), 100002), -1);
  EXPECT_EQ(arc.Read("m7.bin", buf.data(), 100003), 100003);

  // Seek, then read at the file pointer; past the end of the file fails.
  HANDLE h = arc.Seek("last.bin");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h, arc.GetFile());
  ASSERT_EQ(arc.ReadChunked(buf.data(), 70001), 70001);
  EXPECT_TRUE(std::equal(a.members.back().data.begin(), a.members.back().data.end(), buf.begin()));
  EXPECT_EQ(arc.ReadChunked(buf.data(), 1), -1);
  ASSERT_NE(arc.Seek("last.bin"), nullptr);
  EXPECT_EQ(arc.ReadChunked(buf.data(), 70002), -1);
  EXPECT_EQ(arc.ReadChunked(buf.data(), 0), -1);

  // Entry access for the sound reader: data base + offset.
  int i = arc.Find("m3.bin");
  const KvaEntry* e = arc.GetEntry(i);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->size, 513u);
  DWORD position = 0;
  ASSERT_TRUE(arc.GetPosition(*e, &position));
  ASSERT_EQ(arc.ReadAt(position + 13, buf.data(), 500), 500);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 500, a.members[3].data.begin() + 13));
  EXPECT_EQ(arc.GetEntry(-1), nullptr);
  EXPECT_EQ(arc.GetEntry(static_cast<int>(arc.GetCount())), nullptr);
}

TEST(CArc, CloseAndReopenKeepTheIndex) {
  ReadArchive a = MakeReadArchive();
  CArc arc;
  EXPECT_EQ(arc.Reopen(), 0);  // no path yet
  ASSERT_EQ(arc.Open(a.path.c_str(), 0), 1);
  EXPECT_EQ(arc.Close(), 1);
  EXPECT_EQ(arc.Find("m1.bin"), -1);  // no open file
  Bytes buf(1000);
  EXPECT_EQ(arc.Read("m1.bin", buf.data(), 1000), -1);
  EXPECT_EQ(arc.Seek("m1.bin"), nullptr);
  EXPECT_EQ(arc.GetCount(), 11u);
  ASSERT_EQ(arc.Reopen(), 1);
  EXPECT_EQ(arc.Read("m1.bin", buf.data(), 1000), 511);
  ASSERT_EQ(unlink(a.path.c_str()), 0);
  EXPECT_EQ(arc.Reopen(), 0);
  EXPECT_EQ(arc.Find("m1.bin"), -1);
}

TEST(CArc, DamagedArchivesAreAbsent) {
  Bytes good = kvatool::BuildKva({{"a.bin", Pattern(100, 1)}, {"b.bin", Pattern(50, 2)}});
  auto with = [&](size_t at, uint32_t v) {
    Bytes b = good;
    PutLe32(b, at, v);
    return b;
  };
  // The fault is said in the author's reports: the file is there, but it is
  // no archive (not "missing").
  struct Case {
    const char* what;
    Bytes bytes;
    const char* fault;
  } cases[] = {
      {"empty file", {}, "shorter than its header"},
      {"short header", Bytes(good.begin(), good.begin() + 272), "shorter than its header"},
      {"header only", Bytes(good.begin(), good.begin() + 273), "its index passes the end of the file"},
      {"index cut short", Bytes(good.begin(), good.begin() + 273 + 60), "its index passes the end of the file"},
      {"index size 0", with(8, 0), "its index is empty"},
      {"index larger than the file", with(8, static_cast<uint32_t>(good.size() - 273 + 1)),
       "its index passes the end of the file"},
      {"index size 4 GB", with(8, 0xFFFFFFFFu), "its index passes the end of the file"},
  };
  ReadArchive valid = MakeReadArchive();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CArc arc;
    // A failed open also drops what an earlier open loaded.
    ASSERT_EQ(arc.Open(valid.path.c_str(), 0), 1);
    const std::string bad = WriteFile("bad.kva", c.bytes);
    EXPECT_EQ(arc.Open(bad.c_str(), 0), 0);
    EXPECT_STREQ(arc.GetPath(), bad.c_str());  // the path tried, for the author's reports
    EXPECT_STREQ(arc.GetOpenFault(), c.fault);
    EXPECT_EQ(arc.GetCount(), 0u);
    EXPECT_EQ(arc.GetFile(), nullptr);
    Bytes buf(200000);
    EXPECT_EQ(arc.Find("a.bin"), -1);
    EXPECT_EQ(arc.Find("m1.bin"), -1);
    EXPECT_EQ(arc.GetSize("m1.bin"), -1);
    EXPECT_EQ(arc.Read("m1.bin", buf.data(), 200000), -1);
    EXPECT_EQ(arc.Seek("m1.bin"), nullptr);
    EXPECT_EQ(arc.Reopen(), 0);
  }
  CArc arc;
  EXPECT_EQ(arc.Open(TempPath("no-such.kva").c_str(), 0), 0);
  EXPECT_EQ(arc.GetPath(), TempPath("no-such.kva"));
  EXPECT_EQ(arc.GetOpenFault(), nullptr);  // not there: no fault of a file
  EXPECT_EQ(arc.Reopen(), 0);
  EXPECT_EQ(arc.Open("", 0), 0);
  EXPECT_EQ(arc.Open(std::string(300, 'a').c_str(), 0), 0);
  EXPECT_EQ(arc.Find("a.bin"), -1);
}

TEST(CArc, EntriesPastTheEndFailToRead) {
  Bytes b = kvatool::BuildKva({{"a.bin", Pattern(100, 1)}, {"b.bin", Pattern(50, 2)}, {"c.bin", Pattern(10, 3)}});
  uint32_t base = 273 + 120;
  size_t end = b.size() - base;
  PutLe32(b, 273 + 40 + 36, 61);                              // b.bin one byte past the end
  PutLe32(b, 273 + 80 + 32, static_cast<uint32_t>(end + 5));  // c.bin wholly past it
  CArc arc;
  ASSERT_EQ(arc.Open(WriteFile("past.kva", b).c_str(), 0), 1);
  Bytes buf(1000);
  EXPECT_EQ(arc.Read("a.bin", buf.data(), 1000), 100);
  EXPECT_EQ(arc.Read("b.bin", buf.data(), 1000), -1);
  EXPECT_EQ(arc.Read("c.bin", buf.data(), 1000), -1);
  EXPECT_EQ(arc.GetSize("b.bin"), 61);
  // What the author's reports say of each.
  EXPECT_EQ(arc.GetOpenFault(), nullptr);
  EXPECT_EQ(arc.GetMemberFault("a.bin"), nullptr);
  EXPECT_STREQ(arc.GetMemberFault("B.BIN"), "it passes the end of the archive");
  EXPECT_STREQ(arc.GetMemberFault("c.bin"), "it passes the end of the archive");
  EXPECT_EQ(arc.GetMemberFault("d.bin"), nullptr);
}

TEST(CArc, IncompleteLastEntryIsIgnored) {
  Bytes b = kvatool::BuildKva({{"a.bin", Pattern(100, 1)}, {"b.bin", Pattern(50, 2)}});
  CArc arc;
  ASSERT_EQ(arc.Open(WriteFile("80.kva", b).c_str(), 0), 1);
  EXPECT_EQ(arc.GetCount(), 2u);
  PutLe32(b, 8, 85);  // the 5 bytes after the index are member bytes
  ASSERT_EQ(arc.Open(WriteFile("85.kva", b).c_str(), 0), 1);
  EXPECT_EQ(arc.GetCount(), 2u);
  Bytes buf(100);
  EXPECT_EQ(arc.Read("b.bin", buf.data(), 100), 50);
}

// Positions are data base + offset: above 2 GB they are read where they lie;
// a sum that passes 4 GB is damage, not a position below it.
TEST(CArc, PositionsAbove2GBAndPast4GB) {
  const uint32_t far = 2415919104u;  // 0x90000000
  Bytes b(273 + 80 + 16, 0);
  PutLe32(b, 4, far);
  PutLe32(b, 8, 80);
  PutEntry(b, 0, "far.bin", 7, 0, 8);
  // 0x90000000 + 0x70000000 + 353 wraps to 353, the bytes after the index.
  PutEntry(b, 1, "wrap.bin", 8, 0x70000000u + 353, 8);
  memcpy(&b[353], "WRAPPED!", 8);
  std::string path = WriteFile("far.kva", b);
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "FAR AWAY", 8, static_cast<off_t>(far)), 8);  // a sparse file
  close(fd);

  CArc arc;
  ASSERT_EQ(arc.Open(path.c_str(), 0), 1);
  char buf[9] = {};
  EXPECT_EQ(arc.Read("far.bin", buf, 8), 8);
  EXPECT_STREQ(buf, "FAR AWAY");
  ASSERT_NE(arc.Seek("far.bin"), nullptr);
  memset(buf, 0, sizeof buf);
  EXPECT_EQ(arc.ReadChunked(buf, 8), 8);
  EXPECT_STREQ(buf, "FAR AWAY");
  // The wrapped member is refused, by read and by seek, and does not read
  // the bytes at its wrapped position.
  memset(buf, 0, sizeof buf);
  EXPECT_EQ(arc.Read("wrap.bin", buf, 8), -1);
  EXPECT_STRNE(buf, "WRAPPED!");
  EXPECT_EQ(arc.Seek("wrap.bin"), nullptr);
  EXPECT_STREQ(arc.GetMemberFault("wrap.bin"), "its position passes 4 GB");
  EXPECT_EQ(arc.GetMemberFault("far.bin"), nullptr);
  DWORD position = 0;
  EXPECT_FALSE(arc.GetPosition(*arc.GetEntry(arc.Find("wrap.bin")), &position));
  // The last byte below 4 GB is still a position.
  KvaEntry edge = *arc.GetEntry(arc.Find("far.bin"));
  edge.offset = 0xFFFFFFFFu - far;
  EXPECT_TRUE(arc.GetPosition(edge, &position));
  EXPECT_EQ(position, 0xFFFFFFFFu);
  edge.offset++;
  EXPECT_FALSE(arc.GetPosition(edge, &position));
  unlink(path.c_str());
}

// Sound channels read members of one archive at once while the main thread
// moves the file pointer.
TEST(CArc, ReadsFromSeveralThreads) {
  ReadArchive a = MakeReadArchive();
  CArc arc;
  ASSERT_EQ(arc.Open(a.path.c_str(), 0), 1);
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      Bytes buf(200000);
      for (int round = 0; round < 30; round++) {
        const auto& m = a.members[static_cast<size_t>((t * 3 + round) % 9)];
        int i = arc.Find(m.name.c_str());
        const KvaEntry* e = arc.GetEntry(i);
        DWORD position = 0;
        if (e == nullptr || !arc.GetPosition(*e, &position) ||
            arc.ReadAt(position, buf.data(), e->size) != static_cast<int>(m.data.size()) ||
            !std::equal(m.data.begin(), m.data.end(), buf.begin())) {
          bad++;
        }
        if (arc.Read(m.name.c_str(), buf.data(), 200000) != static_cast<int>(m.data.size()) ||
            !std::equal(m.data.begin(), m.data.end(), buf.begin())) {
          bad++;
        }
      }
    });
  }
  for (int round = 0; round < 200; round++) arc.Seek(a.members[static_cast<size_t>(round % 9)].name.c_str());
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
