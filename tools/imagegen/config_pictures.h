// The settings screen's pictures of the sample game: the backgrounds of its
// two pages (the captions, the option labels and the slider grooves; the
// items themselves are drawn over them from the chip picture) and the chip
// picture with every item look, in the style of the yes/no questions.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/imagegen/image_write.h"
#include "tools/imagegen/menu_pictures.h"

namespace config_pictures {

using imagegen::Argb;
using imagegen::Picture;
using menu_pictures::Colour;
using menu_pictures::TextStyle;

// The looks of the yes/no buttons: normal, under the pointer, pressed.
struct Look {
  Colour top, bottom, rim, label;
};
inline const Look kLooks[3] = {
    {{78, 112, 168}, {44, 70, 122}, {176, 198, 232}, {232, 238, 248}},
    {{120, 186, 240}, {60, 124, 200}, {255, 255, 255}, {255, 255, 255}},
    {{36, 60, 108}, {52, 88, 148}, {150, 176, 214}, {214, 224, 240}},
};
// The mark of what is chosen.
constexpr Colour kGold{240, 206, 120};

// A disc (or a ring of the given width when width > 0), 4x4 samples.
inline void Disc(Picture& p, double cx, double cy, double r, Colour c, double opacity = 1, double width = 0) {
  for (int y = std::max(0, (int)(cy - r - 1)); y < std::min(p.h, (int)(cy + r + 2)); y++)
    for (int x = std::max(0, (int)(cx - r - 1)); x < std::min(p.w, (int)(cx + r + 2)); x++) {
      int hits = 0;
      for (int s = 0; s < 16; s++) {
        double d = std::hypot(x + (s % 4 + 0.5) / 4 - cx, y + (s / 4 + 0.5) / 4 - cy);
        if (d <= r && (width <= 0 || d >= r - width)) hits++;
      }
      if (hits) menu_pictures::Over(p.At(x, y), c, opacity * hits / 16.0);
    }
}

inline void TextLeft(Picture& p, const std::string& text, const TextStyle& style, double x, int baseline,
                     bool shadow = true) {
  const double cx = x + menu_pictures::TextWidth(text, style) / 2;
  if (shadow)
    menu_pictures::DrawShadowedText(p, text, style, cx, baseline, 1);
  else
    menu_pictures::DrawTextCentred(p, text, style, cx, baseline);
}

inline TextStyle Style(int size, Colour colour, double bold = 0) {
  TextStyle s;
  s.size = size;
  s.colour = colour;
  s.bold = bold;
  return s;
}

// A button look with a label, filling w x h at (x, y).
inline void ButtonLook(Picture& p, int x, int y, int w, int h, const Look& l, const std::string& label, int size,
                       int shift) {
  menu_pictures::FillRoundRect(p, x + 1.5, y + 1.5, x + w - 1.5, y + h - 1.5, 6, l.top, l.bottom);
  menu_pictures::StrokeRoundRect(p, x + 1.5, y + 1.5, x + w - 1.5, y + h - 1.5, 6, 1.4, l.rim);
  if (!label.empty())
    menu_pictures::DrawShadowedText(p, label, Style(size, l.label, 0.3), x + w / 2.0 + shift,
                                    y + h / 2 + size / 2 - 1 + shift, 1);
}

// ---- the chip picture (264x232) ---------------------------------------------------------

inline Picture Chip() {
  Picture p(264, 232);
  for (int k = 0; k < 3; k++) {
    ButtonLook(p, 0, 24 * k, 88, 24, kLooks[k], "初期化", 15, k == 2);
    ButtonLook(p, 88, 24 * k, 88, 24, kLooks[k], "戻る", 15, k == 2);
  }
  // The tabs: the pressed look marks the page shown, with a gold line.
  for (int k = 0; k < 3; k++) {
    ButtonLook(p, 0, 72 + 24 * k, 144, 24, kLooks[k], "画面・文字", 15, 0);
    ButtonLook(p, 144, 72 + 24 * k, 120, 24, kLooks[k], "サウンド", 15, 0);
  }
  for (int x = 10; x < 134; x++) menu_pictures::Over(p.At(x, 140), kGold, 0.9);
  for (int x = 154; x < 254; x++) menu_pictures::Over(p.At(x, 140), kGold, 0.9);
  // Radio: normal, under the pointer, (unused), chosen.
  const double cy = 144 + 12;
  Disc(p, 12, cy, 9, {20, 34, 70}, 0.9);
  Disc(p, 12, cy, 9, {176, 198, 232}, 1, 1.6);
  Disc(p, 36, cy, 9, {40, 80, 140}, 0.95);
  Disc(p, 36, cy, 9, {255, 255, 255}, 1, 2);
  Disc(p, 60, cy, 9, {20, 34, 70}, 0.9);
  Disc(p, 60, cy, 9, {120, 140, 170}, 1, 1.6);
  Disc(p, 84, cy, 9, {30, 56, 104}, 0.95);
  Disc(p, 84, cy, 9, kGold, 1, 1.8);
  Disc(p, 84, cy, 4.5, kGold);
  // Slider knobs, 8x24.
  const Colour knobs[3] = {{200, 214, 236}, {255, 255, 255}, kGold};
  for (int k = 0; k < 3; k++) {
    const int x = 96 + 8 * k;
    menu_pictures::FillRoundRect(p, x + 0.5, 144.5, x + 7.5, 167.5, 3, knobs[k],
                                 {knobs[k].r * 0.7, knobs[k].g * 0.7, knobs[k].b * 0.7});
    menu_pictures::StrokeRoundRect(p, x + 0.5, 144.5, x + 7.5, 167.5, 3, 1, {20, 30, 60}, 0.8);
  }
  // Toggles: on, on under the pointer, off.
  ButtonLook(p, 120, 144, 48, 24, kLooks[0], "ON", 14, 0);
  ButtonLook(p, 168, 144, 48, 24, kLooks[1], "ON", 14, 0);
  ButtonLook(p, 216, 144, 48, 24, {{60, 60, 78}, {36, 36, 50}, {150, 150, 170}, {170, 170, 186}}, "OFF", 14, 0);
  // The font arrows, 32x32: previous (left) and next (right).
  for (int k = 0; k < 3; k++)
    for (int row = 0; row < 2; row++) {
      const int x = 32 * k, y = 168 + 32 * row;
      const Look& l = kLooks[k];
      Disc(p, x + 16, y + 16, 14, l.bottom, 0.95);
      Disc(p, x + 16, y + 16, 14, l.rim, 1, 1.5);
      const double dir = row == 0 ? -1 : 1;
      std::vector<std::pair<double, double>> tri = {
          {x + 16 + 7 * dir, y + 16.0}, {x + 16 - 5 * dir, y + 8.0}, {x + 16 - 5 * dir, y + 24.0}};
      for (int py = y; py < y + 32; py++)
        for (int px = x; px < x + 32; px++) {
          int hits = 0;
          for (int s = 0; s < 16; s++) {
            double sx = px + (s % 4 + 0.5) / 4, sy = py + (s / 4 + 0.5) / 4;
            bool in = false;
            for (size_t i = 0, j = tri.size() - 1; i < tri.size(); j = i++) {
              auto [xi, yi] = tri[i];
              auto [xj, yj] = tri[j];
              if ((yi > sy) != (yj > sy) && sx < (xj - xi) * (sy - yi) / (yj - yi) + xi) in = !in;
            }
            hits += in;
          }
          if (hits) menu_pictures::Over(p.At(px, py), l.label, hits / 16.0);
        }
    }
  return p;
}

// ---- the page backgrounds (800x600) ------------------------------------------------------

// The deep sea behind both pages, a translucent panel, the title and the
// rule under the tabs.
inline Picture PageBase() {
  Picture p(800, 600);
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) {
      double t = y / 599.0;
      Colour c = menu_pictures::Blend({22, 52, 100}, {4, 12, 34}, t);
      double wave = std::sin(x * 0.018 + y * 0.05) * std::sin(y * 0.021 - x * 0.004);
      c = menu_pictures::Blend(c, {60, 110, 170}, std::max(0.0, wave - 0.6) * 0.5);
      p.At(x, y) = Argb(255, (int)c.r, (int)c.g, (int)c.b);
    }
  menu_pictures::FillRoundRect(p, 16, 62, 784, 528, 14, {30, 54, 98}, {12, 24, 54}, 0.82);
  menu_pictures::StrokeRoundRect(p, 16, 62, 784, 528, 14, 2, {176, 198, 232}, 0.9);
  menu_pictures::StrokeRoundRect(p, 22, 68, 778, 522, 10, 1, {110, 150, 205}, 0.5);
  TextLeft(p, "設定", Style(30, {248, 248, 255}, 0.8), 36, 46);
  for (int x = 380; x < 784; x++) menu_pictures::Over(p.At(x, 50), {176, 198, 232}, 0.5);
  return p;
}

