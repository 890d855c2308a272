// The lip-sync loader and the mouth rule on arbitrary ".cog" files: loaded
// as a loose file, then asked at times around every word of the data (each
// time and the ones beside it) and at the ends of the clock.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/base.h"
#include "fuzz/scratch.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "sound/chara_check.h"

namespace {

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
  static ScratchFile file(ScratchBase() + "/kiv_fuzz_cog_" + std::to_string(getpid()) + ".cog");
  file.Write(data, size);
  const std::string& path = file.path();

  CCharaCheck check{nullptr, 0, 5, 16, 21, 0};
  if (check.LoadData(nullptr, path.c_str(), "x.cog") != 1) abort();
  if (check.m_dwCogBytes != size) abort();
  for (size_t at = 0; at + 4 <= size && at < 200; at += 4) {
    const DWORD t = (DWORD)data[at] | (DWORD)data[at + 1] << 8 | (DWORD)data[at + 2] << 16 | (DWORD)data[at + 3] << 24;
    for (DWORD e : {t - 1, t, t + 1}) check.MouthRests(e);
  }
  for (DWORD e : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu}) check.MouthRests(e);
  EngineFree(check.m_pCogData);
  return 0;
}
