// Events, waits, mutexes (named ones across processes), critical sections
// and interlocked operations, on the real clock.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kernel_test_util.h"

// Exercises the layer's Win32-style events, waits, mutexes, critical sections and interlocked
// calls, with helper threads and, for named mutexes, a second process. Start makes a helper thread
// whose result comes back as its exit code, and Join or an explicit wait ends its use. Waits with
// a timeout of 0 serve as probes: they show an object's state without blocking, but a successful
// one also takes an auto-reset event or a mutex, so the order of the probes matters. GetLastError
// is read right after the call it belongs to, before another call can replace the value.
extern char** environ;

namespace {

using kiv_test::ScopedSettings;
using kiv_test::TempDir;

// Read from the steady clock, so a change of the system time cannot bend a measured wait. Only the
// difference of two readings means anything.
int64_t RealMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs fn on a thread of the layer and returns the thread's handle.
HANDLE Start(std::function<DWORD()> fn) {
  // The function goes on the heap because Start can return before the new thread has run. A thread
  // procedure is a plain function pointer, so the lambda below captures nothing and gets the
  // function through its void pointer.
  auto* f = new std::function<DWORD()>(std::move(fn));
  return CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        // The thread owns the function from here on and frees it, captures included, once the call
        // has returned.
        std::unique_ptr<std::function<DWORD()>> f(static_cast<std::function<DWORD()>*>(p));
        return (*f)();
      },
      f, 0, nullptr);
}

// Closes the handle as well, so a caller that wants the exit code must wait and read it by itself
// instead.
void Join(HANDLE thread) {
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
}

