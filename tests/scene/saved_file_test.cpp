// Files of the folder "save" are replaced whole: a process killed while it
// writes one over and over leaves the old content or the new, never a mixture.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "scene/saved_file.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SavedFile, AKillAtAnyMomentLeavesTheOldFileOrTheNewWhole) {
  char pattern[] = "/tmp/kiv_saved_file_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern, path = dir + "/file101c.dat";
  struct Cleanup {
    std::string dir;
    ~Cleanup() { fs::remove_all(dir); }
  } cleanup{dir};
  // Two contents of different lengths (a thumbnail's and less) whose bytes
  // tell where they came from.
  std::string a(480000, 0), b(300000, 0);
  for (size_t i = 0; i < a.size(); i++) a[i] = (char)('A' + i % 7);
  for (size_t i = 0; i < b.size(); i++) b[i] = (char)('a' + i % 5);
  ASSERT_TRUE(WriteSavedFile(path, a.data(), a.size()));
  ASSERT_EQ(ReadAll(path), a);

  std::mt19937 random(20240611);
  for (int round = 0; round < 50; round++) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (unsigned n = 0;; n++) {
        const std::string& next = n % 2 ? a : b;
        WriteSavedFile(path, next.data(), next.size());
      }
    }
    usleep(random() % 60000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string now = ReadAll(path);
    ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes, neither file";
  }
  // The writer still works after all that, and writes exactly its bytes.
  ASSERT_TRUE(WriteSavedFile(path, b.data(), b.size()));
  EXPECT_EQ(ReadAll(path), b);
}

// The new and old files that killed writers left beside a file (each
// writer's names are its own) are removed when the file is written next,
// and the file is exactly the new bytes; other names are left alone.
TEST(SavedFile, LeftoversOfKilledWritersAreRemoved) {
  char pattern[] = "/tmp/kiv_saved_file_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern, path = dir + "/global.dat";
  struct Cleanup {
    std::string dir;
    ~Cleanup() { fs::remove_all(dir); }
  } cleanup{dir};
  const std::string leftovers[] = {NewSavedFileName(path), path + ".0123456789abcdef.new",
                                   path + ".fedcba9876543210.old"};
  for (const std::string& leftover : leftovers) std::ofstream(leftover, std::ios::binary) << std::string(5000, 'x');
  std::ofstream(path + ".keep") << "kept";
  std::ofstream(dir + "/readal.dat.0123456789abcdef.new") << "another file's";
  ASSERT_TRUE(WriteSavedFile(path, "short", 5));
  EXPECT_EQ(ReadAll(path), "short");
  for (const std::string& leftover : leftovers) EXPECT_FALSE(fs::exists(leftover)) << leftover;
  EXPECT_EQ(ReadAll(path + ".keep"), "kept");
  EXPECT_TRUE(fs::exists(dir + "/readal.dat.0123456789abcdef.new"));
}

// Whatever lies at the new file's name is never written through: a link
// planted there, to a file or a folder outside or to nothing, is removed and
// the new file made in its place; what it points at stays as it was, and
// the file written is a file, not the link.
TEST(SavedFile, ALinkAtTheNewFilesNameIsNotWrittenThrough) {
  char pattern[] = "/tmp/kiv_saved_file_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern, save = dir + "/save", path = save + "/system.dat";
  struct Cleanup {
    std::string dir;
    ~Cleanup() {
      std::error_code ec;
      fs::permissions(dir + "/outside.txt", fs::perms::owner_all, ec);
      fs::remove_all(dir);
    }
  } cleanup{dir};
  fs::create_directories(save);
  fs::create_directories(dir + "/outside");
  std::ofstream(dir + "/outside.txt") << "outside";
  const struct {
    const char* what;
    std::string target;
    bool readOnly;
  } cases[] = {
      {"a file outside", dir + "/outside.txt", false},
      {"a read-only file outside", dir + "/outside.txt", true},
      {"a folder outside", dir + "/outside", false},
      {"nothing", dir + "/missing", false},
  };
  // At the writer's own new file's name, or at that of another writer's.
  for (const std::string& at : {NewSavedFileName(path), path + ".0123456789abcdef.new"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + at);
      fs::permissions(dir + "/outside.txt", c.readOnly ? fs::perms::owner_read : fs::perms::owner_all);
      fs::remove(path);
      fs::create_symlink(c.target, at);
      ASSERT_TRUE(WriteSavedFile(path, "settings", 8));
      EXPECT_EQ(ReadAll(path), "settings");
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
      // The writer's own name is free again; another's is left as a
      // leftover would be (a link to nothing is not seen in the folder).
      if (at == NewSavedFileName(path) || c.target != dir + "/missing") {
        EXPECT_FALSE(fs::exists(fs::symlink_status(at)));
      }
      EXPECT_EQ(ReadAll(dir + "/outside.txt"), "outside");
      EXPECT_TRUE(fs::is_empty(dir + "/outside"));
      fs::remove(at);
    }
  }
}

