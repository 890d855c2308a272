// Threads: pthreads with Windows ids, exit codes and suspend counts. A
// suspended thread is parked cooperatively when it next sleeps or waits; one
// created suspended does not start its routine before ResumeThread.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <type_traits>

#include "platform/kernel/internal.h"

namespace plat::kern {
namespace {

// Runs threads on detached pthreads and keeps what callers can ask about each one in a shared
// ThreadState. CreateThread hands that state to Trampoline, which stores it in thread-local
// storage, parks if needed, runs the routine and ends in FinishThread; other threads get a state
// on first use. Suspend counts, priorities and exit results are guarded by SyncMutex, which is not
// recursive, so it must be free when ParkIfSuspended or FinishThread is called.
static_assert(std::is_same_v<DWORD, unsigned>, "_beginthreadex routines are thread routines");

std::atomic<DWORD> g_nextId{1};

// Zero is skipped because a mutex with owner 0 counts as free. After 0xFFFFFFFE the counter yields
// 0xFFFFFFFF and 0, both discarded, and then 1.
DWORD NextId() {
  DWORD id;
  do id = g_nextId.fetch_add(1); while (id == 0 || id == 0xFFFFFFFFu);
  return id;
}

// The calling thread's state; its end is noted when the thread goes away
// (for threads this layer did not start: pthread or main thread exit).
struct Tls {
  std::shared_ptr<ThreadState> state;
  ~Tls() {
    // For a thread run by Trampoline this is a second call, which FinishThread ignores because
    // ended is already set.
    if (state) FinishThread(state.get(), state->pendingExit);
  }
};
thread_local Tls t_tls;

struct StartInfo {
  std::shared_ptr<ThreadState> state;
  LPTHREAD_START_ROUTINE start;
  void* param;
};

void* Trampoline(void* p) {
  // Owns the StartInfo from here on, so it is freed on a normal return and on unwinding alike.
  std::unique_ptr<StartInfo> info(static_cast<StartInfo*>(p));
  ThreadState* self = info->state.get();
  t_tls.state = info->state;
  // Runs also when _endthreadex unwinds the thread.
  struct Finisher {
    ThreadState* t;
    ~Finisher() { FinishThread(t, t->pendingExit); }
  } finisher{self};
  ParkIfSuspended();  // CREATE_SUSPENDED: wait for ResumeThread
  self->pendingExit = info->start(info->param);
  return nullptr;
}

// Sets the last error itself on a bad handle, so callers only return their own failure value.
std::shared_ptr<ThreadState> GetThread(HANDLE h) {
  if (h == CurrentThreadPseudoHandle()) return SelfShared();
  auto t = Lookup<ThreadState>(h, Kind::Thread);
  if (!t) SetLastError(ERROR_INVALID_HANDLE);
  return t;
}

constexpr int kPriorityErrorReturn = 0x7FFFFFFF;
constexpr int kPriorityIdle = -15;
constexpr DWORD kMaxSuspendCount = 127;

}  // namespace

std::shared_ptr<ThreadState> SelfShared() {
  if (!t_tls.state) {
    auto s = std::make_shared<ThreadState>();
    s->id = NextId();
    t_tls.state = std::move(s);
  }
  return t_tls.state;
}

ThreadState* Self() {
  if (!t_tls.state) SelfShared();
  return t_tls.state.get();
}

DWORD SelfId() { return Self()->id; }

void ParkIfSuspended() {
  ThreadState* self = Self();
  // The loop is needed because the same condition variable is also notified for waited objects and
  // clock moves.
  std::unique_lock<std::mutex> lk(SyncMutex());
  while (self->suspendCount > 0) self->waiter.cv.wait(lk);
}

void FinishThread(ThreadState* t, DWORD exitCode) {
  std::lock_guard<std::mutex> lock(SyncMutex());
  // The first call fixes the exit code; later ones change nothing.
  if (t->ended) return;
  // Needs SyncMutex held by the caller, as it walks the mutex set without locking. Waiters see the
  // abandoned mutexes and the ended thread together.
  AbandonMutexesOf(t->id);
  t->exitCode = exitCode;
  t->ended = true;
  t->WakeWaiters();
}

}  // namespace plat::kern

