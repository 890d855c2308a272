// The folder "save" survives a kill: the program, saving one slot over and
// over, is killed (SIGKILL) at a different moment in each of many runs, and
// after every kill each file there is one of the versions the program
// writes, whole. Each run starts from what the one before left, and at the
// end the load screen takes the saved game without a complaint.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"
#include "e2e/two_sides.h"

namespace {

using Bytes = std::string;

// The file a writer's new or old file ("NAME.<16 hexadecimal figures of
// the writer>.new" or ".old") stands beside, or the name itself.
std::string BesideOf(const std::string& name) {
  const size_t tag = 1 + 16 + 4;
  if (name.size() <= tag || name[name.size() - tag] != '.') return name;
  const std::string suffix = name.substr(name.size() - 4);
  if (suffix != ".new" && suffix != ".old") return name;
  for (size_t i = name.size() - tag + 1; i < name.size() - 4; i++)
    if (!isxdigit(static_cast<unsigned char>(name[i]))) return name;
  return name.substr(0, name.size() - tag);
}

// Every file of the folder is one of its versions, whole; what else is
// there is only the writers' lock file, and a new file, or an old one kept
// aside while a saved game and its thumbnail were replaced, that a kill left
// beside one of them.
void ExpectWhole(const std::string& save, const std::map<std::string, std::set<Bytes>>& versions,
                 const std::string& when) {
  DIR* dir = opendir(save.c_str());
  ASSERT_NE(dir, nullptr) << when;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  closedir(dir);
  for (const std::string& name : names) {
    if (name == "save.lock") continue;
    const std::string base = BesideOf(name);
    EXPECT_TRUE(versions.count(base)) << when << ": " << name << " in the folder";
    if (base != name || !versions.count(name)) continue;
    const Bytes bytes = ReadFile(save + "/" + name);
    EXPECT_TRUE(versions.at(name).count(bytes)) << when << ": " << name << " (" << bytes.size()
                                                << " bytes) is none of its versions";
  }
}

bool HasFailureBox(const std::string& log) {
  return log.find("に失敗しました") != std::string::npos;
}

struct FileStamp {
  bool exists = false;
  ino_t inode = 0;
  int64_t changed = 0;
  off_t size = 0;
  bool operator!=(const FileStamp& o) const {
    return exists != o.exists || inode != o.inode || changed != o.changed || size != o.size;
  }
};

FileStamp Stamp(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {true, st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, st.st_size};
}

// The versions of the saved game and its thumbnail: those of a run of the
// game in `o` (made here) that saves side A into slot 1 and side B into
// slot 2, and ends.
struct Sides {
  Bytes gameA, gameB, thumbA, thumbB;
};
void SaveBothSides(const std::string& name, KivOptions* o, Sides* sides) {
  o->gameDir = GameWithStart(name, TwoSidesStart(false));
  ASSERT_FALSE(::testing::Test::HasFailure());
  KivRun reference = RunKiv(name + "-reference", kAfterLogo + SaveIn(0) + SaveIn(1) + "end\n", *o);
  ASSERT_EQ(reference.exitCode, 0) << reference.log;
  ASSERT_FALSE(HasFailureBox(reference.log)) << reference.log;
  const std::string refSave = reference.gameDir + "/save/";
  *sides = {ReadFile(refSave + "file01.dat"), ReadFile(refSave + "file02.dat"), ReadFile(refSave + "file01c.dat"),
            ReadFile(refSave + "file02c.dat")};
  // The two sides' files differ, the saved games in length too (a write
  // over a longer file must not leave its tail).
  ASSERT_NE(sides->gameA.size(), sides->gameB.size());
  ASSERT_FALSE(sides->gameA.empty() || sides->gameB.empty());
  ASSERT_EQ(sides->thumbA.size(), 400u * 300 * 4);
  ASSERT_EQ(sides->thumbB.size(), 400u * 300 * 4);
  ASSERT_TRUE(sides->thumbA != sides->thumbB);
}

TEST(KilledSaves, EveryFileIsOneWholeVersionAfterAKillAtAnyMoment) {
  KivOptions o;
  Sides sides;
  SaveBothSides("killed-saves", &o, &sides);
  if (::testing::Test::HasFailure()) return;
  const Bytes &gameA = sides.gameA, &gameB = sides.gameB, &thumbA = sides.thumbA, &thumbB = sides.thumbB;

  const Bytes end("RF\0\0", 4), mode = IntGlobal("Mode01", 1);
  std::map<std::string, std::set<Bytes>> versions = {
      {"file01.dat", {gameA, gameB}},
      {"file01c.dat", {thumbA, thumbB}},
      // Made at the first start, then with the content flag, then with
      // each side's text.
      {"global.dat",
       {end, mode + end, mode + TextGlobal("pad", kShortSide) + end, mode + TextGlobal("pad", kLongSide) + end}},
      // Made empty at the first start; then the furthest line reached.
      {"readal.dat", {""}},
      {"system.dat", {DefaultSettings()}},
  };
  for (int line = 1; line <= 30; line++) versions["readal.dat"].insert(TwoSidesMarks(line));

  // The runs that are killed, one after the other in the same copy of the
  // game, from an empty folder "save".
  const std::string save = o.gameDir + "/save";
  ASSERT_EQ(system(("rm -rf '" + save + "'").c_str()), 0);
  std::string saves = kAfterLogo;
  for (int i = 0; i < 60; i++) saves += SaveIn(0);
  saves += "end\n";
  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds; round++) {
    const std::string when = "after the kill of run " + std::to_string(round);
    const FileStamp before = Stamp(save + "/file01c.dat");
    KivProcess p = StartKiv("killed-saves-" + std::to_string(round), saves, o);
    // The saves are under way once a thumbnail has been written; then the
    // kill comes after a delay that differs from run to run (spread over
    // more than one save's time), and lands wherever the program is then.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool saving = false;
    while (!(saving = Stamp(save + "/file01c.dat") != before) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(saving) << when << ": no save was made";
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 7 % kRounds * 75));
    kill(p.pid, SIGKILL);
    KivRun r = WaitKiv(p, 60);
    // Killed, or done with the scenario first.
    EXPECT_TRUE(r.exitCode == 128 + SIGKILL || r.exitCode == 0) << when << ": exit " << r.exitCode << "\n" << r.log;
    // What the run found at start loaded without a complaint.
    EXPECT_FALSE(HasFailureBox(r.log)) << when << "\n" << r.log;
    ExpectWhole(save, versions, when);
    if (::testing::Test::HasFailure()) return;
  }

  // What the kills left opens in the load screen and the slot is taken
  // without a complaint, and every file stays whole. (The captions are no
  // proof of which side loaded: a run over either side logs the same ones.)
  const Bytes last = ReadFile(save + "/file01.dat");
  ASSERT_TRUE(last == gameA || last == gameB);
  ASSERT_TRUE(WriteScript(o.gameDir + "/txt/START.TXT", TwoSidesStart(true)));
  KivRun loaded = RunKiv("killed-saves-load",
                         std::string(kAfterLogo) + "click left 201 389\nwait 300\nclick left 324 338\nwait 1000\n" +
                             "click right\nwait 300\nend\n",
                         o);
  EXPECT_EQ(loaded.exitCode, 0) << loaded.log;
  EXPECT_FALSE(HasFailureBox(loaded.log)) << loaded.log;
  ExpectWhole(save, versions, "after the load");
}

