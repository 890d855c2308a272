// The music room: the game's music faded out and played again on leaving,
// a track played once with its mark cleared at its end, stop, continuous
// play wrapping to the first track, the play-mode switches, the music
// switch off, a missing track and a missing picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_base.h"
#include "base/globals.h"
#include "gfx/virtual_screen.h"
#include "screens/bgm_mode.h"
#include "screens/config.h"
#include "screens_fixture.h"
#include "script/frame.h"
#include "script/lists.h"
#include "sound/sound.h"
#include "tools/kvatool/kva_write.h"

namespace {

using plat::Key;
using screens_test::Near;
using screens_test::ScreenTest;
using screens_test::Step;

constexpr uint32_t kBackground = 0x203050;

// Each look of each button a solid colour of its own: look 0 normal, 1
// hover, 2 pressed.
uint32_t Look(int button, int look) { return 0x300000u * (uint32_t)(look + 1) | 0x001100u * (uint32_t)(button + 1) | 0x80; }

uint32_t PrevPixel(int x, int y) { return (uint32_t)(x % 256) << 16 | (uint32_t)(y % 256) << 8 | 0x40; }

imagegen::Bytes Sheet(int w, int h, int first, int last) {
  imagegen::Picture p(w, h);
  for (int b = first; b <= last; b++) {
    const ButtonInfo& i = g_aBgmModeButtons[b];
    const int at[3][2] = {{i.normalX, i.normalY}, {i.hoverX, i.hoverY}, {i.pressedX, i.pressedY}};
    for (int k = 0; k < 3; k++)
      for (int y = 0; y < i.h; y++)
        for (int x = 0; x < i.w; x++) p.At(at[k][0] + x, at[k][1] + y) = 0xFF000000u | Look(b, k);
  }
  return imagegen::WriteAbm32(p);
}

POINT Centre(int button) { return ButtonCentre(g_aBgmModeButtons[button]); }

// The room, with a look at each pass of its loop.
struct Room : CBGMMode {
  std::function<void()> onFrame;
  void Frame() override {
    if (onFrame) onFrame();
    CBGMMode::Frame();
  }
};

class BgmMode : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    PutPicture("bgmm_bk.bmp", imagegen::WriteBmp24(imagegen::Picture(800, 600, 0xFF000000u | kBackground)));
    PutPicture("bgmm_cp.abm", Sheet(760, 216, 0, 3));
    PutPicture("bgmm000.abm", Sheet(592, 720, 4, 12));
    ASSERT_EQ(system(("mkdir -p '" + gameDir + "/bgm'").c_str()), 0);
    for (int t = 0; t < kBgmTracks; t++) PutSound(std::string("bgm/") + g_apszBgmTracks[t] + ".wav", 200);
    PutSound("bgm/game.wav", 6000);
    if (!g_pVsPrev) g_pVsPrev = VsCreate();
    ASSERT_NE(g_pVsPrev, nullptr);
    uint32_t* prev = reinterpret_cast<uint32_t*>(g_pVsPrev->pixels);
    for (int y = 0; y < 600; y++)
      for (int x = 0; x < 800; x++) prev[y * 800 + x] = PrevPixel(x, y);
    g_bBgmOn = 1;
    g_nBgmAtten = 40;
    ListAppend("bgm", &g_ScriptFrame.variables, '$', "game", nullptr);
    char name[] = "game";
    ASSERT_EQ(PlaySoundByCategory(0, name, "bgm", 0), 1);
    ASSERT_STREQ(Channel0().m_szName, "game.wav");
    ASSERT_EQ(Channel0().m_nAttenuation, 40);
  }
  void TearDown() override {
    mainWindow->m_HookList.Remove(&room);
    SoundStopChannel(SOUND_BGM);
    ListClear(&g_ScriptFrame.variables);
    g_bBgmOn = 1;
    g_nBgmAtten = 0;
    ScreenTest::TearDown();
  }
  static SoundChannel& Channel0() { return g_SoundSystem.m_aChannel[SOUND_BGM]; }
  // Runs the room as its runner does; a room still open after `limit` ms
  // is closed, so that a fault fails the test.
  int Visit(std::vector<Step> steps, std::function<void(DWORD)> every = nullptr, DWORD limit = 9000) {
    steps.insert(steps.begin(), Step{0, [] { SwallowClosesFromHere(); }});
    steps.push_back(Step{limit, [] { PostMessageA(mainWindow->m_hWnd, WM_CLOSE, 0, 0); }});
    Drive(steps, std::move(every));
    room.m_pTables = &engine->m_MulTable[0][0];
    int result = room.Execute(mainWindow->m_hWnd, &mainWindow->m_HookList, engine->DisplayDesc(), engine->BaseDesc(),
                              engine->PreviousDesc(), g_app.m_pKeyManager);
    ended = Elapsed();
    StopDriving();
    mainWindow->m_HookList.Remove(&room);
    ReleaseAll();
    return result;
  }
  static std::vector<Step> Click(DWORD at, int button) {
    return {{at,
             [button] {
               POINT c = Centre(button);
               MoveTo(c.x, c.y);
               SetButton(0, true);
             }},
            {at + 60, [] { SetButton(0, false); }}};
  }
  static std::vector<Step> Cancel(DWORD at) {
    return {{at, [] { SetButton(1, true); }}, {at + 60, [] { SetButton(1, false); }}};
  }
  static std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    std::stable_sort(all.begin(), all.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
    return all;
  }
  // The look a button shows on the display (-1: none of its looks).
  static int Shown(int button) {
    POINT c = Centre(button);
    uint32_t px = ScreenTest::DisplayPx(c.x, c.y);
    for (int k = 0; k < 3; k++)
      if (Near(px, Look(button, k))) return k;
    return -1;
  }
  static std::vector<Step> Away(DWORD at) {
    return {{at, [] { MoveTo(20, 20); }}};
  }

  Room room;
  DWORD ended = 0;
};

