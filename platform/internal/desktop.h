// What the display looks like to the program: the desktop's size, colour
// depth and refresh rate. The backend keeps it current; GetSystemMetrics and
// GetDeviceCaps read it.
#pragma once

namespace plat {

struct DesktopInfo {
  int width = 1024;
  int height = 768;
  int bits = 32;
  int refresh = 60;
};

DesktopInfo GetDesktopInfo();
void SetDesktopInfo(const DesktopInfo& info);

}  // namespace plat
