// The software mixer: every playing buffer resampled (linear interpolation)
// to the output rate (one already at it taken as it is), mono on both sides,
// scaled by its gain and summed with saturation; play cursors and their
// notifications; the output opened from the backend while buffers or
// devices exist.
#include "platform/dsound/mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <unordered_set>

#include "platform/internal/backend.h"
#include "platform/internal/clock.h"
#include "platform/kernel/internal.h"

namespace plat::ds {
namespace {

// Frames mixed between two rounds of notifications.
constexpr int kChunk = 256;
// Notifications collected in one chunk before they are set at once.
constexpr int kMaxFired = 64;
// How long (real time) the virtual-clock mixer waits for the consumer of a
// notification before it plays on regardless.
constexpr auto kServeTimeout = std::chrono::seconds(2);
// How long it waits for an event without a known consumer to be taken.
constexpr auto kTakeGrace = std::chrono::milliseconds(100);

std::vector<Voice*>& Voices() {  // MixMutex
  static auto* v = [] {
    auto* list = new std::vector<Voice*>;
    list->reserve(64);
    return list;
  }();
  return *v;
}

std::mutex g_outputMutex;
int g_outputRefs = 0;  // g_outputMutex

inline int16_t SampleAt(const Voice* v, DWORD frame, int channel) {
  int16_t s;
  memcpy(&s, v->data.data() + (size_t)frame * v->align + (size_t)(channel < v->channels ? channel : 0) * 2, 2);
  return s;
}

// Whether a thread other than the caller waits for the event.
bool OthersWait(kern::Waitable* w, kern::Waiter* self) {
  for (kern::Waiter* x : w->waiters)
    if (x != self) return true;
  return false;
}

// Events that some thread has taken after the mixer set them: they have a
// consumer, which the virtual-clock mixer waits for.
std::mutex g_consumedMutex;
std::unordered_set<HANDLE>& Consumed() {  // g_consumedMutex
  static auto* s = new std::unordered_set<HANDLE>;
  return *s;
}
bool IsConsumed(HANDLE e) {
  std::lock_guard<std::mutex> lock(g_consumedMutex);
  return Consumed().count(e) != 0;
}
void MarkConsumed(HANDLE e) {
  std::lock_guard<std::mutex> lock(g_consumedMutex);
  Consumed().insert(e);
}

std::shared_ptr<kern::Waitable> EventObject(HANDLE h) {
  std::shared_ptr<kern::Object> o = kern::LookupHandle(h);
  if (!o || o->kind != kern::Kind::Event) return nullptr;
  return std::static_pointer_cast<kern::Waitable>(o);
}

// Adds n frames of 16-bit samples (one or two channels, mono on both sides)
// to acc as they are, scaled by gain: a voice at the output rate.
void MixFramesAsTheyAre(const uint8_t* src, int channels, int n, float gain, float* acc) {
  if (channels == 2) {
    for (int i = 0; i < n; i++) {
      int16_t s[2];
      memcpy(s, src + (size_t)i * 4, 4);
      acc[2 * i] += (float)s[0] * gain;
      acc[2 * i + 1] += (float)s[1] * gain;
    }
  } else {
    for (int i = 0; i < n; i++) {
      int16_t s;
      memcpy(&s, src + (size_t)i * 2, 2);
      const float x = (float)s * gain;
      acc[2 * i] += x;
      acc[2 * i + 1] += x;
    }
  }
}

// The sums rounded to 16-bit samples, saturated.
void SaturateFrames(const float* acc, int samples, int16_t* out) {
  for (int i = 0; i < samples; i++) {
    const float s = acc[i] < -32768.0f ? -32768.0f : acc[i] > 32767.0f ? 32767.0f : acc[i];
    out[i] = (int16_t)lrintf(s);
  }
}

// Adds `count` frames of the voice to acc; the position notifications it
// passes go to fired (or straight to their events when fired is full).
void MixVoice(Voice* v, float* acc, int count, HANDLE* fired, int* nFired) {
  const DWORD frames = v->frames;
  const uint64_t step = ((uint64_t)v->rate << 32) / kAudioRate;
  const DWORD startFrame = v->frame;
  uint64_t consumed = 0;
  bool ended = false;
  int i = 0;
  if (v->gain <= 0.0f) {
    // Silent: only the cursor moves.
    uint64_t advance = ((uint64_t)v->frac + step * (uint64_t)count);
    consumed = advance >> 32;
    v->frac = (uint32_t)advance;
    uint64_t pos = v->frame + consumed;
    if (pos >= frames) {
      if (v->looping) pos %= frames;
      else ended = true;
    }
    v->frame = ended ? 0 : (DWORD)pos;
  } else if (step == (uint64_t)1 << 32 && v->frac == 0) {
    // At the output rate: the frames as they are, up to the end (or round
    // from the start when looping).
    DWORD frame = v->frame;
    while (i < count) {
      const int n = (int)std::min<uint64_t>((uint64_t)(count - i), frames - frame);
      MixFramesAsTheyAre(v->data.data() + (size_t)frame * v->align, v->channels, n, v->gain, acc + 2 * i);
      i += n;
      consumed += (uint64_t)n;
      frame += (DWORD)n;
      if (frame >= frames) {
        frame = 0;
        if (!v->looping) {
          ended = true;
          break;
        }
      }
    }
    v->frame = frame;
  } else {
    const float gain = v->gain;
    DWORD frame = v->frame;
    uint32_t frac = v->frac;
    for (; i < count; i++) {
      DWORD next = frame + 1 < frames ? frame + 1 : (v->looping ? 0 : frame);
      float t = (float)frac * (1.0f / 4294967296.0f);
      for (int c = 0; c < 2; c++) {
        float s0 = SampleAt(v, frame, c), s1 = SampleAt(v, next, c);
        acc[2 * i + c] += (s0 + (s1 - s0) * t) * gain;
      }
      uint64_t f = (uint64_t)frac + step;
      frac = (uint32_t)f;
      consumed += f >> 32;
      uint64_t pos = (uint64_t)frame + (f >> 32);
      if (pos >= frames) {
        if (!v->looping) {
          ended = true;
          frame = 0;
          frac = 0;
          break;
        }
        pos %= frames;
      }
      frame = (DWORD)pos;
    }
    v->frame = frame;
    v->frac = frac;
  }
  auto fire = [&](HANDLE e) {
    if (*nFired < kMaxFired) fired[(*nFired)++] = e;
    else SetEvent(e);
  };
  for (const DSBPOSITIONNOTIFY& n : v->notify) {
    if (n.dwOffset == DSBPN_OFFSETSTOP) {
      // The buffer played out: nothing to wait for, the mixer has let go of it.
      if (ended) SetEvent(n.hEventNotify);
      continue;
    }
    DWORD at = n.dwOffset / v->align;
    DWORD ahead = at >= startFrame ? at - startFrame : at + frames - startFrame;
    if (consumed >= frames || ahead < consumed) fire(n.hEventNotify);
  }
  if (ended) v->playing = false;
}

}  // namespace

std::mutex& MixMutex() {
  static auto* m = new std::mutex;
  return *m;
}

void AddVoice(Voice* voice) {
  std::lock_guard<std::mutex> lock(MixMutex());
  Voices().push_back(voice);
}

void RemoveVoice(Voice* voice) {
  std::lock_guard<std::mutex> lock(MixMutex());
  auto& list = Voices();
  list.erase(std::remove(list.begin(), list.end(), voice), list.end());
}

bool AcquireOutput() {
  std::lock_guard<std::mutex> lock(g_outputMutex);
  if (g_outputRefs == 0) {
    if (!HasBackend() || !GetBackend().OpenAudio(&Mix, &FramesUntilDue, nullptr)) return false;
  }
  g_outputRefs++;
  return true;
}

void ReleaseOutput() {
  std::lock_guard<std::mutex> lock(g_outputMutex);
  if (g_outputRefs > 0 && --g_outputRefs == 0 && HasBackend()) GetBackend().CloseAudio();
}

float GainOf(LONG volume) {
  if (volume <= DSBVOLUME_MIN) return 0.0f;
  if (volume >= 0) return 1.0f;
  return (float)std::pow(10.0, volume / 2000.0);
}

void SetEvents(const HANDLE* events, int count, bool waitServed) {
  std::shared_ptr<kern::Waitable> watch[kMaxFired];
  bool known[kMaxFired];
  int nWatch = 0;
  kern::Waiter* self = waitServed ? &kern::Self()->waiter : nullptr;
  for (int i = 0; i < count; i++) {
    if (waitServed && nWatch < kMaxFired) {
      if (std::shared_ptr<kern::Waitable> w = EventObject(events[i])) {
        bool waited;
        {
          std::lock_guard<std::mutex> lock(kern::SyncMutex());
          waited = OthersWait(w.get(), self);
        }
        known[nWatch] = waited || IsConsumed(events[i]);
        watch[nWatch++] = std::move(w);
      }
    }
    SetEvent(events[i]);
  }
  for (int i = 0; i < nWatch; i++) {
    kern::Waitable* w = watch[i].get();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      bool taken, served;
      {
        std::lock_guard<std::mutex> lock(kern::SyncMutex());
        taken = !w->Ready(0);
        served = taken && OthersWait(w, self);
      }
      if (taken && !known[i]) {
        known[i] = true;
        MarkConsumed(events[i]);
      }
      if (served) break;
      // An event that nobody has ever taken has no consumer to wait for.
      auto waited = std::chrono::steady_clock::now() - start;
      if (waited >= (known[i] ? kServeTimeout : kTakeGrace)) break;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
}

void Mix(int16_t* out, int count, void*) {
  HANDLE fired[kMaxFired];
  const bool waitServed = clock::IsVirtual();
  while (count > 0) {
    const int n = std::min(count, kChunk);
    float acc[kChunk * 2] = {};
    int nFired = 0;
    {
      std::lock_guard<std::mutex> lock(MixMutex());
      for (Voice* v : Voices())
        if (v->playing) MixVoice(v, acc, n, fired, &nFired);
    }
    SaturateFrames(acc, 2 * n, out);
    out += 2 * n;
    count -= n;
    SetEvents(fired, nFired, waitServed);
  }
}

uint64_t FramesUntilDue(void*) {
  std::lock_guard<std::mutex> lock(MixMutex());
  uint64_t due = UINT64_MAX;
  for (const Voice* v : Voices()) {
    if (!v->playing || v->frames == 0) continue;
    const uint64_t step = ((uint64_t)v->rate << 32) / kAudioRate;
    // Output frames until the cursor has moved `source` frames (at least 1) on.
    auto framesFor = [&](uint64_t source) { return ((source << 32) - v->frac + step - 1) / step; };
    if (!v->looping) due = std::min(due, framesFor(v->frames - v->frame));
    for (const DSBPOSITIONNOTIFY& n : v->notify) {
      if (n.dwOffset == DSBPN_OFFSETSTOP) continue;
      const DWORD at = n.dwOffset / v->align;
      const DWORD ahead = at >= v->frame ? at - v->frame : at + v->frames - v->frame;
      due = std::min(due, framesFor((uint64_t)ahead + 1));
    }
  }
  return due;
}

void SyncOutput() {
  if (HasBackend()) GetBackend().SyncAudio();
}

void OutputChanged() {
  if (HasBackend()) GetBackend().AudioChanged();
}

}  // namespace plat::ds