TEST_F(BgmMode, EnteringFadesTheGameMusicOutAndLeavingPlaysItAgain) {
  std::vector<int> levels;  // the game music's attenuations while it sounds
  bool stopped = false;
  uint32_t free = 0, prevShown = 0;
  std::vector<int> looks;
  auto every = [&](DWORD) {
    if (stopped) return;
    if (!Channel0().m_szName[0]) {
      stopped = true;
      prevShown = DisplayPx(400, 300);
      return;
    }
    const int level = Channel0().m_nAttenuation;
    if (level != 40 && (levels.empty() || levels.back() != level)) levels.push_back(level);
  };
  EXPECT_EQ(Visit(Join({{{400,
                          [&] {
                            free = DisplayPx(20, 20);
                            for (int b = 0; b < kBgmButtons; b++) looks.push_back(Shown(b));
                          }}},
                        Click(500, BGM_BUTTON_RETURN)}),
                  every),
            0);
  // 40 plus level x 60 / 255 for the levels 31, 63, ..., 223, then stopped
  // on black.
  EXPECT_EQ(levels, (std::vector<int>{47, 54, 62, 69, 77, 84, 92}));
  EXPECT_TRUE(stopped);
  EXPECT_EQ(prevShown, 0u);
  EXPECT_TRUE(Near(free, kBackground));
  EXPECT_EQ(looks, std::vector<int>(kBgmButtons, 0));
  // The game's music again, looping, at its own level; the transition
  // source on the display.
  EXPECT_STREQ(Channel0().m_szName, "game.wav");
  EXPECT_EQ(g_nBgmMode, SPM_LOOP);
  EXPECT_EQ(Channel0().m_nAttenuation, 40);
  EXPECT_EQ(DisplayPx(400, 300), PrevPixel(400, 300) & 0xFFFFFF);
  EXPECT_EQ(WindowPicture()[300 * 800 + 400], PrevPixel(400, 300) & 0xFFFFFF);
}

