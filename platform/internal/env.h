// The driver's settings, read from the environment. Only the platform layer
// reads the environment; the engine reads none.
#pragma once

#include <string>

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
};

// Parsed once, at first use.
const DriverSettings& Settings();
// For tests: replace the settings before anything else starts.
void OverrideSettings(const DriverSettings& s);

}  // namespace plat
