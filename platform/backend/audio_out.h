// The backends' sound output (see Backend::OpenAudio): the sdl audio device,
// and the clocked output with no device, which follows the clock and writes
// KIV_AUDIO_OUT (the headless backend's, and the sdl one's when the machine
// has no sound device).
#pragma once

#include <string>

#include "platform/internal/backend.h"

namespace plat {

bool OpenSdlAudio(Backend::AudioPull pull, Backend::AudioDue due, void* context);
void CloseSdlAudio();
// Main thread, from the sdl backend's pump: SDL_AUDIODEVICEREMOVED for the
// device `which`, and the pass that opens a device gone away again when its
// time to try has come.
void SdlAudioDeviceRemoved(uint32_t which);
void RetrySdlAudio();
void SyncSdlAudio();
void SdlAudioChanged();

// wavPath: the file that receives everything pulled ("" for none).
bool OpenClockedAudio(Backend::AudioPull pull, Backend::AudioDue due, void* context, const std::string& wavPath);
void CloseClockedAudio();
void SyncClockedAudio();
void ClockedAudioChanged();
// The scenario starts now: the file begins again, its time 0 the scenario's
// (once; later calls do nothing).
void MarkClockedAudioOrigin();

}  // namespace plat
