// The headless sound output: no device. With the virtual clock the mixer is
// pulled on the main thread each time the clock moves on, as much as the
// time that passed holds; with the real clock a thread pulls at the pace of
// the sdl backend's device, every 1024 frames (23 ms).
// Everything pulled goes to the WAVE file KIV_AUDIO_OUT when it is set.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/backend/audio_out.h"
#include "platform/internal/clock.h"
#include "platform/internal/env.h"

namespace plat {
namespace {

constexpr int kStepFrames = kAudioRate / 100;  // pulled at a time
constexpr int kRealPeriodMs = 1024 * 1000 / kAudioRate;  // the real-clock puller's
constexpr int kFrameBytes = 4;                  // 16-bit stereo

struct Output {
  std::mutex mutex;
  Backend::AudioPull pull = nullptr;  // null while closed
  void* context = nullptr;
  uint64_t startMs = 0;
  uint64_t frames = 0;  // pulled since the output opened
  FILE* wav = nullptr;
  uint32_t dataBytes = 0;
  uint32_t headerBytes = 0;  // dataBytes when the header was last written
  std::thread thread;        // the real-clock puller
  std::atomic<bool> stop{false};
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

// Pulls what the time up to nowMs holds (o.mutex held).
void PullUpTo(Output& o, uint64_t nowMs) {
  if (!o.pull || nowMs < o.startMs) return;
  const uint64_t due = (nowMs - o.startMs) * kAudioRate / 1000;
  int16_t buffer[kStepFrames * 2];
  while (o.frames < due) {
    int n = (int)std::min<uint64_t>(due - o.frames, kStepFrames);
    o.pull(buffer, n, o.context);
    o.frames += (uint64_t)n;
    if (o.wav) {
      fwrite(buffer, kFrameBytes, (size_t)n, o.wav);
      o.dataBytes += (uint32_t)(n * kFrameBytes);
      if (o.dataBytes - o.headerBytes >= (uint32_t)(kAudioRate * kFrameBytes)) WriteHeader(o);
    }
  }
}

void OnClockAdvanced(uint64_t nowMs) {
  Output& o = Out();
  std::lock_guard<std::mutex> lock(o.mutex);
  PullUpTo(o, nowMs);
}

}  // namespace

bool OpenHeadlessAudio(Backend::AudioPull pull, void* context) {
  Output& o = Out();
  {
    std::lock_guard<std::mutex> lock(o.mutex);
    if (o.pull || !pull) return false;
    o.pull = pull;
    o.context = context;
    o.startMs = clock::NowMs();
    o.frames = 0;
    o.dataBytes = 0;
    const std::string& path = Settings().audioOut;
    if (!path.empty()) {
      o.wav = fopen(path.c_str(), "wb");
      if (o.wav) WriteHeader(o);
      else fprintf(stderr, "kiv: cannot write the sound to %s\n", path.c_str());
    }
  }
  if (clock::IsVirtual()) {
    clock::SetAdvanceHook(&OnClockAdvanced);
  } else {
    o.stop = false;
    o.thread = std::thread([&o] {
      while (!o.stop.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kRealPeriodMs));
        OnClockAdvanced(clock::NowMs());
      }
    });
  }
  return true;
}

void CloseHeadlessAudio() {
  Output& o = Out();
  if (clock::IsVirtual()) {
    clock::SetAdvanceHook(nullptr);
  } else if (o.thread.joinable()) {
    o.stop = true;
    o.thread.join();
  }
  std::lock_guard<std::mutex> lock(o.mutex);
  o.pull = nullptr;
  if (o.wav) {
    WriteHeader(o);
    fclose(o.wav);
    o.wav = nullptr;
  }
}

}  // namespace plat
