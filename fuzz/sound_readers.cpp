// The sound stream readers on arbitrary files: as a RIFF WAVE file (format,
// data chunk, every block to the end, the loop back to the data) and as an
// Ogg Vorbis stream (open, every block, a seek, close). The headless
// platform answers the readers' message boxes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "sound/sound.h"
#include "fuzz/scratch.h"

namespace {

constexpr int kCh = 6;

bool Start() {
  plat::DriverSettings s;
  s.driver = plat::Driver::Headless;
  plat::OverrideSettings(s);
  return plat::StartPlatform();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started) abort();
  static ScratchFile file(ScratchBase() + "/kiv_fuzz_sound_" + std::to_string(getpid()) + ".bin");
  file.Write(data, size);
  const std::string& path = file.path();

  SoundChannel& c = g_SoundSystem.m_aChannel[kCh];
  static WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
  c.m_pFormat = &format;
  c.m_pSourceArc = nullptr;
  const DWORD half = format.nAvgBytesPerSec;

  if (SUCCEEDED(OpenWaveFile(path.c_str(), kCh))) {
    if (SUCCEEDED(SeekWaveData(kCh))) {
      if (c.m_ckData.cksize > size) abort();  // bounded by the file
      DWORD read = 0;
      for (int i = 0; i < 64 && SUCCEEDED(ReadWaveData(kCh, half, 0, c.m_abDecode, &read)) && read > 0; i++) {
        if (read > half) abort();
      }
      if (SUCCEEDED(SeekWaveData(kCh))) ReadWaveData(kCh, half, 100, c.m_abDecode, &read);
    }
    mmioClose(c.m_hWave, 0);
    c.m_hWave = nullptr;
  }

  if (OpenOggStream(path.c_str(), kCh) == 0) {
    c.m_nDecodedFrames = 0;
    for (int i = 0; i < 16; i++) {
      int n = ReadOggStream(kCh, 0, 0);
      if (n < 0 || n > (int)half) abort();
      if (n == 0) break;
    }
    if (SeekOggStream(kCh, 0)) ReadOggStream(kCh, 0, 0);
    CloseOggStream(kCh);
  }
  c.m_pFormat = nullptr;
  return 0;
}
