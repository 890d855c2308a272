// The sound tests' world: the headless platform (virtual clock, the mixed
// sound written to a file, the event log), a game folder with loose sound
// files and archives made at test time, a window that receives WM_SOUNDEND,
// and the sound system started for each test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/kiv_base.h"
#include "sound/sound.h"

namespace kiv_test {

// Where the Environment put things.
const std::string& TempRoot();   // game folder (g_szBaseDir), Linux path
const std::string& AudioOut();   // KIV_AUDIO_OUT
const std::string& LogFile();    // KIV_LOG

// A sine tone of `seconds` (frames x channels interleaved), or a sweep from
// `freq` to `freq2`.
std::vector<int16_t> Tone(int rate, int channels, double seconds, double freq, int amplitude = 8000,
                          double freq2 = 0);
std::vector<uint8_t> Ogg(const std::vector<int16_t>& pcm, int rate, int channels);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);
// The decoded frames of an Ogg file (16-bit interleaved).
std::vector<int16_t> Decode(const std::vector<uint8_t>& ogg);

// Lines of the event log that begin with "box ", from `from` on.
std::vector<std::string> Boxes(size_t from = 0);
size_t BoxCount();
// A UTF-8 literal as bytes (engine tests hold CP932 literals).
inline std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// WM_SOUNDEND as the window receives it: the channel and the clock.
struct EndMessage {
  int channel;
  DWORD tick;
};
// Every WM_SOUNDEND the window received in this test; while g_handleEnds
// is set it also calls OnSoundChannelEnd, as the engine's hook does.
extern std::vector<EndMessage> g_ends;
extern bool g_handleEnds;

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Lets `ms` of virtual time pass in steps of 10 ms, delivering messages.
  void Run(DWORD ms);
  // Delivers pending messages now.
  void Pump();
  SoundChannel& Ch(int ch) { return g_SoundSystem.m_aChannel[ch]; }
  // The bytes of one half of a channel's buffer as they are now.
  std::vector<uint8_t> Half(int ch, int half);
  LONG Volume(int ch);

  std::unique_ptr<CKivBase> engine_;
};

}  // namespace kiv_test
