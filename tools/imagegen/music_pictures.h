// The pictures of the music room and the endings list of the sample game,
// in the look of the menu screens' pictures: the room's background, the
// chip with the looks of its play-mode switches, stop and return buttons,
// the sheet with the looks of its nine track buttons, and the background of
// the endings list (light, for the list's black text).
#pragma once

#include <cmath>
#include <string>

#include "tools/imagegen/image_write.h"
#include "tools/imagegen/menu_pictures.h"

namespace music_pictures {

using imagegen::Argb;
using imagegen::Picture;
using menu_pictures::Colour;

// The music room's tracks, in the order of their buttons.
inline const char* const kTrackTitles[9] = {
    "夕凪のテーマ", "港町の散歩道", "朝の浜辺", "灯の想い", "硝子の瓶", "夜の波音", "潮風の祭り", "遠い約束", "夜明けへ",
};

// The look of a button: normal, under the pointer, pressed (also the look
// of a switch that is on and of the track that plays).
struct Look {
  Colour top, bottom, rim, label;
  double opacity;
  int shift;
};
inline const Look kLooks[3] = {
    {{52, 84, 140}, {26, 46, 92}, {150, 176, 220}, {228, 236, 248}, 0.88, 0},
    {{104, 168, 232}, {52, 108, 186}, {255, 255, 255}, {255, 255, 255}, 0.94, 0},
    {{140, 104, 40}, {96, 66, 24}, {250, 220, 140}, {255, 244, 214}, 0.96, 1},
};

inline void Fill(Picture& p, int x0, int y0, int x1, int y1, Colour c) {
  for (int y = std::max(0, y0); y < std::min(p.h, y1); y++)
    for (int x = std::max(0, x0); x < std::min(p.w, x1); x++)
      p.At(x, y) = Argb(255, (int)c.r, (int)c.g, (int)c.b);
}

// A small eighth note with its stem and flag, its head centred at (cx, cy).
inline void Note(Picture& p, double cx, double cy, double size, Colour c, double opacity = 1) {
  for (int y = (int)(cy - size * 2.6); y <= (int)(cy + size); y++)
    for (int x = (int)(cx - size * 1.4); x <= (int)(cx + size * 2.4); x++) {
      if (x < 0 || y < 0 || x >= p.w || y >= p.h) continue;
      int hits = 0;
      for (int s = 0; s < 16; s++) {
        double sx = x + (s % 4 + 0.5) / 4 - cx, sy = y + (s / 4 + 0.5) / 4 - cy;
        double rx = sx * 0.9 + sy * 0.45, ry = -sx * 0.45 + sy * 0.9;  // a tilted head
        bool head = rx * rx / (size * size * 1.2) + ry * ry / (size * size * 0.6) <= 1;
        bool stem = sx >= size * 0.8 && sx <= size * 1.15 && sy <= 0 && sy >= -size * 2.6;
        bool flag = sx >= size * 1.0 && sx <= size * 2.2 && sy >= -size * 2.6 && sy <= -size * 2.6 + size * 0.5 +
                                                                                      (sx - size) * 0.6;
        hits += head || stem || flag;
      }
      if (hits) menu_pictures::Over(p.At(x, y), c, opacity * hits / 16.0);
    }
}

// The room: a night sea under stars, the title, a dark glass panel behind
// the tracks and soft wave lines at the bottom.
inline Picture RoomBackground(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      Colour c = menu_pictures::Blend({10, 18, 48}, {18, 64, 96}, (double)y / h);
      c = menu_pictures::Blend(c, {40, 60, 110}, 0.25 * std::exp(-std::pow((x - w * 0.7) / (w * 0.3), 2)));
      p.At(x, y) = Argb(255, (int)c.r, (int)c.g, (int)c.b);
    }
  for (int k = 0; k < 90; k++) {
    int x = (int)(std::fmod(k * 197.3, w)), y = (int)(std::fmod(k * 61.7, 100.0));
    double b = 0.3 + 0.7 * std::fmod(k * 0.37, 1.0);
    menu_pictures::Over(p.At(x, y), {230, 236, 255}, b);
  }
  for (int band = 0; band < 5; band++)
    for (int x = 0; x < w; x++) {
      double y = 540 + band * 12 + 4 * std::sin(x * 0.018 + band * 1.3);
      for (int dy = -1; dy <= 1; dy++) {
        int yy = (int)std::lround(y) + dy;
        if (yy >= 0 && yy < h) menu_pictures::Over(p.At(x, yy), {120, 180, 220}, (dy == 0 ? 0.22 : 0.08) * (1 - band * 0.15));
      }
    }
  menu_pictures::FillRoundRect(p, 44, 104, 773, 410, 18, {8, 16, 40}, {10, 26, 52}, 0.55);
  menu_pictures::StrokeRoundRect(p, 44, 104, 773, 410, 18, 1.5, {130, 170, 220}, 0.6);
  menu_pictures::TextStyle title;
  title.size = 34;
  title.bold = 0.8;
  title.spacing = 6;
  title.colour = {240, 244, 255};
  menu_pictures::DrawShadowedText(p, "音楽鑑賞", title, w / 2.0, 66, 2);
  menu_pictures::TextStyle sub;
  sub.size = 14;
  sub.spacing = 6;
  sub.colour = {200, 180, 120};
  menu_pictures::DrawTextCentred(p, "MUSIC ROOM", sub, w / 2.0, 90);
  Note(p, w / 2.0 - 120, 56, 6, {232, 200, 120}, 0.9);
  Note(p, w / 2.0 + 108, 56, 6, {232, 200, 120}, 0.9);
  return p;
}

