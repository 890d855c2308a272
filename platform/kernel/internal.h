// Private to the kernel family: the handle table, errno translation, the
// path resolver, the drive table, and the wait core that events, mutexes,
// threads and sleeps share.
#pragma once

#include <sys/stat.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel.h"

namespace plat::kern {

// ---- handles ----------------------------------------------------------------
enum class Kind : uint8_t { File, Find, Event, Mutex, Thread, Heap, RegKey };

// Every object behind a HANDLE (or HKEY). A handle holds one reference; an
// operation in progress holds another, so closing a handle while another
// thread uses the object is safe.
struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  const Kind kind;
};

// Handle values are never reused, so a stale handle stays invalid.
HANDLE InsertHandle(std::shared_ptr<Object> object);
std::shared_ptr<Object> LookupHandle(HANDLE h);
// Removes the handle when its object's kind is one of `kinds` (a bit per Kind).
std::shared_ptr<Object> RemoveHandle(HANDLE h, unsigned kinds);
constexpr unsigned KindBit(Kind k) { return 1u << (unsigned)k; }

template <class T>
std::shared_ptr<T> Lookup(HANDLE h, Kind kind) {
  std::shared_ptr<Object> o = LookupHandle(h);
  if (!o || o->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(o);
}

// The pseudo handle of GetCurrentThread.
inline HANDLE CurrentThreadPseudoHandle() { return (HANDLE)(LONG_PTR)-2; }

// ---- errors -----------------------------------------------------------------
// The Windows code for an errno value; `fallback` for values without one.
DWORD ErrnoToWin(int e, DWORD fallback = ERROR_ACCESS_DENIED);
// SetLastError(ErrnoToWin(e)).
void SetLastErrno(int e);

// ---- text ---------------------------------------------------------------------
// Compares CP932 names ignoring the letter case of single-byte ASCII letters
// only (the trail byte of a two-byte character is compared exactly).
bool EqualsNoCaseCp932(std::string_view a, std::string_view b);
// The longest prefix of s of at most `max` bytes that does not end inside a
// two-byte CP932 character.
size_t Cp932Prefix(std::string_view s, size_t max);

// ---- paths ------------------------------------------------------------------
// A Windows-style name (CP932, "\" or "/" separators, "X:" drives) made into
// an absolute Linux path of UTF-8 components; "." and ".." are applied
// lexically, as Windows does. The path is held joined, as the system calls
// take it: the base folder, then each component after a "/" (the base's own
// last "/" serves the first one), so that a look-up of a name spelt as on
// disk builds no other string.
struct ParsedPath {
  std::string path;         // the base folder followed by the components
  size_t baseLength = 0;    // path[0, baseLength): "/", a drive's root, or "/" before the current folder's components
  size_t count = 0;         // the components below the base
  bool trailingSeparator = false;
  std::string_view Base() const { return std::string_view(path).substr(0, baseLength); }
  // Component k (k < count), and the end in path of the first k components
  // (baseLength for none).
  std::string_view Part(size_t k) const;
  size_t PrefixEnd(size_t k) const;
  // Where the last component starts (count > 0).
  size_t LastAt() const { return path.rfind('/') + 1; }
};
// False with the Windows error set: an empty name, an unmapped drive
// (ERROR_PATH_NOT_FOUND) or bytes that are not CP932 (ERROR_INVALID_NAME).
bool ParsePath(const char* name, ParsedPath* out);

// An existing entry of folder `dir` named `name` exactly or, failing that,
// ignoring ASCII letter case (the first in byte order when several match).
bool FindEntry(const std::string& dir, const std::string& name, std::string* actual);
std::string JoinPath(const std::string& dir, const std::string& name);

struct ResolvedPath {
  std::string path;        // the Linux path; a missing last component keeps its given spelling
  std::string name;        // the last component as on disk (or as given when missing), UTF-8
  bool exists = false;
  bool isDir = false;
  bool trailingSeparator = false;
  bool isRoot = false;     // the name was a root ("D:\", "/")
  struct stat st {};
  // The folder that holds it (a root is its own).
  std::string Parent() const;
};
// Resolves every folder on the way (ERROR_PATH_NOT_FOUND when one is
// missing or not a folder) and looks the last component up; false with the
// Windows error set.
bool ResolvePath(const char* name, ResolvedPath* out);
// The same for a parsed name, whose path it takes over (`missing`: the path
// as spelt is known not to be there, so that it is not looked up again).
// *out starts as a ResolvedPath() does.
bool ResolveParsed(ParsedPath* parsed, bool missing, ResolvedPath* out);
// Resolves only the first `count` components of `parsed` (folders) into *dir.
bool ResolveFolders(const ParsedPath& parsed, size_t count, std::string* dir);

// The Windows attributes of a file or folder.
DWORD FileAttributes(const struct stat& st);

// ---- opening files ----------------------------------------------------------
// Opens the file at `path` (a Linux path) as open(2) does with `flags` and
// `mode`, but never waits in the open (a FIFO without a writer or a reader, a
// device) and takes only a regular file: a FIFO, a device, a socket or a
// folder at the name (with O_NOFOLLOW also a symbolic link) is closed again
// and the result is -1 with errno EACCES (EISDIR for a folder) and
// *notAFile set, and a line on the standard error stream names it and says
// what it is (once for each path and kind). The descriptor returned blocks
// as usual; `st`, when given, receives its status.
int OpenRegularFile(const char* path, int flags, mode_t mode = 0, struct stat* st = nullptr,
                    bool* notAFile = nullptr);
// The line of OpenRegularFile for what lies at `path` (a folder, a FIFO...).
void ReportNotAFile(const std::string& path, mode_t mode);

// ---- the program's folder ----------------------------------------------------
// The engine holds paths in CP932 within 260 bytes. The program's folder is
// shown to it by its own name when CP932 spells that name exactly and it
// leaves room for the names the engine makes below it; otherwise (a letter
// outside CP932, a character CP932 gives back as another, a backslash in a
// name, a folder too deep) it is shown as the root of drive "C:", which every
// file call resolves back to the real folder.
struct ProgramFolder {
  bool known = false;        // the program's file could be read from /proc
  std::string folder;        // the real folder, UTF-8 ("/" for the root)
  std::string presented;     // the program's file as the engine is given it (CP932)
  std::string presentedName; // its file name alone (CP932)
  bool mapped = false;       // the folder is shown as "C:\"
};
// The program's folder as the engine sees it, for the file `programFile`
// (an absolute Linux path, UTF-8).
ProgramFolder PresentProgramFolder(const std::string& programFile);
// That of the running program (worked out once).
std::shared_ptr<const ProgramFolder> TheProgramFolder();
// For tests: present `programFile` as the running program's file (empty:
// the real one again).
void OverrideProgramFile(const std::string& programFile);

// ---- drives -------------------------------------------------------------------
struct Drive {
  char letter;       // 'D' ...
  std::string root;  // Linux folder
};
// The CD-ROM drives: the KIV_CDROM folders first, then the mounted iso9660
// and udf file systems, lettered from D: on.
std::vector<Drive> CdDrives();
// Mount points of disc file systems in the text of /proc/self/mounts.
std::vector<std::string> ParseDiscMounts(std::string_view mounts);
// The root folder of drive `letter`; false when it is not a CD drive.
bool CdDriveRoot(char letter, std::string* root);
// The folder of drive `letter`: the program's folder for "C:" while it is
// shown there, else the CD drive's root; false when the drive names none.
bool DriveRoot(char letter, std::string* root);

// ---- waits --------------------------------------------------------------------
// One mutex guards the state of every waitable object and of every thread's
// suspension; each thread waits on its own condition variable.
std::mutex& SyncMutex();

struct Waiter {
  std::condition_variable cv;
};

struct Waitable : Object {
  using Object::Object;
  // All with SyncMutex held.
  // Whether thread `tid` could take the object now (a named mutex may take
  // its cross-process lock here; Unready gives it back).
  virtual bool Ready(DWORD tid) = 0;
  // Takes a ready object; WAIT_OBJECT_0 or WAIT_ABANDONED.
  virtual DWORD Take(DWORD tid) = 0;
  virtual void Unready(DWORD /*tid*/) {}
  // State that changes without a notification (another process): waits poll.
  virtual bool NeedsPolling() const { return false; }
  void WakeWaiters();
  std::vector<Waiter*> waiters;
};

struct ThreadState : Waitable {
  ThreadState() : Waitable(Kind::Thread) {}
  bool Ready(DWORD) override { return ended; }
  DWORD Take(DWORD) override { return WAIT_OBJECT_0; }

  DWORD id = 0;
  // SyncMutex:
  int suspendCount = 0;
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  int priority = THREAD_PRIORITY_NORMAL;
  Waiter waiter;  // the thread's own waits and its parking
  // Touched by the thread itself only:
  DWORD pendingExit = 0;
  int comInit = 0;
};

// The calling thread's state (made on first use for threads this layer did
// not start).
ThreadState* Self();
std::shared_ptr<ThreadState> SelfShared();
DWORD SelfId();
// Blocks while the calling thread's suspend count is above 0.
void ParkIfSuspended();
// Marks a thread ended: abandons the mutexes it owns, then signals it.
void FinishThread(ThreadState* t, DWORD exitCode);
// Abandons every mutex that thread `tid` owns (SyncMutex held).
void AbandonMutexesOf(DWORD tid);

// Waits for objects (none: a plain sleep) with the clock's rules for
// time-outs: WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i or WAIT_TIMEOUT.
DWORD WaitFor(const std::vector<std::shared_ptr<Waitable>>& objects, bool all, DWORD milliseconds);
// The clock moved on: wakes waits whose virtual time-out may have come.
void OnClockAdvanced();

// ---- registry ---------------------------------------------------------------
// Forgets what this process knows of the registry (keys created but never
// written), as a freshly started process would.
void ForgetRegistryState();

}  // namespace plat::kern
