// The persistent files seen from outside: the program writes "system.dat",
// "global.dat" (with the content flag as "Mode01") and "readal.dat" into the
// game's "save" folder, and what it read at start comes back out at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

using Bytes = std::string;

int32_t WordAt(const Bytes& bytes, size_t word) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes.at(word * 4 + i))) << (8 * i);
  return static_cast<int32_t>(v);
}

// The brand logo plays for about 3.5 s at start: the scripts run after it.
// Then the picture question of the quit is answered with its Yes button.
const char kAfterLogoAndQuit[] = "wait 4300\nclose\nwait 300\nclick left 324 338\nwait 500\n";

bool EndsWith(const Bytes& s, const Bytes& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

TEST(Persist, QuittingWritesTheSettingsTheGlobalsAndTheReadMarks) {
  KivRun r = RunKiv("persist-fresh", kAfterLogoAndQuit);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  const std::string save = r.gameDir + "/save/";
  EXPECT_EQ(ReadFile(save + "system.dat"), DefaultSettings());

  // The content flag of the settings (1 by default) is the global "Mode01".
  Bytes globals = ReadFile(save + "global.dat");
  EXPECT_NE(globals.find(IntGlobal("Mode01", 1)), Bytes::npos);
  EXPECT_TRUE(EndsWith(globals, Bytes("RF\0\0", 4)));

  // The first block run has its mark; the marks end with a zero word.
  Bytes marks = ReadFile(save + "readal.dat");
  EXPECT_EQ(marks.rfind(Bytes("START,START,\0\0\0\0", 16) + Word(37), 0), 0u);
  EXPECT_GT(WordAt(marks, 5), 0);
  EXPECT_EQ(marks.size() % 4, 0u);
  EXPECT_TRUE(EndsWith(marks, Word(0)));
}

TEST(Persist, WhatIsReadAtStartComesBackAtTheEnd) {
  std::string game = CopyGame("persist-kept");
  ASSERT_EQ(system(("mkdir -p '" + game + "/save'").c_str()), 0);
  // Music attenuation 30 and the content flag 0 (word 23 + n, n = 4).
  Bytes settings = DefaultSettings();
  settings.replace(5 * 4, 4, Word(30));
  settings.replace(27 * 4, 4, Word(0));
  std::ofstream(game + "/save/system.dat", std::ios::binary) << settings;
  std::ofstream(game + "/save/global.dat", std::ios::binary) << IntGlobal("cg01", 1) + Bytes("RF\0\0", 4);
  std::ofstream(game + "/save/readal.dat", std::ios::binary)
      << Bytes("CH09,L,\0", 8) + Word(37) + Word(77) + Word(0);

  KivOptions o;
  o.gameDir = game;
  KivRun r = RunKiv("persist-kept", kAfterLogoAndQuit, o);
  ASSERT_EQ(r.exitCode, 0) << r.log;
  EXPECT_EQ(ReadFile(game + "/save/system.dat"), settings);
  EXPECT_EQ(ReadFile(game + "/save/global.dat"), IntGlobal("cg01", 1) + IntGlobal("Mode01", 0) + Bytes("RF\0\0", 4));
  Bytes marks = ReadFile(game + "/save/readal.dat");
  EXPECT_EQ(marks.rfind(Bytes("CH09,L,\0", 8) + Word(37) + Word(77), 0), 0u);
  EXPECT_NE(marks.find(Bytes("START,START,\0\0\0\0", 16)), Bytes::npos);
  // No file failed.
  EXPECT_EQ(r.log.find("のセーブに失敗しました"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("のロードに失敗しました"), std::string::npos) << r.log;
}

}  // namespace