// One button look of the chip: a rounded plate with its label and icon.
inline void ChipButton(Picture& p, int x, int y, int w, int h, const Look& l, const std::string& label, int icon) {
  const double x0 = x + 3.5, y0 = y + 3.5, x1 = x + w - 4.5, y1 = y + h - 4.5;
  menu_pictures::FillRoundRect(p, x0, y0, x1, y1, 12, l.top, l.bottom, l.opacity);
  menu_pictures::StrokeRoundRect(p, x0, y0, x1, y1, 12, 2, l.rim);
  menu_pictures::TextStyle t;
  t.size = 20;
  t.bold = 0.4;
  t.colour = l.label;
  const double cx = x + w / 2.0 + (icon ? 14 : 0) + l.shift, cy = y + h / 2.0 + l.shift;
  menu_pictures::DrawShadowedText(p, label, t, cx, (int)(cy + 7), 1);
  const double ix = cx - menu_pictures::TextWidth(label, t) / 2 - 22, iy = cy;
  auto over = [&](int px, int py) {
    if (px >= 0 && py >= 0 && px < p.w && py < p.h) menu_pictures::Over(p.At(px, py), l.label, 1);
  };
  for (int yy = (int)iy - 9; yy <= (int)iy + 9; yy++)
    for (int xx = (int)ix - 10; xx <= (int)ix + 10; xx++) {
      double dx = xx + 0.5 - ix, dy = yy + 0.5 - iy;
      bool in = false;
      if (icon == 1) in = std::abs(dx) <= 7 && std::abs(dy) <= 7;  // stop: a square
      if (icon == 2)                                                    // continuous: two triangles
        in = (dx >= -9 && dx <= 0 && std::abs(dy) <= (dx + 9) * 0.8) || (dx >= 0 && dx <= 9 && std::abs(dy) <= dx * 0.8);
      if (icon == 3) {  // repeat: a ring with an arrow head
        double r = std::hypot(dx, dy);
        in = (r >= 5 && r <= 8 && !(dx > 0 && dy < 0 && dy > -dx)) || (dx >= 2 && dx <= 9 && dy >= -8 && dy <= -2 && dx - 2 >= -dy - 8 + 6);
      }
      if (in) over(xx, yy);
    }
}

// bgmm_cp: stop at x 0, continuous at 184, repeat at 368 (184x64), return
// at 552 (208x72); normal, hover and pressed looks stacked downwards.
inline Picture Chip(int w, int h) {
  Picture p(w, h);
  for (int k = 0; k < 3; k++) {
    ChipButton(p, 0, 64 * k, 184, 64, kLooks[k], "停止", 1);
    ChipButton(p, 184, 64 * k, 184, 64, kLooks[k], "連続再生", 2);
    ChipButton(p, 368, 64 * k, 184, 64, kLooks[k], "リピート", 3);
    ChipButton(p, 552, 72 * k, 208, 72, kLooks[k], "戻る", 0);
  }
  return p;
}

