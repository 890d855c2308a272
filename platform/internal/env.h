// The driver's settings, read from the environment. Only the platform layer
// reads the environment; the engine reads none.
#pragma once

#include <string>
#include <vector>

namespace plat {

enum class Driver { Sdl, Headless };

struct DriverSettings {
  Driver driver = Driver::Sdl;
  std::string scenario;    // KIV_SCENARIO
  std::string logFile;     // KIV_LOG
  std::string audioOut;    // KIV_AUDIO_OUT
  int desktopWidth = 1024; // KIV_DESKTOP
  int desktopHeight = 768;
  int desktopBits = 32;
  bool virtualClock = true;  // KIV_CLOCK (headless only)
  // KIV_CUTOFF (headless with a scenario): the seconds of real time after
  // which a run that cannot go on by itself is cut off.
  int cutOffSeconds = 60;
  // KIV_REGISTRY, else $XDG_CONFIG_HOME/kiv/registry.ini, else
  // ~/.config/kiv/registry.ini: the file of the registry store.
  std::string registryFile;
  // KIV_CDROM: colon-separated folders that act as CD-ROM drives, from "D:"
  // on, before the mounted disc file systems.
  std::vector<std::string> cdromFolders;
  // $XDG_RUNTIME_DIR, else /tmp/kiv-<uid>: where the lock files of named
  // mutexes live.
  std::string runtimeDir;
  // KIV_KILL_AT, for tests of what a kill leaves: N > 0 kills the process
  // (SIGKILL) just before its Nth change to a file; 0 only logs each change;
  // -1 (unset) neither.
  long killAtFileChange = -1;
};

// Parsed once, at first use.
const DriverSettings& Settings();
// For tests: replace the settings before anything else starts.
void OverrideSettings(const DriverSettings& s);

}  // namespace plat
