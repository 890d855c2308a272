// Files of the folder "save" are replaced whole: a process killed while it
// writes one over and over leaves the old content or the new, never a mixture.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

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

// A longer new file that a kill left behind is made empty before it is
// written: the file is exactly the new bytes, and nothing is left beside it.
TEST(SavedFile, ALeftoverNewFileIsWrittenFromEmpty) {
  char pattern[] = "/tmp/kiv_saved_file_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern, path = dir + "/global.dat";
  struct Cleanup {
    std::string dir;
    ~Cleanup() { fs::remove_all(dir); }
  } cleanup{dir};
  std::ofstream(path + ".new", std::ios::binary) << std::string(5000, 'x');
  ASSERT_TRUE(WriteSavedFile(path, "short", 5));
  EXPECT_EQ(ReadAll(path), "short");
  EXPECT_FALSE(fs::exists(path + ".new"));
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::permissions(dir + "/outside.txt", c.readOnly ? fs::perms::owner_read : fs::perms::owner_all);
    fs::remove(path);
    fs::create_symlink(c.target, path + ".new");
    ASSERT_TRUE(WriteSavedFile(path, "settings", 8));
    EXPECT_EQ(ReadAll(path), "settings");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".new")));
    EXPECT_EQ(ReadAll(dir + "/outside.txt"), "outside");
    EXPECT_TRUE(fs::is_empty(dir + "/outside"));
  }
}

}  // namespace
