// imagegen: paints the sample game's pictures and writes them in the game's
// formats.
//   imagegen RECIPE OUTDIR     every picture the recipe lists, into OUTDIR
// A recipe line is "NAME PLACE FORMAT WIDTH HEIGHT PAINTER [FRAMES]" ("#"
// starts a comment); PLACE says where the game keeps the file and is not
// read here. FORMAT: bmp24, bmp8, msk, abm32, abm-8, abm1, abm3, abm2 (the
// painter "face" only). Exit code 0 on success, 1 on failure, 2 on wrong
// usage.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/imagegen/config_pictures.h"  // the settings screen's pictures
#include "tools/imagegen/image_write.h"
#include "tools/imagegen/gallery_pictures.h"  // the galleries' pictures
#include "tools/imagegen/layer_pictures.h"  // the overlay layer's pictures
#include "tools/imagegen/log_pictures.h"  // the backlog view's pictures
#include "tools/imagegen/menu_pictures.h"  // the menu screens' pictures
#include "tools/imagegen/save_pictures.h"  // the save and load screen's pictures
#include "tools/imagegen/music_pictures.h"  // the music room's and the endings list's pictures
#include "tools/imagegen/window_pictures.h"  // the message window's pictures

namespace {

using imagegen::Argb;
using imagegen::Bytes;
using imagegen::IndexedPicture;
using imagegen::Picture;

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};
Rgb Mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
uint32_t Px(Rgb c, int a = 255) {
  auto k = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
  return Argb(a, k(c.r), k(c.g), k(c.b));
}
double Smooth(double e0, double e1, double x) {
  double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}
// A small fixed hash noise in 0..1.
double Noise(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(seed) * 982451653u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

// Straight-alpha "over" of a colour with coverage a (0..1) onto a pixel.
void Over(uint32_t& dst, Rgb c, double a) {
  if (a <= 0) return;
  double da = imagegen::A(dst) / 255.0;
  double oa = a + da * (1 - a);
  auto ch = [&](double s, int d) { return (s * a + d * da * (1 - a)) / oa; };
  dst = Px({ch(c.r, imagegen::R(dst)), ch(c.g, imagegen::G(dst)), ch(c.b, imagegen::B(dst))},
           static_cast<int>(std::lround(oa * 255)));
}

// Fills a shape given by an inside test, 4x4 samples a pixel, within a box.
void Shape(Picture& p, double x0, double y0, double x1, double y1, const std::function<bool(double, double)>& inside,
           Rgb c, double opacity = 1) {
  int ix0 = std::max(0, static_cast<int>(std::floor(x0))), iy0 = std::max(0, static_cast<int>(std::floor(y0)));
  int ix1 = std::min(p.w, static_cast<int>(std::ceil(x1)) + 1),
      iy1 = std::min(p.h, static_cast<int>(std::ceil(y1)) + 1);
  for (int y = iy0; y < iy1; y++)
    for (int x = ix0; x < ix1; x++) {
      int hits = 0;
      for (int sy = 0; sy < 4; sy++)
        for (int sx = 0; sx < 4; sx++)
          if (inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)) hits++;
      if (hits) Over(p.At(x, y), c, opacity * hits / 16.0);
    }
}
void Ellipse(Picture& p, double cx, double cy, double rx, double ry, Rgb c, double opacity = 1) {
  Shape(
      p, cx - rx, cy - ry, cx + rx, cy + ry,
      [=](double x, double y) { return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1; }, c,
      opacity);
}
void RoundRect(Picture& p, double x0, double y0, double x1, double y1, double r, Rgb c, double opacity = 1) {
  Shape(
      p, x0, y0, x1, y1,
      [=](double x, double y) {
        double dx = std::max({x0 + r - x, 0.0, x - (x1 - r)}), dy = std::max({y0 + r - y, 0.0, y - (y1 - r)});
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && dx * dx + dy * dy <= r * r;
      },
      c, opacity);
}
// A polygon by the even-odd rule.
void Polygon(Picture& p, const std::vector<std::pair<double, double>>& pts, Rgb c, double opacity = 1) {
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (auto [x, y] : pts) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  Shape(
      p, x0, y0, x1, y1,
      [&](double x, double y) {
        bool in = false;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
          auto [xi, yi] = pts[i];
          auto [xj, yj] = pts[j];
          if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
      },
      c, opacity);
}