// Entering fades the game's picture and music out, except where nothing
// would change: a picture already black (a screen before faded out to black)
// with no music sounding goes to the room's own fade-in at once.
struct Entry {
  const char* name;
  bool black;  // the game's picture is black (its fourth bytes are not)
  bool music;  // the game's music sounds
  bool fades;
};

const Entry kEntries[] = {
    {"PictureAndMusic", false, true, true},
    {"PictureWithoutMusic", false, false, true},
    {"BlackWithMusic", true, true, true},
    {"BlackWithoutMusic", true, false, false},
};

void PrintTo(const Entry& e, std::ostream* os) { *os << e.name; }

class BgmModeEntry : public BgmMode, public ::testing::WithParamInterface<Entry> {};

TEST_P(BgmModeEntry, FadesOutUnlessNothingWouldChange) {
  const Entry& e = GetParam();
  if (e.black) {
    uint32_t* prev = reinterpret_cast<uint32_t*>(g_pVsPrev->pixels);
    std::fill(prev, prev + 800 * 600, 0xFF000000u);
  }
  if (!e.music) {
    SoundStopChannel(SOUND_BGM);
    ListClear(&g_ScriptFrame.variables);
  }
  // When the room is there, after its own fade-in.
  bool roomSeen = false;
  DWORD roomAt = 0;
  std::vector<int> levels;
  auto every = [&](DWORD at) {
    if (!roomSeen && Near(DisplayPx(20, 20), kBackground)) {
      roomSeen = true;
      roomAt = at;
    }
    // The music's levels in the entry's fade.
    const int level = Channel0().m_nAttenuation;
    if (!roomSeen && Channel0().m_szName[0] && level != 40 && (levels.empty() || levels.back() != level))
      levels.push_back(level);
  };
  EXPECT_EQ(Visit(Cancel(500), every), 0);
  ASSERT_TRUE(roomSeen);
  // Seven steps of at least 15 ms each in the room's fade-in, seven more
  // before them when the game's picture fades out.
  EXPECT_EQ(roomAt >= 14 * 15, e.fades) << roomAt << " ms";
  EXPECT_EQ(levels.size(), e.music ? 7u : 0u);
  EXPECT_STREQ(Channel0().m_szName, e.music ? "game.wav" : "");
}

INSTANTIATE_TEST_SUITE_P(Table, BgmModeEntry, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<Entry>& info) { return std::string(info.param.name); });

TEST_F(BgmMode, ATrackPlaysOnceItsMarkClearsAtItsEndAndStopStopsIt) {
  std::string playing, afterStop = "?";
  int hoveredLook = -1, markedLook = -1, endedLook = -1, playingTrack = -2, stopLook = -1;
  EXPECT_EQ(Visit(Join({Click(400, 6),
                        {{520, [&] { hoveredLook = Shown(6); }}},
                        Away(540),
                        {{600,
                          [&] {
                            playing = Channel0().m_szName;
                            markedLook = Shown(6);
                          }}},
                        {{3200,
                          [&] {
                            endedLook = Shown(6);
                            playingTrack = room.m_nPlaying;
                          }}},
                        Click(3300, 4),
                        Click(3500, BGM_BUTTON_STOP),
                        Away(3600),
                        {{3700,
                          [&] {
                            afterStop = Channel0().m_szName;
                            stopLook = Shown(4);
                          }}},
                        Click(3800, BGM_BUTTON_STOP),  // nothing plays: only the buttons are drawn again
                        Cancel(4000)})),
            0);
  EXPECT_EQ(playing, "bgm03.wav");
  EXPECT_EQ(hoveredLook, 2);  // hovered and playing
  EXPECT_EQ(markedLook, 2);   // playing
  EXPECT_EQ(endedLook, 0);
  EXPECT_EQ(playingTrack, kBgmNone);
  EXPECT_EQ(afterStop, "");
  EXPECT_EQ(stopLook, 0);
  EXPECT_LT(ended, 6000u);
  EXPECT_STREQ(Channel0().m_szName, "game.wav");
}