using namespace plat::kern;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                    LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto state = std::make_shared<ThreadState>();
  state->id = NextId();
  // Set before the pthread exists, so no lock is needed and the routine cannot slip past the
  // parking check.
  if (flags & CREATE_SUSPENDED) state->suspendCount = 1;

  // 0 takes the default of 2 MB; a given size is rounded up to whole pages.
  size_t page = (size_t)sysconf(_SC_PAGESIZE);
  size_t size = stackSize ? stackSize : (size_t)2 * 1024 * 1024;
  size = std::max<size_t>({size, (size_t)64 * 1024, (size_t)PTHREAD_STACK_MIN});
  // With 4096-byte pages, a request of 100000 becomes 25 pages, 102400 bytes.
  size = (size + page - 1) / page * page;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Nobody joins the pthread; its end is observed through ThreadState instead.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  int e = pthread_attr_setstacksize(&attr, size);
  auto* info = new StartInfo{state, start, param};
  pthread_t thread;
  if (e == 0) e = pthread_create(&thread, &attr, Trampoline, info);
  pthread_attr_destroy(&attr);
  if (e != 0) {
    // Trampoline never ran, so ownership of info is still here.
    delete info;
    SetLastError(e == EAGAIN || e == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ErrnoToWin(e));
    return nullptr;
  }
  // The thread may already have ended, but the local shared_ptr keeps its state alive.
  if (threadId) *threadId = state->id;
  return InsertHandle(std::move(state));
}

uintptr_t _beginthreadex(void*, unsigned stackSize, unsigned (*start)(void*), void* arg, unsigned flags,
                         unsigned* threadId) {
  if (!start) {
    errno = EINVAL;
    return 0;
  }
  HANDLE h = CreateThread(nullptr, stackSize, start, arg, flags, threadId);
  if (!h) {
    errno = EAGAIN;
    return 0;
  }
  return (uintptr_t)h;
}

void _endthreadex(unsigned code) {
  // Must be stored before pthread_exit, since the cleanup run during the exit reads it.
  Self()->pendingExit = code;
  pthread_exit(nullptr);
}

DWORD GetCurrentThreadId() { return SelfId(); }

HANDLE GetCurrentThread() { return CurrentThreadPseudoHandle(); }

BOOL GetExitCodeThread(HANDLE thread, LPDWORD code) {
  auto t = GetThread(thread);
  if (!t) return FALSE;
  if (!code) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Under the lock, ended and exitCode are seen as a matching pair.
  std::lock_guard<std::mutex> lock(SyncMutex());
  *code = t->ended ? t->exitCode : (DWORD)STILL_ACTIVE;
  return TRUE;
}

// Priorities are kept and reported; the threads all run at the normal
// priority (an unprivileged process cannot raise one).
BOOL SetThreadPriority(HANDLE thread, int priority) {
  auto t = GetThread(thread);
  if (!t) return FALSE;
  switch (priority) {
    case kPriorityIdle:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL: break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  std::lock_guard<std::mutex> lock(SyncMutex());
  t->priority = priority;
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  auto t = GetThread(thread);
  if (!t) return kPriorityErrorReturn;
  std::lock_guard<std::mutex> lock(SyncMutex());
  return t->priority;
}

DWORD SuspendThread(HANDLE thread) {
  auto t = GetThread(thread);
  if (!t) return (DWORD)-1;
  DWORD previous;
  {
    std::lock_guard<std::mutex> lock(SyncMutex());
    previous = (DWORD)t->suspendCount;
    // A count of 126 can still rise to 127; at 127 the call fails and leaves it unchanged.
    if (previous >= kMaxSuspendCount) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return (DWORD)-1;
    }
    t->suspendCount++;
  }
  // The lock's scope has closed by now, because ParkIfSuspended takes SyncMutex again. The call
  // returns only after other threads have resumed this one to zero.
  if (t.get() == Self()) ParkIfSuspended();  // suspending oneself takes effect at once
  return previous;
}

DWORD ResumeThread(HANDLE thread) {
  auto t = GetThread(thread);
  if (!t) return (DWORD)-1;
  std::lock_guard<std::mutex> lock(SyncMutex());
  DWORD previous = (DWORD)t->suspendCount;
  // From 2 the count drops to 1 and the thread stays parked; from 1 it reaches 0 and the thread is
  // woken. At 0 nothing changes and 0 is returned.
  if (previous > 0 && --t->suspendCount == 0) t->waiter.cv.notify_all();
  return previous;
}
