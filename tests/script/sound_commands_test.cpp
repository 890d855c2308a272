// The sound and movie commands on small scripts, against the sound module's
// remembered state (the sound device is not started here): when music is not
// restarted, what "bgmoff" and "envoff" fade or stop, which sound-effect
// slots "seoff" reaches, when "cvon" asks for its voice, and that an AVI that
// does not play leaves no wait.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/kiv_base.h"
#include "scene/scene.h"
#include "screens/config.h"
#include "script/frame.h"
#include "script/line_step.h"
#include "script/script.h"
#include "sound/sound.h"
#include "tests/script/script_fixture.h"

namespace {

using scripttest::ScriptTest;

class SoundCommands : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    int32_t zero = 0;
    ListAppend("top", &g_ScriptFrame.controlStack, '%', &zero, nullptr);
    AppendPredefinedVariables();
    AppendPredefinedConstants();
    ResetSound();
    g_nMessageMode = MM_NORMAL;
    g_nWaitState = PND_NONE;
  }
  void TearDown() override {
    ResetSound();
    g_bBgmOn = g_bSeOn = g_bSoundFadeOut = 1;
    g_nMessageMode = MM_NORMAL;
    g_nWaitState = PND_NONE;
    ListClear(&g_pReadMarkList);
    ScriptTest::TearDown();
  }
  static void ResetSound() {
    g_szBgmName[0] = g_szEnvName[0] = 0;
    g_nBgmMode = g_nEnvMode = g_nBgmKeep = 0;
    for (int ch = 0; ch < kSoundChannels; ch++) {
      g_abFadeActive[ch] = 0;
      g_SoundSystem.m_aChannel[ch].m_szName[0] = 0;
      g_SoundSystem.m_aChannel[ch].m_nPlayMode = 0;
      g_SoundSystem.m_aChannel[ch].m_bEndPosted = 0;
    }
  }
  void Run(const std::string& body) {
    WriteFile("txt/T.TXT", "::START\r\n" + body + "::END\r\n");
    ASSERT_EQ(LoadScript("T", "START"), 1);
    SetScriptPosition("T", "START", "");
    for (int i = 0; i < 1000 && g_ScriptFrame.curLine && g_ScriptFrame.curLine->next; i++)
      ExecScriptLine(&g_ScriptFrame);
  }
  static NamedValue* Var(const char* name) { return ListFind(g_ScriptFrame.variables, name); }
};

