// settingsgen: the sample game's first settings, "save/system.dat" in the
// game's folder: the engine's own defaults, written by the engine's own
// writer, except that the text is typed character by character at the
// second-fastest speed (the defaults show a whole page at once).
//   settingsgen GAMEDIR
// An existing "save/system.dat" is left as it is: the player's settings are
// never replaced. Exit code 0 when the file exists afterwards, 1 when it
// cannot be written, 2 on wrong usage.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "base/globals.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "scene/scene.h"
#include "screens/config.h"

namespace {

// The text speed of the sample game: 0 slowest, 3 a whole page at once.
constexpr int kSampleTextSpeed = 2;

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: settingsgen GAMEDIR\n");
    return 2;
  }
  const std::string game = argv[1];
  const std::string save = game + "/save", file = save + "/system.dat";
  if (Exists(file)) return 0;
  mkdir(save.c_str(), 0755);

  // The engine's file functions run over the platform layer, headless here.
  plat::DriverSettings settings;
  settings.driver = plat::Driver::Headless;
  plat::OverrideSettings(settings);
  if (!plat::StartPlatform()) {
    fprintf(stderr, "settingsgen: the platform layer does not start\n");
    return 1;
  }
  snprintf(g_szBaseDir, sizeof g_szBaseDir, "%s", game.c_str());
  BuildConfigDefaults(&g_ConfigDefault);
  // A missing file is made from the defaults; then the one change is saved.
  LoadSystemData();
  g_nTextSpeed = kSampleTextSpeed;
  SaveSystemData();
  if (!Exists(file)) {
    fprintf(stderr, "settingsgen: cannot write %s\n", file.c_str());
    return 1;
  }
  return 0;
}