// A folder of its own for one test, removed at its end.
struct TempFolder {
  TempFolder() {
    char pattern[] = "/tmp/kiv_saved_file_XXXXXX";
    path = mkdtemp(pattern) ? pattern : "";
  }
  ~TempFolder() { fs::remove_all(path); }
  std::string path;
};

// Holds the lock of the folder's lock file as a writer holds it, through a
// descriptor of its own (so, for the writer, another process).
struct HeldLock {
  explicit HeldLock(const std::string& folder) {
    fd = open((folder + "/save.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_OFD_SETLKW, &fl) != 0) ADD_FAILURE() << "the lock is not held";
  }
  ~HeldLock() { Release(); }
  void Release() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int fd = -1;
};

// A process that holds the folder's lock until it is killed; -1 when it
// could not take it.
pid_t HoldLockInAnotherProcess(const std::string& folder) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t holder = fork();
  if (holder == 0) {
    HeldLock lock(folder);
    if (write(ready[1], "x", 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char c;
  const bool held = holder > 0 && read(ready[0], &c, 1) == 1;
  close(ready[0]);
  close(ready[1]);
  return held ? holder : -1;
}

// Two writers replace the same set of two files (a saved game and its
// thumbnail) over and over, each with its own content. Whenever the folder's
// lock can be had, the two files are one writer's set, whole; and at the end
// nothing is left beside them but the lock file.
TEST(SavedFile, TwoWritersOfOneSetNeverInterleave) {
  TempFolder dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string game = dir.path + "/file01.dat", thumb = dir.path + "/file01c.dat";
  struct Side {
    std::string game, thumb;
  };
  const Side sides[2] = {{std::string(3000, 'A'), std::string(480000, 'a')},
                         {std::string(2000, 'B'), std::string(480000, 'b')}};
  constexpr int kWrites = 100;
  pid_t writers[2];
  for (int w = 0; w < 2; w++) {
    writers[w] = fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      const SavedFileImage set[] = {{game, sides[w].game.data(), sides[w].game.size()},
                                    {thumb, sides[w].thumb.data(), sides[w].thumb.size()}};
      int failed = 0;
      for (int i = 0; i < kWrites; i++) failed += !WriteSavedFiles(set);
      _exit(failed);
    }
  }
  int seen = 0;
  for (;;) {
    int status = 0;
    const bool running = waitpid(writers[0], &status, WNOHANG) == 0 || waitpid(writers[1], &status, WNOHANG) == 0;
    {
      HeldLock lock(dir.path);
      const std::string g = ReadAll(game), t = ReadAll(thumb);
      if (!g.empty() || !t.empty()) {
        seen++;
        ASSERT_TRUE((g == sides[0].game && t == sides[0].thumb) || (g == sides[1].game && t == sides[1].thumb))
            << "a game of " << g.size() << " bytes with a thumbnail of " << t.size() << " (" << t.substr(0, 1) << ")";
      }
    }
    if (!running) break;
    usleep(500);
  }
  for (pid_t w : writers) {
    int status = 0;
    if (waitpid(w, &status, 0) == w) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writes failed";
    }
  }
  EXPECT_GT(seen, 0);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"file01.dat", "file01c.dat", "save.lock"}));
}

