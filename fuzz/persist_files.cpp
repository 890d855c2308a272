// The readers of the persistent files on arbitrary bytes. The first byte
// chooses the file: 0 "system.dat", 1 "global.dat", 2 "readal.dat" (the
// value modulo 3); the rest is the file. Whatever is read must be written
// again in a form that reads back to the same file: load, save, load, save
// gives the same bytes twice.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/globals.h"
#include "fuzz/scratch.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "scene/scene.h"
#include "screens/config.h"
#include "script/frame.h"
#include "script/lists.h"
#include "script/script.h"

namespace {

constexpr const char* kNames[3] = {"system.dat", "global.dat", "readal.dat"};

struct Game {
  std::string dir;
  std::string paths[3];  // the files of kNames
  Game() {
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    plat::OverrideSettings(s);
    if (!plat::StartPlatform()) abort();
    dir = MakeScratchDir("persist");
    mkdir((dir + "/save").c_str(), 0700);
    snprintf(g_szBaseDir, sizeof g_szBaseDir, "%s", dir.c_str());
    BuildConfigDefaults(&g_ConfigDefault);
    SetScriptPosition("F", "L", "");
    for (int i = 0; i < 3; i++) paths[i] = dir + "/save/" + kNames[i];
  }
  ~Game() {
    for (const std::string& path : paths) unlink(path.c_str());
    rmdir((dir + "/save").c_str());
    rmdir(dir.c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Game game;
  if (size == 0) return 0;
  const int kind = data[0] % 3;
  void (*load)() = kind == 0 ? LoadSystemData : kind == 1 ? LoadGlobalVars : LoadReadFlags;
  void (*save)() = kind == 0 ? SaveSystemData : kind == 1 ? SaveGlobalVars : SaveReadFlags;
  const std::string& path = game.paths[kind];
  WriteScratchFile(path, data + 1, size - 1);

  g_ScriptFrame.lineNo = 1;
  load();
  save();
  static std::vector<uint8_t> first, second;
  ReadScratchFile(path, &first);
  if (kind == 0 && first.size() != 1292) abort();
  load();
  save();
  ReadScratchFile(path, &second);
  if (second != first) abort();

  g_ScriptFrame.readMark = nullptr;
  ListClear(&g_pGlobalVarList);
  ListClear(&g_pReadMarkList);
  return 0;
}