TEST_F(BgmMode, ContinuousPlayGoesFromTheLastTrackToTheFirst) {
  std::vector<std::string> names;
  int switchLook = -1;
  auto every = [&](DWORD at) {
    if (at < 300) return;
    std::string n = Channel0().m_szName;
    if (!n.empty() && (names.empty() || names.back() != n)) names.push_back(n);
  };
  EXPECT_EQ(Visit(Join({Click(400, BGM_BUTTON_CONTINUOUS), Away(480), {{520, [&] { switchLook = Shown(0); }}},
                        Click(600, 12), Away(700), Cancel(7500)}),
                  every),
            0);
  EXPECT_EQ(switchLook, 2);  // the switch is on
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "bgm09.wav");
  EXPECT_EQ(names[1], "bgm01.wav");
  EXPECT_EQ(names[2], "bgm02.wav");
}

TEST_F(BgmMode, WithoutInputTheRoomWaitsAndTheEndOfATrackStillBringsTheNext) {
  // Three quiet seconds with nothing playing; then continuous play from the
  // last track is chosen and the room is left alone again for five.
  enum { kEntering, kIdle, kChoosing, kPlaying, kDone } phase = kEntering;
  DWORD since = 0;
  int idlePasses = 0, playingPasses = 0;
  std::vector<std::string> names;
  room.onFrame = [&] {
    const DWORD now = GetProgramTime();
    if (phase == kIdle) {
      idlePasses++;
      if (now - since < 3000) return;
      phase = kChoosing;
      Drive(Join({Click(0, BGM_BUTTON_CONTINUOUS), Click(200, 12), Away(300), {{400, [&] {
                                                                                 phase = kPlaying;
                                                                                 since = GetProgramTime();
                                                                                 GoQuiet();
                                                                               }}}}));
    } else if (phase == kPlaying) {
      playingPasses++;
      const std::string n = Channel0().m_szName;
      if (!n.empty() && (names.empty() || names.back() != n)) names.push_back(n);
      if (now - since < 5000) return;
      phase = kDone;
      PostMessageA(mainWindow->m_hWnd, WM_CLOSE, 0, 0);
    }
  };
  EXPECT_EQ(Visit({{300, [&] {
                      phase = kIdle;
                      since = GetProgramTime();
                      GoQuiet();
                    }}}),
            -1);
  EXPECT_EQ(phase, kDone);
  // A pass a second (a pass a millisecond would be thousands).
  EXPECT_LE(idlePasses, 5);
  // The tracks of 200 ms still follow each other, and each end brings only
  // the passes that start the next track.
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "bgm09.wav");
  EXPECT_EQ(names[1], "bgm01.wav");
  EXPECT_EQ(names[2], "bgm02.wav");
  EXPECT_LE(playingPasses, 3 * (int)names.size() + 6) << names.size() << " tracks";
}

TEST_F(BgmMode, TheSwitchesToggleExcludeEachOtherAndRepeatLoopsTheTrack) {
  std::vector<int> modes;
  auto mode = [&](DWORD at) { return Step{at, [&] { modes.push_back(room.m_nPlayMode); }}; };
  std::string stillPlaying;
  int channelMode = -1;
  int continuousLook = -1, repeatLook = -1;
  EXPECT_EQ(Visit(Join({Click(400, BGM_BUTTON_REPEAT), {mode(500)},
                        Click(600, BGM_BUTTON_REPEAT), {mode(700)},
                        Click(800, BGM_BUTTON_REPEAT), Click(1000, BGM_BUTTON_CONTINUOUS), Away(1080),
                        {mode(1100),
                         {1120,
                          [&] {
                            continuousLook = Shown(0);
                            repeatLook = Shown(1);
                          }}},
                        Click(1200, BGM_BUTTON_REPEAT), Click(1400, 4), Away(1500),
                        {mode(1550)},
                        {{4500,
                          [&] {
                            stillPlaying = Channel0().m_szName;
                            channelMode = Channel0().m_nPlayMode;
                          }}},
                        Cancel(4600)})),
            0);
  EXPECT_EQ(modes, (std::vector<int>{BGM_PLAY_REPEAT, BGM_PLAY_NONE, BGM_PLAY_CONTINUOUS, BGM_PLAY_REPEAT}));
  EXPECT_EQ(continuousLook, 2);
  EXPECT_EQ(repeatLook, 0);
  // Under repeat-one the 200 ms track still plays seconds later.
  EXPECT_EQ(stillPlaying, "bgm01.wav");
  EXPECT_EQ(channelMode, SPM_LOOP);
}

