// The music room and the endings list seen from outside: a START script
// shows the morning sea with the town music, marks the second ending
// reached and opens both screens; the player plays a track, leaves the room
// and closes the list. Captured frames are checked against the game's own
// pictures, and the mixed sound shows the music of the room.
#include <gtest/gtest.h>

#include <string>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

TEST(MusicRoomAndEndings, PlayATrackLeaveTheRoomAndReadTheEndings) {
  const std::string game = GameWithStart("music-room", "::START\r\n"
                                                      "bgmon(\"bgm02\", 0)\r\n"
                                                      "spr(4)\r\n"
                                                      "bgon(\"bg01\", 0, 0)\r\n"
                                                      "ud(OL_RGB, 300)\r\n"
                                                      "wait(600)\r\n"
                                                      // The transition source, what the room returns to: the
                                                      // sea kept as the frame the next change starts from.
                                                      "bgon(\"bg01\", 0, 0)\r\n"
                                                      "global(%END02, 1)\r\n"
                                                      "float(5)\r\n"
                                                      "float(6)\r\n"
                                                      "wait(60000)\r\n"
                                                      "::END\r\n");
  ASSERT_FALSE(::testing::Test::HasFailure());
  KivOptions o;
  o.gameDir = game;
  const std::string work = WorkDir("music-room");
  o.env["KIV_AUDIO_OUT"] = work + "/sound.wav";
  // Track 2 (button 5) and the return button by click; the list closed by
  // a click; the quit answered on the picture question.
  KivRun r = RunKiv("music-room",
                    "wait 5600\ncapture room.bmp\n"
                    "click left 210 199\nwait 600\ncapture playing.bmp\n"
                    "wait 1500\n"
                    "click left 406 560\nwait 1200\ncapture endings.bmp\n"
                    "click left 600 400\nwait 800\ncapture after.bmp\n"
                    "close\nwait 300\nclick left 324 338\nwait 500\nend\n",
                    o);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Boxes(r.log).empty()) << r.log;

  const std::string pictures = std::string(KIV_BINARY_DIR) + "/game_work/pictures/";
  const Capture roomBack = LoadCapture(pictures + "bgmm_bk.bmp");
  const Capture listBack = LoadCapture(pictures + "endm_bk.bmp");
  const Capture sea = LoadCapture(r.gameDir + "/GRP/bg01.bmp");
  const Capture room = LoadCapture(r.workDir + "/room.bmp");
  const Capture playing = LoadCapture(r.workDir + "/playing.bmp");
  const Capture endings = LoadCapture(r.workDir + "/endings.bmp");
  const Capture after = LoadCapture(r.workDir + "/after.bmp");
  if (::testing::Test::HasFailure()) return;

  // The room: its background where no button lies, every button drawn.
  for (auto [x, y] : {std::pair{20, 20}, {400, 60}, {400, 420}, {10, 590}})
    EXPECT_EQ(room.At(x, y), roomBack.At(x, y)) << x << "," << y;
  EXPECT_GT(Differing(room, roomBack, 62, 120, 358, 168), 1000) << "track 1";
  EXPECT_GT(Differing(room, roomBack, 302, 524, 510, 596), 1000) << "return";
  // The chosen track shows its playing look; the others stay as they were.
  EXPECT_GT(Differing(playing, room, 62, 175, 358, 223), 1000);
  EXPECT_EQ(Differing(playing, room, 459, 120, 755, 337), 0);

  // The endings list over its background: the rows' black lines, the
  // reached second ending's title differs from the first row's "　Unknown".
  EXPECT_EQ(endings.At(64, 110), 0u);
  EXPECT_EQ(endings.At(200, 122), 0u);
  EXPECT_EQ(endings.At(600, 400), listBack.At(600, 400));
  EXPECT_GT(Differing(endings, listBack, 68, 102, 434, 122), 20);
  int rowDiffers = 0;
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 370; x++) rowDiffers += endings.At(64 + x, 98 + y) != endings.At(64 + x, 126 + y);
  EXPECT_GT(rowDiffers, 20);

  // Closed: the morning sea again, as the room found it.
  for (auto [x, y] : {std::pair{100, 100}, {700, 300}, {64, 110}}) EXPECT_EQ(after.At(x, y), sea.At(x, y)) << x;

  // Sound was mixed throughout (the town music, the room's track, the town
  // music again): the file holds more than the logo's silence.
  const std::string wav = ReadFile(work + "/sound.wav");
  EXPECT_GT(wav.size(), 44u + 44100u * 4 * 8);
}

}  // namespace
