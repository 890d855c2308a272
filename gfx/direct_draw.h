// The display-mode list and the movie surface.
#pragma once

#include <vector>

#include "platform/win.h"

// Stand-in until the mode list is built: it lists no mode.
class CDirectDraw {
 public:
  int Init(HWND) { return 1; }
  void Release() {}
  void Destroy() {}
  int GetCount() const { return (int)m_Modes.size(); }
  // The mode at the index of the sorted list; outputs untouched past the end.
  void GetMode(int index, int* width, int* height) const {
    if (index < 0 || index >= GetCount()) return;
    *width = m_Modes[index].cx;
    *height = m_Modes[index].cy;
  }
  int FindMode(int width, int height) const {
    for (int i = 0; i < GetCount(); i++)
      if (m_Modes[i].cx == width && m_Modes[i].cy == height) return i;
    return -1;
  }

  std::vector<SIZE> m_Modes;  // sorted by width, then height
};
