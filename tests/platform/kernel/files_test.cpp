// Files: the path resolver, dispositions, share modes, byte-range locks,
// the file pointer, reads and writes, and folder listings.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <future>
#include <set>
#include <thread>

#include "kernel_test_util.h"
#include "platform/internal/end_request.h"
#include "platform/internal/program_folder.h"
#include "platform/kernel/internal.h"

namespace {

using kiv_test::Exists;
using kiv_test::ReadText;
using kiv_test::Sjis;
using kiv_test::TempDir;
using kiv_test::WriteText;

constexpr DWORD kJunkError = 12345;

HANDLE Open(const std::string& name, DWORD access = GENERIC_READ, DWORD share = FILE_SHARE_READ,
            DWORD disposition = OPEN_EXISTING) {
  return CreateFileA(name.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string ReadAll(HANDLE h) {
  std::string out(256, '\0');
  DWORD n = 0;
  if (!ReadFile(h, out.data(), (DWORD)out.size(), &n, nullptr)) return "<read failed>";
  out.resize(n);
  return out;
}

class FilesTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string root = dir.path();  // a Linux path: used as is
};

TEST_F(FilesTest, ResolvesSeparatorsLetterCaseAndDotsAtEveryLevel) {
  WriteText(dir / "Data/Sub/File.TXT", "found");
  struct Case {
    std::string name;
    DWORD error;  // 0: opens and reads "found"
  } cases[] = {
      {root + "\\Data\\Sub\\File.TXT", 0},
      {root + "/data/sub/file.txt", 0},
      {root + "\\DATA/sUB\\fILE.txt", 0},
      {root + "\\\\Data\\.\\Other\\..\\Sub\\\\File.TXT", 0},
      {root + "\\Data\\Missing\\File.TXT", ERROR_PATH_NOT_FOUND},
      {root + "\\Data\\Sub\\Missing.txt", ERROR_FILE_NOT_FOUND},
      {root + "\\Data\\Sub\\File.TXT\\x", ERROR_PATH_NOT_FOUND},
      {"C:\\Data\\Sub\\File.TXT", ERROR_PATH_NOT_FOUND},
      {"Q:\\File.TXT", ERROR_PATH_NOT_FOUND},
      {"", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE h = Open(c.name);
    if (c.error == 0) {
      ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
      EXPECT_EQ(ReadAll(h), "found");
      CloseHandle(h);
    } else {
      EXPECT_EQ(h, INVALID_HANDLE_VALUE);
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
}

// A name in a folder spelt as on disk is looked up with a stat or one read of
// the folder; with the folder spelt in another case, folder by folder. Both
// must give the same entry.
TEST_F(FilesTest, ALastNameResolvesAlikeWhateverTheCaseOfItsFolder) {
  WriteText(dir / "Dir/File.TXT", "a");
  WriteText(dir / "Dir/FILE.txt", "b");
  WriteText(dir / "Dir/Sub/x", "");
  ASSERT_EQ(symlink("nowhere", (dir / "Dir/Link.txt").c_str()), 0);
  struct Case {
    std::string name;
    std::string actual;  // "": the call fails with ERROR_PATH_NOT_FOUND
    bool exists, isDir;
  } cases[] = {
      {"File.TXT", "File.TXT", true, false},
      {"file.txt", "FILE.txt", true, false},  // the first of two in byte order
      {"SUB", "Sub", true, true},
      {"new.txt", "new.txt", false, false},
      {"12345", "12345", false, false},
      {Sjis("セーブ"), "セーブ", false, false},
      {"link.TXT", "Link.txt", false, false},  // a link to nothing
      {"File.TXT\\x", "", false, false},
  };
  for (const Case& c : cases) {
    for (const char* folder : {"\\Dir\\", "\\dIR\\"}) {
      SCOPED_TRACE(folder + c.name);
      plat::kern::ResolvedPath rp;
      SetLastError(kJunkError);
      bool ok = plat::kern::ResolvePath((root + folder + c.name).c_str(), &rp);
      if (c.actual.empty()) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
        continue;
      }
      ASSERT_TRUE(ok) << GetLastError();
      EXPECT_EQ(rp.Parent(), dir / "Dir");
      EXPECT_EQ(rp.name, c.actual);
      EXPECT_EQ(rp.path, dir / "Dir/" + c.actual);
      EXPECT_EQ(rp.exists, c.exists);
      EXPECT_EQ(rp.isDir, c.isDir);
      struct stat st;
      if (c.exists) {
        ASSERT_EQ(stat(rp.path.c_str(), &st), 0);
        EXPECT_EQ(rp.st.st_ino, st.st_ino);
      }
    }
  }
}

TEST_F(FilesTest, TheFolderOfAnEntryAtTheRootIsTheRoot) {
  plat::kern::ResolvedPath rp;
  ASSERT_TRUE(plat::kern::ResolvePath("\\tmp", &rp));
  EXPECT_EQ(rp.path, "/tmp");
  EXPECT_EQ(rp.Parent(), "/");
  ASSERT_TRUE(plat::kern::ResolvePath("\\", &rp));
  EXPECT_TRUE(rp.isRoot);
  EXPECT_EQ(rp.Parent(), "/");
}

TEST_F(FilesTest, RelativeNamesStartAtTheCurrentFolder) {
  WriteText(dir / "Data/File.TXT", "found");
  char old[PATH_MAX];
  ASSERT_TRUE(getcwd(old, sizeof(old)));
  ASSERT_EQ(chdir((dir / "Data").c_str()), 0);
  HANDLE a = Open("file.txt");
  HANDLE b = Open("..\\DATA\\.\\FILE.TXT");
  EXPECT_EQ(chdir(old), 0);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadAll(b), "found");
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(FilesTest, Cp932NamesAreUtf8OnDiskAndTrailBytes5CAreNoSeparators) {
  // "ソ" and "表" end in 0x5C, the byte of "\".
  std::string folder = root + "\\" + Sjis("ソフト");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((folder + "\\" + Sjis("セーブ")).c_str(), nullptr));
  std::string file = folder + "\\" + Sjis("セーブ\\表示ファイル.dat");
  HANDLE h = Open(file, GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "abc", 3, &n, nullptr));
  CloseHandle(h);
  EXPECT_EQ(ReadText(dir / "ソフト/セーブ/表示ファイル.dat"), "abc");

  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA((folder + "\\" + Sjis("セーブ") + "\\*.DAT").c_str(), &fd);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::string(fd.cFileName), Sjis("表示ファイル.dat"));
  EXPECT_EQ(fd.nFileSizeLow, 3u);
  FindClose(find);
}

TEST_F(FilesTest, CreationKeepsTheGivenSpellingAndExistingFilesAreFoundWithoutCase) {
  WriteText(dir / "Dir/old.txt", "old contents");
  HANDLE h = Open(root + "\\dir\\NewFile.Txt", GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(Exists(dir / "Dir/NewFile.Txt"));
  // CREATE_ALWAYS of "OLD.TXT" replaces old.txt rather than making a second file.
  h = Open(root + "\\DIR\\OLD.TXT", GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  CloseHandle(h);
  EXPECT_EQ(ReadText(dir / "Dir/old.txt"), "");
  EXPECT_FALSE(Exists(dir / "Dir/OLD.TXT"));
  // Names Windows refuses are not created.
  EXPECT_EQ(Open(root + "\\bad?.txt", GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_NAME);
}

TEST_F(FilesTest, DispositionsCreateTruncateOrRefuseAsWindowsDoes) {
  struct Case {
    const char* what;
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD error;            // GetLastError afterwards
    const char* contents;   // afterwards; null: no file
  } cases[] = {
      {"CREATE_NEW, existing", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "keep"},
      {"CREATE_NEW, missing", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {"CREATE_ALWAYS, existing", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {"CREATE_ALWAYS, missing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {"OPEN_EXISTING, existing", OPEN_EXISTING, true, true, kJunkError, "keep"},
      {"OPEN_EXISTING, missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"OPEN_ALWAYS, existing", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "keep"},
      {"OPEN_ALWAYS, missing", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {"TRUNCATE_EXISTING, existing", TRUNCATE_EXISTING, true, true, kJunkError, ""},
      {"TRUNCATE_EXISTING, missing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir / "f.dat";
    unlink(path.c_str());
    if (c.exists) WriteText(path, "keep");
    SetLastError(kJunkError);
    HANDLE h = Open(root + "\\f.dat", GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    DWORD error = GetLastError();
    if (c.error == kJunkError) EXPECT_TRUE(error == kJunkError || error == ERROR_SUCCESS) << error;
    else EXPECT_EQ(error, c.error);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (c.contents) EXPECT_EQ(ReadText(path), c.contents);
    else EXPECT_FALSE(Exists(path));
  }
  // A handle that only reads empties an existing file all the same.
  WriteText(dir / "f.dat", "keep");
  HANDLE h = Open(root + "\\f.dat", GENERIC_READ, FILE_SHARE_READ, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  CloseHandle(h);
  EXPECT_EQ(ReadText(dir / "f.dat"), "");
}

TEST_F(FilesTest, ShareModesBetweenHandlesOfThisProcess) {
  std::string name = root + "\\shared.dat";
  WriteText(dir / "shared.dat", "contents");
  const DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
  struct Case {
    DWORD access1, share1, access2, share2;
    bool secondOpens;
  } cases[] = {
      {R, SR, R, SR, true},            // the archives: many readers
      {R, SR, W, SR, false},           // the first does not share writing
      {R, SR | SW, W, SR, true},
      {W, 0, R, SR | SW, false},       // no sharing at all
      {R, SR, R, 0, false},            // the second refuses the first's reading
      {W, SW, W, SW, true},
      {0, 0, R, 0, true},              // opens that neither read nor write take no part
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2);
    HANDLE a = Open(name, c.access1, c.share1);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    HANDLE b = Open(name, c.access2, c.share2);
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.secondOpens);
    if (b == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    } else {
      CloseHandle(b);
    }
    CloseHandle(a);
  }
  // A refused CREATE_ALWAYS leaves the file as it was; once the first handle
  // is closed the same open succeeds.
  HANDLE a = Open(name, R, SR);
  EXPECT_EQ(Open(name, W, SR, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadText(dir / "shared.dat"), "contents");
  EXPECT_FALSE(DeleteFileA(name.c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
  CloseHandle(a);
  HANDLE b = Open(name, W, 0, CREATE_ALWAYS);
  EXPECT_NE(b, INVALID_HANDLE_VALUE);
  CloseHandle(b);
  a = Open(name, R, SR | FILE_SHARE_DELETE);
  EXPECT_TRUE(DeleteFileA(name.c_str()));
  CloseHandle(a);
}

TEST_F(FilesTest, MoveReplacesInOneStepOnlyWhenAskedAndNotUnderAnOpenHandle) {
  WriteText(dir / "new.dat", "new contents");
  WriteText(dir / "Old.dat", "old");
  const std::string from = root + "\\new.dat", to = root + "\\OLD.DAT";  // found ignoring letter case
  EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  // A handle that does not share deleting keeps either name in place.
  for (const std::string& held : {from, to}) {
    HANDLE h = Open(held, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SHARING_VIOLATION);
    CloseHandle(h);
  }
  EXPECT_EQ(ReadText(dir / "Old.dat"), "old");
  ASSERT_TRUE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(ReadText(dir / "Old.dat"), "new contents");
  EXPECT_FALSE(Exists(dir / "new.dat"));
  // A missing source; a new name in a folder that does not exist.
  EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(MoveFileExA(to.c_str(), (root + "\\none\\x.dat").c_str(), 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  // Without a file of the new name a plain move renames.
  ASSERT_TRUE(MoveFileExA(to.c_str(), (root + "\\moved.dat").c_str(), 0));
  EXPECT_EQ(ReadText(dir / "moved.dat"), "new contents");
}

TEST_F(FilesTest, LocksConflictBetweenHandlesAndNeitherNestNorBlockReads) {
  std::string name = root + "\\locked.dat";
  WriteText(dir / "locked.dat", "0123456789abcdefghij");
  HANDLE a = Open(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  HANDLE b = Open(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(LockFile(a, 0, 0, 10, 0));
  EXPECT_FALSE(LockFile(b, 5, 0, 10, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_LOCK_VIOLATION);
  EXPECT_FALSE(LockFile(a, 9, 0, 1, 0));  // not even the same handle twice
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_LOCK_VIOLATION);
  EXPECT_TRUE(LockFile(b, 10, 0, 10, 0));  // adjacent ranges do not touch
  EXPECT_EQ(ReadAll(b), "0123456789abcdefghij");  // locks do not stop reads
  EXPECT_FALSE(UnlockFile(a, 0, 0, 5, 0));        // only the exact range unlocks
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_LOCKED);
  EXPECT_FALSE(UnlockFile(b, 0, 0, 10, 0));       // and only by its own handle
  EXPECT_TRUE(UnlockFile(a, 0, 0, 10, 0));
  EXPECT_TRUE(LockFile(b, 0, 0, 10, 0));
  CloseHandle(b);  // closing a handle drops its locks
  EXPECT_TRUE(LockFile(a, 0, 0, 20, 0));
  CloseHandle(a);
}

TEST_F(FilesTest, LocksConflictWithAnotherProcess) {
  std::string name = root + "\\save.dat";
  WriteText(dir / "save.dat", std::string(100, 'x'));
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The reader of a saved file: no sharing, the whole length locked.
    HANDLE h = Open(name, GENERIC_READ, 0);
    char c = (h != INVALID_HANDLE_VALUE && LockFile(h, 0, 0, 100, 0)) ? 'y' : 'n';
    if (write(toParent[1], &c, 1) != 1 || read(toChild[0], &c, 1) != 1) _exit(2);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  HANDLE h = Open(name, GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(LockFile(h, 50, 0, 10, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_LOCK_VIOLATION);
  EXPECT_EQ(write(toChild[1], "x", 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(LockFile(h, 50, 0, 10, 0));  // the other process is gone, and its lock with it
  CloseHandle(h);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

// LockFileEx: at once or never with LOCKFILE_FAIL_IMMEDIATELY; without it
// the lock of another process is waited out, also when that process ends
// holding it.
// Another process that holds the lock of the file's first byte through a
// handle with `access`, and ends holding it after `holdUs` microseconds (0:
// when it is killed). -1 when it could not take it.
pid_t LockInAnotherProcess(const std::string& name, DWORD access, useconds_t holdUs) {
  int toParent[2];
  if (pipe(toParent) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    HANDLE h = Open(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE);
    char c = (h != INVALID_HANDLE_VALUE && LockFile(h, 0, 0, 1, 0)) ? 'y' : 'n';
    if (write(toParent[1], &c, 1) != 1) _exit(2);
    if (holdUs) usleep(holdUs);
    else pause();
    _exit(0);
  }
  char c = 0;
  const bool held = pid > 0 && read(toParent[0], &c, 1) == 1 && c == 'y';
  close(toParent[0]);
  close(toParent[1]);
  return held ? pid : -1;
}

TEST_F(FilesTest, AnExclusiveLockWaitsForAnotherProcesssLock) {
  const std::string name = root + "\\save.lock";
  WriteText(dir / "save.lock", "");
  const pid_t pid = LockInAnotherProcess(name, GENERIC_READ | GENERIC_WRITE, 300000);
  ASSERT_GT(pid, 0);
  HANDLE h = Open(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  EXPECT_FALSE(LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_LOCK_VIOLATION);
  EXPECT_TRUE(LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));  // waits for the other's end
  waitpid(pid, nullptr, 0);
  EXPECT_FALSE(LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));  // never for itself
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_LOCK_VIOLATION);
  EXPECT_FALSE(LockFileEx(h, 0, 0, 1, 0, &at));  // shared locks are not taken
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_SUPPORTED);
  EXPECT_TRUE(UnlockFile(h, 0, 0, 1, 0));
  CloseHandle(h);
}

// A lock that another process never lets go (a copy stopped in the middle
// of a save, anyone who may read the file) is waited for a few seconds, not
// for ever. A request of the system to end the program ends the wait at
// once, and the waits after one are short. (In a process of its own: the
// request is the process's for good.)
TEST_F(FilesTest, TheWaitForAnotherProcesssLockIsBoundedAndEndsWithAnEndRequest) {
  const std::string name = root + "\\save.lock";
  WriteText(dir / "save.lock", "");
  const pid_t holder = LockInAnotherProcess(name, GENERIC_READ, 0);  // a reader's lock
  ASSERT_GT(holder, 0);
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  };
  HANDLE h = Open(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  auto start = Clock::now();
  EXPECT_FALSE(LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_LOCK_VIOLATION);
  EXPECT_GE(seconds(start), 2.5);
  EXPECT_LE(seconds(start), 6.0);
  pid_t asked = fork();
  ASSERT_GE(asked, 0);
  if (asked == 0) {
    std::thread request([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      plat::NoteEndRequest();
    });
    const auto begun = Clock::now();
    const bool locked = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at);
    const double first = seconds(begun);
    request.join();
    const auto again = Clock::now();
    const bool lockedAgain = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at);
    const double second = seconds(again);
    _exit(!locked && first < 1.5 && !lockedAgain && second >= 0.25 && second < 1.5 ? 0 : 1);
  }
  int status = -1;
  waitpid(asked, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the end request did not end the waits";
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));  // the holder is gone
  CloseHandle(h);
}

// A file made with FILE_ATTRIBUTE_ENCRYPTED is open only to those who may
// change its folder (whatever the umask); one of the user's own that was
// open to more is narrowed so.
TEST_F(FilesTest, AFileForThoseWhoMayChangeItsFolder) {
  const mode_t umaskBefore = umask(022);
  // The mode of the file once opened so.
  const auto opened = [&] {
    HANDLE h = CreateFileA((root + "/f/lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_ENCRYPTED, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    struct stat st {};
    EXPECT_EQ(stat((dir / "f/lock").c_str(), &st), 0);
    return st.st_mode & 07777;
  };
  const struct {
    mode_t folder;
    mode_t made;
  } cases[] = {{0700, 0600}, {0755, 0600}, {0775, 0660}, {0777, 0666}, {01777, 0666}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    std::filesystem::remove_all(dir / "f");
    ASSERT_EQ(mkdir((dir / "f").c_str(), 0700), 0);
    ASSERT_EQ(chmod((dir / "f").c_str(), c.folder), 0);
    EXPECT_EQ(opened(), c.made);
  }
  ASSERT_EQ(chmod((dir / "f").c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir / "f/lock").c_str(), 0644), 0);
  EXPECT_EQ(opened(), 0600u);
  umask(umaskBefore);
}

TEST_F(FilesTest, FilePointerSizesAndPositionedTransfers) {
  HANDLE h = Open(root + "\\p.dat", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::string data(100, '\0');
  for (int i = 0; i < 100; i++) data[i] = (char)i;
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, data.data(), 100, &n, nullptr));
  EXPECT_EQ(n, 100u);

  EXPECT_EQ(SetFilePointer(h, 10, nullptr, FILE_BEGIN), 10u);
  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);  // not moved
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_END), 99u);

  // With an OVERLAPPED record the transfer is at its offset and the pointer stays.
  OVERLAPPED ov{};
  ov.Offset = 50;
  char buf[8] = {};
  ASSERT_TRUE(ReadFile(h, buf, 4, &n, &ov));
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(buf[0], 50);
  EXPECT_EQ(buf[3], 53);
  ov.Offset = 0;
  ASSERT_TRUE(WriteFile(h, "\x7F", 1, &n, &ov));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 99u);
  ov.Offset = 100;
  EXPECT_FALSE(ReadFile(h, buf, 4, &n, &ov));  // positioned read at the end
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_HANDLE_EOF);
  SetFilePointer(h, 0, nullptr, FILE_END);
  EXPECT_TRUE(ReadFile(h, buf, 4, &n, nullptr));  // a plain read at the end reads nothing
  EXPECT_EQ(n, 0u);

  // Beyond 2 GB in two steps (p / 2, then p - p / 2 from there), and beyond
  // 4 GB with the high part.
  const DWORD p = 3000000000u;
  EXPECT_EQ(SetFilePointer(h, (LONG)(p / 2), nullptr, FILE_BEGIN), p / 2);
  EXPECT_EQ(SetFilePointer(h, (LONG)(p - p / 2), nullptr, FILE_CURRENT), p);
  LONG high = 1;
  EXPECT_EQ(SetFilePointer(h, 5, &high, FILE_BEGIN), 5u);
  EXPECT_EQ(high, 1);
  SetLastError(kJunkError);
  EXPECT_EQ(SetFilePointer(h, 0xFFFFFFFE, &(high = 0), FILE_BEGIN), 0xFFFFFFFEu);
  EXPECT_EQ(SetFilePointer(h, 1, nullptr, FILE_CURRENT), 0xFFFFFFFFu);  // a position, not a failure:
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
  DWORD sizeHigh = 7;
  EXPECT_EQ(GetFileSize(h, &sizeHigh), 100u);
  EXPECT_EQ(sizeHigh, 0u);

  SetFilePointer(h, 40, nullptr, FILE_BEGIN);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 40u);
  CloseHandle(h);
  EXPECT_EQ(ReadText(dir / "p.dat")[0], '\x7F');
}

TEST_F(FilesTest, AccessRightsAndHandlesAreChecked) {
  WriteText(dir / "r.dat", "abc");
  HANDLE r = Open(root + "\\r.dat", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  HANDLE w = Open(root + "\\r.dat", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  DWORD n;
  char buf[4];
  EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_FALSE(FlushFileBuffers(r));
  EXPECT_FALSE(SetEndOfFile(r));
  EXPECT_FALSE(ReadFile(w, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  for (DWORD access : {GENERIC_READ, GENERIC_WRITE}) {
    EXPECT_EQ(Open(dir.path(), access), INVALID_HANDLE_VALUE);  // a folder is no file
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  }

  EXPECT_TRUE(CloseHandle(r));
  EXPECT_FALSE(CloseHandle(r));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ReadFile(r, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FindClose(w));  // a file handle is no find handle
  EXPECT_TRUE(CloseHandle(w));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(CloseHandle(nullptr));
}

// What may lie at a name instead of a file.
enum class NotAFile { kFifo, kDevice, kFolder, kSocket };

struct NotAFileCase {
  NotAFile kind;
  const char* said;  // how the line says what it is
};
const NotAFileCase kNotFiles[] = {{NotAFile::kFifo, "a FIFO (a named pipe)"},
                                  {NotAFile::kDevice, "a character device"},
                                  {NotAFile::kFolder, "a folder"},
                                  {NotAFile::kSocket, "a socket"}};

// Puts the kind at `path` (a device as a link to one, as a game's archive
// or a player can put it there).
void Plant(NotAFile kind, const std::string& path) {
  switch (kind) {
    case NotAFile::kFifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
    case NotAFile::kDevice: ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); break;
    case NotAFile::kFolder: ASSERT_EQ(mkdir(path.c_str(), 0755), 0); break;
    case NotAFile::kSocket: {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      ASSERT_LT(path.size(), sizeof addr.sun_path);
      memcpy(addr.sun_path, path.c_str(), path.size() + 1);
      ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
      close(fd);
      break;
    }
  }
}

// Runs `call` and fails when it has not returned within ten seconds; a call
// that waits in the open of a FIFO is then let go by a reader and writer.
template <class Call>
void ReturnsAtOnce(const std::string& fifo, Call call) {
  std::promise<void> done;
  std::future<void> returned = done.get_future();
  std::thread t([&] {
    call();
    done.set_value();
  });
  if (returned.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the call waits";
    int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    returned.wait();
    if (fd >= 0) close(fd);
  }
  t.join();
}

// Every way the program opens a file takes only a regular file, without a
// wait: a FIFO, a device, a folder or a socket at the name is a file that
// cannot be opened, and a line on the standard error stream names it and
// says what it is.
TEST_F(FilesTest, OnlyARegularFileIsOpenedAndNoOpenWaits) {
  const struct {
    const char* how;
    DWORD access;
    DWORD disposition;
  } opens[] = {
      {"read", GENERIC_READ, OPEN_EXISTING},
      {"read and write", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING},
      {"write, kept", GENERIC_WRITE, OPEN_ALWAYS},
      {"write, emptied", GENERIC_WRITE, CREATE_ALWAYS},
      {"write-through", GENERIC_WRITE, TRUNCATE_EXISTING},
  };
  int n = 0;
  for (const NotAFileCase& c : kNotFiles) {
    for (const auto& o : opens) {
      SCOPED_TRACE(std::string(c.said) + ", " + o.how);
      const std::string number = std::to_string(n++);
      const std::string path = dir / ("x" + number + ".dat");
      Plant(c.kind, path);
      ::testing::internal::CaptureStderr();
      HANDLE h = INVALID_HANDLE_VALUE;
      DWORD error = 0;
      ReturnsAtOnce(path, [&] {
        h = CreateFileA(path.c_str(), o.access, 0, nullptr, o.disposition,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        error = GetLastError();
      });
      const std::string said = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(h, INVALID_HANDLE_VALUE);
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      EXPECT_EQ(error, (DWORD)ERROR_ACCESS_DENIED);
      EXPECT_EQ(said, "kiv: " + path + " is " + c.said + ", not a file: not opened (as a file that cannot be opened)\n");
    }
    // An ini file of that kind holds nothing.
    SCOPED_TRACE(c.said);
    const std::string ini = dir / ("setup" + std::to_string(n++) + ".ini");
    Plant(c.kind, ini);
    char value[16] = "?";
    ::testing::internal::CaptureStderr();
    ReturnsAtOnce(ini, [&] { GetPrivateProfileStringA("Reg", "SubKey", "0", value, sizeof value, ini.c_str()); });
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(ini + " is " + c.said), std::string::npos);
    EXPECT_STREQ(value, "0");
  }
  // The same name is said once.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Open(dir / "x0.dat"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // A name that must not be followed: a link is not opened, and not made.
  ASSERT_EQ(symlink((dir / "elsewhere.lock").c_str(), (dir / "link.lock").c_str()), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(CreateFileA((dir / "link.lock").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("link.lock is a symbolic link"), std::string::npos);
  EXPECT_FALSE(Exists(dir / "elsewhere.lock"));
}

std::vector<std::string> FindAll(const std::string& pattern, DWORD* error) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return names;
  }
  do names.push_back(fd.cFileName);
  while (FindNextFileA(h, &fd));
  *error = GetLastError();
  EXPECT_TRUE(FindClose(h));
  return names;
}

TEST_F(FilesTest, FindMatchesPatternsWithoutLetterCase) {
  for (const char* f : {"A.DAT", "b.dat", "c.txt", "noext", "ab.dat"}) WriteText(dir / ("list/" + std::string(f)), f);
  ASSERT_TRUE(CreateDirectoryA((root + "\\list\\Sub").c_str(), nullptr));
  using V = std::vector<std::string>;
  struct Case {
    std::string pattern;
    V names;
    DWORD error;  // after the last name
  } cases[] = {
      {"*.dat", {"A.DAT", "ab.dat", "b.dat"}, ERROR_NO_MORE_FILES},
      {"?.DAT", {"A.DAT", "b.dat"}, ERROR_NO_MORE_FILES},
      {"*", {".", "..", "A.DAT", "ab.dat", "b.dat", "c.txt", "noext", "Sub"}, ERROR_NO_MORE_FILES},
      {"*.*", {".", "..", "A.DAT", "ab.dat", "b.dat", "c.txt", "noext", "Sub"}, ERROR_NO_MORE_FILES},
      {"NOEXT.*", {"noext"}, ERROR_NO_MORE_FILES},
      {"B.DAT", {"b.dat"}, ERROR_NO_MORE_FILES},  // a plain name: the spelling on disk
      {"*.bmp", {}, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    DWORD error = 0;
    EXPECT_EQ(FindAll(root + "\\LIST\\" + c.pattern, &error), c.names);
    EXPECT_EQ(error, c.error);
  }
  DWORD error = 0;
  EXPECT_TRUE(FindAll(root + "\\nowhere\\*", &error).empty());
  EXPECT_EQ(error, (DWORD)ERROR_PATH_NOT_FOUND);

  // The existence test of a folder.
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((root + "\\list\\sub").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(CloseHandle(h));  // CloseHandle closes find handles too
}

TEST_F(FilesTest, FoldersAttributesAndDeletion) {
  std::string save = root + "\\Save";
  EXPECT_EQ(GetFileAttributesA(save.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(CreateDirectoryA((save + "\\bmp").c_str(), nullptr));  // one level only
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(CreateDirectoryA(save.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA((root + "\\SAVE\\").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(CreateDirectoryA((root + "\\save\\bmp\\").c_str(), nullptr));
  EXPECT_TRUE(Exists(dir / "Save/bmp"));
  EXPECT_EQ(GetFileAttributesA(save.c_str()), (DWORD)FILE_ATTRIBUTE_DIRECTORY);

  WriteText(dir / "Save/system.dat", "x");
  DWORD a = GetFileAttributesA((root + "\\save\\SYSTEM.DAT").c_str());
  EXPECT_NE(a, INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(a & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA((root + "\\none\\x").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);

  // A name that is a symbolic link is marked so, with what it points at;
  // a move without leave to replace never takes a name that is there, not
  // even a link's to nothing.
  ASSERT_EQ(symlink((dir / "Save/bmp").c_str(), (dir / "Save/link").c_str()), 0);
  EXPECT_EQ(GetFileAttributesA((root + "\\save\\link").c_str()),
            (DWORD)(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  EXPECT_EQ(GetFileAttributesA((root + "\\save\\bmp").c_str()), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "Save/dangling").c_str()), 0);
  WriteText(dir / "Save/moved", "m");
  EXPECT_FALSE(MoveFileExA((root + "\\save\\moved").c_str(), (root + "\\save\\dangling").c_str(), 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(Exists(dir / "nowhere"));
  EXPECT_EQ(ReadText(dir / "Save/moved"), "m");
  EXPECT_TRUE(DeleteFileA((root + "\\save\\link").c_str()));
  EXPECT_TRUE(DeleteFileA((root + "\\save\\dangling").c_str()));
  EXPECT_TRUE(Exists(dir / "Save/bmp"));

  EXPECT_FALSE(DeleteFileA(save.c_str()));  // a folder
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_TRUE(DeleteFileA((root + "\\save\\SYSTEM.DAT").c_str()));
  EXPECT_FALSE(DeleteFileA((root + "\\save\\SYSTEM.DAT").c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

TEST(ModuleTest, ProgramPathWithTheTruncationRulesOfModernWindows) {
  char exe[PATH_MAX] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
  HMODULE self = GetModuleHandleA(nullptr);
  ASSERT_NE(self, nullptr);
  char buf[1024];
  for (HMODULE m : {self, (HMODULE) nullptr}) {
    DWORD n = GetModuleFileNameA(m, buf, sizeof(buf));
    EXPECT_EQ(n, strlen(exe));
    EXPECT_STREQ(buf, exe);
  }
  memset(buf, 'z', sizeof(buf));
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameA(nullptr, buf, 5), 5u);
  EXPECT_EQ(std::string(buf, 5), std::string(exe, 4) + '\0');
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetModuleFileNameA((HMODULE)(ULONG_PTR)0x1234, buf, sizeof(buf)), 0u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(GetModuleHandleA("no-such-module.dll"), nullptr);
}

// The program's folder when its own name does not fit the engine's CP932
// paths: shown as the root of "C:", resolved back by every file call, and
// written by its real name in text for the player.
TEST(ProgramFolderTest, AFolderThatDoesNotFitIsShownAsDriveC) {
  TempDir dir;
  std::string deep = "deep";
  while (deep.size() < 170) deep += "/folder";
  struct {
    std::string folder;
    bool mapped;
  } cases[] = {
      {"game", false},         {"ゲーム/ソフト", false},  // "ソ" is 0x83 0x5C
      {"zoë", true},           {"wave〜dash", true},      // no CP932; U+301C comes back as U+FF5E
      {"back\\slash", true}, {deep, true},              // a separator; too deep
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string real = dir / c.folder;
    WriteText(real + "/kiv", "program");
    plat::kern::OverrideProgramFile(real + "/kiv");
    char module[MAX_PATH + 1] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, module, sizeof module), 0u);
    EXPECT_EQ(std::string(module), c.mapped ? "C:\\kiv" : Sjis(real + "/kiv"));
    std::string folder(module, strlen(module) - 3);  // with its closing separator

    ASSERT_TRUE(CreateDirectoryA((folder + "save").c_str(), nullptr));
    HANDLE h = Open(folder + "save\\system.dat", GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "data", 4, &n, nullptr));
    CloseHandle(h);
    EXPECT_EQ(ReadText(real + "/save/system.dat"), "data");
    WIN32_FIND_DATAA found{};
    HANDLE f = FindFirstFileA((folder + "SAVE\\*.dat").c_str(), &found);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(found.cFileName, "system.dat");
    FindClose(f);
    EXPECT_TRUE(DeleteFileA((folder + "save\\system.dat").c_str()));
    EXPECT_FALSE(Exists(real + "/save/system.dat"));
    DWORD spc = 0, bps = 0, freeClusters = 0, total = 0;
    EXPECT_TRUE(GetDiskFreeSpaceA("C:\\", &spc, &bps, &freeClusters, &total));

    // A path in a box reads as one below the real folder.
    EXPECT_EQ(plat::WithRealFolderName("指定のフォルダ " + plat::Cp932ToUtf8(folder) + "save が作成できません。"),
              "指定のフォルダ " + real + "/save が作成できません。");
  }
  plat::kern::OverrideProgramFile("");
  EXPECT_EQ(Open("C:\\kiv"), INVALID_HANDLE_VALUE);  // "C:" names no folder again
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

TEST(ProgramFolderTest, OnlyTheDriveIsWrittenAsTheFolder) {
  TempDir dir;
  plat::kern::OverrideProgramFile(dir / "zoë/kiv");
  const std::string real = dir / "zoë";
  const std::pair<std::string, std::string> texts[] = {
      {"C:\\save\\bmp", real + "/save\\bmp"},
      {"「C:」", "「" + real + "」"},
      {"ABC:\\x, C:x and c:\\x", "ABC:\\x, C:x and c:\\x"},
  };
  for (const auto& [text, shown] : texts) EXPECT_EQ(plat::WithRealFolderName(text), shown) << text;
  plat::kern::OverrideProgramFile("");
  EXPECT_EQ(plat::WithRealFolderName("C:\\save"), "C:\\save");
}

}  // namespace
