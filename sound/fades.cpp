// The per-frame step of the sound: fade-outs of the music and the
// environment sound, which stop their channel and release the script at
// their end, and the lowering of both while a voice plays.
#include "scene/scene.h"
#include "screens/config.h"
#include "sound/sound_internal.h"

bool SoundFadesIdle() {
  if (g_bSoundFadeOut == 1)
    for (int ch = 0; ch < kSoundChannels; ch++)
      if (g_abFadeActive[ch] == 1) return false;
  if (g_bDuckOnVoice == 1) {
    const bool voice = Channel(SOUND_VOICE).m_szName[0] != 0;
    const int settings[2] = {g_nBgmAtten, g_nSeAtten};
    for (int ch = SOUND_BGM; ch <= SOUND_ENV; ch++) {
      const SoundChannel& c = Channel(ch);
      if (!c.m_pBuffer) continue;  // a volume that cannot be set stays as it is
      const int target = voice ? 100 - (100 - settings[ch]) / 2 : settings[ch];
      if (voice ? target != c.m_nAttenuation : !g_abFadeActive[ch] && c.m_nAttenuation != target) return false;
    }
  }
  return true;
}

void SoundUpdateFades() {
  if (g_bSoundFadeOut == 1) {
    for (int ch = 0; ch < kSoundChannels; ch++) {
      if (g_abFadeActive[ch] != 1) continue;
      const DWORD t = GetTickCount() - g_adwFadeStart[ch];
      const int d = g_anFadeDuration[ch];
      // A duration of 0 or less ends the fade at once.
      if (d > 0 && t < (DWORD)d) {
        const int base = ch == SOUND_BGM ? g_nBgmAtten : ch == SOUND_VOICE ? g_nVoiceAtten : g_nSeAtten;
        int a = base + (int)((int64_t)g_anFadeDelta[ch] * (int64_t)t / d);
        if (a > 100) a = 100;
        if (Channel(ch).m_pBuffer) SoundSetChannelVolume(a, ch);
        continue;
      }
      ForgetRememberedSound(ch);
      CancelChannel(ch);
      g_abFadeActive[ch] = 0;
      g_nWaitState = PND_NONE;
    }
  }
  if (g_bDuckOnVoice == 1) {
    const bool voice = Channel(SOUND_VOICE).m_szName[0] != 0;
    const int settings[2] = {g_nBgmAtten, g_nSeAtten};
    for (int ch = SOUND_BGM; ch <= SOUND_ENV; ch++) {
      SoundChannel& c = Channel(ch);
      const int setting = settings[ch];
      if (voice) {
        // Half-way between the setting and silence.
        const int target = 100 - (100 - setting) / 2;
        if (target != c.m_nAttenuation && c.m_pBuffer) SoundSetChannelVolume(target, ch);
      } else if (!g_abFadeActive[ch] && c.m_nAttenuation != setting) {
        SoundSetChannelVolume(setting, ch);
      }
    }
  }
}