// ---- painters -------------------------------------------------------------------

// Sea and sky: a gradient sky with the sun and clouds, the horizon, the sea
// with wave lines and the sun's glitter, a beach in the corner.
Picture SeaAndSky(int w, int h, bool dusk) {
  Picture p(w, h);
  const double horizon = h * 0.55;
  Rgb skyTop = dusk ? Rgb{70, 40, 110} : Rgb{40, 90, 190};
  Rgb skyLow = dusk ? Rgb{250, 150, 80} : Rgb{170, 215, 245};
  Rgb seaTop = dusk ? Rgb{120, 70, 90} : Rgb{40, 120, 170};
  Rgb seaLow = dusk ? Rgb{30, 20, 60} : Rgb{10, 50, 100};
  const double sunX = w * (dusk ? 0.5 : 0.76), sunY = dusk ? horizon - h * 0.02 : h * 0.2, sunR = h * 0.06;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      Rgb c;
      if (y < horizon) {
        c = Mix(skyTop, skyLow, std::pow(y / horizon, 1.4));
        double d = std::hypot(x - sunX, y - sunY);
        double glow = std::exp(-d / (sunR * (dusk ? 5 : 3)));
        c = Mix(c, dusk ? Rgb{255, 200, 120} : Rgb{255, 250, 225}, glow * 0.8);
      } else {
        double t = (y - horizon) / (h - horizon);
        c = Mix(seaTop, seaLow, t);
        double wave = std::sin(x * 0.045 / (0.3 + t) + y * 0.9) * std::sin(y * 0.35 + x * 0.01);
        c = Mix(c, Rgb{200, 230, 240}, std::max(0.0, wave - 0.75) * 1.4 * (1 - t * 0.5));
        // The sun's glitter on the water below it.
        double spread = 20 + 140 * t;
        double g = std::exp(-std::pow((x - sunX) / spread, 2)) * (Noise(x / 3, y, 7) > 0.7 ? 1 : 0.2);
        c = Mix(c, dusk ? Rgb{255, 170, 90} : Rgb{255, 255, 240}, g * 0.7);
      }
      p.At(x, y) = Px(c);
    }
  // The sun; at dusk it sinks below the horizon.
  Shape(
      p, sunX - sunR, sunY - sunR, sunX + sunR, sunY + sunR,
      [=](double x, double y) { return std::hypot(x - sunX, y - sunY) <= sunR && y < horizon; },
      dusk ? Rgb{255, 120, 60} : Rgb{255, 252, 235});
  // Clouds: clusters of soft ellipses.
  const double clouds[][3] = {{0.18, 0.16, 1.0}, {0.45, 0.1, 0.7}, {0.3, 0.32, 0.8}, {0.88, 0.36, 0.6}};
  for (const auto& cl : clouds) {
    double cx = cl[0] * w, cy = cl[1] * h, s = cl[2] * h * 0.05;
    Rgb cc = dusk ? Rgb{250, 180, 170} : Rgb{255, 255, 255};
    for (int k = 0; k < 6; k++)
      Ellipse(p, cx + (k - 2.5) * s * 1.3, cy + std::sin(k * 1.7) * s * 0.4, s * (1.6 + 0.3 * std::cos(k)), s, cc,
              0.75);
  }
  // A beach in the lower left, and a lighthouse on a far cape.
  Polygon(p, {{0, h * 0.8}, {w * 0.12, h * 0.84}, {w * 0.3, h * 0.95}, {w * 0.36, h * 1.0}, {0, h * 1.0}},
          dusk ? Rgb{150, 110, 90} : Rgb{235, 215, 170});
  Polygon(p, {{w * 0.02, horizon}, {w * 0.08, horizon - h * 0.03}, {w * 0.16, horizon - h * 0.02}, {w * 0.22, horizon}},
          dusk ? Rgb{50, 30, 50} : Rgb{70, 100, 90});
  RoundRect(p, w * 0.105, horizon - h * 0.1, w * 0.118, horizon - h * 0.025, 1, Rgb{245, 245, 240});
  RoundRect(p, w * 0.102, horizon - h * 0.115, w * 0.121, horizon - h * 0.1, 2, Rgb{200, 60, 50});
  return p;
}