inline const TextStyle kCaption = Style(17, {236, 240, 250}, 0.4);
inline const TextStyle kOption = Style(15, {206, 220, 242});

// A row caption with a short gold mark before it.
inline void Caption(Picture& p, const std::string& text, int x, int itemY) {
  for (int y = itemY + 6; y < itemY + 18; y++)
    for (int dx = 0; dx < 3; dx++) menu_pictures::Over(p.At(x - 10 + dx, y), kGold, 0.9);
  TextLeft(p, text, kCaption, x, itemY + 18);
}
// The label of a radio item at x (the item is 24 wide).
inline void Option(Picture& p, const std::string& text, int itemX, int itemY) {
  TextLeft(p, text, kOption, itemX + 28, itemY + 17);
}
// The groove of a slider track: knob width 8 plus the length.
inline void Groove(Picture& p, int x, int y, int length, const std::string& left, const std::string& right) {
  menu_pictures::FillRoundRect(p, x + 1, y + 9, x + 7 + length, y + 15, 3, {8, 14, 32}, {20, 34, 64}, 0.95);
  menu_pictures::StrokeRoundRect(p, x + 1, y + 9, x + 7 + length, y + 15, 3, 1, {120, 150, 200}, 0.7);
  for (int k = 0; k <= 4; k++) {
    int tx = x + 4 + length * k / 4;
    for (int ty = y + 18; ty < y + 22; ty++) menu_pictures::Over(p.At(tx, ty), {150, 176, 214}, 0.6);
  }
  TextStyle small = Style(12, {170, 190, 220});
  if (!left.empty()) TextLeft(p, left, small, x - 4 - menu_pictures::TextWidth(left, small), y + 16, false);
  if (!right.empty()) TextLeft(p, right, small, x + 12 + length, y + 16, false);
}

