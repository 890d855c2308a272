// The message window's pictures of the sample game: the window frame, the
// line and page prompt icons (square cells stacked vertically, shown from
// the last cell to the first), the window buttons and the title's script
// buttons (three cells stacked: normal, hover, pressed). Captions are not
// painted: the engine draws them.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "tools/imagegen/image_write.h"

namespace window_pictures {

using imagegen::Argb;
using imagegen::Picture;

struct Tone {
  double r, g, b;
};

inline Tone Mix(Tone a, Tone b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Straight-alpha "over" of a colour with coverage a (0..1).
inline void Over(uint32_t& dst, Tone c, double a) {
  a = std::clamp(a, 0.0, 1.0);
  if (a <= 0) return;
  const double da = imagegen::A(dst) / 255.0, oa = a + da * (1 - a);
  auto ch = [&](double s, int d) {
    return static_cast<int>(std::lround(std::clamp((s * a + d * da * (1 - a)) / oa, 0.0, 255.0)));
  };
  dst = Argb(static_cast<int>(std::lround(oa * 255)), ch(c.r, imagegen::R(dst)), ch(c.g, imagegen::G(dst)),
             ch(c.b, imagegen::B(dst)));
}

// Paints a shape given by an inside test (4x4 samples a pixel) within a box
// of the picture, in a colour that may depend on the point.
inline void Fill(Picture& p, double x0, double y0, double x1, double y1, const std::function<bool(double, double)>& in,
                 const std::function<Tone(double, double)>& colour, double opacity = 1) {
  const int ix0 = std::max(0, (int)std::floor(x0)), iy0 = std::max(0, (int)std::floor(y0));
  const int ix1 = std::min(p.w - 1, (int)std::ceil(x1)), iy1 = std::min(p.h - 1, (int)std::ceil(y1));
  for (int y = iy0; y <= iy1; y++)
    for (int x = ix0; x <= ix1; x++) {
      int hits = 0;
      for (int sy = 0; sy < 4; sy++)
        for (int sx = 0; sx < 4; sx++)
          if (in(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)) hits++;
      if (hits) Over(p.At(x, y), colour(x + 0.5, y + 0.5), opacity * hits / 16.0);
    }
}

inline std::function<bool(double, double)> RoundRect(double x0, double y0, double x1, double y1, double r) {
  return [=](double x, double y) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    const double dx = std::max({x0 + r - x, 0.0, x - (x1 - r)}), dy = std::max({y0 + r - y, 0.0, y - (y1 - r)});
    return dx * dx + dy * dy <= r * r;
  };
}

inline std::function<Tone(double, double)> Solid(Tone c) {
  return [=](double, double) { return c; };
}

// A triangle by its corners.
inline std::function<bool(double, double)> Triangle(double ax, double ay, double bx, double by, double cx, double cy) {
  return [=](double x, double y) {
    auto side = [&](double px, double py, double qx, double qy) { return (qx - px) * (y - py) - (qy - py) * (x - px); };
    const double s1 = side(ax, ay, bx, by), s2 = side(bx, by, cx, cy), s3 = side(cx, cy, ax, ay);
    return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
  };
}

// The message window: a deep sea-blue glass panel, lighter at the top, with
// a pale rim, a fine inner line and a band of faint waves along the bottom.
inline Picture MessageFrame(int w, int h) {
  Picture p(w, h);
  const double r = 14;
  Fill(p, 0, 0, w - 1, h - 1, RoundRect(0, 0, w - 1, h - 1, r), Solid({225, 238, 250}), 0.95);
  Fill(
      p, 3, 3, w - 4, h - 4, RoundRect(3, 3, w - 4, h - 4, r - 3),
      [=](double x, double y) {
        Tone c = Mix({36, 70, 128}, {10, 24, 58}, y / h);
        // Faint waves along the bottom.
        const double wave = std::sin(x * 0.05 + std::sin(x * 0.013) * 2) * 4 + h - 26;
        if (y > wave) c = Mix(c, {40, 100, 150}, 0.35);
        return c;
      },
      1);
  // The glass lets the scene through, except near the rim.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t& px = p.At(x, y);
      const double edge = std::min({x, y, w - 1 - x, h - 1 - y});
      if (edge < 3 || imagegen::A(px) == 0) continue;
      const int a = static_cast<int>(std::lround(imagegen::A(px) * (edge < 8 ? 0.9 : 0.78)));
      px = Argb(a, imagegen::R(px), imagegen::G(px), imagegen::B(px));
    }
  // A fine inner line and a highlight along the top.
  Fill(
      p, 8, 8, w - 9, h - 9,
      [outer = RoundRect(8, 8, w - 9, h - 9, r - 6), inner = RoundRect(9, 9, w - 10, h - 10, r - 7)](double x, double y) {
        return outer(x, y) && !inner(x, y);
      },
      Solid({150, 190, 230}), 0.6);
  Fill(p, 16, 4, w - 17, 6, RoundRect(16, 4, w - 17, 6, 1), Solid({255, 255, 255}), 0.45);
  return p;
}