// The lighthouse on its cape in the morning: the day sea with a white tower,
// its red lantern room and the rocks it stands on.
Picture Lighthouse(int w, int h) {
  Picture p = SeaAndSky(w, h, false);
  const double s = h / 600.0, cx = w * 0.74, base = h * 0.78;
  Polygon(p, {{w * 0.55, h * 1.0}, {w * 0.6, base - 20 * s}, {w * 0.9, base - 30 * s}, {w * 1.0, base}, {w * 1.0, h * 1.0}},
          Rgb{90, 84, 80});
  Polygon(p, {{cx - 34 * s, base - 20 * s}, {cx + 34 * s, base - 20 * s}, {cx + 22 * s, base - 300 * s},
              {cx - 22 * s, base - 300 * s}},
          Rgb{245, 245, 240});
  for (int band = 0; band < 3; band++) {
    const double y0 = base - (70 + 80 * band) * s;
    Polygon(p, {{cx - 32 * s + band * 4 * s, y0}, {cx + 32 * s - band * 4 * s, y0},
                {cx + 31 * s - band * 4 * s, y0 - 18 * s}, {cx - 31 * s + band * 4 * s, y0 - 18 * s}},
            Rgb{200, 60, 50});
  }
  RoundRect(p, cx - 26 * s, base - 340 * s, cx + 26 * s, base - 300 * s, 4 * s, Rgb{250, 230, 150});
  Polygon(p, {{cx - 30 * s, base - 340 * s}, {cx + 30 * s, base - 340 * s}, {cx, base - 372 * s}}, Rgb{200, 60, 50});
  return p;
}

// The title's own picture: the seaside at dusk, a little darker, with the
// game's title above the place of the title's buttons.
Picture TitleBack(int w, int h) {
  Picture p = SeaAndSky(w, h, true);
  for (uint32_t& c : p.px)
    c = Px({imagegen::R(c) * 0.8, imagegen::G(c) * 0.8, imagegen::B(c) * 0.85});
  if (!menu_pictures::Face::Get().face()) {
    fprintf(stderr, "imagegen: title_back: %s\n", menu_pictures::Face::Get().error().c_str());
    return Picture();
  }
  menu_pictures::TextStyle t;
  t.size = 52;
  t.bold = 1.2;
  t.spacing = 10;
  t.colour = {250, 244, 230};
  menu_pictures::DrawShadowedText(p, "潮騒の町", t, w / 2.0, 78, 3);
  return p;
}

