// The program clock: real and virtual time, sleeps and waits with time-outs,
// and the multimedia timer calls.
#include "platform/internal/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kernel_test_util.h"
#include "platform/winmm.h"

namespace {

namespace clk = plat::clock;

int64_t RealMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::atomic<int> g_hookCalls{0};
std::atomic<uint64_t> g_hookNow{0};

class VirtualClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clk::UseVirtual(true);
    clk::MarkMainThread();
    g_hookCalls = 0;
    clk::SetAdvanceHook([](uint64_t now) {
      g_hookCalls++;
      g_hookNow = now;
    });
  }
  void TearDown() override {
    clk::SetAdvanceHook(nullptr);
    clk::UseVirtual(false);
  }
};

TEST_F(VirtualClockTest, SleepOnTheMainThreadMovesTimeOnExactly) {
  EXPECT_GE(clk::NowMs(), clk::kVirtualStart);
  DWORD t0 = GetTickCount();
  int64_t r0 = RealMs();
  Sleep(100000);  // a hundred seconds, at once
  EXPECT_LT(RealMs() - r0, 1000);
  EXPECT_EQ(GetTickCount() - t0, 100000u);
  EXPECT_EQ(timeGetTime(), GetTickCount());
  EXPECT_EQ(g_hookCalls.load(), 1);
  EXPECT_EQ(g_hookNow.load(), clk::NowMs());
  Sleep(0);  // yields only
  EXPECT_EQ(GetTickCount() - t0, 100000u);
}

TEST_F(VirtualClockTest, AWorkersTimeOutEndsWhenTheMainThreadHasMovedTimeOn) {
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  struct Shared {
    HANDLE ev;
    std::atomic<bool> started{false};
    std::atomic<DWORD> result{0};
    uint64_t start = 0, end = 0;
  } s;
  s.ev = never;
  HANDLE worker = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* s = static_cast<Shared*>(p);
        s->start = clk::NowMs();
        s->started = true;
        s->result = WaitForSingleObject(s->ev, 50);
        s->end = clk::NowMs();
        Sleep(20);  // a worker's sleep waits for virtual time too
        return 0;
      },
      &s, 0, nullptr);
  while (!s.started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Sleep(49);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // real time alone does not end it
  EXPECT_EQ(WaitForSingleObject(worker, 0), WAIT_TIMEOUT);
  EXPECT_EQ(s.result.load(), 0u);
  Sleep(1);
  // The main thread's unlimited wait lets virtual time run for the worker's sleep.
  ASSERT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(s.result.load(), WAIT_TIMEOUT);
  EXPECT_GE(s.end - s.start, 50u);
  CloseHandle(worker);
  CloseHandle(never);
}

TEST_F(VirtualClockTest, AMainThreadsUnlimitedWaitForABusyWorkerLetsNoTimePass) {
  // The worker works (real time passes) without waiting on the clock: what
  // the main thread waits for takes no virtual time however slow the
  // machine is.
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE worker = CreateThread(
      nullptr, 0,
      [](LPVOID ev) -> DWORD {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        SetEvent(static_cast<HANDLE>(ev));
        return 0;
      },
      done, 0, nullptr);
  const uint64_t v0 = clk::NowMs();
  ASSERT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(clk::NowMs(), v0);
  EXPECT_EQ(g_hookCalls.load(), 0);
  ASSERT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(clk::NowMs(), v0);
  CloseHandle(worker);
  CloseHandle(done);
}

TEST_F(VirtualClockTest, AMainThreadTimeOutAdvancesTimeStepByStep) {
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  uint64_t v0 = clk::NowMs();
  int64_t r0 = RealMs();
  EXPECT_EQ(WaitForSingleObject(never, 40), WAIT_TIMEOUT);
  EXPECT_EQ(clk::NowMs() - v0, 40u);  // never past the time-out
  EXPECT_GE(RealMs() - r0, 20);        // at about real speed, not at once
  EXPECT_GE(g_hookCalls.load(), 2);
  EXPECT_EQ(WaitForSingleObject(never, 0), WAIT_TIMEOUT);
  EXPECT_EQ(clk::NowMs() - v0, 40u);
  CloseHandle(never);
}

TEST(RealClockTest, TicksFollowTheMonotonicClock) {
  ASSERT_FALSE(clk::IsVirtual());
  DWORD t0 = GetTickCount();
  Sleep(20);
  DWORD d = GetTickCount() - t0;
  EXPECT_GE(d, 20u);
  EXPECT_LT(d, 5000u);
  DWORD ticks = GetTickCount();
  EXPECT_LE(timeGetTime() - ticks, 1u);  // the same clock
}

TEST(RealClockTest, TimerCapsAndBalancedPeriods) {
  TIMECAPS caps{};
  EXPECT_EQ(timeGetDevCaps(&caps, sizeof(caps)), (MMRESULT)TIMERR_NOERROR);
  EXPECT_EQ(caps.wPeriodMin, 1u);
  EXPECT_EQ(caps.wPeriodMax, 1000000u);
  EXPECT_EQ(timeGetDevCaps(&caps, 4), (MMRESULT)TIMERR_NOCANDO);
  EXPECT_EQ(timeBeginPeriod(0), (MMRESULT)TIMERR_NOCANDO);
  EXPECT_EQ(timeBeginPeriod(1000001), (MMRESULT)TIMERR_NOCANDO);
  EXPECT_EQ(timeEndPeriod(1), (MMRESULT)TIMERR_NOCANDO);  // nothing begun
  EXPECT_EQ(timeBeginPeriod(1), (MMRESULT)TIMERR_NOERROR);
  EXPECT_EQ(timeBeginPeriod(1), (MMRESULT)TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(1), (MMRESULT)TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(1), (MMRESULT)TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(1), (MMRESULT)TIMERR_NOCANDO);
}

}  // namespace
