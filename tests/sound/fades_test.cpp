// Fades and voice ducking, step by step in virtual time.
#include <gtest/gtest.h>

#include "scene/scene.h"
#include "screens/config.h"
#include "tests/sound/sound_fixture.h"

namespace kiv_test {
namespace {

using Fades = SoundTest;

int Play(int mode, const char* name, const char* category) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%s", name);
  return PlaySoundByCategory(mode, buffer, category, 0);
}

// What "bgmoff" does to start a fade of the music.
void StartMusicFade(int duration, DWORD start) {
  g_abFadeActive[0] = 1;
  g_anFadeDelta[0] = 100 - g_nBgmAtten;
  g_anFadeDuration[0] = duration;
  g_adwFadeStart[0] = start;
  g_nWaitState = PND_FADE;
}

TEST_F(Fades, AMusicFadeStepsToSilenceThenStopsAndReleasesTheScript) {
  ASSERT_EQ(Play(0, "loop", "bgm"), 1);
  ASSERT_EQ(Ch(0).m_nAttenuation, 65);
  StartMusicFade(1200, GetTickCount());
  Run(600);
  SoundUpdateFades();
  EXPECT_EQ(Ch(0).m_nAttenuation, 82);  // 65 + 35 x 600 / 1200
  EXPECT_EQ(Volume(0), AttenuationToVolume(82));
  EXPECT_EQ(g_nWaitState, PND_FADE);
  // While fading is switched off, a fade does not advance.
  g_bSoundFadeOut = 0;
  Run(300);
  SoundUpdateFades();
  EXPECT_EQ(Ch(0).m_nAttenuation, 82);
  g_bSoundFadeOut = 1;
  Run(300);
  SoundUpdateFades();
  EXPECT_EQ(Ch(0).m_szName[0], 0);
  EXPECT_EQ(g_abFadeActive[0], 0);
  EXPECT_EQ(g_nBgmMode, SPM_NONE);
  EXPECT_STREQ(g_szBgmName, "");
  EXPECT_EQ(g_nWaitState, PND_NONE);
}

TEST_F(Fades, AFadeWithNoTimeLeftStopsWithoutAnIntermediateLevel) {
  for (int duration : {1200, 0, -5}) {
    ASSERT_EQ(Play(0, "loop", "bgm"), 1);
    StartMusicFade(duration, GetTickCount() - 2000);
    SoundUpdateFades();
    EXPECT_EQ(Ch(0).m_nAttenuation, 65) << duration;
    EXPECT_EQ(Ch(0).m_szName[0], 0) << duration;
    EXPECT_EQ(g_abFadeActive[0], 0) << duration;
  }
}

TEST_F(Fades, StartingANewFileEndsTheFade) {
  ASSERT_EQ(Play(0, "loop", "bgm"), 1);
  StartMusicFade(1200, GetTickCount());
  ASSERT_EQ(Play(0, "loose", "bgm"), 1);
  EXPECT_EQ(g_abFadeActive[0], 0);
}

TEST_F(Fades, AVoiceLowersMusicAndEnvironmentWhileItPlays) {
  ASSERT_EQ(Play(0, "loop", "bgm"), 1);
  ASSERT_EQ(Play(0, "env", "env"), 1);
  // Ducking off: nothing changes.
  ASSERT_EQ(Play(1, "long0001", "cv"), 1);
  SoundUpdateFades();
  EXPECT_EQ(Ch(0).m_nAttenuation, 65);
  EXPECT_EQ(Ch(1).m_nAttenuation, 50);

  g_bDuckOnVoice = 1;
  SoundUpdateFades();
  EXPECT_EQ(Ch(0).m_nAttenuation, 83);  // 100 - 35 / 2
  EXPECT_EQ(Ch(1).m_nAttenuation, 75);
  EXPECT_EQ(Volume(0), AttenuationToVolume(83));
  SoundStopChannel(SOUND_VOICE);
  SoundUpdateFades();
  EXPECT_EQ(Ch(0).m_nAttenuation, 65);
  EXPECT_EQ(Ch(1).m_nAttenuation, 50);

  // A setting of 0 ducks to 50; during a fade the ducked level is heard, and
  // after the voice the fade goes on from where its time has got to.
  g_nBgmAtten = 0;
  SoundSetChannelVolume(0, 0);
  ASSERT_EQ(Play(1, "long0001", "cv"), 1);
  SoundUpdateFades();
  EXPECT_EQ(Ch(0).m_nAttenuation, 50);
  const DWORD start = GetTickCount();
  StartMusicFade(1000, start);
  Run(400);
  SoundUpdateFades();
  EXPECT_EQ(Ch(0).m_nAttenuation, 50);  // the fade is at 40
  Run(200);
  SoundStopChannel(SOUND_VOICE);  // (stopping takes a little time too)
  SoundUpdateFades();
  // On a loaded machine the real clock may have run past the fade's end.
  const DWORD elapsed = GetTickCount() - start;
  if (elapsed < 1000) {
    EXPECT_EQ(Ch(0).m_nAttenuation, (int)elapsed / 10);  // 0 + 100 x t / 1000
    EXPECT_GT(Ch(0).m_nAttenuation, 60);
  }
}

}  // namespace
}  // namespace kiv_test
