// The voice lip sync: the mouth rule over ".cog" data, the loader (archive
// member or loose file), and a voice moving the mouths of the speaking
// sprites until its channel stops.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/app_base.h"
#include "base/arc.h"
#include "gfx/sprite_draw.h"
#include "gfx/sprite_record.h"
#include "gfx/virtual_screen.h"
#include "scene/scene.h"
#include "sound/chara_check.h"
#include "tests/sound/sound_fixture.h"
#include "tools/imagegen/image_write.h"
#include "tools/kvatool/kva_write.h"

namespace kiv_test {
namespace {

using Bytes = std::vector<uint8_t>;

void Put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
}

// A ".cog" file: the header with `headerEnd` in bytes 16..19, the pairs,
// and the end marker when asked.
Bytes Cog(uint32_t headerEnd, const std::vector<std::pair<uint32_t, uint32_t>>& pairs, bool marker = true) {
  Bytes out(16, 0);
  Put32(out, headerEnd);
  for (auto [start, end] : pairs) {
    Put32(out, start);
    Put32(out, end);
  }
  if (marker) {
    Put32(out, 0xFFFFFFFFu);
    Put32(out, 0xFFFFFFFFu);
  }
  return out;
}

TEST(LipSyncRule, TheMouthRestsInsideThePairsAndAfterTheLastListedTime) {
  const Bytes two = Cog(9999, {{100, 200}, {400, 500}});
  const Bytes empty = Cog(900, {});
  std::vector<std::pair<uint32_t, uint32_t>> sixteen;
  for (uint32_t i = 0; i < 16; i++) sixteen.push_back({i * 100, i * 100 + 50});
  const Bytes full = Cog(0, sixteen, false);
  const Bytes cut = Cog(0, {{100, 200}}, false);  // ends without a marker
  const Bytes halfPair(two.begin(), two.begin() + 32);  // the second pair cut short
  const struct {
    const Bytes* cog;
    DWORD elapsed;
    int rests;
  } cases[] = {
      {&two, 50, 0},   {&two, 100, 0}, {&two, 101, 1}, {&two, 199, 1}, {&two, 200, 0}, {&two, 450, 1},
      {&two, 500, 0},  // the last end itself still moves
      {&two, 501, 1},  {&two, 100000, 1},
      {&empty, 0, 0},  {&empty, 900, 0}, {&empty, 901, 1},  // an empty list: the header's time
      {&full, 1525, 1}, {&full, 1600, 0}, {&full, 100000, 0},  // no marker after 16 pairs: moves
      {&cut, 150, 1},  {&cut, 5000, 0}, {&halfPair, 150, 1}, {&halfPair, 5000, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CogMouthRests(c.cog->data(), (DWORD)c.cog->size(), c.elapsed), c.rests)
        << c.cog->size() << " bytes at " << c.elapsed;
  // No data, or data shorter than the header: resting without data, moving
  // with data too short to hold a pair.
  EXPECT_EQ(CogMouthRests(nullptr, 0, 10), 1);
  EXPECT_EQ(CogMouthRests(two.data(), 12, 10), 0);
}

// A face: base 8x4 grey, track 1 a blink, track 2 the mouth (lip sync).
Bytes Face() {
  using imagegen::Picture;
  std::vector<imagegen::Part> parts = {
      {0, 0, 0, Picture(8, 4, 0xFF808080)},
      {0, 0, 1, Picture(4, 2, 0xFF00FF00)},
      {4, 2, 2, Picture(2, 2, 0xFFFFFF00)},
  };
  return imagegen::WriteAbmParts(parts, 3, {{0, {0}}, {1, {0, 1}}, {2, {0, 2}}});
}

class LipSync : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    saved_ = g_app.m_pCharaCheck;
    g_app.m_pCharaCheck = &check_;
    const Bytes face = Face();
    for (int i = 0; i < 4; i++) {
      sprites_[i] = NewSpriteRecord(0, 0);
      ASSERT_NE(sprites_[i], nullptr);
      if (i > 0) {
        ASSERT_EQ(DecodeSpriteImage(sprites_[i], face.data(), (DWORD)face.size(), 1, 1), 1);
      }
    }
    // The speaker, a sprite whose name has a digit third, another name.
    snprintf(sprites_[1]->name, sizeof sprites_[1]->name, "t1a01");
    snprintf(sprites_[2]->name, sizeof sprites_[2]->name, "T10");
    snprintf(sprites_[3]->name, sizeof sprites_[3]->name, "face");
    sprites_[4] = ListEnd<SpriteRecord>();
    // No voice archive: the lip-sync files are read loose.
    engine_->m_CvArc.Open((TempRoot() + "/no-voices.kva").c_str(), 0);
    savedSprites_ = g_ppSprites;
    g_ppSprites = sprites_;
    WriteBytes(TempRoot() + "/cv/mwd0001.ogg", Ogg(Tone(44100, 1, 0.6, 300), 44100, 1));
    WriteBytes(TempRoot() + "/cv/mwd0001.cog", Cog(0, {{100, 200}, {300, 400}}));
  }
  void TearDown() override {
    SoundStopChannel(SOUND_VOICE);
    g_ppSprites = savedSprites_;
    for (int i = 0; i < 4; i++) FreeSpriteRecord(sprites_[i]);
    EngineFree(check_.m_pCogData);
    g_app.m_pCharaCheck = saved_;
    g_nWaitState = PND_NONE;
    SoundTest::TearDown();
  }
  int Mouth(int sprite) { return sprites_[sprite]->trackStates[2]->mode; }
  int Eyes(int sprite) { return sprites_[sprite]->trackStates[1]->mode; }
  int Voice(const char* name) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%s", name);
    return PlaySoundByCategory(1, buffer, "cv", 0);
  }

  CCharaCheck check_{nullptr, 0, 5, 16, 21, 0};
  CCharaCheck* saved_ = nullptr;
  SpriteRecord* sprites_[5] = {};
  SpriteRecord** savedSprites_ = nullptr;
};

