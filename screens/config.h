// The settings record and the live settings that every subsystem reads.
#pragma once

#include <cstdint>

#include "platform/win.h"

// One complete set of settings (1132 bytes, copied as a whole).
struct ConfigData {
  char szFontFace[32];  // CP932
  int32_t nDisplayMode;
  int32_t bBgmOn;
  int32_t bVoiceOn;
  int32_t bSeOn;
  int32_t bEffectCut;
  int32_t bSkipReadOnly;
  int32_t nBgmAtten;
  int32_t nVoiceAtten;
  int32_t nSeAtten;
  int32_t anCharaVoiceAtten[128];
  int32_t abCharaVoiceOn[128];
  int32_t nTextSpeed;
  int32_t nAutoCharMs;
  int32_t nAutoBaseSec;
  int32_t nAutoMinSec;
  uint32_t dwAutoDeadline;
  int32_t bCursorGlide;
  int32_t bSoundFadeOut;
  int32_t bDuckOnVoice;
  int32_t bClickStopsVoice;
  int32_t nVoiceGroupBits;
};
static_assert(sizeof(ConfigData) == 1132, "the settings record is 1132 bytes");

// The factory defaults; built once by the settings screen's constructor.
extern ConfigData g_ConfigDefault;
void BuildConfigDefaults(ConfigData* record);

// The live settings (g_nDisplayMode lives with the display modes).
extern char g_szFontFace[32];
extern int g_bBgmOn;
extern int g_bVoiceOn;
extern int g_bSeOn;
extern int g_bEffectCut;
extern int g_bSkipReadOnly;
extern int g_nBgmAtten;
extern int g_nVoiceAtten;
extern int g_nSeAtten;
extern int g_anCharaVoiceAtten[128];
extern int g_abCharaVoiceOn[128];
extern int g_nTextSpeed;
extern int g_nAutoCharMs;
extern int g_nAutoBaseSec;
extern int g_nAutoMinSec;
extern DWORD g_dwAutoDeadline;  // run-time state of the auto mode, copied into records only
extern int g_bCursorGlide;
extern int g_bSoundFadeOut;
extern int g_bDuckOnVoice;
extern int g_bClickStopsVoice;
extern int g_nVoiceGroupBits;

// A record into the live settings (g_dwAutoDeadline is never applied), and
// the live settings into a record.
void ApplyConfigRecord(const ConfigData& record);
void CaptureConfigRecord(ConfigData* record);

// Per-character voice settings: a voice name's first letters select a row.
struct VoiceCharaInfo {
  const char* code;
  int sliderItem;
  int toggleItem;
};
constexpr int kVoiceCharaA = 5;
constexpr int kVoiceCharaB = 16;
constexpr int kVoiceCharaOther = 127;  // a voice of no listed character
extern const VoiceCharaInfo g_aVoiceCharaA[kVoiceCharaA];
extern const VoiceCharaInfo g_aVoiceCharaB[kVoiceCharaB];
// Stores the value at the index of every row whose slider item is `item`
// (table A: the row; table B: 5 + the row).
void SetCharacterVoiceValue(int item, int value);
