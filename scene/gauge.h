// The gauges: bars the script sets up with "gg" and shows with "ggon"; the
// scene composition draws them.
#pragma once

#include <cstdint>

struct GaugeRecord {
  uint8_t colour[4];  // red, green, blue of the bar, then one more byte
  int16_t x, y;       // top-left corner in game coordinates
  int16_t width, height;
  int8_t tintPercent;  // 0 fills with the colour, other values tint the scene
  uint8_t shown;       // 1 after "ggon", 0 after "ggoff"
  int16_t direction;   // 0 fills from left to right; 1 to 3 draw nothing; others are invalid
  int16_t maximum;     // the value of a full bar
  int16_t value;
};

// Pointers ended by -1 (or null while no gauge exists).
extern GaugeRecord** g_ppGauges;
