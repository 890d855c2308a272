// The saved-game loader on arbitrary bytes: the file is read and taken
// apart within its bytes. No script lies beside it, so a file that reads
// whole is refused at its script and nothing of the (empty) game changes.
// The script folders are there, empty: the look-up of the script ends in
// them instead of searching the game's folder for them at every run.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/globals.h"
#include "fuzz/scratch.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "scene/scene_entries.h"

namespace {

struct Game {
  std::string dir;
  std::unique_ptr<ScratchFile> slot;
  Game() {
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    plat::OverrideSettings(s);
    if (!plat::StartPlatform()) abort();
    dir = MakeScratchDir("saves");
    for (const char* sub : {"/save", "/txt", "/scr"}) mkdir((dir + sub).c_str(), 0700);
    slot = std::make_unique<ScratchFile>(dir + "/save/file01.dat");
    snprintf(g_szBaseDir, sizeof g_szBaseDir, "%s", dir.c_str());
  }
  ~Game() {
    slot.reset();
    for (const char* sub : {"/save", "/txt", "/scr"}) rmdir((dir + sub).c_str());
    rmdir(dir.c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Game game;
  game.slot->Write(data, size);
  if (LoadGame(0, 0) != 0) abort();
  return 0;
}