// A prompt icon of square cells stacked vertically. The page prompt is a
// small down arrow that sinks and brightens cell by cell; the line prompt a
// four-pointed sparkle that grows.
inline Picture PromptIcon(int w, int h, bool page) {
  Picture p(w, h);
  const int cells = std::max(1, h / std::max(1, w));
  for (int k = 0; k < cells; k++) {
    const double top = k * w, t = cells > 1 ? k / double(cells - 1) : 1;
    const double cx = w / 2.0, s = w / 24.0;
    if (page) {
      const double dy = top + (3 + 4 * t) * s;
      Tone c = Mix({150, 200, 255}, {255, 240, 170}, t);
      Fill(p, 0, top, w - 1, top + w - 1, Triangle(cx - 8 * s, dy + 4 * s, cx + 8 * s, dy + 4 * s, cx, dy + 14 * s),
           Solid(c));
      Fill(p, 0, top, w - 1, top + w - 1, RoundRect(cx - 7 * s, dy, cx + 7 * s, dy + 2 * s, 1), Solid(c), 0.9);
    } else {
      const double cy = top + w / 2.0, arm = (5 + 5 * t) * s, waist = 1.6 * s;
      Tone c = Mix({170, 220, 255}, {255, 255, 255}, t);
      auto star = [=](double x, double y) {
        const double dx = std::abs(x - cx), dy = std::abs(y - cy);
        return dx / arm + dy / waist <= 1 || dx / waist + dy / arm <= 1 || dx + dy <= 2.2 * s;
      };
      Fill(p, 0, top, w - 1, top + w - 1, star, Solid(c));
    }
  }
  return p;
}

// A window button of three stacked cells: a rounded pill with an icon.
// normal: dim glass; hover: brighter; pressed: lit amber, shifted by a pixel.
inline Picture WindowButton(int w, int h, const std::string& icon) {
  Picture p(w, h);
  const int cell = h / 3;
  for (int k = 0; k < 3; k++) {
    const double top = k * cell, shift = k == 2 ? 1 : 0;
    const Tone body = k == 0 ? Tone{30, 60, 110} : k == 1 ? Tone{60, 120, 190} : Tone{200, 140, 50};
    const Tone glyph = k == 0 ? Tone{190, 215, 240} : k == 1 ? Tone{255, 255, 255} : Tone{255, 245, 210};
    Fill(p, 0, top, w - 1, top + cell - 1, RoundRect(1, top + 1, w - 2, top + cell - 2, cell / 2.0 - 1),
         Solid({220, 235, 250}), 0.9);
    Fill(p, 0, top, w - 1, top + cell - 1, RoundRect(3, top + 3, w - 4, top + cell - 4, cell / 2.0 - 3),
         [=](double, double y) { return Mix(body, {body.r * 0.6, body.g * 0.6, body.b * 0.6}, (y - top) / cell); });
    const double cx = w / 2.0 + shift, cy = top + cell / 2.0 + shift, s = cell / 24.0;
    if (icon == "auto") {
      Fill(p, 0, top, w - 1, top + cell - 1, Triangle(cx - 5 * s, cy - 6 * s, cx - 5 * s, cy + 6 * s, cx + 6 * s, cy),
           Solid(glyph));
    } else if (icon == "save" || icon == "load") {
      // A floppy-like card; an arrow into it (save) or out of it (load).
      Fill(p, 0, top, w - 1, top + cell - 1, RoundRect(cx - 7 * s, cy - 7 * s, cx + 3 * s, cy + 7 * s, 1.5 * s),
           Solid(glyph));
      Fill(p, 0, top, w - 1, top + cell - 1, RoundRect(cx - 5 * s, cy - 5 * s, cx + 1 * s, cy - 1 * s, 0.5 * s),
           Solid(body));
      const double tip = icon == "save" ? cx + 4 * s : cx + 9 * s, back = icon == "save" ? cx + 9 * s : cx + 4 * s;
      Fill(p, 0, top, w - 1, top + cell - 1, Triangle(back, cy - 4 * s, back, cy + 4 * s, tip, cy), Solid(glyph));
    } else if (icon == "qsave" || icon == "qload") {
      // A lightning-quick "Q" ring with a small arrow up (save) or down (load).
      Fill(
          p, 0, top, w - 1, top + cell - 1,
          [=](double x, double y) {
            const double r = std::hypot(x - cx + 2 * s, y - cy);
            return (r <= 6 * s && r >= 3.6 * s) || (x > cx + 1 * s && x < cx + 3.5 * s && y > cy + 2 * s &&
                                                    y < cy + 7 * s && std::abs(x - cx - 2 * s - (y - cy - 4 * s) * 0.5) < 1.4 * s);
          },
          Solid(glyph));
      const double dir = icon == "qsave" ? -1 : 1, ax = cx + 8 * s;
      Fill(p, 0, top, w - 1, top + cell - 1,
           Triangle(ax - 3 * s, cy - dir * 1 * s, ax + 3 * s, cy - dir * 1 * s, ax, cy + dir * 4 * s), Solid(glyph));
    } else if (icon == "config") {
      // A cog wheel.
      Fill(
          p, 0, top, w - 1, top + cell - 1,
          [=](double x, double y) {
            const double r = std::hypot(x - cx, y - cy), a = std::atan2(y - cy, x - cx);
            const double outer = (std::cos(a * 6) > 0.2 ? 7.5 : 5.6) * s;
            return r <= outer && r >= 2.4 * s;
          },
          Solid(glyph));
    } else if (icon == "skip") {
      for (double ox : {-6.0, 2.0})
        Fill(p, 0, top, w - 1, top + cell - 1,
             Triangle(cx + ox * s, cy - 6 * s, cx + ox * s, cy + 6 * s, cx + (ox + 7) * s, cy), Solid(glyph));
    } else {
      for (int line = -1; line <= 1; line++)
        Fill(p, 0, top, w - 1, top + cell - 1,
             RoundRect(cx - 7 * s, cy + line * 5 * s - 1.2 * s, cx + 7 * s, cy + line * 5 * s + 1.2 * s, 1 * s),
             Solid(glyph));
    }
  }
  return p;
}

