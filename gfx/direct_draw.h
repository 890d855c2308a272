// The display-mode list and the movie surface.
#pragma once

#include "platform/win.h"

// Stand-in until the display-mode list is built: initialises and holds nothing.
class CDirectDraw {
 public:
  int Init(HWND) { return 1; }
  void Release() {}
  void Destroy() {}
};