TEST_F(LipSync, AnMwdVoiceMovesTheSpeakersMouthUntilItsChannelStops) {
  const DWORD before = GetProgramTime();
  const int eyes = Eyes(1);
  ASSERT_EQ(Voice("mwd0001"), 1);
  ASSERT_STREQ(Ch(SOUND_VOICE).m_szName, "mwd0001.ogg");
  EXPECT_EQ(check_.m_dwCogBytes, 44u);
  EXPECT_GE(check_.m_dwVoiceStart, before);
  // Only the mouth of the "T1" + letter sprite is switched on.
  EXPECT_EQ(Mouth(1), 1);
  EXPECT_EQ(Mouth(2), 0);
  EXPECT_EQ(Mouth(3), 0);
  EXPECT_EQ(Eyes(1), eyes);
  // What the sprite drawing asks: moving, resting inside a pair, resting
  // after the last pair.
  std::vector<int> rule;
  for (DWORD at : {50u, 150u, 250u, 350u, 450u}) {
    while (GetProgramTime() - check_.m_dwVoiceStart < at) Run(1);
    rule.push_back(LipSyncMouthRests(GetProgramTime() - check_.m_dwVoiceStart));
  }
  EXPECT_EQ(rule, (std::vector<int>{0, 1, 0, 1, 1}));
  // Played out: the channel stops through its end message, every mouth rests.
  Run(2500);
  EXPECT_EQ(Ch(SOUND_VOICE).m_szName[0], 0);
  EXPECT_EQ(Mouth(1), 0);
}