TEST(EventsTest, AutoAndManualResetAndTimeOuts) {
  // The second argument selects manual reset and the third the initial state: autoEv starts unset,
  // manual starts set.
  HANDLE autoEv = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  ASSERT_NE(autoEv, nullptr);
  ASSERT_NE(manual, nullptr);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(autoEv));
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);  // a wait took the signal
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays set
  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  int64_t t0 = RealMs();
  EXPECT_EQ(WaitForSingleObject(autoEv, 30), WAIT_TIMEOUT);
  // The bound sits 1 ms below the 30 ms asked for. There is no upper bound, so a busy machine
  // cannot fail the check.
  EXPECT_GE(RealMs() - t0, 29);

  // Set from another thread while waiting.
  HANDLE setter = Start([autoEv] {
    Sleep(20);
    SetEvent(autoEv);
    return 0u;
  });
  // Ten seconds is only a limit that turns a lost wake-up into a failure instead of a hang. Should
  // the setter run first, the event stays set until this wait takes it.
  EXPECT_EQ(WaitForSingleObject(autoEv, 10000), WAIT_OBJECT_0);
  Join(setter);
  EXPECT_FALSE(SetEvent(nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  CloseHandle(autoEv);
  CloseHandle(manual);
}

TEST(WaitTest, AnyTakesTheLowestSignalledAndAllTakesAllAtOnce) {
  HANDLE ev[3];
  for (HANDLE& e : ev) e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  SetEvent(ev[1]);
  SetEvent(ev[2]);
  // The result is WAIT_OBJECT_0 plus the index in the array. With events 1 and 2 set, the three
  // calls give 1, then 2, then a timeout.
  EXPECT_EQ(WaitForMultipleObjects(3, ev, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, ev, FALSE, 0), WAIT_OBJECT_0 + 2);  // only event 1 was reset
  EXPECT_EQ(WaitForMultipleObjects(3, ev, FALSE, 0), WAIT_TIMEOUT);

  SetEvent(ev[0]);
  // The count of 2 leaves ev[2] out. ev[0] is set and ev[1] is not, so the wait for both must run
  // out.
  EXPECT_EQ(WaitForMultipleObjects(2, ev, TRUE, 20), WAIT_TIMEOUT);
  // This probe consumes ev[0], which is why it is set again before the next wait for all.
  EXPECT_EQ(WaitForSingleObject(ev[0], 0), WAIT_OBJECT_0);  // a failed wait for all took nothing
  SetEvent(ev[0]);
  HANDLE setter = Start([&ev] {
    Sleep(10);
    SetEvent(ev[1]);
    return 0u;
  });
  EXPECT_EQ(WaitForMultipleObjects(2, ev, TRUE, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, ev, FALSE, 0), WAIT_TIMEOUT);  // both were taken
  Join(setter);

  // The same handle twice in a wait for all is refused as a bad parameter, and so is a count of 0.
  HANDLE dup[2] = {ev[0], ev[0]};
  EXPECT_EQ(WaitForMultipleObjects(2, dup, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WaitForMultipleObjects(0, ev, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // One handle that names nothing fails the whole call, even beside a valid one.
  HANDLE bad[2] = {ev[0], (HANDLE)(uintptr_t)0x7777770};
  EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  HANDLE heap[1] = {GetProcessHeap()};  // not a waitable object
  EXPECT_EQ(WaitForMultipleObjects(1, heap, FALSE, 0), WAIT_FAILED);
  for (HANDLE e : ev) CloseHandle(e);
}

TEST(WaitTest, AThreadHandleIsSignalledWhenTheThreadEnds) {
  HANDLE go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Stays unset throughout and holds index 0, so the thread's end has to be reported as index 1.
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE t = Start([go] {
    WaitForSingleObject(go, INFINITE);
    return 7u;
  });
  ASSERT_NE(t, nullptr);
  HANDLE both[2] = {never, t};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 20), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  // Reading the code of a running thread succeeds and yields STILL_ACTIVE, so success alone does
  // not show that the thread has ended.
  EXPECT_EQ(code, (DWORD)STILL_ACTIVE);
  SetEvent(go);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10000), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 7u);
  for (HANDLE h : {t, go, never}) CloseHandle(h);
}

TEST(MutexTest, RecursiveOwnershipNonOwnersAndAbandonment) {
  HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // the owner takes it again
  HANDLE other = Start([m] {
    DWORD r = WaitForSingleObject(m, 0);
    BOOL released = ReleaseMutex(m);
    return (DWORD)(r == WAIT_TIMEOUT && !released && GetLastError() == ERROR_NOT_OWNER);
  });
  Join(other);
  DWORD code = 0;
  // Each acquisition needs its own release: creation as owner and the wait above make two, so the
  // third call finds no owner and fails.
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_OWNER);

  // A thread that ends owning it leaves it abandoned to the next waiter.
  HANDLE owner = Start([m] { return WaitForSingleObject(m, 0); });
  // The thread must have ended before the mutex is probed, as its end is what abandons the mutex.
  // Its exit code is the result of its own wait and shows that it really became the owner.
  ASSERT_EQ(WaitForSingleObject(owner, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(owner, &code));
  EXPECT_EQ(code, WAIT_OBJECT_0);
  CloseHandle(owner);
  // An abandoned result still grants ownership, so a release must follow. It is reported once: the
  // next wait gives plain WAIT_OBJECT_0.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

class NamedMutexTest : public ::testing::Test {
 protected:
  // Declared before settings, whose lambda reads this path; members are also destroyed in reverse
  // order, so the settings go first.
  TempDir dir;
  ScopedSettings settings{[this](plat::DriverSettings& s) { s.runtimeDir = dir.path(); }};
  // The process id keeps test runs at the same time apart. The name is built before any fork, so a
  // forked child uses the same one.
  std::string name = "_K_I_V_test_" + std::to_string(getpid());
};

TEST_F(NamedMutexTest, HandlesInOneProcessShareOneObject) {
  // A stale value, so that ERROR_SUCCESS below shows that creating a new mutex resets the last
  // error.
  SetLastError(12345);
  HANDLE a = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
  HANDLE b = CreateMutexA(nullptr, TRUE, name.c_str());  // exists: no initial ownership
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  HANDLE c = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  // The probe needs another thread, since the owner's own wait would succeed recursively.
  HANDLE other = Start([c] { return WaitForSingleObject(c, 0); });
  ASSERT_EQ(WaitForSingleObject(other, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(other, &code);
  EXPECT_EQ(code, WAIT_TIMEOUT);  // owned through a, seen through c
  CloseHandle(other);
  // Taken through a and released through b: ownership belongs to the thread and the object, not to
  // the handle.
  EXPECT_TRUE(ReleaseMutex(b));
  EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, name.c_str()), nullptr);  // the name is a mutex's
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  for (HANDLE h : {a, b, c}) CloseHandle(h);
  EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str()), nullptr);  // the last handle took the name away
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
}

