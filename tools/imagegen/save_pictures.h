// The save and load screen's pictures of the sample game: the two screens
// (with the empty preview frame at 360,16, 400x300), the sheets of button
// looks (slots, page numbers, back, the quick-save slot and the new-save
// mark) and the two yes/no panels (the save panel leaves room for the
// comment box at 54,72 of the panel, 236x20).
#pragma once

#include <cmath>
#include <string>

#include "tools/imagegen/menu_pictures.h"

namespace save_pictures {

using imagegen::Argb;
using imagegen::Picture;
using menu_pictures::Blend;
using menu_pictures::Colour;
using menu_pictures::DrawShadowedText;
using menu_pictures::DrawTextCentred;
using menu_pictures::FillRoundRect;
using menu_pictures::Over;
using menu_pictures::StrokeRoundRect;
using menu_pictures::TextStyle;

// The screen: a night sea under a deep sky (save) or a morning sea (load),
// the screen's name, and the dark frame of the preview.
inline Picture Screen(int w, int h, bool load) {
  Picture p(w, h);
  const Colour skyTop = load ? Colour{120, 168, 214} : Colour{18, 30, 70};
  const Colour skyLow = load ? Colour{236, 214, 190} : Colour{54, 78, 130};
  const Colour seaTop = load ? Colour{70, 130, 186} : Colour{20, 46, 96};
  const Colour seaLow = load ? Colour{24, 66, 120} : Colour{6, 14, 36};
  const double horizon = h * 0.5;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      Colour c = y < horizon ? Blend(skyTop, skyLow, y / horizon)
                             : Blend(seaTop, seaLow, (y - horizon) / (h - horizon));
      // Glints on the water.
      if (y >= horizon && std::sin(x * 0.07 + y * 0.9) * std::sin(y * 0.23 + x * 0.01) > 0.86)
        c = Blend(c, {230, 236, 255}, 0.35);
      p.At(x, y) = Argb(255, (int)c.r, (int)c.g, (int)c.b);
    }
  // The slots' area: a soft darker band.
  FillRoundRect(p, 6, 324, w - 6.5, h - 6.5, 12, {10, 20, 44}, {4, 10, 26}, 0.45);
  // The preview: a frame around 400x300 at 360,16, a quiet pattern inside.
  FillRoundRect(p, 352, 8, 767.5, 323.5, 10, {230, 236, 250}, {170, 186, 214}, 0.9);
  for (int y = 16; y < 316; y++)
    for (int x = 360; x < 760; x++) {
      Colour c = Blend({40, 56, 92}, {16, 24, 48}, (y - 16) / 300.0);
      if (((x / 20) + (y / 20)) % 2 == 0) c = Blend(c, {60, 80, 120}, 0.25);
      p.At(x, y) = Argb(255, (int)c.r, (int)c.g, (int)c.b);
    }
  TextStyle none;
  none.size = 18;
  none.colour = {170, 186, 220};
  DrawTextCentred(p, "NO IMAGE", none, 560, 172);
  // The name of the screen and its line.
  TextStyle title;
  title.size = 44;
  title.bold = 1;
  title.spacing = 4;
  title.colour = {250, 250, 255};
  DrawShadowedText(p, load ? "LOAD" : "SAVE", title, 180, 150, 3);
  TextStyle line;
  line.size = 20;
  line.spacing = 3;
  line.colour = load ? Colour{40, 60, 100} : Colour{200, 214, 245};
  DrawTextCentred(p, load ? "ロードするデータを選んでください" : "セーブする場所を選んでください", line, 180, 196);
  return p;
}

// Three looks of one button: normal, under the pointer, pressed.
struct Look {
  Colour top, bottom, rim;
  double opacity;
};
inline const Look* Looks() {
  static const Look looks[3] = {
      {{46, 70, 120}, {22, 38, 76}, {150, 176, 220}, 0.78},
      {{96, 150, 214}, {46, 92, 160}, {255, 255, 255}, 0.88},
      {{20, 36, 72}, {40, 66, 120}, {130, 160, 210}, 0.92},
  };
  return looks;
}

inline void Button(Picture& p, double x0, double y0, double x1, double y1, double r, int look) {
  const Look& l = Looks()[look];
  FillRoundRect(p, x0, y0, x1, y1, r, l.top, l.bottom, l.opacity);
  StrokeRoundRect(p, x0, y0, x1, y1, r, 1.5, l.rim);
}

