// The backlog view's pictures of the sample game: the frame laid over the
// darkened scene (a deep blue glass panel under the text, a title band) and
// its five buttons of three stacked cells (normal, hover, pressed): first
// page, one page back, one page on, newest page, close.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/imagegen/image_write.h"
#include "tools/imagegen/menu_pictures.h"
#include "tools/imagegen/window_pictures.h"

namespace log_pictures {

using imagegen::Argb;
using imagegen::Picture;
using window_pictures::Fill;
using window_pictures::Mix;
using window_pictures::RoundRect;
using window_pictures::Solid;
using window_pictures::Tone;
using window_pictures::Triangle;

// The frame: a translucent panel from (40, 40) to (760, 568) with a pale rim,
// and above it a band with the title "バックログ" and a thin wave line.
inline Picture LogFrame(int w, int h) {
  Picture p(w, h);
  const double x0 = 40, y0 = 44, x1 = w - 41, y1 = h - 33;
  // The rim: a ring two pixels wide around the glass.
  Fill(
      p, x0 - 2, y0 - 2, x1 + 2, y1 + 2,
      [outer = RoundRect(x0 - 2, y0 - 2, x1 + 2, y1 + 2, 16), inner = RoundRect(x0, y0, x1, y1, 14)](double x, double y) {
        return outer(x, y) && !inner(x, y);
      },
      Solid({200, 222, 246}), 0.85);
  Fill(
      p, x0, y0, x1, y1, RoundRect(x0, y0, x1, y1, 14),
      [=](double, double y) {
        return Mix({20, 44, 92}, {6, 14, 40}, (y - y0) / (y1 - y0));
      },
      0.72);
  // A fine inner line.
  Fill(
      p, x0 + 6, y0 + 6, x1 - 6, y1 - 6,
      [outer = RoundRect(x0 + 6, y0 + 6, x1 - 6, y1 - 6, 9), inner = RoundRect(x0 + 7, y0 + 7, x1 - 7, y1 - 7, 8)](double x, double y) {
        return outer(x, y) && !inner(x, y);
      },
      Solid({130, 170, 220}), 0.5);
  // The title band.
  Fill(p, 40, 6, 250, 38, RoundRect(40, 6, 250, 38, 12), Solid({30, 62, 118}), 0.85);
  Fill(
      p, 40, 6, 250, 38,
      [outer = RoundRect(40, 6, 250, 38, 12), inner = RoundRect(42, 8, 248, 36, 10)](double x, double y) {
        return outer(x, y) && !inner(x, y);
      },
      Solid({200, 222, 246}), 0.9);
  menu_pictures::TextStyle title;
  title.size = 20;
  title.bold = 0.4;
  title.spacing = 4;
  title.colour = {240, 246, 255};
  menu_pictures::DrawShadowedText(p, "バックログ", title, 145, 30, 1);
  for (int x = 262; x < w - 48; x++) {
    const double y = 24 + 2 * std::sin((x - 262) * 0.09);
    const double fade = std::min(1.0, (w - 48 - x) / 60.0);
    window_pictures::Over(p.At(x, (int)std::lround(y)), {150, 190, 235}, 0.7 * fade);
  }
  return p;
}

// A button of three 40-pixel cells: a round glass disc with an icon.
inline Picture LogButton(int w, int h, const std::string& icon) {
  Picture p(w, h);
  const int cell = h / 3;
  for (int k = 0; k < 3; k++) {
    const double top = k * cell, shift = k == 2 ? 1 : 0;
    const double cx = w / 2.0 + shift, cy = top + cell / 2.0 + shift, r = std::min(w, cell) / 2.0 - 2;
    const Tone body = k == 0 ? Tone{34, 66, 120} : k == 1 ? Tone{66, 130, 200} : Tone{210, 150, 60};
    const Tone glyph = k == 0 ? Tone{200, 222, 246} : k == 1 ? Tone{255, 255, 255} : Tone{255, 246, 214};
    auto disc = [=](double rr) { return [=](double x, double y) { return std::hypot(x - cx, y - cy) <= rr; }; };
    Fill(p, 0, top, w - 1, top + cell - 1, disc(r), Solid({220, 235, 250}), 0.92);
    Fill(p, 0, top, w - 1, top + cell - 1, disc(r - 2), [=](double, double y) {
      return Mix(body, {body.r * 0.55, body.g * 0.55, body.b * 0.55}, (y - top) / cell);
    });
    const double s = r / 16;
    auto arrow = [&](double dy, bool up) {
      const double tip = up ? cy + dy - 5 * s : cy + dy + 5 * s, base = up ? cy + dy + 3 * s : cy + dy - 3 * s;
      Fill(p, 0, top, w - 1, top + cell - 1, Triangle(cx - 7 * s, base, cx + 7 * s, base, cx, tip), Solid(glyph));
    };
    if (icon == "up" || icon == "down") {
      arrow(0, icon == "up");
    } else if (icon == "first" || icon == "last") {
      const bool up = icon == "first";
      arrow(-4 * s, up);
      arrow(4 * s, up);
      // A bar at the end the button goes to.
      const double bar = up ? cy - 10 * s : cy + 10 * s;
      Fill(p, 0, top, w - 1, top + cell - 1, RoundRect(cx - 7 * s, bar - 1.2 * s, cx + 7 * s, bar + 1.2 * s, s),
           Solid(glyph));
    } else {
      // Close: a cross.
      auto stroke = [=](double dir) {
        return [=](double x, double y) {
          const double u = ((x - cx) + dir * (y - cy)) / std::sqrt(2.0),
                       v = ((x - cx) - dir * (y - cy)) / std::sqrt(2.0);
          return std::abs(u) <= 1.6 * s && std::abs(v) <= 7.5 * s;
        };
      };
      Fill(p, 0, top, w - 1, top + cell - 1, stroke(1), Solid(glyph));
      Fill(p, 0, top, w - 1, top + cell - 1, stroke(-1), Solid(glyph));
    }
  }
  return p;
}

// The picture a painter of this file makes, or an empty one.
inline Picture Paint(const std::string& painter, int w, int h) {
  if (painter == "log_frame") return LogFrame(w, h);
  if (painter.rfind("lbtn_", 0) == 0) {
    const std::string icon = painter.substr(5);
    if (icon == "first" || icon == "up" || icon == "down" || icon == "last" || icon == "close")
      return LogButton(w, h, icon);
  }
  return Picture();
}

}  // namespace log_pictures