inline Picture Page0() {
  Picture p = PageBase();
  Caption(p, "画面モード", 60, 108);
  Option(p, "ウィンドウ", 289, 108);
  Option(p, "全画面（拡大）", 409, 108);
  Option(p, "全画面 800×600", 586, 108);
  Caption(p, "画面効果", 60, 156);
  Option(p, "あり", 401, 156);
  Option(p, "カット", 538, 156);
  Caption(p, "カーソル自動移動", 60, 205);
  Option(p, "する", 401, 205);
  Option(p, "しない", 538, 205);
  Caption(p, "文字表示速度", 60, 277);
  Option(p, "遅い", 348, 277);
  Option(p, "普通", 435, 277);
  Option(p, "速い", 521, 277);
  Option(p, "瞬間", 607, 277);
  Caption(p, "オートモード速度", 60, 326);
  Groove(p, 364, 326, 312, "遅", "速");
  Caption(p, "文字フォント", 60, 380);
  menu_pictures::FillRoundRect(p, 362, 371, 686, 413, 6, {4, 10, 26}, {14, 24, 48}, 0.9);
  menu_pictures::StrokeRoundRect(p, 362, 371, 686, 413, 6, 1.2, {120, 150, 200}, 0.7);
  Caption(p, "既読スキップ", 60, 423);
  Option(p, "既読のみ", 401, 423);
  Option(p, "すべて", 538, 423);
  Caption(p, "クリックで音声停止", 60, 470);
  Option(p, "する", 401, 470);
  Option(p, "しない", 538, 470);
  return p;
}

inline Picture Page1() {
  Picture p = PageBase();
  const char* kinds[3] = {"BGM", "音声", "効果音"};
  for (int k = 0; k < 3; k++) {
    const int y = k == 0 ? 108 : k == 1 ? 156 : 205;
    Caption(p, kinds[k], 40, y);
    Groove(p, 200, y, 152, "", "");
  }
  TextLeft(p, "小", Style(12, {170, 190, 220}), 188, 100, false);
  TextLeft(p, "大", Style(12, {170, 190, 220}), 356, 100, false);
  Caption(p, "音声中はBGMを下げる", 420, 108);
  Option(p, "する", 611, 108);
  Option(p, "しない", 699, 108);
  Caption(p, "サブキャラの音声", 420, 156);
  Option(p, "ON", 611, 156);
  Option(p, "OFF", 699, 156);
  Caption(p, "メインキャラの音声", 420, 205);
  Option(p, "ON", 611, 205);
  Option(p, "OFF", 699, 205);
  // The characters' own voices.
  for (int x = 40; x < 760; x++) menu_pictures::Over(p.At(x, 248), {120, 150, 200}, 0.45);
  TextLeft(p, "キャラクター別の音声", Style(15, {240, 214, 150}, 0.3), 40, 266);
  const char* left[3] = {"灯", "汐里", "凪"};
  const char* right[3] = {"澪", "漁師", "店主"};
  const int rows[3] = {278, 341, 407};
  for (int k = 0; k < 3; k++) {
    Caption(p, left[k], 50, rows[k]);
    Groove(p, 200, rows[k], 152, "", "");
    Caption(p, right[k], 430, rows[k]);
    Groove(p, 589, rows[k], 152, "", "");
  }
  Caption(p, "その他", 226, 468);
  Groove(p, 383, 468, 152, "", "");
  return p;
}

// The picture of a painter of this file; an empty picture for other names
// (and, with a message, when no Japanese font is found).
inline Picture Paint(const std::string& painter, int w, int h) {
  const bool ours = painter == "config_page0" || painter == "config_page1" || painter == "config_chip";
  if (!ours) return Picture();
  if (!menu_pictures::Face::Get().face()) {
    fprintf(stderr, "imagegen: %s: %s\n", painter.c_str(), menu_pictures::Face::Get().error().c_str());
    return Picture();
  }
  Picture p = painter == "config_chip" ? Chip() : painter == "config_page0" ? Page0() : Page1();
  // Every item lies at a fixed place: the sizes are fixed too.
  if (p.w != w || p.h != h) return Picture();
  return p;
}

}  // namespace config_pictures