// A standing girl in a sailor-style dress, on a transparent ground.
Picture Girl(int w, int h, bool flat) {
  Picture p(w, h);
  const double cx = w / 2.0, s = h / 520.0;
  Rgb hair{90, 50, 40}, skin{252, 222, 200}, dress{40, 80, 160}, collar{245, 245, 250}, ribbon{220, 50, 70},
      shoe{70, 45, 40};
  // Long hair behind the body.
  RoundRect(p, cx - 70 * s, 70 * s, cx + 70 * s, 300 * s, 40 * s, hair);
  // Legs, shoes.
  RoundRect(p, cx - 34 * s, 360 * s, cx - 12 * s, 490 * s, 8 * s, skin);
  RoundRect(p, cx + 12 * s, 360 * s, cx + 34 * s, 490 * s, 8 * s, skin);
  Ellipse(p, cx - 24 * s, 495 * s, 20 * s, 11 * s, shoe);
  Ellipse(p, cx + 24 * s, 495 * s, 20 * s, 11 * s, shoe);
  // Dress: a trapezoid skirt and the upper body.
  Polygon(p, {{cx - 52 * s, 200 * s}, {cx + 52 * s, 200 * s}, {cx + 95 * s, 380 * s}, {cx - 95 * s, 380 * s}}, dress);
  RoundRect(p, cx - 55 * s, 150 * s, cx + 55 * s, 250 * s, 20 * s, dress);
  // Arms.
  Polygon(p, {{cx - 55 * s, 160 * s}, {cx - 38 * s, 165 * s}, {cx - 62 * s, 320 * s}, {cx - 80 * s, 315 * s}}, skin);
  Polygon(p, {{cx + 55 * s, 160 * s}, {cx + 38 * s, 165 * s}, {cx + 62 * s, 320 * s}, {cx + 80 * s, 315 * s}}, skin);
  RoundRect(p, cx - 62 * s, 150 * s, cx - 35 * s, 215 * s, 12 * s, dress);
  RoundRect(p, cx + 35 * s, 150 * s, cx + 62 * s, 215 * s, 12 * s, dress);
  // Collar and ribbon.
  Polygon(p, {{cx - 50 * s, 150 * s}, {cx + 50 * s, 150 * s}, {cx, 215 * s}}, collar);
  Polygon(p, {{cx - 28 * s, 170 * s}, {cx + 28 * s, 170 * s}, {cx, 200 * s}}, dress);
  Polygon(p, {{cx, 200 * s}, {cx - 22 * s, 188 * s}, {cx - 22 * s, 215 * s}}, ribbon);
  Polygon(p, {{cx, 200 * s}, {cx + 22 * s, 188 * s}, {cx + 22 * s, 215 * s}}, ribbon);
  // Neck, head, fringe, eyes, mouth.
  RoundRect(p, cx - 12 * s, 125 * s, cx + 12 * s, 160 * s, 4 * s, skin);
  Ellipse(p, cx, 90 * s, 50 * s, 56 * s, skin);
  Shape(
      p, cx - 60 * s, 25 * s, cx + 60 * s, 90 * s,
      [=](double x, double y) {
        double dx = (x - cx) / (58 * s), dy = (y - 85 * s) / (60 * s);
        bool cap = dx * dx + dy * dy <= 1 && y < 85 * s;
        double fringe = 62 * s + 8 * s * std::abs(std::sin((x - cx) / (9 * s)));
        return cap && (y < fringe || std::abs(x - cx) > 44 * s);
      },
      hair);
  Rgb eye{60, 90, 140};
  Ellipse(p, cx - 19 * s, 94 * s, 7 * s, 10 * s, eye);
  Ellipse(p, cx + 19 * s, 94 * s, 7 * s, 10 * s, eye);
  if (!flat) {
    Ellipse(p, cx - 17 * s, 91 * s, 2.5 * s, 3 * s, Rgb{255, 255, 255});
    Ellipse(p, cx + 21 * s, 91 * s, 2.5 * s, 3 * s, Rgb{255, 255, 255});
    Ellipse(p, cx - 30 * s, 110 * s, 8 * s, 4 * s, Rgb{250, 160, 160}, 0.5);
    Ellipse(p, cx + 30 * s, 110 * s, 8 * s, 4 * s, Rgb{250, 160, 160}, 0.5);
  }
  Ellipse(p, cx, 120 * s, 7 * s, 3 * s, Rgb{200, 90, 90});
  // Hair ribbon.
  Ellipse(p, cx + 42 * s, 48 * s, 14 * s, 9 * s, ribbon);
  if (flat) {
    // A palette picture: edges keep their alpha, colours snap to the figure's own.
    const Rgb all[] = {hair, skin, dress, collar, ribbon, shoe, eye, {200, 90, 90}};
    for (uint32_t& c : p.px) {
      if (imagegen::A(c) == 0) continue;
      const Rgb* best = &all[0];
      double bd = 1e18;
      for (const Rgb& k : all) {
        double d =
            std::pow(k.r - imagegen::R(c), 2) + std::pow(k.g - imagegen::G(c), 2) + std::pow(k.b - imagegen::B(c), 2);
        if (d < bd) bd = d, best = &k;
      }
      c = Px(*best, imagegen::A(c));
    }
  }
  return p;
}

