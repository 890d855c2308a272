// The process entry: starts the platform layer, runs the program's WinMain
// and reports its exit code. The command line is not passed on.
#include <cstdio>

#include "platform/internal/backend.h"
#include "platform/win.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

int main() {
  if (!plat::StartPlatform()) return 1;
  char empty[1] = {0};
  int code = WinMain(GetModuleHandleA(nullptr), nullptr, empty, SW_SHOWNORMAL);
  plat::StopPlatform(code);
  return code;
}
