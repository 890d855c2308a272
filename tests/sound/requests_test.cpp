// Requests by category on the test game: loose files before archive
// entries, the switches, name limits, the voice characters' filter and
// levels, the sound-effect wait and skipping, loops on any slot, the end of
// a channel, the small look-ups, and the mixed sound file.
#include <gtest/gtest.h>

#include <cstring>

#include "base/arc.h"
#include "base/globals.h"
#include "scene/scene.h"
#include "screens/config.h"
#include "script/frame.h"
#include "script/lists.h"
#include "tests/sound/sound_fixture.h"

namespace kiv_test {
namespace {

using Requests = SoundTest;

int Play(int mode, const char* name, const char* category, int slot = 0) {
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%s", name);
  return PlaySoundByCategory(mode, buffer, category, slot);
}

TEST_F(Requests, LooseFilesComeBeforeTheArchive) {
  CArc* bgm = g_pBgmArc;
  CArc* se = g_pSeArc;
  const struct {
    const char* category;
    const char* name;
    int mode, slot;
    int result;
    int channel;
    const char* file;  // on the channel afterwards ("" none)
    CArc* source;
  } cases[] = {
      {"bgm", "both", 0, 0, 1, 0, "both.ogg", nullptr},
      {"BGM", "arconly", 1, 0, 1, 0, "arconly.ogg", bgm},
      {"bgm", "wavonly", 0, 0, 0, 0, "", nullptr},  // wave entries of an archive do not play
      {"se", "both", 0, 2, 1, 5, "both.ogg", nullptr},  // Ogg before wave, loose before the archive
      {"se", "w1", 0, 3, 1, 6, "w1.wav", nullptr},
      {"se", "sarc", 0, 15, 1, 18, "sarc.ogg", se},
      {"se", "s1.ogg", 0, 99, 1, 18, "s1.ogg", nullptr},  // slot clamped to 15
      {"env", "env", 0, 0, 1, 1, "env.ogg", nullptr},   // from the "se" folder
      {"se", "nowhere", 0, 0, 0, 3, "", nullptr},
      {"se", "..\\bgm\\loose", 0, 0, 0, 3, "", nullptr},  // no path out of the folder
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Play(c.mode, c.name, c.category, c.slot), c.result) << c.name;
    EXPECT_STREQ(Ch(c.channel).m_szName, c.file) << c.name;
    EXPECT_EQ(Ch(c.channel).m_pSourceArc, c.source) << c.name;
  }
  // The last music asked for did not start: none is remembered.
  EXPECT_STREQ(g_szBgmName, "");
  EXPECT_EQ(g_nBgmMode, SPM_NONE);
  EXPECT_STREQ(g_szEnvName, "env.ogg");
  EXPECT_EQ(g_nEnvMode, SPM_LOOP);
  EXPECT_STREQ(g_szSeName, "s1.ogg");
  std::vector<std::string> boxes = Boxes();
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[boxes.size() - 2], U8(u8"box 警告 | 「 nowhere 」　サウンドファイルオープンに失敗しました。 -> IDOK"));
  EXPECT_EQ(boxes.back(), U8(u8"box 警告 | 「 ..\\bgm\\loose 」　サウンドファイルオープンに失敗しました。 -> IDOK"));
  const size_t before = BoxCount();
  EXPECT_EQ(Play(0, "x", "movie"), 0);
  EXPECT_EQ(Boxes(before), std::vector<std::string>{U8(u8"box デバッグ | サウンドのディレクトリ指定が間違っています。 -> IDOK")});
}

TEST_F(Requests, SwitchedOffKindsAreRefusedQuietly) {
  const size_t boxes = BoxCount();
  g_bBgmOn = 0;
  EXPECT_EQ(Play(0, "loose", "bgm"), 1);
  EXPECT_EQ(Ch(0).m_szName[0], 0);
  EXPECT_STREQ(g_szBgmName, "loose");  // remembered as requested, to start when music is on again
  EXPECT_EQ(g_nBgmMode, SPM_LOOP);
  g_bSeOn = 0;
  EXPECT_EQ(Play(0, "env", "env"), 1);
  EXPECT_STREQ(g_szEnvName, "env");
  EXPECT_EQ(Play(0, "s1", "se"), 0);
  g_bVoiceOn = 0;
  EXPECT_EQ(Play(0, "ha0001", "cv"), 0);
  for (int ch = 0; ch < kSoundChannels; ch++) EXPECT_EQ(Ch(ch).m_szName[0], 0) << ch;
  EXPECT_EQ(BoxCount(), boxes);
  // No voice archive open: a voice found nowhere else is refused quietly.
  g_bVoiceOn = 1;
  engine_->m_CvArc.Open((TempRoot() + "/missing.KVA").c_str(), 0);
  EXPECT_EQ(Play(0, "ga0404", "cv"), 1);
  EXPECT_EQ(BoxCount(), boxes);
}

