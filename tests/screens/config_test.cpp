// The settings record: its layout, the factory defaults, the live settings
// and the per-character voice items.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "screens/config.h"
#include "screens/screens.h"

namespace {

// Pins the settings record down to its byte offsets, then follows it from the defaults builder
// into the live globals and back out. The tests share those globals: the round trip puts the
// defaults back at its end, while the voice test zeroes the attenuations it is about to check and
// leaves its own values behind.
TEST(Config, RecordLayout) {
  EXPECT_EQ(sizeof(ConfigData), 1132u);
  EXPECT_EQ(offsetof(ConfigData, nDisplayMode), 32u);
  EXPECT_EQ(offsetof(ConfigData, nSeAtten), 64u);
  EXPECT_EQ(offsetof(ConfigData, anCharaVoiceAtten), 68u);
  // The per-character arrays hold 128 four-byte items each: 68 + 128 * 4 = 580, and 580 + 512 =
  // 1092 for the text speed.
  EXPECT_EQ(offsetof(ConfigData, abCharaVoiceOn), 580u);
  EXPECT_EQ(offsetof(ConfigData, nTextSpeed), 1092u);
  EXPECT_EQ(offsetof(ConfigData, dwAutoDeadline), 1108u);
  EXPECT_EQ(offsetof(ConfigData, nVoiceGroupBits), 1128u);
}

TEST(Config, DefaultsFieldByField) {
  ConfigData d;
  // The 0x5A fill makes a field the builder leaves unset show up as a wrong value instead of a
  // lucky zero.
  memset(&d, 0x5A, sizeof d);
  BuildConfigDefaults(&d);
  EXPECT_STREQ(d.szFontFace, "ＭＳ ゴシック");
  for (size_t i = strlen(d.szFontFace); i < sizeof d.szFontFace; i++) EXPECT_EQ(d.szFontFace[i], 0);
  EXPECT_EQ(d.nDisplayMode, 0);
  EXPECT_EQ(d.bBgmOn, 1);
  EXPECT_EQ(d.bVoiceOn, 1);
  EXPECT_EQ(d.bSeOn, 1);
  EXPECT_EQ(d.bEffectCut, 0);
  EXPECT_EQ(d.bSkipReadOnly, 1);
  EXPECT_EQ(d.nBgmAtten, 65);
  EXPECT_EQ(d.nVoiceAtten, 0);
  EXPECT_EQ(d.nSeAtten, 50);
  for (int i = 0; i < 128; i++) {
    EXPECT_EQ(d.anCharaVoiceAtten[i], 0);
    EXPECT_EQ(d.abCharaVoiceOn[i], 1);
  }
  EXPECT_EQ(d.nTextSpeed, 3);
  EXPECT_EQ(d.nAutoCharMs, 50);
  EXPECT_EQ(d.nAutoBaseSec, 1);
  EXPECT_EQ(d.nAutoMinSec, 0);
  EXPECT_EQ(d.dwAutoDeadline, 0u);
  EXPECT_EQ(d.bCursorGlide, 0);
  EXPECT_EQ(d.bSoundFadeOut, 1);
  EXPECT_EQ(d.bDuckOnVoice, 0);
  EXPECT_EQ(d.bClickStopsVoice, 0);
  EXPECT_EQ(d.nVoiceGroupBits, 3);
}

TEST(Config, TheSettingsScreenBuildsTheDefaultsAndRecordsRoundTrip) {
  // Zeroed first, so the 65 below can only come from constructing the screen.
  memset(&g_ConfigDefault, 0, sizeof g_ConfigDefault);
  CConfigMode screen;
  EXPECT_EQ(g_ConfigDefault.nBgmAtten, 65);
  ConfigData r = g_ConfigDefault;
  r.nTextSpeed = 1;
  r.anCharaVoiceAtten[127] = 40;
  r.dwAutoDeadline = 1234;  // run-time state: never applied
  // 99 differs from the record's 1234, so a deadline copied by the apply would be noticed.
  g_dwAutoDeadline = 99;
  ApplyConfigRecord(r);
  EXPECT_EQ(g_nTextSpeed, 1);
  EXPECT_EQ(g_anCharaVoiceAtten[127], 40);
  EXPECT_EQ(g_dwAutoDeadline, 99u);
  ConfigData back;
  CaptureConfigRecord(&back);
  EXPECT_EQ(back.nTextSpeed, 1);
  EXPECT_EQ(back.dwAutoDeadline, 99u);
  EXPECT_STREQ(back.szFontFace, r.szFontFace);
  ApplyConfigRecord(g_ConfigDefault);
}

TEST(Config, SharedVoiceSliderSetsEveryRowThatNamesIt) {
  for (int& v : g_anCharaVoiceAtten) v = 0;
  SetCharacterVoiceValue(47, 30);
  for (int i = 0; i < 128; i++) {
    // Value 47 reaches fifteen rows, 4 and 7 to 20; the other rows must keep their zero.
    bool shared = i == 4 || (i >= 7 && i <= 20);
    EXPECT_EQ(g_anCharaVoiceAtten[i], shared ? 30 : 0) << i;
  }
  SetCharacterVoiceValue(43, 11);  // "ga": table B row 0
  EXPECT_EQ(g_anCharaVoiceAtten[5], 11);
  SetCharacterVoiceValue(35, 12);  // "aa"
  EXPECT_EQ(g_anCharaVoiceAtten[0], 12);
  EXPECT_STREQ(g_aVoiceCharaB[6].code, "hd");  // a repeated row
}

}  // namespace
