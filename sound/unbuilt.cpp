// Entry points of the sound subsystem that are called already and not built
// yet: each leaves this file for its own when it is.
#include "sound/chara_check.h"
#include "sound/sound.h"

// The voice lip sync.
int CCharaCheck::LoadData(CArc*, const char*, const char*) { return 0; }
int CCharaCheck::OnVoice(const char*) { return 1; }
void StopLipSync() {}
