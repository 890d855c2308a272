// The galleries' pictures of the sample game: the CG gallery's and the
// scene replay's backgrounds (frames for the nine thumbnails), the chip of
// page tabs and the return button, the thumbnail sheets of the game's
// pictures, the locked cell, and a tall event picture (a moonlit night over
// the sea) that the viewer scrolls. In the style of the menu pictures: deep
// sea blue panels with light rims and a Japanese gothic face.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/imagegen/image_write.h"
#include "tools/imagegen/menu_pictures.h"

namespace gallery_pictures {

using imagegen::Argb;
using imagegen::Picture;
using menu_pictures::Blend;
using menu_pictures::Colour;
using menu_pictures::FillRoundRect;
using menu_pictures::Over;
using menu_pictures::StrokeRoundRect;
using menu_pictures::TextStyle;

// The game's painter of its sea pictures (dusk or day), for thumbnails.
using SeaPainter = Picture (*)(int w, int h, bool dusk);
// The game's painter of a picture of the given size (the lighthouse).
using PicturePainter = Picture (*)(int w, int h);

// Where the nine thumbnails lie on the gallery screens.
inline int ThumbX(int k) { return 95 + (k % 3) * 195; }
inline int ThumbY(int k) { return k / 3 == 0 ? 95 : k / 3 == 1 ? 239 : 382; }

// A moonlit night over the sea, any size: stars above, the moon in the upper
// part, its path of light on the water below. The story shows the tall
// picture from its row 200, so the moon and the horizon lie between rows 200
// and 630: on the screen both stand above the message window (from y 430).
inline Picture MoonNight(int w, int h) {
  Picture p(w, h);
  const double horizon = h * 0.42;
  const double mx = w * 0.62, my = h * 0.24, mr = std::min(w, h) * 0.07;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      Colour c;
      if (y < horizon) {
        c = Blend({6, 10, 36}, {40, 58, 110}, y / horizon);
        double glow = std::exp(-std::hypot(x - mx, y - my) / (mr * 4));
        c = Blend(c, {150, 170, 210}, glow * 0.6);
        uint32_t hsh = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
        if ((hsh & 1023) == 7 && y < horizon * 0.8) c = Blend(c, {255, 255, 240}, 0.9);
      } else {
        double t = (y - horizon) / (h - horizon);
        c = Blend({30, 44, 90}, {4, 8, 28}, t);
        // The moon's path: bright ripples under the moon, narrowing far off.
        double spread = mr * (1.2 + 5 * t);
        uint32_t hsh = static_cast<uint32_t>(x) * 2246822519u ^ static_cast<uint32_t>(y) * 3266489917u;
        double sparkle = ((hsh >> 7) & 255) / 255.0;
        double ripple = 0.45 + 0.35 * std::sin((y - horizon) * (0.9 - 0.3 * t) + std::sin(x * 0.03) * 1.5) +
                        0.2 * sparkle;
        double path = std::exp(-std::pow((x - mx) / spread, 2)) * ripple;
        c = Blend(c, {220, 226, 240}, path * 0.7);
      }
      p.At(x, y) = Argb(255, static_cast<int>(c.r), static_cast<int>(c.g), static_cast<int>(c.b));
    }
  for (int y = static_cast<int>(my - mr - 2); y <= static_cast<int>(my + mr + 2); y++)
    for (int x = static_cast<int>(mx - mr - 2); x <= static_cast<int>(mx + mr + 2); x++) {
      if (x < 0 || y < 0 || x >= w || y >= h) continue;
      double d = std::hypot(x + 0.5 - mx, y + 0.5 - my);
      double a = std::clamp(mr - d + 0.5, 0.0, 1.0);
      if (a > 0) Over(p.At(x, y), Blend({255, 250, 226}, {226, 222, 200}, (y - my + mr) / (2 * mr)), a);
    }
  return p;
}