// The name plate: a rounded, half-transparent dark blue plate with a light rim.
Picture NamePlate(int w, int h) {
  Picture p(w, h);
  RoundRect(p, 0, 0, w - 1, h - 1, h * 0.35, Rgb{230, 240, 255});
  Picture inner(w, h);
  RoundRect(inner, 2, 2, w - 3, h - 3, h * 0.3, Rgb{20, 40, 90});
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t in = inner.At(x, y);
      if (!imagegen::A(in)) continue;
      double t = static_cast<double>(y) / h;
      Rgb c = Mix(Rgb{40, 70, 140}, Rgb{15, 30, 70}, t);
      double cover = imagegen::A(in) / 255.0;
      uint32_t& d = p.At(x, y);
      // The plate's body lets the scene show through.
      double a = cover * 0.78 + (1 - cover) * imagegen::A(d) / 255.0;
      Rgb mixed = Mix(Rgb{static_cast<double>(imagegen::R(d)), static_cast<double>(imagegen::G(d)),
                          static_cast<double>(imagegen::B(d))},
                      c, cover);
      d = Px(mixed, static_cast<int>(std::lround(a * 255)));
    }
  return p;
}

// The message cell: a small tile of waves in two blues.
Picture MessageCell(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double v = std::sin((x + 6 * std::sin(y * 2 * kPi / h)) * 2 * kPi / w * 2);
      p.At(x, y) = Px(Mix(Rgb{20, 50, 110}, Rgb{60, 130, 200}, 0.5 + 0.5 * v));
    }
  return p;
}

// The name cell: palette stripes fading from blue to deep sea green.
IndexedPicture NameCell(int w, int h) {
  IndexedPicture q(w, h);
  for (int i = 0; i < 256; i++) q.palette[i] = Px(Mix(Rgb{25, 45, 100}, Rgb{30, 120, 120}, i / 255.0)) & 0xFFFFFFu;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      q.At(x, y) = static_cast<uint8_t>(std::clamp(x * 255 / std::max(1, w - 1) + (y % 4 == 0 ? 20 : 0), 1, 255));
  return q;
}

// A shell on the sand, as a small framed close-up: 8-bit pictures are drawn
// opaque once the layer loads them, so the sand and the frame fill every
// pixel. Indices: 0 and 1 the frame, 16..79 the sand (dark to light),
// 96..159 the shell (rib shadow to rim light), 160..191 its shadow.
IndexedPicture Shell(int w, int h) {
  IndexedPicture q(w, h);
  q.palette[0] = 0x3A2A20;
  q.palette[1] = 0xE8D8B8;
  for (int i = 0; i < 64; i++) {
    q.palette[16 + i] = Px(Mix(Rgb{176, 140, 96}, Rgb{236, 212, 164}, i / 63.0)) & 0xFFFFFFu;
    q.palette[96 + i] = Px(Mix(Rgb{140, 78, 64}, Rgb{250, 222, 204}, i / 63.0)) & 0xFFFFFFu;
  }
  for (int i = 0; i < 32; i++) q.palette[160 + i] = Px(Mix(Rgb{112, 88, 62}, Rgb{150, 120, 84}, i / 31.0)) & 0xFFFFFFu;
  const double cx = (w - 1) / 2.0, cy = h * 0.78, radius = std::min(w * 0.36, h * 0.62);
  // Inside the fan: its scalloped edge has one lobe a rib.
  auto inFan = [&](double x, double y, double* rib, double* out) {
    double dx = x - cx, dy = cy - y;
    double r = std::hypot(dx, dy), a = std::atan2(dy, dx);
    if (a < 0.2 || a > kPi - 0.2) return false;
    double edge = radius * (0.94 + 0.06 * std::fabs(std::cos(a * 9)));
    if (r > edge) return false;
    if (rib) *rib = 0.5 + 0.5 * std::cos(a * 18);
    if (out) *out = r / edge;
    return true;
  };
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t& v = q.At(x, y);
      const int border = std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y));
      if (border < 2) { v = 0; continue; }
      if (border < 3) { v = 1; continue; }
      double rib = 0, out = 0;
      const bool hinge = std::fabs(x - cx) < radius * 0.22 && y >= cy - radius * 0.16 && y <= cy + radius * 0.08;
      if (inFan(x, y, &rib, &out) || hinge) {
        const double light = hinge ? 0.45 : std::clamp(0.25 + 0.45 * rib + 0.3 * out, 0.0, 1.0);
        v = static_cast<uint8_t>(96 + std::lround(light * 63));
      } else if (inFan(x - 4, y - 3, nullptr, nullptr)) {
        v = static_cast<uint8_t>(160 + std::lround(Noise(x, y, 5) * 31));
      } else {
        // The sand: lighter towards the top left, with grains.
        const double t = 0.75 - 0.35 * (x + y) / static_cast<double>(w + h) + 0.25 * (Noise(x, y, 3) - 0.5);
        v = static_cast<uint8_t>(16 + std::lround(std::clamp(t, 0.0, 1.0) * 63));
      }
    }
  return q;
}

