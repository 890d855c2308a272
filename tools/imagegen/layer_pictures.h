// The overlay layer's pictures of the sample game: a sea mist that drifts
// over the scene. The picture repeats seamlessly across its width and its
// height (the overlay scrolls with wrap-around), is translucent where the
// mist is thick and clear elsewhere.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/imagegen/image_write.h"

namespace layer_pictures {

using imagegen::Argb;
using imagegen::Picture;

// Wisps of mist: a sum of waves whose whole numbers of periods fit the
// picture, so that its edges meet; thicker towards the sea below.
inline Picture Mist(int w, int h) {
  constexpr double kPi = 3.14159265358979323846;
  struct Wave {
    int kx, ky;
    double amplitude, phase;
  };
  const Wave waves[] = {{1, 1, 1.0, 0.3}, {2, -1, 0.7, 1.9}, {3, 2, 0.5, 4.1},
                        {5, 1, 0.35, 2.6}, {7, -3, 0.25, 0.8}, {11, 2, 0.15, 5.2}};
  double total = 0;
  for (const Wave& v : waves) total += v.amplitude;
  Picture p(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double f = 0;
      for (const Wave& v : waves)
        f += v.amplitude * std::sin(2 * kPi * (v.kx * (double)x / w + v.ky * (double)y / h) + v.phase);
      f = 0.5 + 0.5 * f / total;  // 0..1
      const double t = std::clamp((f - 0.42) / 0.4, 0.0, 1.0);
      const double thick = t * t * (3 - 2 * t);
      const double lower = 0.55 + 0.45 * std::sin(kPi * y / h);
      int a = static_cast<int>(std::lround(thick * lower * 150));
      if (a < 12) a = 0;  // clear gaps between the wisps
      const int r = 246 + static_cast<int>(9 * thick), g = 244 + static_cast<int>(6 * thick), b = 240;
      p.At(x, y) = a ? Argb(a, r, g, b) : 0;
    }
  return p;
}

inline Picture Paint(const std::string& painter, int w, int h) {
  if (painter == "mist") return Mist(w, h);
  return Picture();
}

}  // namespace layer_pictures
