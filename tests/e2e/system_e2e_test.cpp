// The system and sound commands seen from outside: the script's caption in
// the log, its music in the captured sound, a timed wait on the virtual
// clock, "exit" through the quit question, and "backtitle" into the title.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

const char kQuitBox[] = "box 確認 | 終了してもよろしいですか？ -> IDOK";

// The Yes button of the picture question (the quit question shows as a box
// where its picture is missing, and the driver answers that itself).
const char kClickYes[] = "click left 324 338\n";

// Every box of the log other than the quit question's.
std::vector<std::string> OtherBoxes(const std::string& log) {
  std::vector<std::string> boxes;
  for (const std::string& line : Boxes(log))
    if (line != kQuitBox) boxes.push_back(line);
  return boxes;
}

// The index of the first line equal to `line` (the size when none).
size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  size_t i = 0;
  while (i < lines.size() && lines[i] != line) i++;
  return i;
}

TEST(System, CaptionMusicWaitAndExit) {
  KivOptions o;
  o.gameDir = GameWithScripts("system-exit", {{"START",
                                               "::START\n"
                                               "title(\"潮騒テスト\")\n"
                                               "memo(\"音楽\")\n"
                                               "bgmon(\"bgm01\", 0)\n"
                                               "wait(3000)\n"
                                               "memo(\"終わり\")\n"
                                               "exit\n"
                                               "wait(60000)\n"
                                               "::END\n"}});
  const std::string wav = WorkDir("system-exit-audio") + "/out.wav";
  o.env["KIV_AUDIO_OUT"] = wav;
  // A capture every half second (each cycle also clicks where the picture
  // question's Yes button lies; in script mode 0 the scene ignores it).
  std::string scenario;
  for (int i = 0; i < 40; i++) scenario += kClickYes + std::string("wait 220\ncapture c.bmp\nwait 220\n");
  scenario += "end\n";
  KivRun r = RunKiv("system-exit", scenario, o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  const std::vector<std::string> lines = Lines(r.log);
  const size_t music = IndexOf(lines, "caption 潮騒テスト － 音楽");
  const size_t after = IndexOf(lines, "caption 潮騒テスト － 終わり");
  ASSERT_LT(music, lines.size()) << r.log;
  ASSERT_LT(after, lines.size()) << r.log;
  EXPECT_EQ(lines[music - 1], "caption 潮騒テスト") << r.log;
  // The three seconds of the wait passed as about six half seconds.
  size_t captures = 0;
  for (size_t i = music; i < after; i++) captures += lines[i] == "capture c.bmp";
  EXPECT_GE(captures, 5u) << r.log;
  EXPECT_LE(captures, 8u) << r.log;
  // "exit" asked, was answered and ended the program soon after: long before
  // the scenario's end, and without the session ending for it.
  size_t later = 0;
  for (size_t i = after; i < lines.size(); i++) later += lines[i] == "capture c.bmp";
  EXPECT_LE(later, 4u) << r.log;
  EXPECT_EQ(IndexOf(lines, "session end"), lines.size()) << r.log;
  EXPECT_TRUE(OtherBoxes(r.log).empty()) << r.log;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "exit 0");

  // The music reached the mixer.
  const std::vector<int16_t> samples = WavSamples(ReadFile(wav));
  size_t loud = 0;
  for (int16_t v : samples)
    if (v > 300 || v < -300) loud++;
  EXPECT_GT(loud, 44100u) << "a second of stereo music at least";
}

TEST(System, BackTitleEntersTheTitleWithTheBareCaption) {
  KivOptions o;
  // A title of its own, that waits without a message window.
  o.gameDir = GameWithScripts("system-backtitle", {{"START",
                                                    "::START\n"
                                                    "title(\"潮騒テスト\")\n"
                                                    "memo(\"序\")\n"
                                                    "bgmon(\"bgm02\", 0)\n"
                                                    "backtitle\n"
                                                    "memo(\"ここには来ない\")\n"
                                                    "::END\n"},
                                                   {"TITLE",
                                                    "::START\n"
                                                    "memo(\"タイトル\")\n"
                                                    "bgmon(\"bgm01\", 0)\n"
                                                    "wait(60000)\n"
                                                    "::END\n"}});
  KivRun r =
      RunKiv("system-backtitle", std::string("wait 10000\nclose\nwait 1000\n") + kClickYes + "wait 2000\nend\n", o);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  const std::vector<std::string> captions = WithPrefix(r.log, "caption ");
  ASSERT_GE(captions.size(), 4u) << r.log;
  // The title's own memo follows the bare title that "backtitle" put up.
  EXPECT_EQ(std::vector<std::string>(captions.end() - 4, captions.end()),
            (std::vector<std::string>{"caption 潮騒テスト", "caption 潮騒テスト － 序", "caption 潮騒テスト",
                                      "caption 潮騒テスト － タイトル"}))
      << r.log;
  EXPECT_TRUE(OtherBoxes(r.log).empty()) << r.log;
  EXPECT_EQ(IndexOf(Lines(r.log), "session end"), Lines(r.log).size()) << r.log;
}

}  // namespace
