// What the requests remember: the music, the environment sound, the last
// sound effect and the last voice's character.
#include "sound/sound.h"

int g_nBgmMode = 0;
int g_nBgmKeep = 0;
char g_szBgmName[16];
int g_nEnvMode = 0;
char g_szEnvName[16];
int g_nSeMode = 0;
char g_szSeName[16];
int g_nVoiceSpeaker = 127;

// Loop points of the music in sample frames; an end of 0 is "to the end".
const BgmLoopPoint g_aBgmLoopPoints[14] = {
    {"bgm01", 0, 0}, {"bgm02", 0, 0}, {"bgm03", 0, 0}, {"bgm04", 0, 0}, {"bgm05", 0, 0},
    {"bgm06", 0, 0}, {"bgm07", 0, 0}, {"bgm08", 0, 0}, {"bgm09", 0, 0}, {"bgm10", 0, 0},
    {"bgm11", 0, 0}, {"bgm12", 0, 0}, {"bgm13", 0, 0}, {"bgm14", 0, 0},
};

int g_abFadeActive[kSoundChannels];
DWORD g_adwFadeStart[kSoundChannels];
int g_anFadeDuration[kSoundChannels];
int g_anFadeDelta[kSoundChannels];
