// A picture exported by the script's "bmp" command is whole or not there:
// the program, exporting large pictures one after the other, is killed
// (SIGKILL) at a different moment in each of many runs, and after every
// kill each file of "save/bmp" is a whole copy of its picture; only a new
// file of the writer's own beside it may be cut. A later run exports what
// the kills left undone, and removes what they left beside.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"
#include "tools/imagegen/image_write.h"

namespace {

constexpr int kPictures = 16;

std::string PictureName(int i) {
  char name[16];
  snprintf(name, sizeof name, "big%02d.bmp", i);
  return name;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* e = readdir(dir))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  closedir(dir);
  return names;
}

// The picture whose new file the name is: "NAME.<16 hexadecimal figures>.new".
std::string NewFileOf(const std::string& name) {
  const size_t tag = 1 + 16 + 4;
  if (name.size() <= tag || name.compare(name.size() - 4, 4, ".new") != 0 || name[name.size() - tag] != '.') return "";
  for (size_t i = name.size() - tag + 1; i < name.size() - 4; i++)
    if (!isxdigit(static_cast<unsigned char>(name[i]))) return "";
  return name.substr(0, name.size() - tag);
}

TEST(KilledExports, AnExportIsWholeOrNotThereAfterAKillAtAnyMoment) {
  std::string start = "::START\n";
  for (int i = 0; i < kPictures; i++) start += "bmp(\"" + PictureName(i) + "\")\n";
  start += "wait(60000)\n::END\n";
  KivOptions o;
  o.gameDir = GameWithStart("killed-exports", start);
  ASSERT_FALSE(::testing::Test::HasFailure());
  // 800 x 600 pictures of 24 bits (1,440,054 bytes), each its own.
  std::map<std::string, std::string> pictures;
  for (int i = 0; i < kPictures; i++) {
    imagegen::Picture p(800, 600);
    for (int y = 0; y < 600; y++)
      for (int x = 0; x < 800; x++) p.At(x, y) = imagegen::Argb(255, (x + i * 16) & 255, (y + i * 8) & 255, i * 15);
    const imagegen::Bytes bytes = imagegen::WriteBmp24(p);
    pictures[PictureName(i)] = std::string(bytes.begin(), bytes.end());
    std::ofstream(o.gameDir + "/GRP/" + PictureName(i), std::ios::binary) << pictures[PictureName(i)];
  }
  const std::string bmp = o.gameDir + "/save/bmp";
  // Every file there is a whole picture, or a new file beside one.
  auto expectWhole = [&](const std::string& when) {
    for (const std::string& name : Entries(bmp)) {
      if (pictures.count(name)) {
        EXPECT_TRUE(ReadFile(bmp + "/" + name) == pictures[name]) << when << ": " << name << " is cut, "
                                                                  << ReadFile(bmp + "/" + name).size() << " bytes";
      } else {
        EXPECT_TRUE(pictures.count(NewFileOf(name))) << when << ": " << name << " in the folder";
      }
    }
  };

  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds; round++) {
    const std::string when = "after the kill of run " + std::to_string(round);
    // The pictures the last run exported whole go, so that this run
    // exports them again; what the kill left beside them stays.
    for (const std::string& name : Entries(bmp)) {
      if (pictures.count(name)) {
        ASSERT_EQ(remove((bmp + "/" + name).c_str()), 0);
      }
    }
    KivProcess p = StartKiv("killed-exports-" + std::to_string(round), "wait 20000\nend\n", o);
    // The exports are under way once the first is there; then the kill
    // comes after a delay that differs from run to run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    struct stat st;
    while (stat((bmp + "/" + PictureName(0)).c_str(), &st) != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 7 % kRounds * 15));
    kill(p.pid, SIGKILL);
    KivRun r = WaitKiv(p, 60);
    EXPECT_TRUE(r.exitCode == 128 + SIGKILL || r.exitCode == 0) << when << ": exit " << r.exitCode << "\n" << r.log;
    expectWhole(when);
    if (::testing::Test::HasFailure()) return;
  }

  // A run that is not killed exports every picture whole and leaves nothing
  // beside them.
  KivRun r = RunKiv("killed-exports-last", "wait 20000\nend\n", o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(WithPrefix(r.log, "box ").empty()) << r.log;
  expectWhole("after the last run");
  EXPECT_EQ(Entries(bmp).size(), pictures.size());
}

}  // namespace
