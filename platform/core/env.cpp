/*
 * Turns environment variables into one DriverSettings value that the whole process shares. The
 * first call of Settings() parses them under g_mutex and keeps the result, so changes to the
 * environment after that have no effect. OverrideSettings replaces the whole value; when it runs
 * first, the environment is never read. A malformed driver, desktop, clock, cut-off or kill value
 * is reported on stderr and leaves the setting as it was.
 */
#include "platform/internal/env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include <pwd.h>
#include <unistd.h>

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
    // "800x600" fills two fields and leaves bits at 32, "800x600x16" fills all three. The settings
    // are written together, after every check has passed.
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
  // Must follow the reading of KIV_CLOCK: with the sdl driver the clock is real even when the
  // variable says virtual.
  if (s.driver == Driver::Sdl) s.virtualClock = false;
  std::string cutOff = Get("KIV_CUTOFF");
  if (!cutOff.empty()) {
    char* end = nullptr;
    long seconds = strtol(cutOff.c_str(), &end, 10);
    // *end == 0 demands that the number reach the end of the string: "90" passes, "90s" does not.
    if (*end == 0 && seconds >= 1 && seconds <= 86400)
      s.cutOffSeconds = (int)seconds;
    else
      fprintf(stderr, "kiv: KIV_CUTOFF=%s is not a number of seconds from 1 to 86400; using 60\n", cutOff.c_str());
  }

  s.registryFile = Get("KIV_REGISTRY");
  if (s.registryFile.empty()) {
    std::string config = Get("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {  // relative values are ignored, as the XDG rules say
      std::string home = Get("HOME");
      if (home.empty()) {
        if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir ? pw->pw_dir : "";
      }
      config = (home.empty() ? std::string("/tmp") : home) + "/.config";
    }
    s.registryFile = config + "/kiv/registry.ini";
  }
  std::string cd = Get("KIV_CDROM");
  // "/a::/b" gives /a and /b, as the empty part between the colons is skipped. After the last part
  // start becomes cd.size() + 1, which ends the loop.
  for (size_t start = 0; start <= cd.size();) {
    size_t end = cd.find(':', start);
    if (end == std::string::npos) end = cd.size();
    if (end > start) s.cdromFolders.push_back(cd.substr(start, end - start));
    start = end + 1;
  }
  std::string killAt = Get("KIV_KILL_AT");
  if (!killAt.empty()) {
    char* end = nullptr;
    long n = strtol(killAt.c_str(), &end, 10);
    if (*end == 0 && n >= 0)
      s.killAtFileChange = n;
    else
      fprintf(stderr, "kiv: KIV_KILL_AT=%s is not a number of changes; ignored\n", killAt.c_str());
  }
  s.runtimeDir = Get("XDG_RUNTIME_DIR");
  if (s.runtimeDir.empty() || s.runtimeDir[0] != '/') s.runtimeDir = "/tmp/kiv-" + std::to_string(getuid());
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
