// Waits, events, mutexes (named ones shared between processes), critical
// sections and interlocked operations.
//
// Every waitable object's state is guarded by one mutex; a waiting thread
// sleeps on its own condition variable, registered with the objects it waits
// for. Time-outs follow the program clock (platform/internal/clock.h).
//
// A named mutex is backed by a lock file in the runtime folder, locked with
// open-file-description locks:
//   byte 0  a shared lock held by every process that has a handle to the name,
//   byte 1  an exclusive lock held by the process whose thread owns the mutex,
//   byte 2  a short exclusive lock around creating and opening.
// The file's first byte of content records whether the owner released it; a
// new owner that finds it still marked owned took over an abandoned mutex.
// A dead process's locks vanish with it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "platform/internal/clock.h"
#include "platform/internal/env.h"
#include "platform/kernel/internal.h"

namespace plat::kern {

std::mutex& SyncMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

void Waitable::WakeWaiters() {
  for (Waiter* w : waiters) w->cv.notify_all();
}

namespace {

// Named objects of this process, by name (events and mutexes share the names).
struct NameTable {
  std::recursive_mutex mutex;
  std::map<std::string, std::weak_ptr<Waitable>> objects;
};
NameTable& Names() {
  static NameTable* t = new NameTable;
  return *t;
}

void ForgetName(const std::string& name) {
  NameTable& t = Names();
  std::lock_guard<std::recursive_mutex> lock(t.mutex);
  auto it = t.objects.find(name);
  if (it != t.objects.end() && it->second.expired()) t.objects.erase(it);
}

// Waits with a virtual time-out on threads other than the main one: woken
// whenever the clock moves (SyncMutex).
std::vector<Waiter*>& ClockWaiters() {
  static auto* v = new std::vector<Waiter*>;
  return *v;
}

void EraseOne(std::vector<Waiter*>* list, Waiter* w) {
  auto it = std::find(list->begin(), list->end(), w);
  if (it != list->end()) list->erase(it);
}

// ---- events ----------------------------------------------------------------
struct EventObj : Waitable {
  EventObj() : Waitable(Kind::Event) {}
  ~EventObj() override {
    if (!name.empty()) ForgetName(name);
  }
  bool Ready(DWORD) override { return signalled; }
  DWORD Take(DWORD) override {
    if (!manualReset) signalled = false;
    return WAIT_OBJECT_0;
  }
  bool manualReset = false;
  bool signalled = false;  // SyncMutex
  std::string name;
};

// ---- mutexes -----------------------------------------------------------------
constexpr off_t kExistByte = 0, kOwnByte = 1, kGuardByte = 2;
constexpr char kStateFree = 0, kStateOwned = 1;

bool FileLock(int fd, off_t byte, short type, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Whether another open of the file (another process, or another name object)
// holds the existence lock.
bool OthersHoldName(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kExistByte;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

char ReadState(int fd) {
  char c = kStateFree;
  return pread(fd, &c, 1, 0) == 1 ? c : kStateFree;
}

void WriteState(int fd, char state) {
  if (pwrite(fd, &state, 1, 0) != 1) {
    // Without the mark an abandoned mutex reads as released; nothing else breaks.
  }
}

struct MutexObj;
std::set<MutexObj*>& AllMutexes() {  // SyncMutex
  static auto* s = new std::set<MutexObj*>;
  return *s;
}

struct MutexObj : Waitable {
  MutexObj() : Waitable(Kind::Mutex) {
    std::lock_guard<std::mutex> lock(SyncMutex());
    AllMutexes().insert(this);
  }
  ~MutexObj() override {
    {
      std::lock_guard<std::mutex> lock(SyncMutex());
      AllMutexes().erase(this);
    }
    if (!name.empty()) {
      NameTable& t = Names();
      std::lock_guard<std::recursive_mutex> lock(t.mutex);
      if (fd >= 0) close(fd);  // gives up this process's hold on the name
      ForgetName(name);
    }
  }
  bool Ready(DWORD tid) override {
    if (owner == tid) return true;
    if (owner != 0) return false;
    if (fd < 0 || fileLocked) return true;
    if (!FileLock(fd, kOwnByte, F_WRLCK, false)) return false;
    fileLocked = true;
    remoteAbandoned = ReadState(fd) == kStateOwned;
    return true;
  }
  DWORD Take(DWORD tid) override {
    if (owner == tid) {
      count++;
      return WAIT_OBJECT_0;
    }
    owner = tid;
    count = 1;
    bool wasAbandoned = abandoned || remoteAbandoned;
    abandoned = remoteAbandoned = false;
    if (fd >= 0) WriteState(fd, kStateOwned);
    return wasAbandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
  }
  void Unready(DWORD) override {
    if (owner == 0 && fileLocked) DropFileLock();
  }
  bool NeedsPolling() const override { return fd >= 0; }
  void DropFileLock() {
    FileLock(fd, kOwnByte, F_UNLCK, false);
    fileLocked = false;
    remoteAbandoned = false;
  }

  // SyncMutex:
  DWORD owner = 0;
  LONG count = 0;
  bool abandoned = false;
  bool fileLocked = false;
  bool remoteAbandoned = false;
  // Named mutexes:
  std::string name;
  int fd = -1;
};

// The folder of the lock files: one private to the user (the runtime
// folder, else /tmp/kiv-<uid>). Another user's folder, or one that others
// may write, is never used. False with what is wrong with it in *why.
bool PrivateFolder(const std::string& dir, std::string* why) {
  mkdir(dir.c_str(), 0700);
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) {
    *why = dir + " cannot be made (" + strerror(errno) + ")";
    return false;
  }
  if (S_ISDIR(st.st_mode) && st.st_uid == getuid() && !(st.st_mode & 022)) return true;
  char detail[64];
  snprintf(detail, sizeof detail, " (owner uid %u, mode %04o)", (unsigned)st.st_uid, (unsigned)(st.st_mode & 07777));
  *why = dir + (S_ISDIR(st.st_mode) ? " is not the user's own and private folder" : " is not a folder") + detail;
  return false;
}

bool LockFolder(std::string* dir) {
  std::string fallback = "/tmp/kiv-" + std::to_string(getuid());
  std::string why, fallbackWhy;
  *dir = Settings().runtimeDir;
  if (!dir->empty() && PrivateFolder(*dir, &why)) return true;
  if (*dir != fallback && PrivateFolder(fallback, &fallbackWhy)) {
    *dir = fallback;
    return true;
  }
  // Said once: without such a folder no named mutex can be made.
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) {
    if (!fallbackWhy.empty()) why += "; " + fallbackWhy;
    fprintf(stderr, "kiv: no folder of the user's own for the locks of named mutexes: %s\n", why.c_str());
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

std::string LockFileName(const std::string& name) {
  std::string escaped;
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      escaped.push_back((char)c);
    } else {
      char buf[4];
      snprintf(buf, sizeof(buf), "%%%02X", c);
      escaped += buf;
    }
  }
  if (escaped.size() > 180) {  // keep within a file name's length
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    char buf[24];
    snprintf(buf, sizeof(buf), "%016llx", (unsigned long long)h);
    escaped = escaped.substr(0, 100) + "~" + buf;
  }
  return "mutex-" + escaped + ".lock";
}

// Opens the lock file of a name; -1 with the error set.
int OpenLockFile(const std::string& name, bool create) {
  std::string dir;
  if (!LockFolder(&dir)) return -1;
  std::string path = JoinPath(dir, LockFileName(name));
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
  if (fd < 0) SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrnoToWin(errno));
  return fd;
}

// Takes this process's hold on the name. `create`: make the name when no
// process has it. Sets *existed. False with the error set.
bool HoldName(MutexObj* m, bool create, bool* existed) {
  int fd = OpenLockFile(m->name, create);
  if (fd < 0) return false;
  if (!FileLock(fd, kGuardByte, F_WRLCK, true)) {
    SetLastErrno(errno);
    close(fd);
    return false;
  }
  *existed = OthersHoldName(fd);
  if (!*existed && !create) {
    FileLock(fd, kGuardByte, F_UNLCK, false);
    close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (!*existed) WriteState(fd, kStateFree);  // a new mutex: an old owner's mark is stale
  bool held = FileLock(fd, kExistByte, F_RDLCK, true);
  int e = errno;
  FileLock(fd, kGuardByte, F_UNLCK, false);
  if (!held) {
    close(fd);
    SetLastErrno(e);
    return false;
  }
  m->fd = fd;
  return true;
}

// ---- waiting -------------------------------------------------------------------
bool TryAcquire(const std::vector<std::shared_ptr<Waitable>>& objs, bool all, DWORD tid, DWORD* result) {
  if (objs.empty()) return false;
  if (!all) {
    for (size_t i = 0; i < objs.size(); i++) {
      if (objs[i]->Ready(tid)) {
        DWORD t = objs[i]->Take(tid);
        *result = (t == WAIT_ABANDONED ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + (DWORD)i;
        return true;
      }
    }
    return false;
  }
  for (size_t i = 0; i < objs.size(); i++) {
    if (!objs[i]->Ready(tid)) {
      for (size_t j = 0; j < i; j++) objs[j]->Unready(tid);
      return false;
    }
  }
  DWORD r = WAIT_OBJECT_0;
  for (size_t i = 0; i < objs.size(); i++) {
    if (objs[i]->Take(tid) == WAIT_ABANDONED && r == WAIT_OBJECT_0) r = WAIT_ABANDONED_0 + (DWORD)i;
  }
  *result = r;
  return true;
}

DWORD WaitLoop(const std::vector<std::shared_ptr<Waitable>>& objs, bool all, DWORD ms, ThreadState* self) {
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  const bool virt = clock::IsVirtual();
  const bool main = virt && clock::IsMainThread();
  bool poll = false;
  for (const auto& o : objs) poll |= o->NeedsPolling();

  std::unique_lock<std::mutex> lk(SyncMutex());
  DWORD r;
  if (TryAcquire(objs, all, self->id, &r)) return r;
  if (ms == 0) return WAIT_TIMEOUT;
  for (const auto& o : objs) o->waiters.push_back(&self->waiter);
  const bool clockWaiter = virt && !main && ms != INFINITE;
  if (clockWaiter) ClockWaiters().push_back(&self->waiter);

  const auto realStart = steady_clock::now();
  const uint64_t virtualStart = clock::NowMs();
  uint64_t realAdvanced = 0;
  std::condition_variable& cv = self->waiter.cv;
  for (;;) {
    if (ms != INFINITE) {
      bool over = virt ? clock::NowMs() - virtualStart >= ms : steady_clock::now() - realStart >= milliseconds(ms);
      if (over) {
        r = WAIT_TIMEOUT;
        break;
      }
    }
    if (!virt) {
      if (ms == INFINITE && !poll) {
        cv.wait(lk);
      } else {
        auto until = ms == INFINITE ? steady_clock::now() + milliseconds(1) : realStart + milliseconds(ms);
        if (poll) until = std::min(until, steady_clock::now() + milliseconds(1));
        cv.wait_until(lk, until);
      }
    } else if (!main) {
      if (poll) cv.wait_for(lk, milliseconds(1));
      else cv.wait(lk);
    } else {
      // The main thread moves virtual time on at real speed while it waits,
      // in steps of about a millisecond, never past its own time-out. An
      // unlimited wait moves it only while another thread waits on the
      // clock: what the main thread waits for then comes after the same
      // virtual time however slowly the machine runs the other threads.
      cv.wait_for(lk, milliseconds(1));
      if (TryAcquire(objs, all, self->id, &r)) break;
      uint64_t realMs = (uint64_t)std::chrono::duration_cast<milliseconds>(steady_clock::now() - realStart).count();
      if (ms == INFINITE && ClockWaiters().empty()) realAdvanced = realMs;
      if (realMs > realAdvanced) {
        uint64_t step = realMs - realAdvanced;
        realAdvanced = realMs;
        if (ms != INFINITE) {
          uint64_t now = clock::NowMs(), end = virtualStart + ms;
          step = now >= end ? 0 : std::min(step, end - now);
        }
        if (step) {
          lk.unlock();
          clock::Advance(step);
          lk.lock();
        }
      }
    }
    if (TryAcquire(objs, all, self->id, &r)) break;
  }
  for (const auto& o : objs) EraseOne(&o->waiters, &self->waiter);
  if (clockWaiter) EraseOne(&ClockWaiters(), &self->waiter);
  return r;
}

bool IsWaitable(Kind k) { return k == Kind::Event || k == Kind::Mutex || k == Kind::Thread; }

}  // namespace

void OnClockAdvanced() {
  std::lock_guard<std::mutex> lock(SyncMutex());
  for (Waiter* w : ClockWaiters()) w->cv.notify_all();
}

DWORD WaitFor(const std::vector<std::shared_ptr<Waitable>>& objects, bool all, DWORD milliseconds) {
  ThreadState* self = Self();
  ParkIfSuspended();
  DWORD r = WaitLoop(objects, all, milliseconds, self);
  ParkIfSuspended();
  return r;
}

void AbandonMutexesOf(DWORD tid) {
  for (MutexObj* m : AllMutexes()) {
    if (m->owner != tid) continue;
    m->owner = 0;
    m->count = 0;
    // A named mutex keeps its "owned" mark, which tells the next owner (in
    // any process) that it was abandoned.
    if (m->fd >= 0) m->DropFileLock();
    else m->abandoned = true;
    m->WakeWaiters();
  }
}

}  // namespace plat::kern

using namespace plat::kern;

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (!handles || count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<Waitable>> objects;
  for (DWORD i = 0; i < count; i++) {
    if (handles[i] == CurrentThreadPseudoHandle()) {
      objects.push_back(SelfShared());  // waiting for one's own end never succeeds
      continue;
    }
    std::shared_ptr<Object> o = LookupHandle(handles[i]);
    if (!o || !IsWaitable(o->kind)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::static_pointer_cast<Waitable>(o));
  }
  if (waitAll) {
    for (size_t i = 0; i < objects.size(); i++)
      for (size_t j = i + 1; j < objects.size(); j++)
        if (objects[i] == objects[j]) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
  }
  return WaitFor(objects, waitAll != FALSE, milliseconds);
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) { return WaitForMultipleObjects(1, &h, FALSE, milliseconds); }

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  auto make = [&]() {
    auto e = std::make_shared<EventObj>();
    e->manualReset = manualReset != FALSE;
    e->signalled = initialState != FALSE;
    return e;
  };
  if (!name || !*name) {
    HANDLE h = InsertHandle(make());
    SetLastError(ERROR_SUCCESS);
    return h;
  }
  NameTable& t = Names();
  std::lock_guard<std::recursive_mutex> lock(t.mutex);
  auto it = t.objects.find(name);
  if (it != t.objects.end()) {
    if (std::shared_ptr<Waitable> existing = it->second.lock()) {
      if (existing->kind != Kind::Event) {
        SetLastError(ERROR_INVALID_HANDLE);  // the name belongs to a mutex
        return nullptr;
      }
      HANDLE h = InsertHandle(existing);
      SetLastError(ERROR_ALREADY_EXISTS);
      return h;
    }
  }
  auto e = make();
  e->name = name;
  t.objects[name] = e;
  HANDLE h = InsertHandle(std::move(e));
  SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL SetEvent(HANDLE event) {
  auto e = Lookup<EventObj>(event, Kind::Event);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(SyncMutex());
  e->signalled = true;
  e->WakeWaiters();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto e = Lookup<EventObj>(event, Kind::Event);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(SyncMutex());
  e->signalled = false;
  return TRUE;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  DWORD tid = SelfId();
  if (!name || !*name) {
    auto m = std::make_shared<MutexObj>();
    if (initialOwner) {
      std::lock_guard<std::mutex> lock(SyncMutex());
      m->owner = tid;
      m->count = 1;
    }
    HANDLE h = InsertHandle(std::move(m));
    SetLastError(ERROR_SUCCESS);
    return h;
  }
  NameTable& t = Names();
  std::lock_guard<std::recursive_mutex> lock(t.mutex);
  auto it = t.objects.find(name);
  if (it != t.objects.end()) {
    if (std::shared_ptr<Waitable> existing = it->second.lock()) {
      if (existing->kind != Kind::Mutex) {
        SetLastError(ERROR_INVALID_HANDLE);  // the name belongs to an event
        return nullptr;
      }
      HANDLE h = InsertHandle(existing);
      SetLastError(ERROR_ALREADY_EXISTS);
      return h;
    }
  }
  auto m = std::make_shared<MutexObj>();
  m->name = name;
  bool existed = false;
  if (!HoldName(m.get(), true, &existed)) {
    DWORD e = GetLastError();
    m->name.clear();
    m.reset();
    SetLastError(e);
    return nullptr;
  }
  // The initial ownership is asked for only by the one who makes the mutex.
  if (initialOwner && !existed) {
    std::lock_guard<std::mutex> sync(SyncMutex());
    if (m->Ready(tid)) m->Take(tid);
  }
  t.objects[name] = m;
  HANDLE h = InsertHandle(std::move(m));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  NameTable& t = Names();
  std::lock_guard<std::recursive_mutex> lock(t.mutex);
  auto it = t.objects.find(name);
  if (it != t.objects.end()) {
    if (std::shared_ptr<Waitable> existing = it->second.lock()) {
      if (existing->kind != Kind::Mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
      }
      return InsertHandle(existing);
    }
  }
  auto m = std::make_shared<MutexObj>();
  m->name = name;
  bool existed = false;
  if (!HoldName(m.get(), false, &existed)) {
    DWORD e = GetLastError();
    m->name.clear();
    m.reset();
    SetLastError(e);
    return nullptr;
  }
  t.objects[name] = m;
  return InsertHandle(std::move(m));
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto m = Lookup<MutexObj>(mutex, Kind::Mutex);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DWORD tid = SelfId();
  std::lock_guard<std::mutex> lock(SyncMutex());
  if (m->owner != tid) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--m->count == 0) {
    m->owner = 0;
    if (m->fd >= 0) {
      WriteState(m->fd, kStateFree);
      m->DropFileLock();
    }
    m->WakeWaiters();
  }
  return TRUE;
}

