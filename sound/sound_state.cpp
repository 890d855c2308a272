#include "sound/sound.h"

SoundSystem g_SoundSystem;
int g_nBgmKeep = 0;
char g_szBgmName[260];
int g_nBgmMode = 0;
int g_nEnvMode = 0;
char g_szEnvName[260];
int g_nSeMode = 0;
int g_bSoundEnabled = 0;