// Holds the lock that the program's writers take on a save folder (its lock
// file's first byte, exclusive): while it is held no writer replaces a file
// there, so what is read is what the last writer left.
class SaveFolderLock {
 public:
  explicit SaveFolderLock(const std::string& save) {
    fd_ = open((save + "/save.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLKW, &fl) == 0;
  }
  ~SaveFolderLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool Held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// Two copies of the game on one save folder (two users of one game folder,
// two machines on a shared one: each its own lock folder), each saving its
// two sides into slot 1, 50 times. Whenever the writers' lock can be had,
// the slot is one save, whole: a game and its own thumbnail. No save fails.
TEST(SharedSaveFolder, TwoCopiesSavingIntoOneSlotLeaveItWholeAfterEverySave) {
  KivOptions o;
  Sides sides;
  SaveBothSides("shared-save", &o, &sides);
  if (::testing::Test::HasFailure()) return;
  const Bytes &gameA = sides.gameA, &gameB = sides.gameB, &thumbA = sides.thumbA, &thumbB = sides.thumbB;
  const std::string save = o.gameDir + "/save";
  ASSERT_EQ(system(("rm -rf '" + save + "'").c_str()), 0);

  std::string saves = kAfterLogo;
  for (int i = 0; i < 50; i++) saves += SaveIn(0);
  saves += "end\n";
  KivProcess copies[] = {StartKiv("shared-save-1", saves, o), StartKiv("shared-save-2", saves, o)};
  // Each look at the slot under the lock: both files there, one save's.
  int looks = 0, whole = 0;
  std::set<Bytes> seen;
  // (Until each has logged its exit; they are reaped by WaitKiv.)
  auto running = [&] {
    for (const KivProcess& p : copies)
      if (WithPrefix(ReadFile(p.logPath), "exit ").empty()) return true;
    return false;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(150);
  while (running() && std::chrono::steady_clock::now() < deadline) {
    {
      SaveFolderLock lock(save);
      ASSERT_TRUE(lock.Held() || errno == ENOENT);  // (not before the first start has made the folder)
      const Bytes game = ReadFile(save + "/file01.dat"), thumb = ReadFile(save + "/file01c.dat");
      if (!game.empty() || !thumb.empty()) {
        looks++;
        const bool one = (game == gameA && thumb == thumbA) || (game == gameB && thumb == thumbB);
        whole += one;
        EXPECT_TRUE(one) << "look " << looks << ": a game of " << game.size() << " bytes ("
                         << (game == gameA ? "A" : game == gameB ? "B" : "neither") << ") with a thumbnail of "
                         << thumb.size() << " (" << (thumb == thumbA ? "A" : thumb == thumbB ? "B" : "neither") << ")";
        if (one) seen.insert(game);
        if (!one) break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  for (const KivProcess& p : copies) {
    KivRun r = WaitKiv(p, 60);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_FALSE(HasFailureBox(r.log)) << r.log;
    EXPECT_TRUE(WithPrefix(r.log, "box ").empty()) << r.log;
  }
  EXPECT_GT(looks, 0);
  EXPECT_EQ(seen.size(), 2u);  // both sides were seen in the slot
  const Bytes game = ReadFile(save + "/file01.dat"), thumb = ReadFile(save + "/file01c.dat");
  EXPECT_TRUE((game == gameA && thumb == thumbA) || (game == gameB && thumb == thumbB));
  // Nothing of either writer is left beside the files.
  DIR* dir = opendir(save.c_str());
  ASSERT_NE(dir, nullptr);
  std::set<std::string> names;
  while (dirent* e = readdir(dir))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
  closedir(dir);
  EXPECT_EQ(names, (std::set<std::string>{"file01.dat", "file01c.dat", "global.dat", "readal.dat", "save.lock",
                                          "system.dat"}));
}

// Whether a process waits for the lock of the file with this inode (a
// blocked waiter's line in /proc/locks).
bool SomeoneWaitsFor(ino_t inode) {
  const std::string needle = ":" + std::to_string(inode) + " ";
  for (const std::string& line : Lines(ReadFile("/proc/locks")))
    if (line.find("->") != std::string::npos && line.find(needle) != std::string::npos) return true;
  return false;
}

// Another process holds the writers' lock of the save folder and never lets
// go (a second copy stopped in the middle of a save): the save waits a few
// seconds, then fails with its box and leaves the slot whole; the game goes
// on. A request of the system to end the program during such a wait is
// served at once: the save fails, the session ends, and the writes of the
// shutdown, which cannot have the lock either, are not waited for long.
TEST(SharedSaveFolder, ALockThatAnotherNeverLetsGoFailsTheSaveInSecondsAndTheEndIsServed) {
  // A game that writes nothing but its saves (no globals): the save screen
  // over and over.
  KivOptions o;
  o.gameDir = GameWithStart("held-lock", "::START\nsaveenable\nloadenable\nfloat(0)\nmemo(\"held\")\n"
                                         "fill(0, 160, 0)\nud(0)\n^wh(1 == 1)\nfloat(1)\n^endw\n");
  const std::string saves = std::string(kAfterLogo) + SaveIn(0);
  KivRun first = RunKiv("held-lock-first", saves + "end\n", o);
  ASSERT_EQ(first.exitCode, 0) << first.log;
  const std::string save = o.gameDir + "/save";
  const FileStamp game = Stamp(save + "/file01.dat"), thumb = Stamp(save + "/file01c.dat");
  ASSERT_TRUE(game.exists && thumb.exists);
  struct stat st {};
  ASSERT_EQ(stat((save + "/save.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);  // (only its user could hold it)
  const std::string failed = "box 確認 | セーブに失敗しました。 -> IDOK";
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  };
  auto waitFor = [](const std::function<bool()>& done, double limit) {
    const auto start = Clock::now();
    while (!done() && std::chrono::duration<double>(Clock::now() - start).count() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
  };
  // The lock is taken once the start has written the globals (the content
  // flag is one), with a second of real time to spare before the save.
  o.env["KIV_CLOCK"] = "real";
  for (const bool ended : {false, true}) {
    SCOPED_TRACE(ended ? "ended while it waits" : "let go after the save failed");
    const FileStamp globals = Stamp(save + "/global.dat");
    KivProcess p = StartKiv(ended ? "held-lock-ended" : "held-lock",
                            std::string(kAfterLogo) + "wait 1500\n" + SaveIn(0) + "wait 60000\nend\n", o);
    ASSERT_TRUE(waitFor([&] { return Stamp(save + "/global.dat") != globals; }, 60)) << "no globals written";
    auto lock = std::make_unique<SaveFolderLock>(save);
    ASSERT_TRUE(lock->Held());
    ASSERT_TRUE(waitFor([&] { return SomeoneWaitsFor(st.st_ino); }, 60)) << "the save never waited for the lock";
    const auto waiting = Clock::now();
    if (ended) {
      kill(p.pid, SIGTERM);
      KivRun r = WaitKiv(p, 60);
      EXPECT_LT(seconds(waiting), 3.0);
      EXPECT_EQ(r.exitCode, 0) << r.log;
      EXPECT_EQ(Boxes(r.log),
                (std::vector<std::string>{failed, "box 確認 | 既読情報のセーブに失敗しました。 -> IDOK",
                                          "box 確認 | システム情報のセーブに失敗しました。 -> IDOK"}))
          << r.log;
      EXPECT_TRUE(Has(r.log, "session end")) << r.log;
    } else {
      ASSERT_TRUE(waitFor([&] { return Has(ReadFile(p.logPath), failed); }, 60)) << ReadFile(p.logPath);
      EXPECT_GT(seconds(waiting), 2.0);
      EXPECT_LT(seconds(waiting), 8.0);
      lock.reset();
      kill(p.pid, SIGTERM);
      KivRun r = WaitKiv(p, 60);
      EXPECT_EQ(r.exitCode, 0) << r.log;
      // The shutdown's writes, once the lock was let go, were made.
      EXPECT_EQ(Boxes(r.log), std::vector<std::string>{failed}) << r.log;
    }
    EXPECT_FALSE(Stamp(save + "/file01.dat") != game);
    EXPECT_FALSE(Stamp(save + "/file01c.dat") != thumb);
  }
}

}  // namespace
