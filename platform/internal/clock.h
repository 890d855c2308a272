// The program clock behind GetTickCount, timeGetTime, Sleep and every wait
// with a time-out. Real: CLOCK_MONOTONIC. Virtual (headless runs): time
// passes only as the main thread sleeps or waits, or the driver advances it.
#pragma once

#include <cstdint>

namespace plat::clock {

// Chosen once, before the program's threads start.
void UseVirtual(bool on);
bool IsVirtual();

// The thread that runs the program (the one that started the platform).
void MarkMainThread();
bool IsMainThread();

// Milliseconds; virtual time starts at kVirtualStart.
constexpr uint64_t kVirtualStart = 1000000;
uint64_t NowMs();

// Sleep: real time passes; or, with the virtual clock, the main thread moves
// virtual time on by ms and other threads block until it has moved on by ms.
void SleepMs(uint32_t ms);

// Virtual only, on the main thread: moves time on, wakes every waiter whose
// time has come and calls the advance hook. With the virtual clock a wait
// with a time-out on the main thread moves time on itself, at about real
// speed and never past its time-out; an unlimited wait there lets time run
// at real speed while another thread sleeps or waits with a time-out, so
// that its sleep ends, and stands still otherwise.
void Advance(uint64_t ms);

// Called on the main thread after virtual time moved (the headless mixer
// follows the clock with it); null to remove.
using AdvanceHook = void (*)(uint64_t nowMs);
void SetAdvanceHook(AdvanceHook hook);

}  // namespace plat::clock