TEST_F(SoundCommands, BgmonKeepsTheSameMusicAndAnIntegerOnlySetsTheVariable) {
  // Music switched off: a request only remembers the name, as a start would.
  g_bBgmOn = 0;
  Run("bgmon(\"bgm01\", 0)\r\n");
  EXPECT_STREQ(NodeText(Var("bgm")), "bgm01");
  EXPECT_STREQ(g_szBgmName, "bgm01");
  EXPECT_EQ(g_nBgmMode, SPM_LOOP);
  // A started file is remembered with its extension.
  snprintf(g_szBgmName, sizeof g_szBgmName, "%s", "bgm01.ogg");
  const struct {
    const char* line;
    bool requested;
  } rows[] = {
      // clang-format off
      {"bgmon(\"bgm01\", 1)", false},  // the same music keeps playing
      {"bgmon(\"bgm01.ogg\", 1)", false},
      {"bgmon(\"bgm0\", 1)", true},
      {"bgmon(\"bgm01.o\", 1)", true},
      {"bgmon(\"BGM01\", 1)", true},  // names compare byte for byte
      // clang-format on
  };
  for (const auto& r : rows) {
    snprintf(g_szBgmName, sizeof g_szBgmName, "%s", "bgm01.ogg");
    g_nBgmMode = SPM_LOOP;
    Run(std::string(r.line) + "\r\n");
    EXPECT_EQ(g_nBgmMode == SPM_ONCE, r.requested) << r.line;
  }
  // A name shorter than an extension is compared whole.
  snprintf(g_szBgmName, sizeof g_szBgmName, "%s", "ab");
  g_nBgmMode = SPM_LOOP;
  Run("bgmon(\"ab\", 1)\r\n");
  EXPECT_EQ(g_nBgmMode, SPM_LOOP);

  snprintf(g_szBgmName, sizeof g_szBgmName, "%s", "bgm02.ogg");
  Run("bgmon(5)\r\n");
  EXPECT_EQ(Var("bgm")->tag, '%');
  EXPECT_EQ(NodeInt(Var("bgm")), 5);
  EXPECT_STREQ(g_szBgmName, "bgm02.ogg");  // no sound is started
  Run("bgmon(\"bgm03\", 0)\r\n");
  EXPECT_EQ(Var("bgm")->tag, '$');
  EXPECT_STREQ(NodeText(Var("bgm")), "bgm03");
  Run("cv(\"aa\")\r\ncv(\"ha\")\r\n");
  EXPECT_STREQ(NodeText(Var("cv")), "ha");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SoundCommands, BgmoffAndEnvoffFadeOrStop) {
  g_nBgmAtten = 65;
  g_nSeAtten = 50;
  const struct {
    const char* line;
    int bgmOn, fadeSetting, messageMode, keep;
    int fadeMs;  // 0: stopped at once, -1: nothing at all
  } rows[] = {
      {"bgmoff(0, 0)", 1, 1, MM_NORMAL, 0, 1200},  {"bgmoff(0, -40)", 1, 1, MM_NORMAL, 0, 1200},
      {"bgmoff(0, 500)", 1, 1, MM_LOCKED, 0, 500}, {"bgmoff(1)", 1, 1, MM_NORMAL, 0, 0},
      {"bgmoff(0, 500)", 1, 1, MM_SKIP, 0, 0},     {"bgmoff(0, 500)", 1, 1, MM_SKIPHELD, 0, 0},
      {"bgmoff(0, 500)", 0, 1, MM_NORMAL, 0, 0},   {"bgmoff(0, 500)", 1, 0, MM_NORMAL, 0, 0},
      {"bgmoff(0, 500)", 1, 1, MM_NORMAL, 1, -1},
  };
  for (const auto& r : rows) {
    ResetSound();
    snprintf(g_szBgmName, sizeof g_szBgmName, "%s", "bgm01.ogg");
    g_nBgmMode = SPM_LOOP;
    g_bBgmOn = r.bgmOn;
    g_bSoundFadeOut = r.fadeSetting;
    g_nMessageMode = r.messageMode;
    g_nBgmKeep = r.keep;
    g_nWaitState = PND_NONE;
    Run("bgmon(5)\r\n" + std::string(r.line) + "\r\n");
    EXPECT_EQ(NodeInt(Var("bgm")), 0) << r.line;  // emptied in every case
    if (r.fadeMs > 0) {
      EXPECT_EQ(g_abFadeActive[SOUND_BGM], 1) << r.line;
      EXPECT_EQ(g_anFadeDuration[SOUND_BGM], r.fadeMs) << r.line;
      EXPECT_EQ(g_anFadeDelta[SOUND_BGM], 35) << r.line;
      EXPECT_EQ(g_adwFadeStart[SOUND_BGM], GetTickCount()) << r.line;
      EXPECT_EQ(g_nWaitState, PND_FADE) << r.line;
      EXPECT_STREQ(g_szBgmName, "bgm01.ogg") << r.line;
    } else {
      EXPECT_EQ(g_abFadeActive[SOUND_BGM], 0) << r.line;
      EXPECT_EQ(g_nWaitState, PND_NONE) << r.line;
      EXPECT_STREQ(g_szBgmName, r.fadeMs == 0 ? "" : "bgm01.ogg") << r.line;
      EXPECT_EQ(g_nBgmMode, r.fadeMs == 0 ? 0 : SPM_LOOP) << r.line;
    }
  }
  g_bBgmOn = 0;
  Run("bgmon(\"x\", 0)\r\nbgmoff(1)\r\n");
  EXPECT_EQ(Var("bgm")->tag, '$');
  EXPECT_STREQ(NodeText(Var("bgm")), "");

  // The environment sound: nothing without a name, the sound-effect switch
  // and level otherwise.
  ResetSound();
  g_bSeOn = g_bSoundFadeOut = 1;
  g_nMessageMode = MM_NORMAL;
  g_nWaitState = PND_NONE;
  Run("envoff(0, 0)\r\n");
  EXPECT_EQ(g_abFadeActive[SOUND_ENV], 0);
  EXPECT_EQ(g_nWaitState, PND_NONE);
  snprintf(g_szEnvName, sizeof g_szEnvName, "%s", "env01.ogg");
  Run("envoff(0, 0)\r\n");
  EXPECT_EQ(g_abFadeActive[SOUND_ENV], 1);
  EXPECT_EQ(g_anFadeDelta[SOUND_ENV], 50);
  EXPECT_EQ(g_anFadeDuration[SOUND_ENV], 1200);
  EXPECT_EQ(g_nWaitState, PND_FADE);
  g_nWaitState = PND_NONE;
  g_nEnvMode = SPM_LOOP;
  Run("envoff(1, 0)\r\n");
  EXPECT_EQ(g_abFadeActive[SOUND_ENV], 0);
  EXPECT_STREQ(g_szEnvName, "");
  EXPECT_EQ(g_nEnvMode, 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SoundCommands, SeoffReachesOnlySoundEffectSlots) {
  // Slot 0 playing a sound the script waits for: cancelling it releases the wait.
  const struct {
    const char* line;
    bool released;
  } rows[] = {
      {"seoff(0)", true}, {"seoff(-1)", true}, {"seoff(1)", false}, {"seoff(16)", false}, {"seoff(-2)", false},
  };
  for (const auto& r : rows) {
    ResetSound();
    SoundChannel& slot0 = g_SoundSystem.m_aChannel[SOUND_SE];
    snprintf(slot0.m_szName, sizeof slot0.m_szName, "%s", "se01.ogg");
    slot0.m_nPlayMode = SPM_WAIT;
    // The voice channel beside the slots must not be reached.
    SoundChannel& voice = g_SoundSystem.m_aChannel[SOUND_VOICE];
    snprintf(voice.m_szName, sizeof voice.m_szName, "%s", "aa0001.ogg");
    g_nWaitState = PND_BUSY;
    Run(std::string(r.line) + "\r\n");
    EXPECT_EQ(g_nWaitState, r.released ? PND_NONE : PND_BUSY) << r.line;
    EXPECT_EQ(voice.m_bEndPosted, 0) << r.line;
  }
  ResetSound();
  SoundChannel& voice = g_SoundSystem.m_aChannel[SOUND_VOICE];
  snprintf(voice.m_szName, sizeof voice.m_szName, "%s", "aa0001.ogg");
  Run("cvoff\r\n");
  EXPECT_EQ(voice.m_bEndPosted, 1);  // the lip sync is reset with the stop
}

TEST_F(SoundCommands, CvonPlaysAtReadingSpeedAndWhileSkippingOnlyUnreadLines) {
  const struct {
    int messageMode, textSpeed, skipReadOnly;
    bool read, plays;
  } rows[] = {
      {MM_NORMAL, 3, 0, true, true},  {MM_PAGE, 0, 0, true, true},       {MM_NORMAL, 4, 0, false, false},
      {MM_NORMAL, 4, 1, false, true}, {MM_NORMAL, 4, 1, true, false},    {MM_SKIP, 3, 1, false, true},
      {MM_SKIP, 3, 1, true, false},   {MM_SKIPHELD, 3, 0, false, false}, {MM_LOCKED, 3, 1, false, true},
      {MM_LOCKED, 3, 1, true, false},
  };
  const int savedSpeed = g_nTextSpeed, savedSkip = g_bSkipReadOnly;
  for (const auto& r : rows) {
    ListClear(&g_pReadMarkList);
    g_ScriptFrame.readMark = nullptr;
    // A block read before as far as line 100.
    if (r.read) {
      int32_t far = 100;
      ListAppend("T,START,", &g_pReadMarkList, '%', &far, nullptr);
    }
    g_nMessageMode = r.messageMode;
    g_nTextSpeed = r.textSpeed;
    g_bSkipReadOnly = r.skipReadOnly;
    g_nVoiceSpeaker = 127;
    memset(g_szPendingVoice, 0, sizeof g_szPendingVoice);
    Run("cvon(\"aa0001\")\r\n");
    // The request for the voice named by character "aa" reaches the sound module.
    EXPECT_EQ(g_nVoiceSpeaker == 0, r.plays)
        << r.messageMode << " " << r.textSpeed << " " << r.skipReadOnly << " " << r.read;
    EXPECT_STREQ(g_szPendingVoice, "aa0001");  // for the next backlog entry in any case
  }
  g_nTextSpeed = savedSpeed;
  g_bSkipReadOnly = savedSkip;
}

TEST_F(SoundCommands, AnAviThatDoesNotPlayLeavesNoWait) {
  for (const char* name : {"intro", "..\\\\intro", "nosuch"}) {
    g_nWaitState = PND_NONE;
    Run(std::string("avi(\"") + name + "\")\r\n");
    EXPECT_EQ(g_nWaitState, PND_NONE) << name;
  }
}

}  // namespace