// A writer waits while another holds the folder's lock and writes once it
// is let go; a lock whose holder was killed holds no one up, nor does the
// lock file it left.
TEST(SavedFile, AWriterWaitsItsTurnAndADeadHolderHoldsNoOne) {
  TempFolder dir;
  const std::string path = dir.path + "/system.dat";
  {
    HeldLock lock(dir.path);
    std::atomic<bool> done{false};
    std::thread writer([&] {
      EXPECT_TRUE(WriteSavedFile(path, "settings", 8));
      done = true;
    });
    usleep(200000);
    EXPECT_FALSE(done) << "written under another's lock";
    EXPECT_FALSE(fs::exists(path));
    lock.Release();
    writer.join();
    EXPECT_EQ(ReadAll(path), "settings");
  }
  const pid_t holder = HoldLockInAnotherProcess(dir.path);
  ASSERT_GT(holder, 0);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(fs::exists(dir.path + "/save.lock"));
  EXPECT_TRUE(WriteSavedFile(path, "again", 5));
  EXPECT_EQ(ReadAll(path), "again");
}

// The monotonic clock in seconds.
double Seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

// A holder of the folder's lock that never lets go (a copy stopped in the
// middle of a save; anyone who could read an older lock file) holds a
// writer for a few seconds, not for ever: the write then fails, the old
// file is whole and nothing is left beside it. The lock file a writer makes
// is open to the user alone in a folder of the user's own, and one of the
// user's that was open to more is narrowed so.
TEST(SavedFile, ALockThatIsNeverLetGoFailsTheWriteInAFewSeconds) {
  TempFolder dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  const std::string path = dir.path + "/system.dat", lock = dir.path + "/save.lock";
  ASSERT_TRUE(WriteSavedFile(path, "old", 3));
  struct stat st {};
  ASSERT_EQ(stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
  const pid_t holder = HoldLockInAnotherProcess(dir.path);
  ASSERT_GT(holder, 0);
  const double start = Seconds();
  EXPECT_FALSE(WriteSavedFile(path, "new", 3));
  const double waited = Seconds() - start;
  EXPECT_GE(waited, 2.5);
  EXPECT_LE(waited, 6.0);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(ReadAll(path), "old");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"save.lock", "system.dat"}));
  ASSERT_EQ(stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A lock file that is not a file (a link to a file outside, a FIFO, a
// folder) is neither followed nor waited on: the write fails, the old file
// stays, and nothing outside changes.
TEST(SavedFile, ALockFileThatIsNoFileFailsTheWrite) {
  TempFolder dir;
  const std::string save = dir.path + "/save", path = save + "/system.dat", lock = save + "/save.lock";
  fs::create_directories(save);
  std::ofstream(path) << "old";
  const struct {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"a link to a file outside", [&] { fs::create_symlink(dir.path + "/outside", lock); }},
      {"a link to nothing", [&] { fs::create_symlink(dir.path + "/outside", lock); }},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0); }},
      {"a folder", [&] { fs::create_directories(lock); }},
  };
  std::ofstream(dir.path + "/outside") << "outside";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "a link to nothing") fs::remove(dir.path + "/outside");
    c.plant();
    EXPECT_FALSE(WriteSavedFile(path, "new", 3));
    EXPECT_EQ(ReadAll(path), "old");
    fs::remove_all(lock);
  }
  EXPECT_FALSE(fs::exists(dir.path + "/outside"));
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(save)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"system.dat"});
}

// A file made only where none is: written whole under the folder's lock, or
// kept as it is when one is there (a link too, never followed).
TEST(SavedFile, ANewFileNeverReplacesOneThatIsThere) {
  TempFolder dir;
  const std::string bmp = dir.path + "/bmp", path = bmp + "/pic.bmp";
  fs::create_directories(bmp);
  EXPECT_EQ(WriteNewSavedFile(path, "first", 5, dir.path + "/"), NewSavedFile::kWritten);
  EXPECT_EQ(WriteNewSavedFile(path, "second", 6, dir.path + "/"), NewSavedFile::kThere);
  EXPECT_EQ(ReadAll(path), "first");
  fs::create_symlink(dir.path + "/outside.bmp", bmp + "/link.bmp");
  EXPECT_EQ(WriteNewSavedFile(bmp + "/link.bmp", "third", 5, dir.path + "/"), NewSavedFile::kThere);
  EXPECT_FALSE(fs::exists(dir.path + "/outside.bmp"));
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(bmp)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"link.bmp", "pic.bmp"}));
  EXPECT_TRUE(fs::exists(dir.path + "/save.lock"));
}