TEST_F(Requests, ATooLongNameIsCutAfterOneWarning) {
  const size_t boxes = BoxCount();
  char name[32] = "abcdefghijkl";
  EXPECT_EQ(PlaySoundByCategory(0, name, "se", 0), 1);
  EXPECT_STREQ(name, "abcdefghijk");  // the caller's text too
  EXPECT_STREQ(Ch(3).m_szName, "abcdefghijk.ogg");
  EXPECT_EQ(Boxes(boxes), std::vector<std::string>{U8(u8"box KIV | ファイル名の指定が長すぎます\\n「 abcdefghijkl 」 -> IDOK")});
  char withExtension[32] = "abcdefghijk.ogg";  // 15: fits
  EXPECT_EQ(PlaySoundByCategory(0, withExtension, "se", 1), 1);
  EXPECT_STREQ(Ch(4).m_szName, "abcdefghijk.ogg");
  EXPECT_EQ(BoxCount(), boxes + 1);
}

// A kind switched off remembers the name as requested, before any check of
// its length: it is cut to its field of 15 bytes, never inside a two-byte
// character ("\x82\xa0" is one).
TEST_F(Requests, ANameRememberedWhileSwitchedOffEndsOnAWholeCharacter) {
  g_bBgmOn = 0;
  g_bSeOn = 0;
  const struct {
    const char* name;
    const char* remembered;
  } cases[] = {
      {"abcdefghijklmnopq", "abcdefghijklmno"},
      {"abcdefghijklmn\x82\xa0z", "abcdefghijklmn"},  // the character would end at byte 16
      {"abcdefghijklm\x82\xa0z", "abcdefghijklm\x82\xa0"},
      {"\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0", "\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Play(0, c.name, "bgm"), 1) << c.remembered;
    EXPECT_STREQ(g_szBgmName, c.remembered);
    EXPECT_EQ(Play(0, c.name, "env"), 1) << c.remembered;
    EXPECT_STREQ(g_szEnvName, c.remembered);
  }
}

TEST_F(Requests, VoicesFollowTheirCharacterSettings) {
  g_nVoiceAtten = 20;
  g_anCharaVoiceAtten[7] = 50;   // "ha"
  g_anCharaVoiceAtten[10] = 30;  // "hd"
  const struct {
    const char* name;
    int groupBits;
    bool characterOn;
    bool plays;
    int speaker;
    int attenuation;
  } cases[] = {
      {"ha0001", 3, true, true, 7, 60},  // 20 + 80 x 50 / 100
      {"HA0001", 3, true, true, 7, 60},
      {"ha0001", 2, true, false, 127, 0},  // table B switched off by bit 0
      {"aa0001", 1, true, false, 127, 0},  // table A by bit 1
      {"aa0001", 3, true, true, 0, 20},
      {"hd0001", 3, true, true, 10, 44},  // the first of the two "hd" rows
      {"zz0001", 3, true, true, 127, 20},
      {"ha0001", 3, false, false, 7, 0},
  };
  for (const auto& c : cases) {
    SoundStopChannel(SOUND_VOICE);
    g_nVoiceSpeaker = 127;
    g_nVoiceGroupBits = c.groupBits;
    g_abCharaVoiceOn[7] = c.characterOn ? 1 : 0;
    EXPECT_EQ(Play(1, c.name, "cv"), 1) << c.name;
    EXPECT_EQ(Ch(SOUND_VOICE).m_szName[0] != 0, c.plays) << c.name;
    EXPECT_EQ(g_nVoiceSpeaker, c.speaker) << c.name;
    if (c.plays) {
      EXPECT_EQ(Ch(SOUND_VOICE).m_nAttenuation, c.attenuation) << c.name;
    }
  }
  g_abCharaVoiceOn[7] = 1;
  EXPECT_STREQ(g_szSeName, "");  // voices are not remembered
}

TEST_F(Requests, AVoiceFromTheVoiceArchiveClosesItWhenItStops) {
  ASSERT_EQ(g_pVoiceArc, nullptr);
  ASSERT_EQ(Play(1, "ab0009", "cv"), 1);
  EXPECT_EQ(g_pVoiceArc, &engine_->m_CvArc);
  EXPECT_EQ(Ch(SOUND_VOICE).m_pSourceArc, &engine_->m_CvArc);
  // Played out, the voice stops through the end message, and the channel's
  // thread closes the archive.
  Run(1500);
  ASSERT_EQ(g_ends.size(), 1u);
  EXPECT_EQ(g_ends[0].channel, SOUND_VOICE);
  EXPECT_EQ(Ch(SOUND_VOICE).m_szName[0], 0);
  EXPECT_EQ(g_pVoiceArc, nullptr);
  EXPECT_EQ(engine_->m_CvArc.GetFile(), nullptr);
  // Every voice request opens it again; a new voice stops the one before.
  ASSERT_EQ(Play(1, "ha0001", "cv"), 1);
  EXPECT_EQ(g_pVoiceArc, &engine_->m_CvArc);
  ASSERT_EQ(Play(1, "ab0009", "cv"), 1);
  EXPECT_STREQ(Ch(SOUND_VOICE).m_szName, "ab0009.ogg");
  EXPECT_EQ(g_pVoiceArc, &engine_->m_CvArc);
  SoundStopChannel(SOUND_VOICE);
  EXPECT_EQ(g_pVoiceArc, nullptr);
}

TEST_F(Requests, ASoundEffectWithWaitHoldsTheScriptUntilItEnds) {
  ASSERT_EQ(Play(2, "s1", "se", 5), 1);
  ASSERT_STREQ(Ch(8).m_szName, "s1.ogg");
  ASSERT_EQ(Play(1, "w1", "se", 9), 1);
  // Every slot stopped, slot 0 plays, the script waits.
  EXPECT_EQ(Ch(8).m_szName[0], 0);
  EXPECT_STREQ(Ch(3).m_szName, "w1.wav");
  EXPECT_EQ(g_nSeMode, SPM_WAIT);
  EXPECT_EQ(g_nWaitState, PND_BUSY);
  Run(900);
  EXPECT_EQ(g_nWaitState, PND_BUSY);
  Run(300);
  ASSERT_EQ(g_ends.size(), 1u);
  EXPECT_EQ(g_ends[0].channel, SOUND_SE);
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_EQ(Ch(3).m_szName[0], 0);

  // Cancelled, the wait ends by the release rule.
  const struct {
    uint32_t before, after;
  } rules[] = {{PND_BUSY, PND_NONE}, {PND_HELD, PND_HELD}, {PND_LOG, PND_LOG}};
  for (const auto& r : rules) {
    ASSERT_EQ(Play(1, "w1", "se"), 1);
    g_nWaitState = r.before;
    CancelChannel(SOUND_SE);
    EXPECT_EQ(g_nWaitState, r.after);
  }

  // Skipping: a loose sound effect is not played and nothing waits; one of
  // the archive plays all the same.
  g_nWaitState = PND_NONE;
  g_nMessageMode = MM_SKIP;
  EXPECT_EQ(Play(1, "s1", "se"), 1);
  EXPECT_EQ(Ch(3).m_szName[0], 0);
  EXPECT_EQ(g_nWaitState, PND_NONE);
  EXPECT_STREQ(g_szSeName, "s1.ogg");
  EXPECT_EQ(Play(0, "sarc", "se", 1), 1);
  EXPECT_STREQ(Ch(4).m_szName, "sarc.ogg");
}

TEST_F(Requests, EverySlotLoopsWhenAskedAndEachPlaysByItsOwnMode) {
  ASSERT_EQ(Play(2, "s1", "se", 4), 1);  // a loop on slot 4
  ASSERT_EQ(Play(0, "half", "se", 0), 1);  // and a sound played once on slot 0
  Run(3000);
  ASSERT_EQ(g_ends.size(), 1u);
  EXPECT_EQ(g_ends[0].channel, SOUND_SE);
  EXPECT_EQ(Ch(3).m_szName[0], 0);
  EXPECT_STREQ(Ch(7).m_szName, "s1.ogg");
}

TEST_F(Requests, EndOfAChannel) {
  // Music played once ends and stays off; music that loops never ends.
  ASSERT_EQ(Play(1, "loose", "bgm"), 1);
  Run(1200);
  ASSERT_EQ(g_ends.size(), 1u);
  EXPECT_EQ(Ch(0).m_szName[0], 0);
  ASSERT_EQ(Play(0, "loose", "bgm"), 1);
  Run(3000);
  EXPECT_EQ(g_ends.size(), 1u);
  EXPECT_STREQ(Ch(0).m_szName, "loose.ogg");
  // An end message that arrives for a channel that meanwhile loops starts
  // that sound again from its beginning.
  ASSERT_EQ(Play(0, "loop", "bgm"), 1);
  Run(1500);
  EXPECT_EQ(Ch(0).m_nDecodedFrames, 3 * 44100);  // a second ahead of playback
  OnSoundChannelEnd(0);
  EXPECT_STREQ(Ch(0).m_szName, "loop.ogg");
  EXPECT_EQ(Ch(0).m_nDecodedFrames, 44100);
  OnSoundChannelEnd(99);  // no such channel: nothing
}

TEST_F(Requests, AFailedRequestLeavesItsChannelSilentWhateverEndArrivesAfterIt) {
  // A music or environment sound played once has played out; its end
  // message is still on its way when a request for a sound found nowhere
  // (or a wave entry of an archive, which does not play) stops it. When the
  // message arrives, nothing starts again, and nothing is remembered that
  // switching the kind on again or a saved game would bring back.
  const struct {
    const char* category;
    const char* first;
    const char* failing;
    int channel;
  } cases[] = {
      {"bgm", "loose", "nosuchmusic", SOUND_BGM},
      {"bgm", "loose", "wavonly", SOUND_BGM},
      {"env", "half", "nosuchenv", SOUND_ENV},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    g_ends.clear();
    g_handleEnds = false;
    ASSERT_EQ(Play(1, c.first, c.category), 1);
    Run(2500);
    ASSERT_EQ(g_ends.size(), 1u);
    EXPECT_EQ(Play(0, c.failing, c.category), 0);
    g_handleEnds = true;
    OnSoundChannelEnd(c.channel);
    Run(500);
    EXPECT_EQ(Ch(c.channel).m_szName[0], 0) << Ch(c.channel).m_szName;
    EXPECT_EQ(c.channel == SOUND_BGM ? g_nBgmMode : g_nEnvMode, SPM_NONE);
    EXPECT_STREQ(c.channel == SOUND_BGM ? g_szBgmName : g_szEnvName, "");
  }
}

TEST(Lookups, LoopPointsCharactersAndTheMusicVariable) {
  const struct {
    const char* name;
    int found, start, end;
  } loops[] = {{"bgm01", 1, 0, -1}, {"BGM14.ogg", 1, 0, -1}, {"bgm15", 0, -1, -1}, {"bgm1", 0, -1, -1}};
  for (const auto& l : loops) {
    int start = 7, end = 7;
    EXPECT_EQ(FindBgmLoopPoints(l.name, &start, &end), l.found) << l.name;
    EXPECT_EQ(start, l.start) << l.name;
    EXPECT_EQ(end, l.end) << l.name;
  }
  int row = 0;
  EXPECT_EQ(FindVoiceCharaB("hd0002", &row), 1);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(FindVoiceCharaB("He", &row), 1);
  EXPECT_EQ(row, 7);
  EXPECT_EQ(FindVoiceCharaA("da01", &row), 1);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(FindVoiceCharaA("d", &row), 0);
  EXPECT_EQ(row, 0xFFFF);

  char buffer[16] = "junk";
  ListClear(&g_ScriptFrame.variables);
  GetBgmVariableName(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");
  ListAppend("bgm", &g_ScriptFrame.variables, '$', "bgm05", nullptr);
  GetBgmVariableName(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "bgm05");
  ListClear(&g_ScriptFrame.variables);
  for (int32_t v : {3, 1}) {
    ListAppend("bgm", &g_ScriptFrame.variables, '%', &v, nullptr);
    GetBgmVariableName(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, v > 1 ? "3" : "");
    ListClear(&g_ScriptFrame.variables);
  }
}

// Everything up to the output: the request, the readers, the channel's
// thread, the mixer and the headless sound file.
TEST_F(Requests, TheMixedSoundFileCarriesTheMusic) {
  g_nBgmAtten = 0;
  ASSERT_EQ(Play(0, "loop", "bgm"), 1);
  const DWORD start = GetTickCount();
  Run(2500);
  SoundRelease();  // closes the output and its file
  std::vector<uint8_t> wav = ReadBytes(AudioOut());
  ASSERT_GT(wav.size(), 44u);
  std::vector<int16_t> samples((wav.size() - 44) / 2);
  memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
  // The output opened with the sound system and ran to its release; the
  // music starts at `start`.
  const size_t frames = samples.size() / 2;
  const DWORD opened = GetTickCount() - (DWORD)(frames * 1000 / 44100);  // not before the real opening
  const size_t first = (size_t)(start - opened) * 44100 / 1000;        // so not after the music's first frame
  ASSERT_LT(first + 44100, frames);
  double level = 0;
  for (size_t i = 2 * (first + 2205); i < 2 * (first + 44100); i++) level += std::abs((int)samples[i]);
  level /= 2 * (44100 - 2205);
  EXPECT_GT(level, 4500);  // a sine of amplitude 8000 at full level: 5093
  EXPECT_LT(level, 5600);
  double before = 0;
  for (size_t i = 0; i < 2 * first; i++) before += std::abs((int)samples[i]);
  EXPECT_EQ(before, 0);
}

}  // namespace
}  // namespace kiv_test
