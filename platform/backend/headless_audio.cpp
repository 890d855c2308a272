// The clocked sound output: no device. With the virtual clock the mixer is
// pulled on the main thread each time the clock moves on, as much as the
// time that passed holds. With the real clock nobody listens, so nothing
// needs the mix before something in it comes due: a thread sleeps until the
// next position notification or end of a buffer (for ever while nothing
// plays) and then pulls up to the present, as does every call that reads or
// changes a buffer's play state first (SyncClockedAudio), so that cursors,
// notifications and the file are as a device's steady pulls would make them.
// Everything pulled goes to the WAVE file (KIV_AUDIO_OUT) when there is one;
// a run with a scenario begins the file again as the scenario starts
// (MarkClockedAudioOrigin), so that the file's time is the scenario's.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "platform/backend/audio_out.h"
#include "platform/internal/clock.h"
#include "platform/internal/env.h"

namespace plat {
namespace {

constexpr int kStepFrames = kAudioRate / 100;  // pulled at a time
constexpr int kFrameBytes = 4;                  // 16-bit stereo

struct Output {
  std::mutex mutex;
  Backend::AudioPull pull = nullptr;  // null while closed
  Backend::AudioDue due = nullptr;
  void* context = nullptr;
  uint64_t startMs = 0;
  uint64_t frames = 0;  // pulled since the output opened
  FILE* wav = nullptr;
  uint32_t dataBytes = 0;
  uint32_t headerBytes = 0;  // dataBytes when the header was last written
  uint64_t originMs = 0;     // the scenario's start; 0 without one
  std::thread thread;        // the real-clock puller
  std::condition_variable wake;  // for the puller: a change, or the end
  bool changed = false;
  bool stop = false;
};

Output& Out() {
  static auto* o = new Output;
  return *o;
}

void PutLe(uint8_t* p, uint32_t v, int n) {
  for (int i = 0; i < n; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// The header with the sizes so far; the file stays readable while it grows.
void WriteHeader(Output& o) {
  uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  PutLe(h + 4, 36 + o.dataBytes, 4);
  PutLe(h + 16, 16, 4);
  PutLe(h + 20, 1, 2);  // PCM
  PutLe(h + 22, 2, 2);
  PutLe(h + 24, kAudioRate, 4);
  PutLe(h + 28, kAudioRate * kFrameBytes, 4);
  PutLe(h + 32, kFrameBytes, 2);
  PutLe(h + 34, 16, 2);
  memcpy(h + 36, "data", 4);
  PutLe(h + 40, o.dataBytes, 4);
  fseek(o.wav, 0, SEEK_SET);
  fwrite(h, 1, sizeof h, o.wav);
  fseek(o.wav, 0, SEEK_END);
  fflush(o.wav);
  o.headerBytes = o.dataBytes;
}

void WriteFrames(Output& o, const int16_t* frames, int n) {
  fwrite(frames, kFrameBytes, (size_t)n, o.wav);
  o.dataBytes += (uint32_t)(n * kFrameBytes);
  if (o.dataBytes - o.headerBytes >= (uint32_t)(kAudioRate * kFrameBytes)) WriteHeader(o);
}

// Silence for the milliseconds between the scenario's start and an output
// that opened after it (o.mutex held).
void WriteSilence(Output& o, uint64_t ms) {
  int16_t zeros[kStepFrames * 2] = {};
  for (uint64_t left = ms * kAudioRate / 1000; left > 0;) {
    const int n = (int)std::min<uint64_t>(left, kStepFrames);
    WriteFrames(o, zeros, n);
    left -= (uint64_t)n;
  }
}

// Pulls what the time up to nowMs holds (o.mutex held).
void PullUpTo(Output& o, uint64_t nowMs) {
  if (!o.pull || nowMs < o.startMs) return;
  const uint64_t due = (nowMs - o.startMs) * kAudioRate / 1000;
  int16_t buffer[kStepFrames * 2];
  while (o.frames < due) {
    int n = (int)std::min<uint64_t>(due - o.frames, kStepFrames);
    o.pull(buffer, n, o.context);
    o.frames += (uint64_t)n;
    if (o.wav) WriteFrames(o, buffer, n);
  }
}

void OnClockAdvanced(uint64_t nowMs) {
  Output& o = Out();
  std::lock_guard<std::mutex> lock(o.mutex);
  PullUpTo(o, nowMs);
}

// The real-clock puller: pulls up to the present, then sleeps until the
// time that holds the frames the mix has due, or until a change.
void RunPuller(Output& o) {
  std::unique_lock<std::mutex> lock(o.mutex);
  while (!o.stop) {
    PullUpTo(o, clock::NowMs());
    o.changed = false;
    const uint64_t frames = o.due ? o.due(o.context) : UINT64_MAX;
    auto woken = [&o] { return o.stop || o.changed; };
    if (frames == UINT64_MAX) {
      o.wake.wait(lock, woken);
      continue;
    }
    // The first millisecond whose pull reaches those frames.
    const uint64_t at = o.startMs + ((o.frames + frames) * 1000 + kAudioRate - 1) / kAudioRate;
    const uint64_t now = clock::NowMs();
    if (at > now) o.wake.wait_for(lock, std::chrono::milliseconds(at - now), woken);
  }
}

}  // namespace

bool OpenClockedAudio(Backend::AudioPull pull, Backend::AudioDue due, void* context, const std::string& path) {
  Output& o = Out();
  {
    std::lock_guard<std::mutex> lock(o.mutex);
    if (o.pull || !pull) return false;
    o.pull = pull;
    o.due = due;
    o.context = context;
    o.startMs = clock::NowMs();
    o.frames = 0;
    o.dataBytes = 0;
    if (!path.empty()) {
      o.wav = fopen(path.c_str(), "wb");
      if (o.wav) WriteHeader(o);
      else fprintf(stderr, "kiv: cannot write the sound to %s\n", path.c_str());
      if (o.wav && o.originMs) WriteSilence(o, o.startMs - o.originMs);
    }
  }
  if (clock::IsVirtual()) {
    clock::SetAdvanceHook(&OnClockAdvanced);
  } else {
    {
      std::lock_guard<std::mutex> lock(o.mutex);
      o.stop = false;
      o.changed = false;
    }
    o.thread = std::thread([&o] { RunPuller(o); });
  }
  return true;
}

void CloseClockedAudio() {
  Output& o = Out();
  if (o.thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(o.mutex);
      o.stop = true;
    }
    o.wake.notify_all();
    o.thread.join();
  } else {
    clock::SetAdvanceHook(nullptr);
  }
  std::lock_guard<std::mutex> lock(o.mutex);
  if (!clock::IsVirtual()) PullUpTo(o, clock::NowMs());
  o.pull = nullptr;
  o.due = nullptr;
  if (o.wav) {
    WriteHeader(o);
    fclose(o.wav);
    o.wav = nullptr;
  }
}

}  // namespace plat

namespace plat {

void SyncClockedAudio() {
  Output& o = Out();
  if (clock::IsVirtual()) return;  // pulled as the clock moves
  std::lock_guard<std::mutex> lock(o.mutex);
  PullUpTo(o, clock::NowMs());
}

void MarkClockedAudioOrigin() {
  Output& o = Out();
  std::lock_guard<std::mutex> lock(o.mutex);
  if (o.originMs) return;
  o.originMs = clock::NowMs();
  if (!o.wav) return;
  // What start-up pulled is left out.
  PullUpTo(o, o.originMs);
  fflush(o.wav);
  if (ftruncate(fileno(o.wav), 0) != 0) return;
  o.dataBytes = 0;
  WriteHeader(o);
}

void ClockedAudioChanged() {
  Output& o = Out();
  if (clock::IsVirtual()) return;
  {
    std::lock_guard<std::mutex> lock(o.mutex);
    o.changed = true;
  }
  o.wake.notify_all();
}

}  // namespace plat
