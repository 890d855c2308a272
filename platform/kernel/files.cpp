// File handles: CreateFileA with share modes kept between this process's
// handles, reads and writes (positioned with an OVERLAPPED record), the file
// pointer, byte-range locks, and deleting and inspecting files.
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <ctime>
#include <climits>
#include <cstdio>
#include <map>
#include <set>

#include "platform/internal/end_request.h"
#include "platform/internal/env.h"
#include "platform/internal/log.h"
#include "platform/kernel/internal.h"

namespace plat::kern {
namespace {

// ---- the changes to files, counted for tests of what a kill leaves ----------
// Every change this process makes to a file (one made, written, flushed,
// cut, renamed or deleted, or a folder made) is counted; with KIV_KILL_AT
// set, each is logged ("file N CALL NAME", the last component of the path)
// and the Nth is never made: the process is killed just before it.
void NoteFileChange(const char* call, std::string_view path) {
  const long kill = Settings().killAtFileChange;
  if (kill < 0) return;
  static std::atomic<long> changes{0};
  const long n = ++changes;
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  LogEvent("file " + std::to_string(n) + " " + call + " " + std::string(name));
  if (n == kill) raise(SIGKILL);
}

struct FileObj;

struct LockRange {
  FileObj* owner;
  uint64_t offset;
  uint64_t length;
};

// What this process has open of one file (device and inode).
struct OpenFile {
  std::vector<FileObj*> handles;
  std::vector<LockRange> locks;
};

struct FileTable {
  using Map = std::map<std::pair<dev_t, ino_t>, OpenFile>;
  std::mutex mutex;
  Map files;
  // The entry of the file whose last handle went, with the room its lists
  // had, for the next file opened: files are mostly opened one at a time,
  // and the entry then costs no allocation.
  Map::node_type spare;

