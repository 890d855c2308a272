/*
 * Holds the live settings as plain globals and moves them to and from ConfigData, the record that
 * carries a full set. BuildConfigDefaults fills a record with the starting values,
 * ApplyConfigRecord writes a record into the globals, and CaptureConfigRecord reads them back.
 * These functions only copy values: sound, display and fonts do not react until other code acts on
 * the globals. The two voice tables map character codes to the settings screen's slider and toggle
 * items.
 */
#include "screens/config.h"

#include <cstring>

#include "app/display.h"

ConfigData g_ConfigDefault;

char g_szFontFace[32];
int g_bBgmOn = 1;
int g_bVoiceOn = 1;
int g_bSeOn = 1;
int g_bEffectCut = 0;
int g_bSkipReadOnly = 1;
int g_nBgmAtten = 65;
int g_nVoiceAtten = 0;
int g_nSeAtten = 50;
int g_anCharaVoiceAtten[128];
// Starts as zeros, which mean off, while BuildConfigDefaults sets 1 in the 128 entries of its
// record.
int g_abCharaVoiceOn[128];
int g_nTextSpeed = 3;
int g_nAutoCharMs = 50;
int g_nAutoBaseSec = 1;
int g_nAutoMinSec = 0;
DWORD g_dwAutoDeadline = 0;
int g_bCursorGlide = 0;
int g_bSoundFadeOut = 1;
int g_bDuckOnVoice = 0;
int g_bClickStopsVoice = 0;
int g_nVoiceGroupBits = 3;

const VoiceCharaInfo g_aVoiceCharaA[kVoiceCharaA] = {
    {"aa", 35, 36}, {"ab", 37, 38}, {"ac", 39, 40}, {"ad", 41, 42}, {"da", 47, 48},
};
// Rows 6 and 8 repeat "hd" and "he": a voice name matches the first of equal
// rows, but the shared items still set them.
const VoiceCharaInfo g_aVoiceCharaB[kVoiceCharaB] = {
    {"ga", 43, 44}, {"gb", 45, 46}, {"ha", 47, 48}, {"hb", 47, 48}, {"hc", 47, 48}, {"hd", 47, 48},
    {"hd", 47, 48}, {"he", 47, 48}, {"he", 47, 48}, {"hf", 47, 48}, {"hg", 47, 48}, {"hh", 47, 48},
    {"hi", 47, 48}, {"hj", 47, 48}, {"hk", 47, 48}, {"hl", 47, 48},
};

// The numbers repeat the initial values of the globals above, so a changed default has to be
// changed in both places. The memset also clears the bytes after the face name.
void BuildConfigDefaults(ConfigData* r) {
  memset(r, 0, sizeof *r);
  strcpy(r->szFontFace, "ＭＳ ゴシック");
  r->nDisplayMode = 0;
  r->bBgmOn = 1;
  r->bVoiceOn = 1;
  r->bSeOn = 1;
  r->bEffectCut = 0;
  r->bSkipReadOnly = 1;
  r->nBgmAtten = 65;
  r->nVoiceAtten = 0;
  r->nSeAtten = 50;
  for (int i = 0; i < 128; i++) {
    r->anCharaVoiceAtten[i] = 0;
    r->abCharaVoiceOn[i] = 1;
  }
  r->nTextSpeed = 3;
  r->nAutoCharMs = 50;
  r->nAutoBaseSec = 1;
  r->nAutoMinSec = 0;
  r->dwAutoDeadline = 0;
  r->bCursorGlide = 0;
  r->bSoundFadeOut = 1;
  r->bDuckOnVoice = 0;
  r->bClickStopsVoice = 0;
  r->nVoiceGroupBits = 3;
}

void ApplyConfigRecord(const ConfigData& r) {
  memcpy(g_szFontFace, r.szFontFace, sizeof g_szFontFace);
  // A record may fill its 32 bytes without a terminator, so the last byte is forced to zero.
  g_szFontFace[sizeof g_szFontFace - 1] = 0;
  g_nDisplayMode = r.nDisplayMode;
  g_bBgmOn = r.bBgmOn;
  g_bVoiceOn = r.bVoiceOn;
  g_bSeOn = r.bSeOn;
  g_bEffectCut = r.bEffectCut;
  g_bSkipReadOnly = r.bSkipReadOnly;
  g_nBgmAtten = r.nBgmAtten;
  g_nVoiceAtten = r.nVoiceAtten;
  g_nSeAtten = r.nSeAtten;
  memcpy(g_anCharaVoiceAtten, r.anCharaVoiceAtten, sizeof g_anCharaVoiceAtten);
  memcpy(g_abCharaVoiceOn, r.abCharaVoiceOn, sizeof g_abCharaVoiceOn);
  g_nTextSpeed = r.nTextSpeed;
  g_nAutoCharMs = r.nAutoCharMs;
  g_nAutoBaseSec = r.nAutoBaseSec;
  g_nAutoMinSec = r.nAutoMinSec;
  g_bCursorGlide = r.bCursorGlide;
  g_bSoundFadeOut = r.bSoundFadeOut;
  g_bDuckOnVoice = r.bDuckOnVoice;
  g_bClickStopsVoice = r.bClickStopsVoice;
  g_nVoiceGroupBits = r.nVoiceGroupBits;
}

void CaptureConfigRecord(ConfigData* r) {
  memcpy(r->szFontFace, g_szFontFace, sizeof r->szFontFace);
  r->nDisplayMode = g_nDisplayMode;
  r->bBgmOn = g_bBgmOn;
  r->bVoiceOn = g_bVoiceOn;
  r->bSeOn = g_bSeOn;
  r->bEffectCut = g_bEffectCut;
  r->bSkipReadOnly = g_bSkipReadOnly;
  r->nBgmAtten = g_nBgmAtten;
  r->nVoiceAtten = g_nVoiceAtten;
  r->nSeAtten = g_nSeAtten;
  memcpy(r->anCharaVoiceAtten, g_anCharaVoiceAtten, sizeof r->anCharaVoiceAtten);
  memcpy(r->abCharaVoiceOn, g_abCharaVoiceOn, sizeof r->abCharaVoiceOn);
  r->nTextSpeed = g_nTextSpeed;
  r->nAutoCharMs = g_nAutoCharMs;
  r->nAutoBaseSec = g_nAutoBaseSec;
  r->nAutoMinSec = g_nAutoMinSec;
  r->dwAutoDeadline = g_dwAutoDeadline;
  r->bCursorGlide = g_bCursorGlide;
  r->bSoundFadeOut = g_bSoundFadeOut;
  r->bDuckOnVoice = g_bDuckOnVoice;
  r->bClickStopsVoice = g_bClickStopsVoice;
  r->nVoiceGroupBits = g_nVoiceGroupBits;
}

// Item 47 is shared: it matches row 4 of table A and rows 2 to 15 of table B, so one call writes
// indexes 4 and 7 to 20. An item that no row names changes nothing.
void SetCharacterVoiceValue(int item, int value) {
  for (int i = 0; i < kVoiceCharaA; i++)
    if (g_aVoiceCharaA[i].sliderItem == item) g_anCharaVoiceAtten[i] = value;
  for (int i = 0; i < kVoiceCharaB; i++)
    if (g_aVoiceCharaB[i].sliderItem == item) g_anCharaVoiceAtten[kVoiceCharaA + i] = value;
}