// One track button: its number, its title and a note.
inline void TrackButton(Picture& p, int x, int y, int track, const Look& l) {
  const double x0 = x + 2.5, y0 = y + 3.5, x1 = x + 293.5, y1 = y + 44.5;
  menu_pictures::FillRoundRect(p, x0, y0, x1, y1, 10, l.top, l.bottom, l.opacity);
  menu_pictures::StrokeRoundRect(p, x0, y0, x1, y1, 10, 1.6, l.rim);
  char number[12];  // room for any int
  snprintf(number, sizeof number, "%02d", track + 1);
  menu_pictures::TextStyle n;
  n.size = 18;
  n.bold = 0.6;
  n.colour = {232, 200, 120};
  menu_pictures::DrawShadowedText(p, number, n, x + 30 + l.shift, y + 31 + l.shift, 1);
  menu_pictures::TextStyle t;
  t.size = 18;
  t.bold = 0.3;
  t.colour = l.label;
  const double width = menu_pictures::TextWidth(kTrackTitles[track], t);
  menu_pictures::DrawShadowedText(p, kTrackTitles[track], t, x + 58 + width / 2 + l.shift, y + 31 + l.shift, 1);
  Note(p, x + 268 + l.shift, y + 28 + l.shift, 4.5, l.label, l.shift ? 1.0 : 0.55);
}

// bgmm000: 296x48 looks; normal looks of tracks 0-3 at x 0, 4-7 at x 296
// (y 0, 48, 96, 144), track 8 at (0, 192); hover 240 and pressed 480 below.
inline Picture Tracks(int w, int h) {
  Picture p(w, h);
  for (int k = 0; k < 3; k++)
    for (int t = 0; t < 9; t++) {
      const int x = t < 4 || t == 8 ? 0 : 296, y = (t == 8 ? 192 : 48 * (t % 4)) + 240 * k;
      TrackButton(p, x, y, t, kLooks[k]);
    }
  return p;
}

// The endings list: a dawn sky over calm water, a sheet of paper on the
// left where the engine writes the rows, a shell and a moon on the right.
inline Picture EndingBackground(int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      Colour c = y < 420 ? menu_pictures::Blend({208, 222, 242}, {252, 236, 216}, y / 420.0)
                         : menu_pictures::Blend({200, 214, 230}, {140, 170, 204}, (y - 420) / 180.0);
      if (y >= 420 && std::sin(x * 0.045 + y * 0.7) * std::sin(y * 0.27) > 0.82) c = menu_pictures::Blend(c, {250, 252, 255}, 0.5);
      p.At(x, y) = Argb(255, (int)c.r, (int)c.g, (int)c.b);
    }
  menu_pictures::FillRoundRect(p, 24, 36, 470, 272, 14, {252, 248, 236}, {244, 236, 218}, 0.92);
  menu_pictures::StrokeRoundRect(p, 24, 36, 470, 272, 14, 1.5, {170, 150, 110}, 0.8);
  // The moon and the water's glitter under it.
  for (int y = 60; y < 220; y++)
    for (int x = 560; x < 720; x++) {
      double d = std::hypot(x + 0.5 - 640, y + 0.5 - 140);
      if (d < 46) menu_pictures::Over(p.At(x, y), {255, 246, 214}, std::clamp(46 - d, 0.0, 1.0));
      else if (d < 80) menu_pictures::Over(p.At(x, y), {255, 240, 200}, 0.25 * (80 - d) / 34);
    }
  for (int k = 0; k < 14; k++) {
    int y = 440 + k * 10, half = 60 - k * 3;
    for (int x = 640 - half; x < 640 + half; x++)
      if (std::sin(x * 0.3 + k) > 0.2) menu_pictures::Over(p.At(x, y), {255, 248, 220}, 0.5);
  }
  menu_pictures::TextStyle t;
  t.size = 16;
  t.spacing = 8;
  t.colour = {110, 100, 80};
  menu_pictures::DrawTextCentred(p, "ENDINGS", t, 640, 560);
  return p;
}

// The picture of a painter of this file; an empty picture for other names
// (and, with a message, when no Japanese font is found).
inline Picture Paint(const std::string& painter, int w, int h) {
  const bool ours = painter == "music_room" || painter == "music_chip" || painter == "music_tracks" ||
                    painter == "ending_list";
  if (!ours) return Picture();
  if (!menu_pictures::Face::Get().face()) {
    fprintf(stderr, "imagegen: %s: %s\n", painter.c_str(), menu_pictures::Face::Get().error().c_str());
    return Picture();
  }
  if (painter == "music_room") return RoomBackground(w, h);
  if (painter == "ending_list") return EndingBackground(w, h);
  // The sheets have their fixed layout.
  if (painter == "music_chip") return w == 760 && h == 216 ? Chip(w, h) : Picture();
  return w == 592 && h == 720 ? Tracks(w, h) : Picture();
}

}  // namespace music_pictures