TEST_F(BgmMode, WithTheMusicSwitchOffATrackPlaysNothingAndTheRoomResets) {
  int playingTrack = -2, mode = -1, drawn = -1, switchLook = -1;
  std::string name = "?";
  EXPECT_EQ(Visit(Join({{{300, [] { g_bBgmOn = 0; }}},
                        Click(400, BGM_BUTTON_CONTINUOUS), Click(600, 5), Away(700),
                        {{800,
                          [&] {
                            playingTrack = room.m_nPlaying;
                            mode = room.m_nPlayMode;
                            drawn = room.m_bPlayingDrawn;
                            name = Channel0().m_szName;
                            switchLook = Shown(0);
                          }}},
                        Cancel(900)})),
            0);
  EXPECT_EQ(playingTrack, kBgmNone);
  EXPECT_EQ(mode, BGM_PLAY_NONE);
  EXPECT_EQ(drawn, 0);
  EXPECT_EQ(name, "");
  EXPECT_EQ(switchLook, 0);
  // Leaving only remembers the game's music.
  EXPECT_STREQ(Channel0().m_szName, "");
  EXPECT_STREQ(g_szBgmName, "game");
}

TEST_F(BgmMode, AMissingTrackEndsContinuousPlay) {
  unlink((gameDir + "/bgm/bgm05.wav").c_str());
  int playingTrack = -2;
  std::vector<std::string> names;
  auto every = [&](DWORD at) {
    if (at > 300 && Channel0().m_szName[0]) names.push_back(Channel0().m_szName);
  };
  EXPECT_EQ(Visit(Join({Click(400, BGM_BUTTON_CONTINUOUS), Click(600, 8), Away(700),
                        {{2500, [&] { playingTrack = room.m_nPlaying; }}}, Cancel(2600)}),
                  [&](DWORD at) {
                    if (at < 2500) every(at);
                  }),
            0);
  // Nothing played: the run ended at the track that could not play instead
  // of going on to the next one.
  EXPECT_EQ(playingTrack, kBgmNone);
  EXPECT_TRUE(names.empty()) << names.front();
  EXPECT_EQ(room.m_nPlayMode, BGM_PLAY_CONTINUOUS);
}

TEST_F(BgmMode, WithoutGameMusicLeavingPlaysNothingAndAsksForNothing) {
  // With the music archive open, an empty name would be looked for there.
  const std::string kva = gameDir + "/BGM.KVA";
  imagegen::Bytes archive = kvatool::BuildKva({{"other.ogg", {1, 2, 3}}});
  std::ofstream(kva, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()), (std::streamsize)archive.size());
  ASSERT_EQ(engine->m_BgmArc.Open(kva.c_str(), 0), 1);
  g_pBgmArc = &engine->m_BgmArc;
  ListClear(&g_ScriptFrame.variables);
  EXPECT_EQ(Visit(Join({Click(400, 4), Cancel(600)})), 0);
  g_pBgmArc = nullptr;
  engine->m_BgmArc.Close();
  EXPECT_TRUE(Boxes().empty()) << Boxes().front();
  EXPECT_STREQ(Channel0().m_szName, "");
  EXPECT_STREQ(g_szBgmName, "");
}

TEST_F(BgmMode, AMissingPictureEndsTheRoomAtOnce) {
  RemovePicture("bgmm000.abm");
  EXPECT_EQ(Visit({}), -1);
  EXPECT_LT(ended, 100u);
  // No fade ran: the game's music still sounds.
  EXPECT_STREQ(Channel0().m_szName, "game.wav");
  EXPECT_EQ(Channel0().m_nAttenuation, 40);
}

}  // namespace
