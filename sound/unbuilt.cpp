// Entry points of the sound subsystem that are called already and not built
// yet: each leaves this file for its own when it is.
#include "sound/sound.h"

void SoundStopChannel(int) {}
void OnSoundChannelEnd(int) {}
void StopAvi() {}
int SoundInit(HWND) { return 0; }
void SoundRelease() {}
