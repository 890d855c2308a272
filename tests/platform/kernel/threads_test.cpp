// Threads: ids, exit codes, stacks, suspended starts and cooperative
// suspension, priorities.
#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "kernel_test_util.h"

namespace {

// Checks the layer's thread calls: ids, stack sizes, exit codes, suspend counts, priorities and
// handles that name no thread. Thread bodies report through atomics that live on the test's stack,
// so a test waits for its thread to end before they go out of scope. The tests pause with the
// standard library's sleep, while the worker uses the layer's Sleep, the point where a suspended
// thread parks.
void RealSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits (really) until cond holds, up to five seconds.
template <class F>
bool Eventually(F cond) {
  // The condition is evaluated once more after the loop, so it must have no side effects and must
  // stay true once it holds.
  for (int i = 0; i < 5000 && !cond(); i++) RealSleep(1);
  return cond();
}

DWORD ExitCode(HANDLE t) {
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  return code;
}

struct IdProbe {
  std::atomic<DWORD> seen{0};
  std::atomic<size_t> stack{0};
};

DWORD WINAPI RecordIdAndStack(LPVOID p) {
  auto* probe = static_cast<IdProbe*>(p);
  pthread_attr_t attr;
  size_t size = 0;
  // Reads the stack the running thread really has. If the query fails the size stays 0, which the
  // test's lower bound rejects.
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  probe->stack = size;
  probe->seen = GetCurrentThreadId();
  return GetCurrentThreadId() == GetCurrentThreadId() ? 5 : 6;
}

TEST(ThreadsTest, IdsExitCodesAndStacks) {
  DWORD mine = GetCurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_NE(mine, 0xFFFFFFFFu);
  EXPECT_EQ(GetCurrentThreadId(), mine);
  std::set<DWORD> ids{mine};
  // A size of 0 asks for the default, which must also reach 2097152 bytes.
  for (SIZE_T stack : {(SIZE_T)0, (SIZE_T)2097152}) {
    IdProbe probe;
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, stack, RecordIdAndStack, &probe, 0, &id);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(probe.seen.load(), id);
    // The set already holds the test thread's own id, so a new thread may repeat neither that nor
    // its predecessor's.
    EXPECT_TRUE(ids.insert(id).second) << "ids are unique";
    EXPECT_GE(probe.stack.load(), (size_t)2097152);
    EXPECT_EQ(ExitCode(t), 5u);
    CloseHandle(t);
  }
}

unsigned EndsEarly(void*) {
  // Ends the thread here, so its exit code is 9 and not the 1 below.
  _endthreadex(9);
  return 1;  // not reached
}

TEST(ThreadsTest, BeginThreadExAndEndThreadEx) {
  unsigned id = 0;
  HANDLE t = (HANDLE)_beginthreadex(nullptr, 2097152, EndsEarly, nullptr, 0, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ExitCode(t), 9u);
  CloseHandle(t);
  EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr), 0u);
}

TEST(ThreadsTest, ACreatedSuspendedThreadStartsOnlyWhenResumed) {
  std::atomic<int> ran{0};
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        static_cast<std::atomic<int>*>(p)->store(1);
        return 0;
      },
      &ran, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
  EXPECT_EQ(ran.load(), 0);
  // The result is the count before the call: 1 here, and 0 once the thread has ended.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(ResumeThread(t), 0u);
  CloseHandle(t);
}

struct Worker {
  std::atomic<int> steps{0};
  std::atomic<bool> stop{false};
};

DWORD WINAPI StepAndSleep(LPVOID p) {
  auto* w = static_cast<Worker*>(p);
  while (!w->stop) {
    w->steps++;
    Sleep(1);
  }
  return 0;
}

TEST(ThreadsTest, ASuspendedThreadParksAtItsNextSleepUntilTheCountIsZero) {
  Worker w;
  HANDLE t = CreateThread(nullptr, 0, StepAndSleep, &w, 0, nullptr);
  ASSERT_TRUE(Eventually([&] { return w.steps > 3; }));
  // Returns 0 and then 1, leaving a count of 2. The first resume returns 2 and leaves 1, so only
  // the second lets the worker go on.
  EXPECT_EQ(SuspendThread(t), 0u);
  EXPECT_EQ(SuspendThread(t), 1u);
  RealSleep(30);  // it parks within one step
  int parked = w.steps;
  RealSleep(30);
  EXPECT_EQ(w.steps.load(), parked);
  EXPECT_EQ(ResumeThread(t), 2u);  // still suspended once
  RealSleep(30);
  EXPECT_EQ(w.steps.load(), parked);
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_TRUE(Eventually([&] { return w.steps > parked + 3; }));
  // Set only after the last resume: a parked worker could not see the flag, and the endless wait
  // would hang.
  w.stop = true;
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  CloseHandle(t);
}

TEST(ThreadsTest, PrioritiesAreKeptAndThePseudoHandleNamesTheCaller) {
  HANDLE self = GetCurrentThread();
  EXPECT_EQ(ExitCode(self), (DWORD)STILL_ACTIVE);
  EXPECT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_ABOVE_NORMAL);
  EXPECT_FALSE(SetThreadPriority(self, 7));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // Restores the priority, as later tests may run on this thread.
  EXPECT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_NORMAL));
  EXPECT_TRUE(CloseHandle(self));  // closing the pseudo handle does nothing
  EXPECT_FALSE(SetThreadPriority((HANDLE)(uintptr_t)0x7777770, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  // Failure is (DWORD)-1 because 0 is a valid earlier count.
  EXPECT_EQ(SuspendThread((HANDLE)(uintptr_t)0x7777770), (DWORD)-1);
}

}  // namespace