// 416x336: the slot (376x40) at y 0, 40, 80; the new-save mark (40x10) at
// 376,110; the page buttons (32x32) at 32k and y 120, 152, 184, the back
// button (96x32) at 320 beside them; the quick-save slot (172x40) at y 216,
// 256, 296.
inline Picture Chips(int w, int h, bool load) {
  Picture p(w, h);
  for (int k = 0; k < 3; k++) {
    Button(p, 1.5, k * 40 + 1.5, 374.5, k * 40 + 38.5, 8, k);
    // The number column's divider.
    for (int y = k * 40 + 8; y < k * 40 + 32; y++) Over(p.At(14, y), {200, 214, 240}, 0.5);
  }
  // The new-save mark.
  FillRoundRect(p, 376.5, 110.5, 415.5, 119.5, 4, {250, 196, 80}, {230, 140, 40});
  TextStyle mark;
  mark.size = 9;
  mark.bold = 0.3;
  mark.colour = {255, 255, 255};
  DrawTextCentred(p, "NEW", mark, 396, 118);
  const Look* looks = Looks();
  for (int k = 0; k < 3; k++) {
    for (int page = 0; page < 10; page++) {
      double x0 = page * 32 + 1.5, y0 = 120 + k * 32 + 1.5;
      Button(p, x0, y0, x0 + 29, y0 + 29, 6, k);
      TextStyle n;
      n.size = 15;
      n.bold = 0.4;
      n.colour = {245, 248, 255};
      DrawShadowedText(p, std::to_string(page + 1), n, page * 32 + 16 + (k == 2), 120 + k * 32 + 22 + (k == 2), 1);
    }
    Button(p, 321.5, 120 + k * 32 + 1.5, 414.5, 120 + k * 32 + 30.5, 7, k);
    TextStyle back;
    back.size = 16;
    back.bold = 0.3;
    back.colour = {245, 248, 255};
    DrawShadowedText(p, "戻る", back, 368 + (k == 2), 120 + k * 32 + 22 + (k == 2), 1);
    // The quick-save slot: warmer, so that it stands apart.
    const Look& l = looks[k];
    FillRoundRect(p, 1.5, 216 + k * 40 + 1.5, 170.5, 216 + k * 40 + 38.5, 8, Blend(l.top, {150, 90, 40}, 0.35),
                  Blend(l.bottom, {90, 50, 20}, 0.35), l.opacity);
    StrokeRoundRect(p, 1.5, 216 + k * 40 + 1.5, 170.5, 216 + k * 40 + 38.5, 8, 1.5, {250, 214, 160});
  }
  (void)load;
  return p;
}

// 344x256: the panel with the question (and on the save panel the label
// of the comment above its box), the looks of yes and no below.
inline Picture Panel(bool load) {
  Picture p(344, 256);
  FillRoundRect(p, 0.5, 0.5, 343.5, 159.5, 14, {34, 58, 104}, {14, 28, 62}, 0.94);
  StrokeRoundRect(p, 0.5, 0.5, 343.5, 159.5, 14, 2.5, {214, 228, 248});
  StrokeRoundRect(p, 6, 6, 338, 154, 10, 1, {120, 160, 215}, 0.7);
  TextStyle text;
  text.size = 20;
  text.bold = 0.4;
  text.colour = {248, 248, 255};
  if (load) {
    DrawShadowedText(p, "このデータをロードしますか？", text, 172, 60);
  } else {
    DrawShadowedText(p, "ここにセーブしますか？", text, 172, 38);
    TextStyle label;
    label.size = 12;
    label.colour = {190, 206, 236};
    DrawTextCentred(p, "コメント", label, 172, 66);
    // A rim around the comment box (the box itself covers 54,72 236x20).
    StrokeRoundRect(p, 51, 69, 293, 95, 3, 1.2, {170, 190, 230});
  }
  const char* labels[2] = {"はい", "いいえ"};
  const Look* looks = Looks();
  for (int button = 0; button < 2; button++)
    for (int k = 0; k < 3; k++) {
      double x0 = button * 96 + 2.5, y0 = 160 + k * 32 + 2.5;
      FillRoundRect(p, x0, y0, x0 + 91, y0 + 27, 7, looks[k].top, looks[k].bottom);
      StrokeRoundRect(p, x0, y0, x0 + 91, y0 + 27, 7, 1.6, looks[k].rim);
      TextStyle label;
      label.size = 17;
      label.bold = 0.3;
      label.colour = {245, 248, 255};
      DrawShadowedText(p, labels[button], label, button * 96 + 48 + (k == 2), 160 + k * 32 + 22 + (k == 2), 1);
    }
  return p;
}

// The picture of a painter of this file; an empty picture for other names.
inline Picture Paint(const std::string& painter, int w, int h) {
  const bool ours = painter.rfind("saveload_", 0) == 0;
  if (!ours) return Picture();
  if (!menu_pictures::Face::Get().face()) {
    fprintf(stderr, "imagegen: %s: %s\n", painter.c_str(), menu_pictures::Face::Get().error().c_str());
    return Picture();
  }
  if (painter == "saveload_save_bk") return Screen(w, h, false);
  if (painter == "saveload_load_bk") return Screen(w, h, true);
  if (painter == "saveload_save_cp" && w == 416 && h == 336) return Chips(w, h, false);
  if (painter == "saveload_load_cp" && w == 416 && h == 336) return Chips(w, h, true);
  if (painter == "saveload_save_yn" && w == 344 && h == 256) return Panel(false);
  if (painter == "saveload_load_yn" && w == 344 && h == 256) return Panel(true);
  return Picture();
}

}  // namespace save_pictures