// What a writer killed at each step of a set's replacement leaves (the
// writers before this one, which put the thumbnail in place before the game,
// among them) is finished or undone by what its files show: the slot is
// then its old game and thumbnail or its new ones, and nothing is left
// beside them. Whether the set was complete shows in the game's new file:
// while it is there, the game never took its name.
TEST(SavedFile, WhatAKilledWriterLeftIsFinishedOrUndoneWhole) {
  TempFolder dir;
  const std::string game = dir.path + "/file01.dat", thumb = dir.path + "/file01c.dat";
  const std::string settings = dir.path + "/system.dat";
  const std::string tag = ".0123456789abcdef";
  const std::string oldGame = "old game", oldThumb(4000, 'o'), newGame = "new game!", newThumb(4000, 'n');
  using Files = std::map<std::string, std::string>;
  const Files oldPair = {{"file01.dat", oldGame}, {"file01c.dat", oldThumb}};
  const Files newPair = {{"file01.dat", newGame}, {"file01c.dat", newThumb}};
  const struct {
    const char* step;
    Files left;
    Files whole;
  } cases[] = {
      {"the game's new file half written", {{"file01.dat", oldGame}, {"file01c.dat", oldThumb},
                                            {"file01.dat" + tag + ".new", "new"}}, oldPair},
      {"the thumbnail's new file half written", {{"file01.dat", oldGame}, {"file01c.dat", oldThumb},
                                                 {"file01.dat" + tag + ".new", newGame},
                                                 {"file01c.dat" + tag + ".new", "nnn"}}, oldPair},
      {"the old thumbnail put aside", {{"file01.dat", oldGame}, {"file01c.dat" + tag + ".old", oldThumb},
                                       {"file01.dat" + tag + ".new", newGame},
                                       {"file01c.dat" + tag + ".new", newThumb}}, oldPair},
      {"the game in place", {{"file01.dat", newGame}, {"file01c.dat" + tag + ".old", oldThumb},
                             {"file01c.dat" + tag + ".new", newThumb}}, newPair},
      {"the thumbnail in place", {{"file01.dat", newGame}, {"file01c.dat", newThumb},
                                  {"file01c.dat" + tag + ".old", oldThumb}}, newPair},
      {"an older writer's thumbnail in place before its game",
       {{"file01.dat", oldGame}, {"file01c.dat", newThumb}, {"file01c.dat" + tag + ".old", oldThumb},
        {"file01.dat" + tag + ".new", newGame}}, oldPair},
      {"an empty slot's new files written", {{"file01.dat" + tag + ".new", newGame},
                                             {"file01c.dat" + tag + ".new", newThumb}}, {}},
      {"an empty slot's game in place", {{"file01.dat", newGame}, {"file01c.dat" + tag + ".new", newThumb}},
       newPair},
      {"a file of its own half written", {{"system.dat", "settings"}, {"system.dat" + tag + ".new", "set"}},
       {{"system.dat", "settings"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    for (const auto& e : fs::directory_iterator(dir.path)) fs::remove_all(e.path());
    for (const auto& [name, bytes] : c.left) std::ofstream(dir.path + "/" + name, std::ios::binary) << bytes;
    const std::vector<std::vector<std::string>> sets = {{game, thumb}, {settings}};
    CompleteSavedFileSets(sets);
    Files now;
    for (const auto& e : fs::directory_iterator(dir.path))
      if (e.path().filename() != "save.lock") now[e.path().filename().string()] = ReadAll(e.path().string());
    EXPECT_EQ(now, c.whole);
  }
}

}  // namespace