TEST_F(LipSync, TheDrawnMouthOpensWhileTheVoiceSpeaksAndRestsInItsPauses) {
  std::vector<uint32_t> pixels(800 * 600, 0);
  VirtualScreen screen{};
  screen.header.biSize = sizeof(BITMAPINFOHEADER);
  screen.header.biWidth = 800;
  screen.header.biHeight = -600;
  screen.header.biBitCount = 32;
  screen.pixels = reinterpret_cast<BYTE*>(pixels.data());
  // Two draws at a time: a moving mouth shows its open cell in one of them.
  auto opened = [&](int sprite) {
    int n = 0;
    for (int draw = 0; draw < 2; draw++) {
      DrawPartsSprite(sprites_[sprite], &screen, 10, 10, 255);
      const uint32_t px = pixels[12 * 800 + 14];  // yellow, give or take a step of the blend
      n += (px >> 16 & 0xFF) > 0xF0 && (px >> 8 & 0xFF) > 0xF0 && (px & 0xFF) < 0x10;
    }
    return n;
  };
  ASSERT_EQ(Voice("mwd0001"), 1);
  std::vector<int> speaker, other;
  for (DWORD at : {50u, 150u, 250u, 350u, 450u}) {
    while (GetProgramTime() - check_.m_dwVoiceStart < at) Run(1);
    speaker.push_back(opened(1));
    other.push_back(opened(2));
  }
  EXPECT_EQ(speaker, (std::vector<int>{1, 0, 1, 0, 0}));
  EXPECT_EQ(other, (std::vector<int>{0, 0, 0, 0, 0}));
  // Switched off when the voice has played out.
  Run(2500);
  EXPECT_EQ(opened(1), 0);
}

TEST_F(LipSync, OtherVoicesTheBacklogAndANewVoiceLeaveTheMouthsAlone) {
  // A voice whose name is not "mwd..." loads its data but moves no mouth.
  WriteBytes(TempRoot() + "/cv/aa0001.ogg", Ogg(Tone(44100, 1, 0.3, 300), 44100, 1));
  WriteBytes(TempRoot() + "/cv/aa0001.cog", Cog(0, {}));
  ASSERT_EQ(Voice("aa0001"), 1);
  EXPECT_EQ(check_.m_dwCogBytes, 28u);
  EXPECT_EQ(Mouth(1), 0);
  // Replayed from the backlog: no mouth moves.
  g_nWaitState = PND_LOG;
  ASSERT_EQ(Voice("mwd0001"), 1);
  EXPECT_EQ(Mouth(1), 0);
  g_nWaitState = PND_NONE;
  // A new voice stops the one before and its mouths; a voice without its
  // ".cog" file moves none.
  ASSERT_EQ(Voice("mwd0001"), 1);
  ASSERT_EQ(Mouth(1), 1);
  WriteBytes(TempRoot() + "/cv/mwd0002.ogg", Ogg(Tone(44100, 1, 0.3, 300), 44100, 1));
  ASSERT_EQ(Voice("mwd0002"), 1);
  EXPECT_EQ(check_.m_pCogData, nullptr);
  EXPECT_EQ(Mouth(1), 0);
  EXPECT_EQ(LipSyncMouthRests(10), 1);
}

TEST_F(LipSync, WithAnArchiveOnlyItsMemberIsRead) {
  const std::string kva = TempRoot() + "/lipsync.kva";
  WriteBytes(kva, kvatool::BuildKva({{"mwd0009.cog", Cog(700, {{1, 2}})}}));
  CArc arc;
  ASSERT_EQ(arc.Open(kva.c_str(), 0), 1);
  const std::string loose = TempRoot() + "/cv/mwd0001.cog";
  EXPECT_EQ(check_.LoadData(&arc, loose.c_str(), "mwd0009.cog"), 1);
  EXPECT_EQ(check_.m_dwCogBytes, 36u);
  EXPECT_EQ(check_.MouthRests(701), 1);
  // A member the archive does not hold: nothing, though the loose file exists.
  EXPECT_EQ(check_.LoadData(&arc, loose.c_str(), "mwd0001.cog"), 0);
  EXPECT_EQ(check_.m_pCogData, nullptr);
  EXPECT_EQ(check_.LoadData(nullptr, loose.c_str(), "mwd0001.cog"), 1);
  EXPECT_EQ(check_.m_dwCogBytes, 44u);
  EXPECT_EQ(check_.LoadData(nullptr, (loose + "x").c_str(), "mwd0001.cog"), 0);
  arc.Close();
}

}  // namespace
}  // namespace kiv_test
