// The voice lip sync seen from outside: the sample game's speaking face
// "t1a01" and a copy of it named "T1" + a digit stand side by side while the
// voice "mwd0001" plays with one ".cog" file or another beside it. Captured
// every 100 ms, the speaker's mouth moves and rests by the file's times; the
// other face's mouth never moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/capture.h"
#include "e2e/run_kiv.h"

namespace {

using Bytes = std::string;

void Put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out += static_cast<char>(v >> (8 * i));
}

// A ".cog" file: the header with `headerEnd` in bytes 16..19, the pairs in
// which the mouth rests, the end marker.
Bytes Cog(uint32_t headerEnd, const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
  Bytes out(16, '\0');
  Put32(out, headerEnd);
  for (auto [start, end] : pairs) {
    Put32(out, start);
    Put32(out, end);
  }
  Put32(out, 0xFFFFFFFFu);
  Put32(out, 0xFFFFFFFFu);
  return out;
}

constexpr int kStepMs = 100;
constexpr int kCaptures = 40;

// The two faces (200 x 240) side by side; the mouth is the 32 x 24 part at
// (84, 141) of the picture. The voice starts a while after the faces show.
constexpr int kSpeakerX = 100, kOtherX = 500, kFaceY = 100;
constexpr int kMouthX = 84, kMouthY = 141, kMouthW = 32, kMouthH = 24;

const char kStart[] =
    "::START\n"
    "spr(4)\n"
    "bgon(\"bg01\", 0, 0)\n"
    "chon(1, \"t1a01\", 100, 100, 0, 0)\n"
    "chon(2, \"t10a01\", 500, 100, 0, 0)\n"
    "ud(OL_CUTIN)\n"
    "wait(1000)\n"
    "cvon(\"mwd0001\")\n"
    "wait(60000)\n"
    "::END\n";

// The pixels of a face's mouth in a capture.
std::vector<uint32_t> Mouth(const Capture& c, int faceX) {
  std::vector<uint32_t> out;
  for (int y = 0; y < kMouthH; y++)
    for (int x = 0; x < kMouthW; x++) out.push_back(c.At(faceX + kMouthX + x, kFaceY + kMouthY + y));
  return out;
}

// Whether two mouths look alike: blending over the sky and the sea behind
// each face may move a pixel by a step.
bool Alike(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  for (size_t i = 0; i < a.size(); i++)
    if (std::abs(R(a[i]) - R(b[i])) + std::abs(G(a[i]) - G(b[i])) + std::abs(B(a[i]) - B(b[i])) > 6) return false;
  return true;
}

// What one run showed: per capture whether the speaker's mouth looked as at
// rest (as the other face's, which never moves), and the other face's mouth
// always the same; the time the voice was heard; the mouth after the voice.
struct Seen {
  bool ok = false;
  std::vector<bool> rests;
  bool otherStill = true;
  bool restsAfter = false;
  int heardMs = 0;
};

// The first and last capture in which the speaker's mouth moved, and the
// longest stretch of rest between them, in ms.
struct Span {
  int first = -1, last = -1, longestRestMs = 0;
  int Ms() const { return first < 0 ? 0 : (last - first + 1) * kStepMs; }
};

Span Moving(const std::vector<bool>& rests) {
  Span s;
  int run = 0;
  for (int i = 0; i < (int)rests.size(); i++) {
    if (rests[i]) {
      run++;
      continue;
    }
    if (s.first < 0) s.first = i;
    else s.longestRestMs = std::max(s.longestRestMs, run * kStepMs);
    s.last = i;
    run = 0;
  }
  return s;
}

// The time in which the mixed sound is heard (the voice is the only sound).
int HeardMs(const std::vector<int16_t>& samples) {
  long first = -1, last = -1;
  for (size_t i = 0; i < samples.size(); i++)
    if (samples[i] > 300 || samples[i] < -300) {
      if (first < 0) first = (long)i;
      last = (long)i;
    }
  return first < 0 ? 0 : (int)((last - first) / 2 * 1000 / 44100);
}