  OpenFile& Entry(std::pair<dev_t, ino_t> key) {
    auto it = files.find(key);
    if (it != files.end()) return it->second;
    if (spare.empty()) return files[key];
    spare.key() = key;
    return files.insert(std::move(spare)).position->second;
  }
  void Remove(Map::iterator it) {
    spare = files.extract(it);
    spare.mapped().handles.clear();
    spare.mapped().locks.clear();
  }
};

FileTable& Files() {
  static FileTable* table = new FileTable;
  return *table;
}

struct FileObj : Object {
  FileObj() : Object(Kind::File) {}
  ~FileObj() override {
    FileTable& t = Files();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.files.find(key);
    if (it != t.files.end()) {
      auto& hs = it->second.handles;
      for (size_t i = 0; i < hs.size(); i++)
        if (hs[i] == this) hs.erase(hs.begin() + (long)i--);
      auto& ls = it->second.locks;
      for (size_t i = 0; i < ls.size(); i++)
        if (ls[i].owner == this) ls.erase(ls.begin() + (long)i--);
      if (hs.empty() && ls.empty()) t.Remove(it);
    }
    if (fd >= 0) close(fd);  // also drops this handle's byte-range locks
  }
  int fd = -1;
  bool canRead = false;
  bool canWrite = false;
  DWORD share = 0;
  std::pair<dev_t, ino_t> key{};
  std::string path;  // as opened, for the count of changes
};

// Only opens that read or write take part in sharing.
bool SharesWith(const FileObj& a, bool read, bool write, DWORD share) {
  if (!a.canRead && !a.canWrite) return true;
  if (read && !(a.share & FILE_SHARE_READ)) return false;
  if (write && !(a.share & FILE_SHARE_WRITE)) return false;
  if (a.canRead && !(share & FILE_SHARE_READ)) return false;
  if (a.canWrite && !(share & FILE_SHARE_WRITE)) return false;
  return true;
}

uint64_t RangeEnd(uint64_t offset, uint64_t length) {
  return length > UINT64_MAX - offset ? UINT64_MAX : offset + length;
}

bool Overlaps(const LockRange& r, uint64_t offset, uint64_t length) {
  if (r.length == 0 || length == 0) return false;
  return offset < RangeEnd(r.offset, r.length) && r.offset < RangeEnd(offset, length);
}

// The permission bits of a file that only those who may change its folder
// may open: its owner, and the folder's group or everyone where they may
// write the folder too. (A folder that cannot be looked at: the owner alone.)
mode_t OpenTo(const std::string& folder) {
  struct stat st;
  mode_t bits = 0600;
  if (stat(folder.empty() ? "." : folder.c_str(), &st) == 0) {
    if (st.st_mode & S_IWGRP) bits |= 0060;
    if (st.st_mode & S_IWOTH) bits |= 0006;
  }
  return bits;
}

// Names that Windows refuses for a new file or folder.
bool ValidNewName(const std::string& name) {
  for (unsigned char c : name)
    if (c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*') return false;
  return !name.empty();
}

std::shared_ptr<FileObj> GetFile(HANDLE h) {
  auto f = Lookup<FileObj>(h, Kind::File);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

bool OverlappedOffset(const OVERLAPPED* ov, int64_t* offset) {
  uint64_t off = ((uint64_t)ov->OffsetHigh << 32) | ov->Offset;
  if (off > (uint64_t)INT64_MAX) return false;
  *offset = (int64_t)off;
  return true;
}

DWORD Attributes(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  DWORD a = FILE_ATTRIBUTE_ARCHIVE;
  if (!(st.st_mode & 0222)) a |= FILE_ATTRIBUTE_READONLY;
  return a;
}

// What lies at a name that is not a regular file, as a line says it.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO (a named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

DWORD FileAttributes(const struct stat& st) { return Attributes(st); }

void ReportNotAFile(const std::string& path, mode_t mode) {
  static std::mutex mutex;
  static std::set<std::pair<std::string, mode_t>> reported;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!reported.insert({path, mode & S_IFMT}).second) return;
  }
  fprintf(stderr, "kiv: %s is %s, not a file: not opened (as a file that cannot be opened)\n", path.c_str(),
          KindOf(mode));
}

int OpenRegularFile(const char* path, int flags, mode_t mode, struct stat* st, bool* notAFile) {
  struct stat own;
  if (!st) st = &own;
  if (notAFile) *notAFile = false;
  const auto refuse = [&](int e) {
    if (notAFile) *notAFile = true;
    ReportNotAFile(path, st->st_mode);
    errno = e;
    return -1;
  };
  int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    // A FIFO opened for writing without a reader, a device without its
    // hardware, a link where none is followed: said as what they are.
    const int e = errno;
    if ((e == ENXIO || e == ENODEV || e == EWOULDBLOCK) && stat(path, st) == 0 && !S_ISREG(st->st_mode))
      return refuse(EACCES);
    if (e == ELOOP && (flags & O_NOFOLLOW) && lstat(path, st) == 0 && S_ISLNK(st->st_mode)) return refuse(EACCES);
    errno = e;
    return -1;
  }
  if (fstat(fd, st) != 0) {
    const int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  if (!S_ISREG(st->st_mode)) {
    close(fd);
    return refuse(S_ISDIR(st->st_mode) ? EISDIR : EACCES);
  }
  // Reads and writes of a regular file wait as they always do.
  const int status = fcntl(fd, F_GETFL);
  if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

}  // namespace plat::kern

using namespace plat::kern;

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE) {
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  bool read = access & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE | 0x0001u);
  bool write = access & (GENERIC_WRITE | GENERIC_ALL | 0x0002u | 0x0004u);
  if (disposition == TRUNCATE_EXISTING && !write) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  ParsedPath p;
  if (!ParsePath(name, &p)) return INVALID_HANDLE_VALUE;
  int oflags = write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) oflags |= O_DSYNC;
  if (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) oflags |= O_NOFOLLOW;
  // Only a regular file is opened, and never with a wait in the open: a
  // FIFO, a device or a folder at the name fails as a file that cannot be
  // opened.
  struct stat st;
  bool notAFile = false;
  const auto refused = [] {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  };
  // Nearly every open names a file that is there as spelt: it is opened at
  // once, without a look-up before. A name that is not there as spelt goes
  // on to the look-up, which then needs no stat to know that; any other
  // failure takes the whole way, as if nothing had been tried.
  int fd = -1;
  bool missing = false;
  if (p.count > 0 && !p.trailingSeparator && disposition != CREATE_NEW) {
    fd = OpenRegularFile(p.path.c_str(), oflags, 0, &st, &notAFile);
    if (notAFile) return refused();
    missing = fd < 0 && errno == ENOENT;
  }
  bool existed = true;
  ResolvedPath rp;
  if (fd < 0) {
    if (!ResolveParsed(&p, missing, &rp)) return INVALID_HANDLE_VALUE;
    if (rp.isRoot || rp.isDir) {
      ReportNotAFile(rp.path, rp.st.st_mode);  // a folder is not opened as a file
      return refused();
    }
    bool creating = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    if (!rp.exists) {
      if (!creating) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
      }
      if (rp.trailingSeparator || !ValidNewName(rp.name)) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
      }
    } else if (disposition == CREATE_NEW) {
      SetLastError(ERROR_FILE_EXISTS);
      return INVALID_HANDLE_VALUE;
    } else if (!S_ISREG(rp.st.st_mode)) {
      ReportNotAFile(rp.path, rp.st.st_mode);
      return refused();
    }
    mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    if (flagsAndAttributes & FILE_ATTRIBUTE_ENCRYPTED) mode &= OpenTo(rp.Parent());
    if (creating && !rp.exists) NoteFileChange("CreateFileA", rp.path);
    for (int attempt = 0; attempt < 8 && fd < 0; attempt++) {
      if (creating) {
        fd = OpenRegularFile(rp.path.c_str(), oflags | O_CREAT | O_EXCL, mode, &st, &notAFile);
        if (fd >= 0) {
          existed = false;
          break;
        }
        if (notAFile) return refused();
        if (errno != EEXIST) break;
        if (disposition == CREATE_NEW) {
          SetLastError(ERROR_FILE_EXISTS);
          return INVALID_HANDLE_VALUE;
        }
      }
      fd = OpenRegularFile(rp.path.c_str(), oflags, 0, &st, &notAFile);
      if (notAFile) return refused();
      if (fd < 0 && !(creating && errno == ENOENT)) break;  // deleted meanwhile: create it
    }
    if (fd < 0) {
      SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrnoToWin(errno));
      return INVALID_HANDLE_VALUE;
    }
  }
  // The file's path: as spelt when it was opened at once.
  const std::string& path = rp.path.empty() ? p.path : rp.path;
  if (flagsAndAttributes & FILE_ATTRIBUTE_ENCRYPTED) {
    // Made: exactly as open as the folder allows (the process's umask may
    // have taken the group's share). There: narrowed when it is the user's.
    const mode_t allowed = OpenTo(path.substr(0, path.rfind('/') + 1));
    if (!existed) fchmod(fd, allowed & ((flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666));
    else if (st.st_uid == geteuid() && (st.st_mode & 0777 & ~allowed)) fchmod(fd, st.st_mode & 0777 & allowed);
  }

  auto f = std::make_shared<FileObj>();
  f->canRead = read;
  f->canWrite = write;
  f->share = share;
  f->key = {st.st_dev, st.st_ino};
  if (write && plat::Settings().killAtFileChange >= 0) f->path = path;
  {
    FileTable& t = Files();
    std::lock_guard<std::mutex> lock(t.mutex);
    OpenFile& of = t.Entry(f->key);
    if (read || write) {
      for (FileObj* other : of.handles) {
        if (!SharesWith(*other, read, write, share)) {
          if (of.handles.empty() && of.locks.empty()) t.Remove(t.files.find(f->key));
          close(fd);
          SetLastError(ERROR_SHARING_VIOLATION);
          return INVALID_HANDLE_VALUE;
        }
      }
    }
    f->fd = fd;
    of.handles.push_back(f.get());
  }
  // Truncation only once the share check has let the open through.
  if (existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
    NoteFileChange("CreateFileA", path);
    int r;
    if (write) {
      r = ftruncate(fd, 0);
    } else {
      int wfd = OpenRegularFile(path.c_str(), O_WRONLY | O_TRUNC);
      r = wfd >= 0 ? close(wfd) : -1;
    }
    if (r != 0) {
      int e = errno;
      f.reset();
      SetLastErrno(e);
      return INVALID_HANDLE_VALUE;
    }
  }
  HANDLE h = InsertHandle(std::move(f));
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                      : ERROR_SUCCESS);
  return h;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  if (read) *read = 0;
  auto f = GetFile(file);
  if (!f) return FALSE;
  if (!f->canRead) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!buffer && toRead) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t offset = 0;
  if (overlapped && !OverlappedOffset(overlapped, &offset)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t total = 0;
  while (total < toRead) {
    ssize_t n = overlapped ? pread(f->fd, (char*)buffer + total, toRead - total, offset + (int64_t)total)
                           : ::read(f->fd, (char*)buffer + total, toRead - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (read) *read = (DWORD)total;
      SetLastError(ErrnoToWin(errno, ERROR_READ_FAULT));
      return FALSE;
    }
    if (n == 0) break;
    total += (size_t)n;
  }
  if (read) *read = (DWORD)total;
  if (overlapped) {
    overlapped->InternalHigh = total;
    if (total == 0 && toRead > 0) {
      overlapped->Internal = 0xC0000011;  // end of file
      SetLastError(ERROR_HANDLE_EOF);
      return FALSE;
    }
    overlapped->Internal = 0;
    if (overlapped->hEvent) SetEvent(overlapped->hEvent);
  }
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  auto f = GetFile(file);
  if (!f) return FALSE;
  if (!f->canWrite) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!buffer && toWrite) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t offset = 0;
  if (overlapped) {
    if (overlapped->Offset == 0xFFFFFFFFu && overlapped->OffsetHigh == 0xFFFFFFFFu) {
      struct stat st;  // the end of the file
      if (fstat(f->fd, &st) != 0) {
        SetLastErrno(errno);
        return FALSE;
      }
      offset = st.st_size;
    } else if (!OverlappedOffset(overlapped, &offset)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  NoteFileChange("WriteFile", f->path);
  size_t total = 0;
  while (total < toWrite) {
    ssize_t n = overlapped ? pwrite(f->fd, (const char*)buffer + total, toWrite - total, offset + (int64_t)total)
                           : ::write(f->fd, (const char*)buffer + total, toWrite - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written) *written = (DWORD)total;
      SetLastError(ErrnoToWin(errno, ERROR_WRITE_FAULT));
      return FALSE;
    }
    if (n == 0) {
      if (written) *written = (DWORD)total;
      SetLastError(ERROR_DISK_FULL);
      return FALSE;
    }
    total += (size_t)n;
  }
  if (written) *written = (DWORD)total;
  if (overlapped) {
    overlapped->Internal = 0;
    overlapped->InternalHigh = total;
    if (overlapped->hEvent) SetEvent(overlapped->hEvent);
  }
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  auto f = GetFile(file);
  if (!f) return INVALID_SET_FILE_POINTER;
  int64_t move = distanceHigh ? (int64_t)(((uint64_t)(uint32_t)*distanceHigh << 32) | (uint32_t)distance)
                              : (int64_t)distance;
  int64_t base;
  switch (method) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = lseek(f->fd, 0, SEEK_CUR); break;
    case FILE_END: {
      struct stat st;
      base = fstat(f->fd, &st) == 0 ? st.st_size : -1;
      break;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_SET_FILE_POINTER;
  }
  if (base < 0) {
    SetLastErrno(errno);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t pos;
  if (__builtin_add_overflow(base, move, &pos) || pos < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // Without a high part the position must be expressible in 32 bits.
  if (!distanceHigh && pos > (int64_t)0xFFFFFFFFu) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (lseek(f->fd, pos, SEEK_SET) < 0) {
    SetLastErrno(errno);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = (LONG)(uint32_t)((uint64_t)pos >> 32);
  // A position whose low part is 0xFFFFFFFF is told from a failure by the error 0.
  SetLastError(ERROR_SUCCESS);
  return (DWORD)(uint64_t)pos;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  auto f = GetFile(file);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    SetLastErrno(errno);
    return INVALID_FILE_SIZE;
  }
  uint64_t size = (uint64_t)st.st_size;
  if (sizeHigh) *sizeHigh = (DWORD)(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return (DWORD)size;
}

namespace {

// The wait for a lock that another handle or process holds: the kernel's
// own (its waiters take the lock in turn), in real time (a holder outside
// the program keeps no virtual time), but bounded and cut short by the
// system's requests to end, so that a holder that never lets go (another
// copy stopped in the middle of a write, a hung network share, anyone who
// may read the file) holds no one for ever. A timer of the waiting thread's
// interrupts the wait every 20 ms with a signal of its own (whose handler
// does nothing and restarts nothing) to look at the time and the requests.
// The result of the last try, with its errno.
void OnLockTick(int) {}

int LockTickSignal() {
  static const int signal = [] {
    const int s = SIGRTMIN + 4;
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) != 0) return -1;
    if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) return old.sa_handler == OnLockTick ? s : -1;
    struct sigaction sa {};
    sa.sa_handler = OnLockTick;
    sigemptyset(&sa.sa_mask);
    return sigaction(s, &sa, nullptr) == 0 ? s : -1;
  }();
  return signal;
}

int WaitForLock(int fd, struct flock* fl) {
  const unsigned endsBefore = plat::EndRequestsMade();
  const auto limit = std::chrono::milliseconds(endsBefore ? 300 : 3000);
  const auto start = std::chrono::steady_clock::now();
  const int tick = LockTickSignal();
  timer_t timer{};
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = tick;
  event._sigev_un._tid = (pid_t)gettid();
  bool timed = tick > 0 && timer_create(CLOCK_MONOTONIC, &event, &timer) == 0;
  if (timed) {
    const itimerspec every{{0, 20 * 1000000}, {0, 20 * 1000000}};
    if (timer_settime(timer, 0, &every, nullptr) != 0) {
      timer_delete(timer);
      timed = false;
    }
  }
  int r;
  for (;;) {
    // Without a timer: tries, 20 ms apart.
    r = fcntl(fd, timed ? F_OFD_SETLKW : F_OFD_SETLK, fl);
    if (r == 0 || (errno != EINTR && (timed || (errno != EAGAIN && errno != EACCES)))) break;
    if (std::chrono::steady_clock::now() - start >= limit || plat::EndRequestsMade() != endsBefore) {
      errno = EAGAIN;
      break;
    }
    if (!timed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const int e = errno;
  if (timed) timer_delete(timer);  // (a tick due meanwhile has been taken by the handler when this returns)
  errno = e;
  return r;
}

// The lock of LockFile and LockFileEx; `wait`: a conflict with another
// handle or process is waited out, as long as WaitForLock waits.
BOOL LockRangeOf(HANDLE file, uint64_t offset, uint64_t length, bool wait) {
  auto f = GetFile(file);
  if (!f) return FALSE;
  if (!f->canRead && !f->canWrite) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (offset > (uint64_t)INT64_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FileTable& t = Files();
  std::unique_lock<std::mutex> lock(t.mutex);
  OpenFile* of = &t.Entry(f->key);
  // Windows locks are exclusive and do not nest, not even for one handle.
  // A wait is for the others: a handle never waits for itself.
  for (const LockRange& r : of->locks) {
    if (Overlaps(r, offset, length) && (!wait || r.owner == f.get())) {
      SetLastError(ERROR_LOCK_VIOLATION);
      return FALSE;
    }
  }
  if (length > 0) {
    // An open-file-description lock conflicts with other processes' locks
    // and with those of this process's other handles. A handle open only for
    // reading can hold a shared lock only: against another process it
    // excludes writers' locks, not other readers' locks.
    struct flock fl {};
    fl.l_type = f->canWrite ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = (off_t)offset;
    fl.l_len = RangeEnd(offset, length) > (uint64_t)INT64_MAX ? 0 : (off_t)length;  // 0: to the end of all offsets
    int r;
    if (wait) {
      // Waited for without the table's lock, which the holder needs to let go.
      lock.unlock();
      r = WaitForLock(f->fd, &fl);
      const int e = errno;
      lock.lock();
      of = &t.Entry(f->key);
      errno = e;
    } else {
      r = fcntl(f->fd, F_OFD_SETLK, &fl);
    }
    if (r != 0) {
      SetLastError(errno == EAGAIN || errno == EACCES ? ERROR_LOCK_VIOLATION : ErrnoToWin(errno));
      return FALSE;
    }
  }
  of->locks.push_back({f.get(), offset, length});
  return TRUE;
}

}  // namespace

BOOL LockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD bytesLow, DWORD bytesHigh) {
  return LockRangeOf(file, ((uint64_t)offsetHigh << 32) | offsetLow, ((uint64_t)bytesHigh << 32) | bytesLow, false);
}

BOOL LockFileEx(HANDLE file, DWORD flags, DWORD, DWORD bytesLow, DWORD bytesHigh, LPOVERLAPPED overlapped) {
  if (!overlapped || (flags & ~(LOCKFILE_FAIL_IMMEDIATELY | LOCKFILE_EXCLUSIVE_LOCK))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!(flags & LOCKFILE_EXCLUSIVE_LOCK)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  return LockRangeOf(file, ((uint64_t)overlapped->OffsetHigh << 32) | overlapped->Offset,
                     ((uint64_t)bytesHigh << 32) | bytesLow, !(flags & LOCKFILE_FAIL_IMMEDIATELY));
}

BOOL UnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD bytesLow, DWORD bytesHigh) {
  auto f = GetFile(file);
  if (!f) return FALSE;
  uint64_t offset = ((uint64_t)offsetHigh << 32) | offsetLow;
  uint64_t length = ((uint64_t)bytesHigh << 32) | bytesLow;
  FileTable& t = Files();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.files.find(f->key);
  if (it != t.files.end()) {
    auto& ls = it->second.locks;
    for (size_t i = 0; i < ls.size(); i++) {
      if (ls[i].owner != f.get() || ls[i].offset != offset || ls[i].length != length) continue;
      if (length > 0) {
        struct flock fl {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = (off_t)offset;
        fl.l_len = RangeEnd(offset, length) > (uint64_t)INT64_MAX ? 0 : (off_t)length;
        fcntl(f->fd, F_OFD_SETLK, &fl);
      }
      ls.erase(ls.begin() + (long)i);
      return TRUE;
    }
  }
  SetLastError(ERROR_NOT_LOCKED);  // only a range locked exactly so by this handle
  return FALSE;
}

BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
  auto f = GetFile(file);
  if (!f) return FALSE;
  struct stat st;
  if (!info || fstat(f->fd, &st) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *info = BY_HANDLE_FILE_INFORMATION{};
  info->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  info->dwVolumeSerialNumber = (DWORD)st.st_dev ^ (DWORD)((uint64_t)st.st_dev >> 32);
  info->nFileSizeHigh = (DWORD)((uint64_t)st.st_size >> 32);
  info->nFileSizeLow = (DWORD)st.st_size;
  info->nNumberOfLinks = (DWORD)st.st_nlink;
  info->nFileIndexHigh = (DWORD)((uint64_t)st.st_ino >> 32);
  info->nFileIndexLow = (DWORD)st.st_ino;
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = GetFile(file);
  if (!f) return FALSE;
  if (!f->canWrite) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  NoteFileChange("FlushFileBuffers", f->path);
  if (fsync(f->fd) != 0) {
    SetLastError(ErrnoToWin(errno, ERROR_WRITE_FAULT));
    return FALSE;
  }
  return TRUE;
}

BOOL SetEndOfFile(HANDLE file) {
  auto f = GetFile(file);
  if (!f) return FALSE;
  if (!f->canWrite) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  NoteFileChange("SetEndOfFile", f->path);
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) {
    SetLastErrno(errno);
    return FALSE;
  }
  return TRUE;
}

namespace {

// False (with ERROR_SHARING_VIOLATION) when a handle of this process that
// reads or writes the file does not share deleting it. The caller holds the
// file table's lock.
bool DeletableLocked(FileTable& t, const struct stat& st) {
  auto it = t.files.find({st.st_dev, st.st_ino});
  if (it == t.files.end()) return true;
  for (FileObj* h : it->second.handles) {
    if ((h->canRead || h->canWrite) && !(h->share & FILE_SHARE_DELETE)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    }
  }
  return true;
}

}  // namespace

BOOL DeleteFileA(LPCSTR name) {
  ResolvedPath rp;
  if (!ResolvePath(name, &rp)) return FALSE;
  // A symbolic link is deleted itself, whatever it points at, or whether
  // it points at anything: what it points at stays as it is.
  struct stat link;
  if (!rp.isRoot && !rp.trailingSeparator && lstat(rp.path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    NoteFileChange("DeleteFileA", rp.path);
    if (unlink(rp.path.c_str()) != 0) {
      SetLastErrno(errno);
      return FALSE;
    }
    return TRUE;
  }
  if (!rp.exists) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (rp.isDir || !(rp.st.st_mode & 0222)) {
    SetLastError(ERROR_ACCESS_DENIED);  // folders and read-only files
    return FALSE;
  }
  FileTable& t = Files();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (!DeletableLocked(t, rp.st)) return FALSE;
  NoteFileChange("DeleteFileA", rp.path);
  if (unlink(rp.path.c_str()) != 0) {
    SetLastErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags) {
  if (flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ResolvedPath from, to;
  if (!ResolvePath(existingName, &from) || !ResolvePath(newName, &to)) return FALSE;
  if (!from.exists) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (from.isRoot || to.isRoot) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  bool sameFile = to.exists && to.st.st_dev == from.st.st_dev && to.st.st_ino == from.st.st_ino;
  if (to.exists && !sameFile) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (to.isDir || from.isDir) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  } else if (!to.exists && (to.trailingSeparator || !ValidNewName(to.name))) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  {
    FileTable& t = Files();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!DeletableLocked(t, from.st)) return FALSE;
    if (to.exists && !sameFile && !DeletableLocked(t, to.st)) return FALSE;
    // rename() replaces the old name's file in one step. Without leave to
    // replace, the new name is taken only while it is free, also of a file
    // made since it was looked at (or of a link to nothing).
    NoteFileChange("MoveFileExA", from.path + " -> " + to.name);
    int r = -1;
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
      r = renameat2(AT_FDCWD, from.path.c_str(), AT_FDCWD, to.path.c_str(), RENAME_NOREPLACE);
      if (r != 0 && errno == EEXIST) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
      }
    }
    if (r != 0 && ((flags & MOVEFILE_REPLACE_EXISTING) || errno == EINVAL || errno == ENOSYS))  // no such rename here
      r = rename(from.path.c_str(), to.path.c_str());
    if (r != 0) {
      SetLastErrno(errno);
      return FALSE;
    }
  }
  if (flags & MOVEFILE_WRITE_THROUGH) {
    // The new entry of the folder reaches the disk.
    int dir = open(to.Parent().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      fsync(dir);
      close(dir);
    }
  }
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR name) {
  ResolvedPath rp;
  if (!ResolvePath(name, &rp)) return INVALID_FILE_ATTRIBUTES;
  if (!rp.exists) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  // A symbolic link: what it points at, marked as reached through a link.
  struct stat link;
  const bool linked = !rp.isRoot && lstat(rp.path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
  return Attributes(rp.st) | (linked ? FILE_ATTRIBUTE_REPARSE_POINT : 0);
}

BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) {
  ResolvedPath rp;
  if (!ResolvePath(name, &rp)) return FALSE;
  if (rp.exists) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (!ValidNewName(rp.name)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  NoteFileChange("CreateDirectoryA", rp.path);
  if (mkdir(rp.path.c_str(), 0777) != 0) {
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrnoToWin(errno));
    return FALSE;
  }
  return TRUE;
}

// ---- file times -------------------------------------------------------------------------
namespace {

constexpr uint64_t kUnixEpochIn100ns = 11644473600ull * 10000000ull;

FILETIME FromTimespec(const struct timespec& ts) {
  uint64_t t = ((uint64_t)ts.tv_sec + 11644473600ull) * 10000000ull + (uint64_t)ts.tv_nsec / 100;
  return FILETIME{(DWORD)t, (DWORD)(t >> 32)};
}

uint64_t Ticks(const FILETIME* t) { return (uint64_t)t->dwHighDateTime << 32 | t->dwLowDateTime; }

}  // namespace

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  auto f = GetFile(file);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Linux keeps no creation time in stat: the status change time stands in.
  if (creation) *creation = FromTimespec(st.st_ctim);
  if (lastAccess) *lastAccess = FromTimespec(st.st_atim);
  if (lastWrite) *lastWrite = FromTimespec(st.st_mtim);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (!utc || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  time_t now = time(nullptr);
  struct tm parts;
  localtime_r(&now, &parts);
  int64_t t = (int64_t)Ticks(utc) + (int64_t)parts.tm_gmtoff * 10000000;
  if (t < 0) t = 0;
  *local = FILETIME{(DWORD)(uint64_t)t, (DWORD)((uint64_t)t >> 32)};
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* time, LPSYSTEMTIME out) {
  uint64_t t = time ? Ticks(time) : 0;
  // Windows refuses times from the year 30828 on (the top bit set).
  if (!time || !out || (t >> 63)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t unixTicks = (int64_t)t - (int64_t)kUnixEpochIn100ns;
  int64_t seconds = unixTicks >= 0 ? unixTicks / 10000000 : -((-unixTicks + 9999999) / 10000000);
  int64_t rest = unixTicks - seconds * 10000000;
  time_t s = (time_t)seconds;
  struct tm parts;
  if (!gmtime_r(&s, &parts)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  out->wYear = (WORD)(parts.tm_year + 1900);
  out->wMonth = (WORD)(parts.tm_mon + 1);
  out->wDayOfWeek = (WORD)parts.tm_wday;
  out->wDay = (WORD)parts.tm_mday;
  out->wHour = (WORD)parts.tm_hour;
  out->wMinute = (WORD)parts.tm_min;
  out->wSecond = (WORD)parts.tm_sec;
  out->wMilliseconds = (WORD)(rest / 10000);
  return TRUE;
}