// Rule masks: the levels 0..255 are the order in which pixels change.
IndexedPicture MaskRadial(int w, int h) {
  IndexedPicture q(w, h);
  for (int i = 0; i < 256; i++) q.palette[i] = static_cast<uint32_t>(i) * 0x010101u;
  double cx = w / 2.0, cy = h / 2.0, rmax = std::hypot(cx, cy);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double r = std::hypot(x - cx, y - cy) / rmax;
      double a = std::atan2(y - cy, x - cx);
      double v = std::clamp(r * 0.85 + 0.15 * (0.5 + 0.5 * std::sin(5 * a)), 0.0, 1.0);
      q.At(x, y) = static_cast<uint8_t>(std::lround(v * 255));
    }
  return q;
}
IndexedPicture MaskBlinds(int w, int h) {
  IndexedPicture q(w, h);
  for (int i = 0; i < 256; i++) q.palette[i] = static_cast<uint32_t>(i) * 0x010101u;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double d = (x + y) / static_cast<double>(w + h);  // diagonal sweep
      double band = std::fmod((x - y + 4 * h) / 40.0, 1.0);
      q.At(x, y) = static_cast<uint8_t>(std::lround(std::clamp(d * 0.6 + band * 0.4, 0.0, 1.0) * 255));
    }
  return q;
}

// Waves (kind 1): frame 0 the sea, later frames foam crests that move along.
std::vector<Picture> Waves(int w, int h, int frames) {
  std::vector<Picture> out;
  Picture base(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double t = static_cast<double>(y) / h;
      base.At(x, y) = Px(Mix(Rgb{40, 130, 180}, Rgb{15, 60, 110}, t));
    }
  out.push_back(base);
  for (int k = 1; k < frames; k++) {
    Picture f(w, h);
    double phase = 2 * kPi * (k - 1) / (frames - 1);
    // Wavy crest lines, one every 30 rows, whose foam swells and moves along.
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        double a = 0;
        for (int b = 0; b * 30 < h; b++) {
          double yc = 15 + 30 * b + 5 * std::sin(x * 2 * kPi / 100 + phase + b);
          double line = Smooth(3.5, 0.5, std::abs(y - yc));
          double swell = 0.5 + 0.5 * std::sin(x * 2 * kPi / 60 - 2 * phase + 1.7 * b);
          a = std::max(a, line * swell);
        }
        f.At(x, y) = a > 0.02 ? Px(Rgb{235, 250, 255}, static_cast<int>(std::lround(a * 255))) : 0;
      }
    out.push_back(f);
  }
  return out;
}

// A seagull (kind 3) beating its wings.
std::vector<Picture> Gull(int w, int h, int frames) {
  std::vector<Picture> out;
  for (int k = 0; k < frames; k++) {
    Picture f(w, h);
    double lift = std::sin(2 * kPi * k / frames);
    double cx = w / 2.0, cy = h / 2.0;
    double tipY = cy - lift * h * 0.35;
    Rgb white{250, 250, 250}, grey{120, 130, 140};
    Polygon(f,
            {{cx - 4, cy},
             {cx - w * 0.25, cy - lift * h * 0.2 - 3},
             {cx - w * 0.47, tipY},
             {cx - w * 0.25, cy - lift * h * 0.2 + 4}},
            grey);
    Polygon(f,
            {{cx + 4, cy},
             {cx + w * 0.25, cy - lift * h * 0.2 - 3},
             {cx + w * 0.47, tipY},
             {cx + w * 0.25, cy - lift * h * 0.2 + 4}},
            grey);
    Ellipse(f, cx, cy + 2, w * 0.12, h * 0.09, white);
    Ellipse(f, cx + w * 0.12, cy - 1, w * 0.05, h * 0.06, white);
    Polygon(f, {{cx + w * 0.16, cy - 2}, {cx + w * 0.22, cy}, {cx + w * 0.16, cy + 1}}, Rgb{240, 180, 40});
    out.push_back(f);
  }
  return out;
}