// Starts a run with the ".cog" file given, or the sample's own when empty.
KivProcess Start(const std::string& name, const Bytes& cog) {
  const std::string game = GameWithStart(name, kStart);
  // The other face: the speaking face's picture under a name of "T1" and a digit.
  const std::string face = std::string(KIV_BINARY_DIR) + "/game_work/pictures/t1a01.abm";
  EXPECT_EQ(system(("cp '" + face + "' '" + game + "/GRP/t10a01.abm'").c_str()), 0);
  if (!cog.empty()) {
    const std::string cogPath = game + "/cv/mwd0001.cog";
    std::remove(cogPath.c_str());  // a copy, never written through
    std::ofstream(cogPath, std::ios::binary) << cog;
  }
  std::string scenario = "wait 4000\n";
  for (int i = 0; i < kCaptures; i++)
    scenario += "capture c" + std::to_string(i) + ".bmp\nwait " + std::to_string(kStepMs) + "\n";
  scenario += "wait 2000\ncapture after.bmp\nend\n";
  KivOptions o;
  o.gameDir = game;
  o.env["KIV_AUDIO_OUT"] = RunsDir() + "/" + name + "/sound.wav";
  return StartKiv(name, scenario, o);
}

Seen Collect(const KivProcess& p) {
  Seen seen;
  KivRun r = WaitKiv(p);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  EXPECT_TRUE(Boxes(r.log).empty()) << r.log;
  std::vector<uint32_t> still;
  for (int i = 0; i < kCaptures; i++) {
    const std::string path = r.workDir + "/c" + std::to_string(i) + ".bmp";
    const Capture c = LoadCapture(path);
    if (!c.ok) return seen;
    std::remove(path.c_str());  // full frames: read, then let go
    const std::vector<uint32_t> other = Mouth(c, kOtherX);
    if (still.empty()) still = other;
    seen.otherStill = seen.otherStill && other == still;
    seen.rests.push_back(Alike(Mouth(c, kSpeakerX), other));
  }
  const Capture after = LoadCapture(r.workDir + "/after.bmp");
  if (!after.ok) return seen;
  seen.restsAfter = Alike(Mouth(after, kSpeakerX), Mouth(after, kOtherX));
  seen.heardMs = HeardMs(WavSamples(ReadFile(r.workDir + "/sound.wav")));
  seen.ok = true;
  return seen;
}

std::string Text(const std::vector<bool>& rests) {
  std::string s;
  for (bool r : rests) s += r ? '.' : 'M';
  return s;
}

TEST(LipSync, TheSpeakersMouthMovesAndRestsByTheCogTimesWhileTheVoicePlays) {
  // The mouth moves at each draw through its cells, the resting one among
  // them: inside a moving stretch a resting look lasts a draw.
  const int kDrawRestMs = 250;
  const struct {
    const char* name;
    Bytes cog;
    int minSpanMs, maxSpanMs;  // first to last moving capture
    int minPauseMs, maxPauseMs;  // the longest rest inside that span
    bool restsBeforeVoiceEnds;   // the last listed time comes while the voice is heard
  } cases[] = {
      // No pairs, the header's time past the voice: it moves for the whole
      // voice, until the channel stops (its thread tells the end a buffer
      // half after the sound, so no bound on the end).
      {"lipsync-whole", Cog(100000, {}), 1900, kCaptures * kStepMs, 0, kDrawRestMs, false},
      // No pairs, the header's time 1 s in: it moves for a second, then rests.
      {"lipsync-header", Cog(1000, {}), 600, 1300, 0, kDrawRestMs, true},
      // The sample's own file: rests in the lead (0..50 ms), in the pause
      // (910..1310 ms) and after the last syllable (2210 ms).
      {"lipsync-sample", "", 1700, 2500, 300, 700, false},
  };
  std::vector<KivProcess> runs;
  for (const auto& c : cases) runs.push_back(Start(c.name, c.cog));
  for (size_t i = 0; i < runs.size(); i++) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const Seen seen = Collect(runs[i]);
    if (!seen.ok) continue;
    const Span span = Moving(seen.rests);
    const std::string shown = Text(seen.rests);
    // Before the voice, and after it, the mouth rests; the other face's never moves.
    EXPECT_TRUE(seen.rests.front()) << shown;
    EXPECT_TRUE(seen.restsAfter);
    EXPECT_TRUE(seen.otherStill);
    EXPECT_GE(span.Ms(), c.minSpanMs) << shown;
    EXPECT_LE(span.Ms(), c.maxSpanMs) << shown;
    EXPECT_GE(span.longestRestMs, c.minPauseMs) << shown;
    EXPECT_LE(span.longestRestMs, c.maxPauseMs) << shown;
    EXPECT_GT(seen.heardMs, 1500);
    if (c.restsBeforeVoiceEnds) {
      EXPECT_LT(span.Ms() + 500, seen.heardMs) << shown;
    } else {
      EXPECT_GE(span.Ms() + 2 * kStepMs, seen.heardMs) << shown;
    }
  }
}

}  // namespace
