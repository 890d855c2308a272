#include "platform/internal/env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

namespace plat {
namespace {

std::mutex g_mutex;
std::optional<DriverSettings> g_settings;

std::string Get(const char* name) {
  const char* v = getenv(name);
  return v ? v : "";
}

DriverSettings Parse() {
  DriverSettings s;
  std::string driver = Get("KIV_DRIVER");
  if (driver == "headless") s.driver = Driver::Headless;
  else if (!driver.empty() && driver != "sdl")
    fprintf(stderr, "kiv: KIV_DRIVER=%s is neither sdl nor headless; using sdl\n", driver.c_str());
  s.scenario = Get("KIV_SCENARIO");
  s.logFile = Get("KIV_LOG");
  s.audioOut = Get("KIV_AUDIO_OUT");
  std::string desk = Get("KIV_DESKTOP");
  if (!desk.empty()) {
    int w = 0, h = 0, bits = 32;
    int n = sscanf(desk.c_str(), "%dx%dx%d", &w, &h, &bits);
    if (n >= 2 && w >= 320 && h >= 200 && w <= 16384 && h <= 16384 &&
        (bits == 8 || bits == 16 || bits == 24 || bits == 32)) {
      s.desktopWidth = w;
      s.desktopHeight = h;
      s.desktopBits = bits;
    } else {
      fprintf(stderr, "kiv: KIV_DESKTOP=%s is not WxH or WxHxBITS; using 1024x768x32\n", desk.c_str());
    }
  }
  std::string clock = Get("KIV_CLOCK");
  if (clock == "real") s.virtualClock = false;
  else if (!clock.empty() && clock != "virtual")
    fprintf(stderr, "kiv: KIV_CLOCK=%s is neither virtual nor real; using virtual\n", clock.c_str());
  if (s.driver == Driver::Sdl) s.virtualClock = false;
  return s;
}

}  // namespace

const DriverSettings& Settings() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_settings) g_settings = Parse();
  return *g_settings;
}

void OverrideSettings(const DriverSettings& s) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_settings = s;
}

}  // namespace plat