// A face (kind 2): the base picture, eye frames (blink), mouth frames (lip
// sync) and a hairpin whose sparkle keeps its area in the base.
Bytes Face(int w, int h) {
  auto paint = [&](double eyeOpen, double mouthOpen, bool sparkle) {
    Picture p(w, h);
    double cx = w / 2.0;
    Rgb hair{60, 40, 70}, skin{252, 224, 205};
    RoundRect(p, cx - 88, 30, cx + 88, h - 1, 50, hair);
    Ellipse(p, cx, h * 0.5, 72, 88, skin);
    Shape(
        p, cx - 90, 10, cx + 90, h * 0.45,
        [=](double x, double y) {
          double dx = (x - cx) / 86, dy = (y - h * 0.45) / 100;
          return dx * dx + dy * dy <= 1 && y < 70 + 10 * std::abs(std::sin((x - cx) / 11));
        },
        hair);
    for (int side : {-1, 1}) {
      double ex = cx + side * 28, ey = h * 0.47;
      if (eyeOpen > 0.1) {
        Ellipse(p, ex, ey, 10, 13 * eyeOpen, Rgb{50, 110, 90});
        Ellipse(p, ex + 2, ey - 4 * eyeOpen, 3, 3.5 * eyeOpen, Rgb{255, 255, 255});
      }
      RoundRect(p, ex - 12, ey - 13 * std::max(eyeOpen, 0.15) - 2, ex + 12, ey - 13 * std::max(eyeOpen, 0.15) + 1, 1,
                Rgb{40, 25, 30});
    }
    Ellipse(p, cx, h * 0.69, 9, 2 + 7 * mouthOpen, Rgb{190, 80, 90});
    Ellipse(p, cx + 52, 52, 12, 12, Rgb{240, 200, 60});
    if (sparkle) {
      Polygon(p,
              {{cx + 52, 34},
               {cx + 55, 49},
               {cx + 70, 52},
               {cx + 55, 55},
               {cx + 52, 70},
               {cx + 49, 55},
               {cx + 34, 52},
               {cx + 49, 49}},
              Rgb{255, 255, 230});
    }
    return p;
  };
  const int ex = static_cast<int>(w / 2.0 - 44), ey = static_cast<int>(h * 0.47 - 20), ew = 88, eh = 40;
  const int mx = static_cast<int>(w / 2.0 - 16), my = static_cast<int>(h * 0.69 - 12), mw = 32, mh = 24;
  const int sx = static_cast<int>(w / 2.0 + 32), sy = 32, sw = 40, sh = 40;
  std::vector<imagegen::Part> parts;
  parts.push_back({0, 0, 0, paint(1, 0, false)});
  for (double e : {1.0, 0.45, 0.0}) parts.push_back({ex, ey, 1, paint(e, 0, false).Crop(ex, ey, ew, eh)});
  for (double m : {0.0, 0.5, 1.0}) parts.push_back({mx, my, 2, paint(1, m, false).Crop(mx, my, mw, mh)});
  parts.push_back({sx, sy, 3, paint(1, 0, true).Crop(sx, sy, sw, sh)});
  std::vector<imagegen::Animation> anims = {
      {0, {0}},           // the base
      {1, {0, 2, 3, 2}},  // blink: resting eyes, half, closed, half
      {2, {0, 5, 6, 5}},  // lip sync: resting mouth, half, open, half
      {0, {0, 7}},        // the hairpin's sparkle
  };
  return imagegen::WriteAbmParts(parts, 4, anims);
}

bool WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return out.good();
}

