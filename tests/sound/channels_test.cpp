// The streaming channels in virtual time with their real threads: the
// volume rule, the end message and its timing, looping short files, wave
// data continued across a loop, the music's loop points, the stop
// handshake, the sound switched off, and the mixed output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/globals.h"
#include "screens/config.h"
#include "tests/sound/sound_fixture.h"

namespace kiv_test {
namespace {

std::string Path(const char* relative) { return TempRoot() + "\\" + relative; }

// Mean absolute sample of 16-bit bytes in [from, to).
double Level(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i + 1 < to; i += 2) {
    int16_t s;
    memcpy(&s, &bytes[i], 2);
    sum += std::abs((int)s);
  }
  return sum / ((to - from) / 2.0);
}

TEST(VolumeRule, AttenuationToHundredthsOfADecibel) {
  const struct {
    int attenuation;
    LONG volume;
  } cases[] = {{0, 0},        {1, 0},         {10, -50},      {50, -1250},   {65, -2112},
               {83, -3444},   {99, -4900},    {100, -10000},  {-5, 0},       {150, -10000}};
  for (const auto& c : cases) EXPECT_EQ(AttenuationToVolume(c.attenuation), c.volume) << c.attenuation;
  EXPECT_EQ(HalveVolume(-10000), -10000);
  EXPECT_EQ(HalveVolume(-9801), -4900);
  EXPECT_EQ(HalveVolume(-1), 0);
}

using Channels = SoundTest;

TEST_F(Channels, EndIsPostedOnceWhenTheEndHalfHasPlayed) {
  g_handleEnds = false;
  // A non-looping sound of length L ends ceil(L) seconds after its start,
  // L + 1 when L is a whole number of seconds.
  const struct {
    const char* file;
    DWORD endMs;
  } cases[] = {{"se\\half.ogg", 1000}, {"se\\one.ogg", 2000}, {"se\\onehalf.ogg", 2000}, {"se\\two.ogg", 3000}};
  for (const auto& c : cases) {
    const int ch = 4;
    g_ends.clear();
    Ch(ch).m_nPlayMode = SPM_ONCE;
    ASSERT_EQ(SoundPlayFile(Path(c.file).c_str(), ch), 1) << c.file;
    EXPECT_STREQ(Ch(ch).m_szName, strrchr(c.file, '\\') + 1);
    const DWORD start = GetTickCount();
    Run(c.endMs + 1500);
    ASSERT_EQ(g_ends.size(), 1u) << c.file;
    EXPECT_EQ(g_ends[0].channel, ch);
    EXPECT_GE(g_ends[0].tick - start, c.endMs) << c.file;
    EXPECT_LE(g_ends[0].tick - start, c.endMs + 20) << c.file;
    // Played out: muted, looping silence, until the main thread stops it.
    EXPECT_EQ(Ch(ch).m_bEndPosted, 1);
    EXPECT_EQ(Volume(ch), DSBVOLUME_MIN);
    OnSoundChannelEnd(ch);
    EXPECT_EQ(Ch(ch).m_szName[0], 0);
    EXPECT_EQ(Ch(ch).m_bEndPosted, 0);
    EXPECT_EQ(Volume(ch), AttenuationToVolume(g_nSeAtten));
  }
}

TEST_F(Channels, ALoopingShortFileRepeatsWithASilentGap) {
  const int ch = 5;
  Ch(ch).m_nPlayMode = SPM_LOOP;
  ASSERT_EQ(SoundPlayFile(Path("se\\s1.ogg").c_str(), ch), 1);
  // 0.3 s, once more behind it, then silence to the end of the half.
  std::vector<uint8_t> half = Half(ch, 0);
  const size_t perSecond = 88200, at = perSecond * 3 / 10;
  EXPECT_GT(Level(half, 0, at), 2000);
  EXPECT_GT(Level(half, at, 2 * at), 2000);
  EXPECT_EQ(Level(half, 2 * at + 8, perSecond), 0);
  Run(4000);
  EXPECT_TRUE(g_ends.empty());
  EXPECT_STREQ(Ch(ch).m_szName, "s1.ogg");
  EXPECT_GT(Level(Half(ch, 0), 0, at), 2000);
}

TEST_F(Channels, ALoopingWaveContinuesFromItsStartInTheSameHalf) {
  const int ch = 1;
  Ch(ch).m_nPlayMode = SPM_LOOP;
  ASSERT_EQ(SoundPlayFile(Path("se\\count.wav").c_str(), ch), 1);
  std::vector<uint8_t> wave = ReadBytes(TempRoot() + "/se/count.wav");
  const uint8_t* data = wave.data() + 44;
  const size_t half = 88200, size = wave.size() - 44;  // 1.3 s
  std::vector<uint8_t> first = Half(ch, 0);
  ASSERT_EQ(first.size(), half);
  EXPECT_EQ(memcmp(first.data(), data, half), 0);
  Run(1);  // playback enters half 0: the thread fills half 1
  std::vector<uint8_t> second = Half(ch, 1);
  const size_t tail = size - half;
  EXPECT_EQ(memcmp(second.data(), data + half, tail), 0);
  EXPECT_EQ(memcmp(second.data() + tail, data, half - tail), 0);
  EXPECT_EQ(Ch(ch).m_nEndHalf, -1);
}

TEST_F(Channels, TheMusicLoopEndCutsTheBlockAndDecodingGoesOnAtTheLoopStart) {
  const std::vector<int16_t> ref = Decode(ReadBytes(TempRoot() + "/bgm/music2s.ogg"));
  ASSERT_EQ(ref.size(), 88200u * 2);
  SoundChannel& c = Ch(0);
  c.m_nPlayMode = SPM_LOOP;
  c.m_nLoopStart = 1000;
  c.m_nLoopEnd = 30000;
  ASSERT_EQ(SoundPlayFile(Path("bgm\\music2s.ogg").c_str(), 0), 1);
  // Half 0: frames 0 to 30000, then from 1000 on for the rest of the second.
  EXPECT_EQ(c.m_nDecodedFrames, 1000 + 44100 - 30000);
  std::vector<uint8_t> half = Half(0, 0);
  ASSERT_EQ(half.size(), 176400u);
  std::vector<int16_t> got(half.size() / 2);
  memcpy(got.data(), half.data(), half.size());
  int worst = 0;
  for (size_t f = 0; f < 44100; f++) {
    size_t from = f < 30000 ? f : 1000 + (f - 30000);
    for (int s = 0; s < 2; s++) worst = std::max(worst, std::abs(got[2 * f + s] - ref[2 * from + s]));
  }
  EXPECT_LE(worst, 2);
}

TEST_F(Channels, StoppingWaitsForTheThreadOnlyWhenPlaying) {
  const int ch = 3;
  Ch(ch).m_nPlayMode = SPM_ONCE;
  ASSERT_EQ(SoundPlayFile(Path("se\\two.ogg").c_str(), ch), 1);
  Run(300);
  DWORD before = GetTickCount();
  EXPECT_EQ(SoundStopChannel(ch), 1);
  EXPECT_GE(GetTickCount() - before, 25u);  // muted, 25 ms, stopped, acknowledged
  DWORD status = 1;
  Ch(ch).m_pBuffer->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(Ch(ch).m_szName[0], 0);
  EXPECT_EQ(Ch(ch).m_Stream.m_pFile, nullptr);
  EXPECT_EQ(Level(Half(ch, 0), 0, 88200), 0);
  EXPECT_EQ(WaitForSingleObject(Ch(ch).m_hStopAck, 0), (DWORD)WAIT_TIMEOUT);
  before = GetTickCount();
  EXPECT_EQ(SoundStopChannel(ch), 1);
  EXPECT_EQ(GetTickCount(), before);
  // A file replacing one that still plays stops that first.
  ASSERT_EQ(SoundPlayFile(Path("se\\two.ogg").c_str(), ch), 1);
  Run(100);
  EXPECT_EQ(SoundPlayFile(Path("se\\two.ogg").c_str(), ch), 0);  // the same file: nothing changes
  ASSERT_EQ(SoundPlayFile(Path("se\\one.ogg").c_str(), ch), 1);
  EXPECT_STREQ(Ch(ch).m_szName, "one.ogg");
  Run(2500);
  ASSERT_EQ(g_ends.size(), 1u);
}

TEST_F(Channels, WithSoundOffEveryEntryReturnsZeroQuietly) {
  const size_t boxes = BoxCount();
  g_bSoundEnabled = 0;
  EXPECT_EQ(SoundPlayFile(Path("se\\s1.ogg").c_str(), 3), 0);
  EXPECT_EQ(SoundStopChannel(3), 0);
  EXPECT_EQ(Ch(3).m_szName[0], 0);
  g_bSoundEnabled = 1;
  EXPECT_EQ(BoxCount(), boxes);
}

TEST_F(Channels, UnknownAndMissingFiles) {
  const size_t boxes = BoxCount();
  EXPECT_EQ(SoundPlayFile(Path("se\\noext").c_str(), 3), 0);
  EXPECT_EQ(SoundPlayFile(Path("se\\x.mp3").c_str(), 3), 0);
  EXPECT_EQ(SoundPlayFile(Path("se\\missing.ogg").c_str(), 3), 0);
  EXPECT_EQ(SoundPlayFile(Path("se\\missing.wav").c_str(), 3), 0);
  std::vector<std::string> shown = Boxes(boxes);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], U8(u8"box デバッグ | 不正なBGMが指定されました。 -> IDOK"));
  EXPECT_NE(shown[1].find(U8(u8"は不正なファイルです。")), std::string::npos);
  EXPECT_EQ(Ch(3).m_szName[0], 0);
}

}  // namespace
}  // namespace kiv_test