// ---- critical sections ------------------------------------------------------------
// OwningThread and RecursionCount are written by the owner only; they are
// accessed atomically so that a check by another thread is not a data race.
void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&cs->Mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  __atomic_store_n(&cs->OwningThread, 0, __ATOMIC_RELAXED);
  __atomic_store_n(&cs->RecursionCount, 0, __ATOMIC_RELAXED);
}

static void Entered(LPCRITICAL_SECTION cs) {
  __atomic_store_n(&cs->OwningThread, SelfId(), __ATOMIC_RELAXED);
  __atomic_store_n(&cs->RecursionCount, __atomic_load_n(&cs->RecursionCount, __ATOMIC_RELAXED) + 1, __ATOMIC_RELAXED);
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutex_lock(&cs->Mutex);
  Entered(cs);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (pthread_mutex_trylock(&cs->Mutex) != 0) return FALSE;
  Entered(cs);
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  // Leaving a section one does not hold is ignored (it would corrupt it).
  if (__atomic_load_n(&cs->OwningThread, __ATOMIC_RELAXED) != SelfId()) return;
  LONG n = __atomic_load_n(&cs->RecursionCount, __ATOMIC_RELAXED) - 1;
  __atomic_store_n(&cs->RecursionCount, n, __ATOMIC_RELAXED);
  if (n == 0) __atomic_store_n(&cs->OwningThread, 0, __ATOMIC_RELAXED);
  pthread_mutex_unlock(&cs->Mutex);
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(&cs->Mutex); }

LONG InterlockedIncrement(volatile LONG* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(volatile LONG* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(volatile LONG* p, LONG value) { return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST); }