// The single-instance guard: another process creates and owns the mutex,
// releases it, takes it again and dies owning it.
TEST_F(NamedMutexTest, WorksAcrossProcessesIncludingAbandonment) {
  // The child writes to up and reads from down. One-byte messages keep the two processes in step:
  // y, r, y, w, y, d.
  int up[2], down[2];
  ASSERT_EQ(pipe(up), 0);
  ASSERT_EQ(pipe(down), 0);
  // Forked before this process touches the name, so that the child is the one that creates the
  // mutex.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child reports by bytes and exit status, 3 meaning a broken pipe exchange, and leaves by
  // _exit so that it never runs on into the test runner.
  if (pid == 0) {
    auto say = [&](char c) {
      if (write(up[1], &c, 1) != 1) _exit(3);
    };
    auto hear = [&]() {
      char c = 0;
      if (read(down[0], &c, 1) != 1) _exit(3);
      return c;
    };
    HANDLE m = CreateMutexA(nullptr, TRUE, name.c_str());
    say(m && GetLastError() == ERROR_SUCCESS ? 'y' : 'n');
    if (hear() != 'r') _exit(3);
    say(ReleaseMutex(m) ? 'y' : 'n');
    if (hear() != 'w') _exit(3);
    say(WaitForSingleObject(m, INFINITE) == WAIT_OBJECT_0 ? 'y' : 'n');
    // Stays alive as the owner until the parent has made its checks.
    hear();
    _exit(0);  // dies owning it
  }
  auto say = [&](char c) { ASSERT_EQ(write(down[1], &c, 1), 1); };
  auto hear = [&]() {
    char c = 0;
    EXPECT_EQ(read(up[0], &c, 1), 1);
    return c;
  };
  // Once this byte arrives the mutex exists and is owned, so the checks below do not race with the
  // child.
  ASSERT_EQ(hear(), 'y');

  HANDLE created = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  CloseHandle(created);
  HANDLE m = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
  int64_t t0 = RealMs();
  EXPECT_EQ(WaitForSingleObject(m, 30), WAIT_TIMEOUT);
  EXPECT_GE(RealMs() - t0, 29);

  say('r');
  EXPECT_EQ(hear(), 'y');
  EXPECT_EQ(WaitForSingleObject(m, 10000), WAIT_OBJECT_0);  // released over there
  // Sent while this process still owns the mutex. Whether the child starts waiting before or after
  // the release, it ends up as owner, and its answer confirms that before the next probe.
  say('w');
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(hear(), 'y');  // taken over there
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);

  say('d');
  int status = 0;
  // Reaping the child first makes sure it is dead when the mutex is probed. Status 0 means that it
  // got through the whole exchange.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // released properly this time
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
  EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  for (int fd : {up[0], up[1], down[0], down[1]}) close(fd);
}

TEST_F(NamedMutexTest, AStartedProgramDoesNotInheritTheName) {
  HANDLE m = CreateMutexA(nullptr, TRUE, name.c_str());
  ASSERT_NE(m, nullptr);
  char sleepPath[] = "/bin/sleep", arg[] = "30";
  char* argv[] = {sleepPath, arg, nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, sleepPath, nullptr, nullptr, argv, environ), 0);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
  // Had the child inherited the lock file, it would hold the name for the
  // whole 30 s of its sleep. Some spawners (a sanitizer's, say) fork and
  // return before the child's exec has closed it, so the name may stay held
  // for a moment; give that moment a few seconds.
  HANDLE again = nullptr;
  // Each successful open is closed at once, because this process's own handle would otherwise keep
  // the name alive. After the loop the variable only tells whether the last attempt succeeded.
  for (int64_t t0 = RealMs(); RealMs() - t0 < 5000;) {
    again = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str());
    if (!again) break;
    CloseHandle(again);
    usleep(2000);
  }
  EXPECT_EQ(again, nullptr);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

TEST(CriticalSectionTest, RecursionOwnerAndTryEnter) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  EXPECT_EQ(cs.RecursionCount, 3);
  EXPECT_EQ(cs.OwningThread, GetCurrentThreadId());
  // Returns 1 if another thread can enter and 0 if not; the 9 would show an exit code that was
  // never read. A thread that gets in leaves again, so the probe changes nothing.
  auto tryOther = [&cs] {
    HANDLE t = Start([&cs] {
      if (!TryEnterCriticalSection(&cs)) return 0u;
      LeaveCriticalSection(&cs);
      return 1u;
    });
    WaitForSingleObject(t, INFINITE);
    DWORD code = 9;
    GetExitCodeThread(t, &code);
    CloseHandle(t);
    return code;
  };
  EXPECT_EQ(tryOther(), 0u);
  HANDLE stray = Start([&cs] {
    LeaveCriticalSection(&cs);  // not the owner: ignored
    return 0u;
  });
  Join(stray);
  EXPECT_EQ(cs.RecursionCount, 3);
  for (int i = 0; i < 3; i++) LeaveCriticalSection(&cs);
  EXPECT_EQ(cs.RecursionCount, 0);
  EXPECT_EQ(cs.OwningThread, 0u);
  EXPECT_EQ(tryOther(), 1u);
  DeleteCriticalSection(&cs);
}

TEST(InterlockedTest, CountsFromManyThreads) {
  volatile LONG counter = 0;
  std::vector<HANDLE> threads;
  for (int t = 0; t < 4; t++)
    threads.push_back(Start([&counter] {
      for (int i = 0; i < 10000; i++) InterlockedIncrement(&counter);
      for (int i = 0; i < 5000; i++) InterlockedDecrement(&counter);
      return 0u;
    }));
  for (HANDLE t : threads) Join(t);
  // Four threads each add 10000 and take away 5000, giving 4 * 5000 = 20000; a lost update would
  // change the total. The exchange below returns the old value.
  EXPECT_EQ(counter, 20000);
  EXPECT_EQ(InterlockedExchange(&counter, 5), 20000);
  EXPECT_EQ(counter, 5);
}

}  // namespace