// The file of one recipe line, or an empty result with a message.
Bytes Make(const std::string& format, int w, int h, const std::string& painter, int frames, std::string* error) {
  auto picture = [&]() -> Picture {
    // The menu screens' pictures (logos, questions).
    if (Picture menu = menu_pictures::Paint(painter, w, h); menu.w) return menu;
    if (Picture config = config_pictures::Paint(painter, w, h); config.w) return config;
    if (Picture window = window_pictures::Paint(painter, w, h); window.w) return window;
    if (Picture gallery = gallery_pictures::Paint(painter, w, h, SeaAndSky, Lighthouse); gallery.w) return gallery;
    if (Picture save = save_pictures::Paint(painter, w, h); save.w) return save;
    if (Picture music = music_pictures::Paint(painter, w, h); music.w) return music;
    if (Picture layer = layer_pictures::Paint(painter, w, h); layer.w) return layer;
    if (Picture log = log_pictures::Paint(painter, w, h); log.w) return log;
    if (painter == "sea_day") return SeaAndSky(w, h, false);
    if (painter == "sea_dusk") return SeaAndSky(w, h, true);
    if (painter == "lighthouse") return Lighthouse(w, h);
    if (painter == "title_back") return TitleBack(w, h);
    if (painter == "girl") return Girl(w, h, false);
    if (painter == "girl_flat") return Girl(w, h, true);
    if (painter == "name_plate") return NamePlate(w, h);
    if (painter == "msg_cell") return MessageCell(w, h);
    return Picture();
  };
  auto indexed = [&]() -> IndexedPicture {
    if (painter == "name_cell") return NameCell(w, h);
    if (painter == "shell") return Shell(w, h);
    if (painter == "mask_radial") return MaskRadial(w, h);
    if (painter == "mask_blinds") return MaskBlinds(w, h);
    return IndexedPicture();
  };
  auto frameSet = [&]() -> std::vector<Picture> {
    if (painter == "waves") return Waves(w, h, frames);
    if (painter == "gull") return Gull(w, h, frames);
    return {};
  };
  Bytes out;
  if (format == "bmp24") {
    Picture p = picture();
    if (p.w) out = imagegen::WriteBmp24(p);
  } else if (format == "abm32") {
    Picture p = picture();
    if (p.w) out = imagegen::WriteAbm32(p);
  } else if (format == "abm-8") {
    Picture p = picture();
    if (p.w) out = imagegen::WriteAbmPal(imagegen::Quantize(p));
  } else if (format == "bmp8" || format == "msk") {
    IndexedPicture q = indexed();
    if (q.w) out = imagegen::WriteBmp8(q);
  } else if (format == "abm1" || format == "abm3") {
    std::vector<Picture> f = frameSet();
    std::vector<uint16_t> cells;
    // Kind 1 loops over the overlay frames, kind 3 over every frame.
    for (int k = format == "abm1" ? 1 : 0; k < static_cast<int>(f.size()); k++)
      cells.push_back(static_cast<uint16_t>(k));
    std::vector<imagegen::Animation> anims = {{0, cells}};
    // Kind 3 has a second animation (a second track): the first frame held,
    // the gull gliding with its wings level, which the script switches to.
    if (format == "abm3") anims.push_back({0, {0}});
    if (!f.empty())
      out = imagegen::WriteAbmAnim(format == "abm1" ? 1 : 3, f, static_cast<int>(anims.size()), anims);
  } else if (format == "abm2" && painter == "face") {
    out = Face(w, h);
  } else {
    *error = "unknown format " + format;
    return out;
  }
  if (out.empty()) *error = "painter " + painter + " cannot make " + format;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: imagegen RECIPE OUTDIR\n");
    return 2;
  }
  std::ifstream recipe(argv[1]);
  if (!recipe) {
    fprintf(stderr, "imagegen: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string line;
  int lineNo = 0;
  while (std::getline(recipe, line)) {
    lineNo++;
    line = line.substr(0, line.find('#'));
    std::istringstream in(line);
    std::string name, place, format, painter;
    int w = 0, h = 0, frames = 1;
    if (!(in >> name)) continue;
    if (!(in >> place >> format >> w >> h >> painter) || w <= 0 || h <= 0) {
      fprintf(stderr, "imagegen: %s:%d: expected NAME PLACE FORMAT WIDTH HEIGHT PAINTER [FRAMES]\n", argv[1], lineNo);
      return 1;
    }
    in >> frames;
    std::string error;
    Bytes data = Make(format, w, h, painter, std::max(frames, 2), &error);
    if (data.empty()) {
      fprintf(stderr, "imagegen: %s:%d: %s\n", argv[1], lineNo, error.c_str());
      return 1;
    }
    std::string path = std::string(argv[2]) + "/" + name;
    if (!WriteFile(path, data)) {
      fprintf(stderr, "imagegen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
