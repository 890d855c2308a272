// Private to the sound module.
#pragma once

#include <atomic>
#include <cstring>
#include <string>

#include "base/globals.h"
#include "sound/sound.h"

// The voice archive pointer is cleared by the voice channel's thread while
// the main thread waits for it, so both sides reach it atomically.
inline CArc* LoadVoiceArc() { return std::atomic_ref<CArc*>(g_pVoiceArc).load(std::memory_order_acquire); }
inline void StoreVoiceArc(CArc* arc) { std::atomic_ref<CArc*>(g_pVoiceArc).store(arc, std::memory_order_release); }

// ASCII letters without regard to case; other bytes exactly.
inline char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }
inline bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
  return *a == *b;
}

// The extension of a file name (from its last '.'), or null.
inline const char* ExtensionOf(const char* name) { return strrchr(name, '.'); }
inline bool HasExtension(const char* name, const char* extension) {
  const char* e = ExtensionOf(name);
  return e && EqualsNoCase(e, extension);
}

// A box about one of the game's sound files, beside its line for the author:
// `file` (as ShownSoundFile gives it; null when not known) and what it should
// have been. Only for the main thread, where the script's place is known.
void ShowSoundFileBox(const char* text, const char* caption, const char* file, const char* expected);
// The file a channel opens, as its author finds it: the loose file's path, or
// the member of the channel's archive.
std::string ShownSoundFile(const SoundChannel& c, const char* path);

inline SoundChannel& Channel(int ch) { return g_SoundSystem.m_aChannel[ch]; }

// Nothing is remembered as playing on the channel (music, environment sound
// or the first sound-effect slot): neither the end of a channel nor a saved
// game starts it again.
inline void ForgetRememberedSound(int ch) {
  if (ch == SOUND_BGM) {
    g_nBgmMode = SPM_NONE;
    g_szBgmName[0] = 0;
  } else if (ch == SOUND_ENV) {
    g_nEnvMode = SPM_NONE;
    g_szEnvName[0] = 0;
  } else if (ch == SOUND_SE) {
    g_nSeMode = SPM_NONE;
    g_szSeName[0] = 0;
  }
}
inline bool ValidChannel(int ch) { return ch >= 0 && ch < kSoundChannels; }
