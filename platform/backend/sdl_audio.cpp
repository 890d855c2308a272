// The sdl backend's sound output: one audio device at 44100 Hz, 16-bit
// stereo (SDL converts to what the hardware takes), whose callback pulls the
// mixer. A machine without a usable device gets the clocked output, which
// plays nothing and moves the sound on with the clock, so that the
// program's sound runs the same way either way (it pulls only when
// something in the mix comes due, where a device would be fed all along).
// A device that goes away (its sound server ended) is said once and handed
// over to the clocked output, so that the sound keeps time while nobody
// hears it; the device of the same driver is opened again, tried once a
// second, and takes the mix over where the clock has brought it.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/backend/audio_out.h"
#include "platform/internal/clock.h"

namespace plat {
namespace {

SDL_AudioDeviceID g_device = 0;
std::atomic<bool> g_clocked{false};  // the clocked output instead of a device
Backend::AudioPull g_pull = nullptr;
Backend::AudioDue g_due = nullptr;
void* g_context = nullptr;
// The driver whose device went away, while it is tried again ("" otherwise),
// and when it is tried next (main thread).
std::string g_lostDriver;
uint64_t g_nextTryMs = 0;
constexpr uint64_t kRetryMs = 1000;

void Callback(void*, Uint8* stream, int len) { g_pull((int16_t*)stream, len / 4, g_context); }

SDL_AudioDeviceID OpenDevice(const char* driver) {
  if (SDL_AudioInit(driver) != 0) return 0;
  SDL_AudioSpec want{};
  want.freq = kAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &Callback;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) SDL_AudioQuit();
  return id;
}

}  // namespace

bool OpenSdlAudio(Backend::AudioPull pull, Backend::AudioDue due, void* context) {
  if (g_device || g_clocked || !pull) return false;
  g_pull = pull;
  g_due = due;
  g_context = context;
  g_device = OpenDevice(nullptr);
  if (!g_device) {
    fprintf(stderr, "kiv: no sound device (%s); the sound plays silently\n", SDL_GetError());
    g_clocked = OpenClockedAudio(pull, due, context, "");
    if (!g_clocked) fprintf(stderr, "kiv: no sound output\n");
    return g_clocked;
  }
  SDL_PauseAudioDevice(g_device, 0);
  return true;
}

void SdlAudioDeviceRemoved(SDL_AudioDeviceID which) {
  if (!g_device || which != g_device) return;
  const char* driver = SDL_GetCurrentAudioDriver();
  g_lostDriver = driver ? driver : "";
  fprintf(stderr, "kiv: the sound device went away (%s); the sound plays silently until it is back\n",
          g_lostDriver.c_str());
  SDL_CloseAudioDevice(g_device);
  SDL_AudioQuit();  // the driver's connection is as dead as its device
  g_device = 0;
  g_clocked = OpenClockedAudio(g_pull, g_due, g_context, "");
  g_nextTryMs = clock::NowMs() + kRetryMs;
}

void RetrySdlAudio() {
  if (g_lostDriver.empty()) return;
  const uint64_t now = clock::NowMs();
  if (now < g_nextTryMs) return;
  g_nextTryMs = now + kRetryMs;
  const SDL_AudioDeviceID id = OpenDevice(g_lostDriver.c_str());
  if (!id) return;
  g_lostDriver.clear();
  // The clocked output has pulled up to now as it closes; the device goes
  // on from there.
  if (g_clocked) CloseClockedAudio();
  g_clocked = false;
  g_device = id;
  SDL_PauseAudioDevice(g_device, 0);
}

void SyncSdlAudio() {
  if (g_clocked) SyncClockedAudio();
}

void SdlAudioChanged() {
  if (g_clocked) ClockedAudioChanged();
}

void CloseSdlAudio() {
  g_lostDriver.clear();
  if (g_clocked) {
    CloseClockedAudio();
    g_clocked = false;
    return;
  }
  if (!g_device) return;
  SDL_CloseAudioDevice(g_device);  // returns once the callback has finished
  SDL_AudioQuit();
  g_device = 0;
  g_pull = nullptr;
}

}  // namespace plat
