// The sdl backend's sound output: one audio device at 44100 Hz, 16-bit
// stereo (SDL converts to what the hardware takes), whose callback pulls the
// mixer. A machine without a usable device gets SDL's dummy device, which
// runs the callback at the real pace and plays nothing, so that the
// program's sound runs the same way either way.
#include <SDL.h>

#include <cstdio>

#include "platform/backend/audio_out.h"

namespace plat {
namespace {

SDL_AudioDeviceID g_device = 0;
Backend::AudioPull g_pull = nullptr;
void* g_context = nullptr;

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

bool OpenSdlAudio(Backend::AudioPull pull, void* context) {
  if (g_device || !pull) return false;
  g_pull = pull;
  g_context = context;
  g_device = OpenDevice(nullptr);
  if (!g_device) {
    fprintf(stderr, "kiv: no sound device (%s); the sound plays silently\n", SDL_GetError());
    g_device = OpenDevice("dummy");
  }
  if (!g_device) {
    fprintf(stderr, "kiv: no sound output: %s\n", SDL_GetError());
    return false;
  }
  SDL_PauseAudioDevice(g_device, 0);
  return true;
}

void CloseSdlAudio() {
  if (!g_device) return;
  SDL_CloseAudioDevice(g_device);  // returns once the callback has finished
  SDL_AudioQuit();
  g_device = 0;
  g_pull = nullptr;
}

}  // namespace plat