// The title's script button: a wide plate of three stacked cells. normal:
// sea-blue glass with a pale rim; hover: lighter, with a glow; pressed:
// warm sand, one pixel lower.
inline Picture TitleButton(int w, int h) {
  Picture p(w, h);
  const int cell = h / 3;
  for (int k = 0; k < 3; k++) {
    const double top = k * cell, shift = k == 2 ? 1 : 0, r = cell / 2.0 - 2;
    const Tone upper = k == 0 ? Tone{40, 90, 150} : k == 1 ? Tone{80, 150, 215} : Tone{230, 190, 120};
    const Tone lower = k == 0 ? Tone{15, 40, 80} : k == 1 ? Tone{30, 80, 150} : Tone{170, 110, 50};
    if (k == 1)
      Fill(p, 0, top, w - 1, top + cell - 1, RoundRect(0, top, w - 1, top + cell - 1, r + 2), Solid({160, 220, 255}),
           0.35);
    Fill(p, 0, top, w - 1, top + cell - 1, RoundRect(2, top + 2 + shift, w - 3, top + cell - 3 + shift, r),
         Solid({235, 245, 255}), 0.95);
    Fill(p, 0, top, w - 1, top + cell - 1, RoundRect(4, top + 4 + shift, w - 5, top + cell - 5 + shift, r - 2),
         [=](double, double y) { return Mix(upper, lower, (y - top) / cell); }, 0.88);
    Fill(p, 0, top, w - 1, top + cell - 1, RoundRect(12, top + 6 + shift, w - 13, top + 8 + shift, 1),
         Solid({255, 255, 255}), 0.35);
  }
  return p;
}

// The picture a painter of this file makes, or an empty one.
inline Picture Paint(const std::string& painter, int w, int h) {
  if (painter == "msg_frame") return MessageFrame(w, h);
  if (painter == "page_icon") return PromptIcon(w, h, true);
  if (painter == "line_icon") return PromptIcon(w, h, false);
  if (painter == "wbtn_auto") return WindowButton(w, h, "auto");
  if (painter == "wbtn_skip") return WindowButton(w, h, "skip");
  if (painter == "wbtn_log") return WindowButton(w, h, "log");
  for (const char* icon : {"save", "load", "qsave", "qload", "config"})
    if (painter == std::string("wbtn_") + icon) return WindowButton(w, h, icon);
  if (painter == "title_button") return TitleButton(w, h);
  return Picture();
}

}  // namespace window_pictures
