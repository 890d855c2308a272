// The backends' sound output (see Backend::OpenAudio): the sdl audio device,
// and the headless output that follows the clock and writes KIV_AUDIO_OUT.
#pragma once

#include "platform/internal/backend.h"

namespace plat {

bool OpenSdlAudio(Backend::AudioPull pull, void* context);
void CloseSdlAudio();

bool OpenHeadlessAudio(Backend::AudioPull pull, void* context);
void CloseHeadlessAudio();

}  // namespace plat