// A gallery screen: the night-blue ground, the title in the top left, the
// frames of the nine thumbnails and a footer line.
inline Picture Back(const std::string& title, const std::string& hint) {
  Picture p(800, 600);
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) {
      Colour c = Blend({20, 36, 72}, {6, 12, 32}, y / 600.0);
      if (std::sin(x * 0.02 + y * 0.05) * std::sin(y * 0.011) > 0.92) c = Blend(c, {60, 96, 150}, 0.3);
      p.At(x, y) = Argb(255, static_cast<int>(c.r), static_cast<int>(c.g), static_cast<int>(c.b));
    }
  // A panel behind the thumbnails.
  FillRoundRect(p, 70.5, 72.5, 669.5, 524.5, 16, {34, 58, 104}, {14, 28, 62}, 0.7);
  StrokeRoundRect(p, 70.5, 72.5, 669.5, 524.5, 16, 2, {150, 180, 225}, 0.8);
  for (int k = 0; k < 9; k++) {
    double x = ThumbX(k), y = ThumbY(k);
    FillRoundRect(p, x - 5.5, y - 5.5, x + 165.5, y + 125.5, 6, {8, 16, 40}, {4, 8, 24});
    StrokeRoundRect(p, x - 5.5, y - 5.5, x + 165.5, y + 125.5, 6, 1.5, {190, 210, 240}, 0.9);
  }
  TextStyle t;
  t.size = 26;
  t.bold = 0.6;
  t.spacing = 2;
  t.colour = {238, 242, 250};
  menu_pictures::DrawShadowedText(p, title, t, 140, 44);
  TextStyle h;
  h.size = 15;
  h.colour = {170, 190, 220};
  menu_pictures::DrawTextCentred(p, hint, h, 370, 556);
  return p;
}

// The looks of the buttons of the chip: the colours of a tab or a button.
struct Look {
  Colour top, bottom, rim, label;
};
const Look kNormal{{78, 112, 168}, {44, 70, 122}, {176, 198, 232}, {232, 238, 248}};
const Look kHover{{120, 186, 240}, {60, 124, 200}, {255, 255, 255}, {255, 255, 255}};
const Look kPressed{{230, 200, 120}, {180, 140, 70}, {255, 240, 200}, {40, 30, 10}};

// The CG gallery's album tabs (70 x 88 buttons, the tab inside): album k's
// tab in a look, its button's corner at (x, y).
inline void AlbumTab(Picture& p, double x, double y, int k, const Look& look) {
  FillRoundRect(p, x + 6.5, y + 8.5, x + 62.5, y + 80.5, 10, look.top, look.bottom);
  StrokeRoundRect(p, x + 6.5, y + 8.5, x + 62.5, y + 80.5, 10, 1.5, look.rim);
  TextStyle n;
  n.size = 30;
  n.bold = 0.6;
  n.colour = look.label;
  menu_pictures::DrawTextCentred(p, k == 0 ? "１" : "２", n, x + 34.5, static_cast<int>(y + 56));
}

// The tabs painted into each album's background at the album buttons'
// places (0, 70) and (0, 164): the album of the page lit, the other dim. The
// chip adds the hover and pressed looks over them.
inline void AlbumTabs(Picture& p, int current) {
  for (int k = 0; k < 2; k++) AlbumTab(p, 0, 70 + 94 * k, k, k == current ? kPressed : kNormal);
}

// The chip: the two album tabs' hover looks at (70, 88k) and pressed looks at
// (140, 88k) (their normal looks are the backgrounds' own); ten page tabs
// (32x32) normal at y 256, hover at 224, pressed at 192; the return button
// (72x24) at (216, 120/144/168).
inline Picture Chip() {
  Picture p(376, 288);
  for (int k = 0; k < 2; k++) {
    AlbumTab(p, 70, 88 * k, k, kHover);
    AlbumTab(p, 140, 88 * k, k, kPressed);
  }
  const Look looks[3] = {kPressed, kHover, kNormal};  // y 192, 224, 256
  for (int k = 0; k < 10; k++)
    for (int l = 0; l < 3; l++) {
      const Look& look = looks[l];
      double x0 = 32 * k + 2.5, y0 = 192 + 32 * l + 2.5;
      FillRoundRect(p, x0, y0, x0 + 27, y0 + 27, 13.5, look.top, look.bottom);
      StrokeRoundRect(p, x0, y0, x0 + 27, y0 + 27, 13.5, 1.5, look.rim);
      TextStyle n;
      n.size = 16;
      n.bold = 0.4;
      n.colour = look.label;
      menu_pictures::DrawTextCentred(p, std::to_string(k + 1), n, 32 * k + 16, 192 + 32 * l + 22);
    }
  const Look ret[3] = {kNormal, kHover, {{36, 60, 108}, {52, 88, 148}, {150, 176, 214}, {214, 224, 240}}};
  for (int l = 0; l < 3; l++) {
    double x0 = 216.5, y0 = 120 + 24 * l + 0.5;
    FillRoundRect(p, x0, y0, x0 + 71, y0 + 23, 8, ret[l].top, ret[l].bottom);
    StrokeRoundRect(p, x0, y0, x0 + 71, y0 + 23, 8, 1.4, ret[l].rim);
    TextStyle label;
    label.size = 15;
    label.bold = 0.3;
    label.colour = ret[l].label;
    menu_pictures::DrawTextCentred(p, "もどる", label, 252 + (l == 2 ? 1 : 0), 120 + 24 * l + 18 + (l == 2 ? 1 : 0));
  }
  return p;
}

