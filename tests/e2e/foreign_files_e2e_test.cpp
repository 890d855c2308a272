// Files that other programs wrote, played by the program: BMPs of image
// editors as backgrounds, message lines with the family-name characters of
// CP932's extension rows, and sound effects in the wave formats of other
// recorders. What the engine reads shows right; what it cannot read is
// refused with its box, never drawn or played as garbage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"
#include "tests/support/foreign_files.h"
#include "tools/imagegen/image_write.h"

namespace {

const char kAfterLogo[] = "wait 4500\n";
constexpr int kTextLeft = 60, kTextTop = 478, kLine = 26;

void Write(const std::string& path, const foreign::Bytes& bytes) {
  ASSERT_EQ(system(("mkdir -p \"$(dirname '" + path + "')\"").c_str()), 0);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

bool Near(uint32_t got, uint32_t want) {
  return std::abs(R(got) - R(want)) <= 2 && std::abs(G(got) - G(want)) <= 2 && std::abs(B(got) - B(want)) <= 2;
}

TEST(ForeignFiles, BitmapsOfImageEditorsShowRightOrAreRefusedWithTheBox) {
  const std::string game = GameWithStart("foreign-bmp",
                                         "::START\n"
                                         "mode(1)\n"
                                         "spr(4)\n"
                                         "bgon(\"bg01\", 0, 0)\n"
                                         "ud(OL_CUTIN)\n"
                                         "pause\n"
                                         "bgon(\"pal124.bmp\", 0, 0)\n"
                                         "ud(OL_CUTIN)\n"
                                         "pause\n"
                                         "bgon(\"plain32.bmp\", 0, 0)\n"
                                         "ud(OL_CUTIN)\n"
                                         "pause\n"
                                         "bgon(\"four.bmp\", 0, 0)\n"
                                         "ud(OL_CUTIN)\n"
                                         "pause\n"
                                         "bgoff\n"
                                         "ud(OL_CUTIN)\n"
                                         "pause\n"
                                         "wait(60000)\n"
                                         "::END\n");
  // An 8-bit picture with the 124-byte info header: left half red, right half blue.
  imagegen::IndexedPicture halves(800, 600);
  halves.palette[1] = 0xC03020;
  halves.palette[2] = 0x2040C0;
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) halves.At(x, y) = x < 400 ? 1 : 2;
  Write(game + "/GRP/pal124.bmp", foreign::WithInfoHeader(imagegen::WriteBmp8(halves), 124));
  Write(game + "/GRP/plain32.bmp", foreign::Bmp32(800, 600, [](int x, int) { return 0xFF000000u | (x & 255); }));
  const uint32_t colours[16] = {0x000000, 0xFFFF00, 0x00FFFF};
  Write(game + "/GRP/four.bmp", foreign::Bmp4(800, 600, colours, [](int x, int) { return 1 + x % 2; }));
  KivOptions o;
  o.gameDir = game;
  KivRun r = RunKiv("foreign-bmp",
                    std::string(kAfterLogo) +
                        "capture sea.bmp\nclick left 400 300\nwait 500\n"
                        "capture halves.bmp\nclick left 400 300\nwait 500\n"
                        "capture plain.bmp\nclick left 400 300\nwait 500\n"
                        "capture four.bmp\nclick left 400 300\nwait 500\n"
                        "capture off.bmp\nend\n",
                    o);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  const Capture sea = LoadCapture(r.workDir + "/sea.bmp");
  const Capture seaFile = LoadCapture(game + "/GRP/bg01.bmp");
  const Capture shown = LoadCapture(r.workDir + "/halves.bmp");
  const Capture plain = LoadCapture(r.workDir + "/plain.bmp");
  const Capture four = LoadCapture(r.workDir + "/four.bmp");
  const Capture off = LoadCapture(r.workDir + "/off.bmp");
  if (::testing::Test::HasFailure()) return;
  EXPECT_EQ(sea.At(100, 100), seaFile.At(100, 100));
  // The palette after the larger header gives the painted colours.
  for (int y : {0, 300, 599}) {
    EXPECT_TRUE(Near(shown.At(100, y), 0xC03020)) << std::hex << shown.At(100, y);
    EXPECT_TRUE(Near(shown.At(700, y), 0x2040C0)) << std::hex << shown.At(700, y);
  }
  // The two files no decoder reads are refused with the box, and the
  // background keeps its picture; "bgoff" then takes it away.
  const std::string box = "box ファイルリードエラー | 不正なグラフィック指定：";
  std::vector<std::string> boxes = WithPrefix(r.log, box);
  ASSERT_EQ(boxes.size(), 2u) << r.log;
  EXPECT_NE(boxes[0].find("plain32.bmp -> IDOK"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[1].find("four.bmp -> IDOK"), std::string::npos) << boxes[1];
  EXPECT_EQ(Differing(plain, shown, 0, 0, 800, 600, 0, 4), 0);
  EXPECT_EQ(Differing(four, shown, 0, 0, 800, 600, 0, 4), 0);
  EXPECT_EQ(Count(off, 0, 0, 800, 600, [](uint32_t c) { return c != 0; }), 0);
}

TEST(ForeignFiles, MessageLinesWithTheExtensionRowsCharacters) {
  // 髙 (0xFBFC) opens a line, 﨑 (0xFAB1) stands in the middle of the next.
  const std::string game = GameWithStart("foreign-cp932", std::string("::START\n") + kMessageWindowLines +
                                                              "髙橋です。\n"
                                                              "wait(1)\n"
                                                              "こちらは山﨑さんです。\n"
                                                              "wait(60000)\n"
                                                              "::END\n");
  KivOptions o;
  o.gameDir = game;
  KivRun r = RunKiv("foreign-cp932",
                    std::string(kAfterLogo) + "capture first.bmp\nkey Return\nwait 700\ncapture second.bmp\nend\n", o);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(WithPrefix(r.log, "box デバッグ").empty()) << r.log;
  EXPECT_EQ(r.log.find("表示文字列が不正です"), std::string::npos) << r.log;
  const Capture first = LoadCapture(r.workDir + "/first.bmp");
  const Capture second = LoadCapture(r.workDir + "/second.bmp");
  if (::testing::Test::HasFailure()) return;
  // Every character cell (20 pixels) of the two messages holds text.
  auto inked = [](const Capture& c, int line, int cell) {
    const int x = kTextLeft + 20 * cell, y = kTextTop + kLine * line;
    return Count(c, x, y, x + 20, y + 20, White);
  };
  for (int cell = 0; cell < 5; cell++) EXPECT_GT(inked(first, 0, cell), 5) << cell;
  for (int cell = 0; cell < 10; cell++) EXPECT_GT(inked(second, 1, cell), 5) << cell;
}

// The peak of the 16-bit samples of the RIFF WAVE file the mixer wrote
// (44100 Hz stereo after a 44-byte header), and how many reach `loud`.
int Peak(const std::string& wav, int loud, int* loudSamples) {
  int peak = 0;
  *loudSamples = 0;
  for (size_t i = 44; i + 1 < wav.size(); i += 2) {
    int v = std::abs(static_cast<int16_t>(static_cast<uint8_t>(wav[i]) | static_cast<uint8_t>(wav[i + 1]) << 8));
    peak = std::max(peak, v);
    *loudSamples += v >= loud;
  }
  return peak;
}

TEST(ForeignFiles, SoundEffectsOfOtherSampleWidthsPlayAtTheirLevelAndADPCMIsRefused) {
  // Half a second of a quiet tone (a fifth of full scale) in the sound
  // effects' format, 22050 Hz stereo, in 8, 16 and 24 bits.
  std::vector<double> tone;
  for (int i = 0; i < 11025; i++) {
    const double v = 0.2 * std::sin(i * 2 * M_PI * 440 / 22050);
    tone.push_back(v);
    tone.push_back(v);
  }
  std::string script = "::START\n";
  for (const char* name : {"tone8", "tone16", "tone24", "adpcm"})
    script += std::string("seon(\"") + name + "\", 0, 0)\nwait(1000)\n";
  script += "wait(60000)\n::END\n";
  const std::string game = GameWithStart("foreign-wave", script);
  for (int bits : {8, 16, 24})
    Write(game + "/se/tone" + std::to_string(bits) + ".wav",
          foreign::Wave(foreign::WaveFormat(1, 2, 22050, bits), foreign::PcmSamples(tone, bits)));
  const foreign::Bytes adpcmExtra = {0xF4, 0x07, 7, 0, 0, 1, 0, 0};
  Write(game + "/se/adpcm.wav", foreign::Wave(foreign::WaveFormat(2, 2, 22050, 4, adpcmExtra, true, 2048),
                                              foreign::Bytes(22050, 0x5A)));
  KivOptions o;
  o.gameDir = game;
  const std::string work = WorkDir("foreign-wave");
  o.env["KIV_AUDIO_OUT"] = work + "/sound.wav";
  KivRun r = RunKiv("foreign-wave", std::string(kAfterLogo) + "wait 4500\nend\n", o);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_EQ(WithPrefix(r.log, "box "), std::vector<std::string>{"box エラー | PCMデータのオープンに失敗しました。 -> IDOK"})
      << r.log;
  // Every tone at its own level (0.2 of full scale, about 1550 after the
  // sound effects' attenuation), none as noise: the samples above 500 are
  // those of the three tones' half seconds (about 35,000 each).
  const std::string wav = ReadFile(work + "/sound.wav");
  ASSERT_GT(wav.size(), 44u + 44100u * 4 * 3);
  int loud = 0;
  const int peak = Peak(wav, 500, &loud);
  EXPECT_GT(peak, 1000);
  EXPECT_LT(peak, 2500);
  EXPECT_GT(loud, 90000);
  EXPECT_LT(loud, 120000);
}

}  // namespace
