// Private to the dsound family: the software mixer and the output it feeds.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/dsound.h"

namespace plat::ds {

// The mixer's side of one secondary buffer. The fields below the format are
// guarded by MixMutex().
struct Voice {
  DWORD bytes = 0;
  WORD channels = 0;
  DWORD rate = 0;
  WORD align = 0;
  DWORD frames = 0;

  std::vector<uint8_t> data;
  DWORD frame = 0;     // play cursor, in frames
  uint32_t frac = 0;   // and the fraction of a frame (of 2^32) the resampler has passed
  bool playing = false;
  bool looping = false;
  LONG volume = 0;
  float gain = 1.0f;
  std::vector<DSBPOSITIONNOTIFY> notify;
};

std::mutex& MixMutex();
// Voices are mixed from AddVoice to RemoveVoice (both take MixMutex).
void AddVoice(Voice* voice);
void RemoveVoice(Voice* voice);

// The output runs while anything holds it: false when it cannot be opened.
bool AcquireOutput();
void ReleaseOutput();

// The linear gain of a volume in hundredths of a decibel; 0 at DSBVOLUME_MIN.
float GainOf(LONG volume);

// Sets the events, with MixMutex not held. With waitServed (virtual clock),
// waits for each event's consumer (a thread that was waiting for it, or that
// has taken it before) until it has taken the event and waits again: the
// consumer of a notification has done its work before the mixer plays on,
// as it would have in real time, however fast virtual time runs.
void SetEvents(const HANDLE* events, int count, bool waitServed);

// Mixes `count` frames of 16-bit stereo at the output rate (the backend's
// pull).
void Mix(int16_t* out, int count, void* context);
// The frames Mix can make before a playing buffer passes a position
// notification or plays out; UINT64_MAX while none plays (the backend's
// AudioDue).
uint64_t FramesUntilDue(void* context);
// Before a buffer's play state is read or changed, without MixMutex: the
// output mixes up to now (Backend::SyncAudio). After a change to what
// plays: the output works out again when it is next due.
void SyncOutput();
void OutputChanged();

}  // namespace plat::ds