// The locked cell: a dark panel with a closed shell and a question mark.
inline Picture Locked(int w, int h) {
  Picture p(w, h);
  FillRoundRect(p, 0.5, 0.5, w - 0.5, h - 0.5, 4, {40, 48, 70}, {18, 22, 38});
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if ((x + y) % 12 == 0) Over(p.At(x, y), {70, 84, 120}, 0.35);
  TextStyle q;
  q.size = 48;
  q.bold = 1;
  q.colour = {150, 166, 200};
  menu_pictures::DrawShadowedText(p, "？", q, w / 2.0, h / 2 + 18);
  return p;
}

// A thumbnail sheet: 3 x 3 cells of 160x120, the first ones from the given
// pictures, the rest dark.
inline Picture Sheet(const std::vector<Picture>& thumbs) {
  Picture p(480, 360, Argb(255, 8, 12, 28));
  for (size_t k = 0; k < thumbs.size() && k < 9; k++) {
    const Picture& t = thumbs[k];
    int ox = 160 * static_cast<int>(k % 3), oy = 120 * static_cast<int>(k / 3);
    for (int y = 0; y < 120 && y < t.h; y++)
      for (int x = 0; x < 160 && x < t.w; x++) p.At(ox + x, oy + y) = t.At(x, y) | 0xFF000000u;
  }
  return p;
}

// A thumbnail of a picture with a caption band along its bottom.
inline Picture Captioned(Picture t, const std::string& caption) {
  for (int y = t.h - 22; y < t.h; y++)
    for (int x = 0; x < t.w; x++) Over(t.At(x, y), {0, 0, 16}, 0.55);
  TextStyle c;
  c.size = 13;
  c.colour = {240, 244, 252};
  menu_pictures::DrawTextCentred(t, caption, c, t.w / 2.0, t.h - 6);
  return t;
}

// The picture of a painter of this file; an empty picture for other names.
inline Picture Paint(const std::string& painter, int w, int h, SeaPainter sea, PicturePainter lighthouse) {
  if (painter == "moon_night") return MoonNight(w, h);
  if (painter.rfind("gal_", 0) != 0) return Picture();
  if (!menu_pictures::Face::Get().face()) {
    fprintf(stderr, "imagegen: %s: %s\n", painter.c_str(), menu_pictures::Face::Get().error().c_str());
    return Picture();
  }
  Picture p;
  if (painter == "gal_back_cg" || painter == "gal_back_cg1") {
    p = Back("ＣＧモード", "サムネイルを選ぶと、絵を大きく見られます　左のつまみでアルバムを替えます");
    AlbumTabs(p, painter == "gal_back_cg" ? 0 : 1);
  }
  if (painter == "gal_back_hm") p = Back("回想モード", "見たことのある場面を、もう一度見られます");
  if (painter == "gal_chip") p = Chip();
  if (painter == "gal_locked") p = Locked(w, h);
  // The CG album 0: the seaside at dusk (with its morning) and the moonlit
  // night; album 1: the lighthouse in the morning.
  if (painter == "gal_sheet_cg") p = Sheet({sea(160, 120, true), MoonNight(160, 120)});
  if (painter == "gal_sheet_cg1") p = Sheet({lighthouse(160, 120)});
  // The replay album: the seaside dream, the letter in the bottle, the dream
  // in the rain.
  if (painter == "gal_sheet_hm")
    p = Sheet({Captioned(sea(160, 120, true), "夢の浜辺"), Captioned(sea(160, 120, true), "瓶の手紙"),
               Captioned(MoonNight(160, 120), "雨の夢")});
  if (p.w != w || p.h != h) return Picture();
  return p;
}

}  // namespace gallery_pictures
