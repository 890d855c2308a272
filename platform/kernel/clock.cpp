// The program clock (real or virtual), Sleep, GetTickCount and the
// multimedia timer calls.
#include "platform/internal/clock.h"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>

#include "platform/kernel/internal.h"
#include "platform/winmm.h"

namespace plat::clock {
namespace {

std::atomic<bool> g_virtual{false};
std::atomic<uint64_t> g_virtualNow{kVirtualStart};
std::atomic<AdvanceHook> g_hook{nullptr};
std::atomic<DWORD> g_mainThread{0};

// Splits the wait because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000
// ns.
void RealSleep(uint32_t ms) {
  timespec ts{(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
  // nanosleep writes the time left back into ts, so a signal resumes the remainder instead of
  // restarting the full wait.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

void UseVirtual(bool on) { g_virtual.store(on); }
bool IsVirtual() { return g_virtual.load(std::memory_order_relaxed); }

void MarkMainThread() { g_mainThread.store(kern::SelfId()); }
bool IsMainThread() {
  DWORD main = g_mainThread.load(std::memory_order_relaxed);
  // Zero means no thread is marked yet; until then a virtual sleep waits on every thread and moves
  // no time.
  return main != 0 && main == kern::SelfId();
}

uint64_t NowMs() {
  if (IsVirtual()) return g_virtualNow.load();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

void SleepMs(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
  } else if (!IsVirtual()) {
    RealSleep(ms);
  } else if (IsMainThread()) {
    Advance(ms);
  } else {
    kern::WaitFor({}, false, ms);  // until the main thread has moved time on by ms
  }
}

void Advance(uint64_t ms) {
  if (!IsVirtual() || ms == 0) return;
  // fetch_add returns the old value, so adding ms gives this call's own new time even if another
  // thread advances too. Time moves before OnClockAdvanced and the hook run, so both see the new
  // value.
  uint64_t now = g_virtualNow.fetch_add(ms) + ms;
  kern::OnClockAdvanced();
  if (AdvanceHook hook = g_hook.load()) hook(now);
}

void SetAdvanceHook(AdvanceHook hook) { g_hook.store(hook); }

}  // namespace plat::clock

namespace {

std::mutex g_periodMutex;
std::map<UINT, int> g_periods;  // timeBeginPeriod counts not yet ended

}  // namespace

// The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
DWORD GetTickCount() { return (DWORD)plat::clock::NowMs(); }

void Sleep(DWORD milliseconds) {
  plat::kern::ParkIfSuspended();
  // INFINITE must not reach SleepMs, where the main thread would advance virtual time by
  // 4294967295 ms and return.
  if (milliseconds == INFINITE) plat::kern::WaitFor({}, false, INFINITE);
  else plat::clock::SleepMs(milliseconds);
  plat::kern::ParkIfSuspended();
}

DWORD timeGetTime() { return (DWORD)plat::clock::NowMs(); }

MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size) {
  if (!caps || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
  caps->wPeriodMin = 1;
  caps->wPeriodMax = 1000000;
  return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) {
  if (period < 1 || period > 1000000) return TIMERR_NOCANDO;
  std::lock_guard<std::mutex> lock(g_periodMutex);
  // Counts only pair begins with ends; neither the clock nor sleeps read them.
  g_periods[period]++;
  return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period) {
  if (period < 1 || period > 1000000) return TIMERR_NOCANDO;
  std::lock_guard<std::mutex> lock(g_periodMutex);
  auto it = g_periods.find(period);
  if (it == g_periods.end()) return TIMERR_NOCANDO;  // no timeBeginPeriod to end
  // Erasing at zero makes one timeEndPeriod too many fail: two begins of 5 allow exactly two ends.
  if (--it->second == 0) g_periods.erase(it);
  return TIMERR_NOERROR;
}
