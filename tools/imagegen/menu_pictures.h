// The menu screens' pictures of the sample game: the two brand logos shown at
// start-up and the four yes/no question pictures (a panel with the question
// on top, below it the normal, hover and pressed looks of the yes and no
// buttons). Text is drawn with FreeType in a Japanese gothic face found
// through fontconfig.
#pragma once

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/imagegen/image_write.h"

namespace menu_pictures {

using imagegen::Argb;
using imagegen::Picture;

struct Colour {
  double r, g, b;
};

inline Colour Blend(Colour a, Colour b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Straight-alpha "over" of a colour with coverage a (0..1).
inline void Over(uint32_t& dst, Colour c, double a) {
  if (a <= 0) return;
  a = std::min(a, 1.0);
  double da = imagegen::A(dst) / 255.0;
  double oa = a + da * (1 - a);
  auto ch = [&](double s, int d) {
    return static_cast<int>(std::lround(std::clamp((s * a + d * da * (1 - a)) / oa, 0.0, 255.0)));
  };
  dst = Argb(static_cast<int>(std::lround(oa * 255)), ch(c.r, imagegen::R(dst)), ch(c.g, imagegen::G(dst)),
             ch(c.b, imagegen::B(dst)));
}

// Coverage (0..1) of a rounded rectangle at a pixel, 4x4 samples.
inline double RoundRectCoverage(double x0, double y0, double x1, double y1, double r, int px, int py) {
  int hits = 0;
  for (int sy = 0; sy < 4; sy++)
    for (int sx = 0; sx < 4; sx++) {
      double x = px + (sx + 0.5) / 4, y = py + (sy + 0.5) / 4;
      if (x < x0 || x > x1 || y < y0 || y > y1) continue;
      double dx = std::max({x0 + r - x, 0.0, x - (x1 - r)}), dy = std::max({y0 + r - y, 0.0, y - (y1 - r)});
      if (dx * dx + dy * dy <= r * r) hits++;
    }
  return hits / 16.0;
}

// A rounded rectangle filled by a vertical gradient, with opacity.
inline void FillRoundRect(Picture& p, double x0, double y0, double x1, double y1, double r, Colour top,
                          Colour bottom, double opacity = 1) {
  for (int y = std::max(0, (int)y0); y < std::min(p.h, (int)std::ceil(y1) + 1); y++)
    for (int x = std::max(0, (int)x0); x < std::min(p.w, (int)std::ceil(x1) + 1); x++) {
      double c = RoundRectCoverage(x0, y0, x1, y1, r, x, y);
      if (c > 0) Over(p.At(x, y), Blend(top, bottom, (y - y0) / std::max(1.0, y1 - y0)), c * opacity);
    }
}

// The ring between two rounded rectangles (a border of width `width`).
inline void StrokeRoundRect(Picture& p, double x0, double y0, double x1, double y1, double r, double width,
                            Colour c, double opacity = 1) {
  for (int y = std::max(0, (int)y0); y < std::min(p.h, (int)std::ceil(y1) + 1); y++)
    for (int x = std::max(0, (int)x0); x < std::min(p.w, (int)std::ceil(x1) + 1); x++) {
      double outer = RoundRectCoverage(x0, y0, x1, y1, r, x, y);
      double inner = RoundRectCoverage(x0 + width, y0 + width, x1 - width, y1 - width, std::max(0.0, r - width), x, y);
      if (outer - inner > 0) Over(p.At(x, y), c, (outer - inner) * opacity);
    }
}

// ---- text ------------------------------------------------------------------------

// The code points of a UTF-8 text (bad bytes are skipped).
inline std::vector<char32_t> CodePoints(const std::string& s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      i++;
      continue;
    }
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; k++) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// A Japanese gothic face, loaded once.
class Face {
 public:
  static Face& Get() {
    static Face face;
    return face;
  }
  FT_Face face() const { return face_; }
  const std::string& error() const { return error_; }

 private:
  Face() {
    if (FT_Init_FreeType(&library_)) {
      error_ = "FreeType does not start";
      return;
    }
    std::string file = Find("IPAPGothic");
    if (file.empty()) file = Find(":lang=ja");
    if (file.empty() || FT_New_Face(library_, file.c_str(), 0, &face_)) {
      error_ = "no Japanese font (fonts-ipafont-gothic)";
      face_ = nullptr;
    }
  }
  ~Face() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  static std::string Find(const char* name) {
    std::string file;
    if (!FcInit()) return file;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* path = nullptr;
    FcLangSet* langs = nullptr;
    // Only a face that has Japanese will do.
    if (match && FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch &&
        FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang &&
        FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
      file = reinterpret_cast<const char*>(path);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    FcFini();
    return file;
  }
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  std::string error_;
};

struct TextStyle {
  int size = 20;         // pixels
  double bold = 0;       // extra stroke in pixels
  double spacing = 0;    // extra advance between characters
  Colour colour{255, 255, 255};
  double opacity = 1;
};

// Walks the glyphs of a text: fn(bitmap, left, top) for each, pen from x.
template <class Fn>
inline double LayOut(const std::string& text, const TextStyle& style, double x, int baseline, Fn fn) {
  FT_Face face = Face::Get().face();
  if (!face) return 0;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(style.size));
  double pen = x;
  for (char32_t cp : CodePoints(text)) {
    if (FT_Load_Char(face, cp, FT_LOAD_NO_BITMAP)) continue;
    if (style.bold > 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
      FT_Outline_Embolden(&face->glyph->outline, static_cast<FT_Pos>(style.bold * 64));
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) continue;
    const FT_GlyphSlot g = face->glyph;
    fn(g->bitmap, static_cast<int>(std::lround(pen)) + g->bitmap_left, baseline - g->bitmap_top);
    pen += g->advance.x / 64.0 + style.bold + style.spacing;
  }
  return pen - x - style.spacing;
}

inline double TextWidth(const std::string& text, const TextStyle& style) {
  return LayOut(text, style, 0, 0, [](const FT_Bitmap&, int, int) {});
}

// Draws the text with its centre at cx and its baseline at `baseline`.
inline void DrawTextCentred(Picture& p, const std::string& text, const TextStyle& style, double cx, int baseline) {
  double x = cx - TextWidth(text, style) / 2;
  LayOut(text, style, x, baseline, [&](const FT_Bitmap& bm, int left, int top) {
    for (unsigned r = 0; r < bm.rows; r++)
      for (unsigned c = 0; c < bm.width; c++) {
        int px = left + static_cast<int>(c), py = top + static_cast<int>(r);
        if (px < 0 || py < 0 || px >= p.w || py >= p.h) continue;
        double a = bm.buffer[r * bm.pitch + c] / 255.0;
        if (a > 0) Over(p.At(px, py), style.colour, a * style.opacity);
      }
  });
}

// The text with a soft dark shadow below and to the right.
inline void DrawShadowedText(Picture& p, const std::string& text, TextStyle style, double cx, int baseline,
                             int offset = 2) {
  TextStyle shadow = style;
  shadow.colour = {0, 0, 16};
  shadow.opacity = 0.55 * style.opacity;
  DrawTextCentred(p, text, shadow, cx + offset, baseline + offset);
  DrawTextCentred(p, text, style, cx, baseline);
}

// ---- the yes/no question pictures -----------------------------------------------------

// 344x256: the panel (344x160) with the question; the looks of "はい" at
// x 0 and of "いいえ" at x 96, normal at y 160, hover at 192, pressed at 224,
// 96x32 each.
inline Picture Question(const std::string& question) {
  Picture p(344, 256);
  // The panel: deep sea blue, a light rim, a thin inner line.
  FillRoundRect(p, 0.5, 0.5, 343.5, 159.5, 14, {34, 58, 104}, {14, 28, 62}, 0.94);
  StrokeRoundRect(p, 0.5, 0.5, 343.5, 159.5, 14, 2.5, {214, 228, 248});
  StrokeRoundRect(p, 6, 6, 338, 154, 10, 1, {120, 160, 215}, 0.7);
  // A wave line under the question.
  for (int x = 40; x < 304; x++) {
    double y = 84 + 2.5 * std::sin((x - 40) * 0.11);
    for (int dy = -1; dy <= 1; dy++) {
      int yy = static_cast<int>(std::lround(y)) + dy;
      double fade = std::min({1.0, (x - 40) / 40.0, (304 - x) / 40.0});
      Over(p.At(x, yy), {130, 180, 230}, (dy == 0 ? 0.8 : 0.3) * fade);
    }
  }
  TextStyle text;
  text.size = 22;
  text.bold = 0.4;
  text.colour = {248, 248, 255};
  DrawShadowedText(p, question, text, 172, 62);

  struct Look {
    Colour top, bottom, rim, label;
    int shift;
  };
  const Look looks[3] = {
      {{78, 112, 168}, {44, 70, 122}, {176, 198, 232}, {232, 238, 248}, 0},   // normal
      {{120, 186, 240}, {60, 124, 200}, {255, 255, 255}, {255, 255, 255}, 0},  // under the pointer
      {{36, 60, 108}, {52, 88, 148}, {150, 176, 214}, {214, 224, 240}, 1},     // pressed
  };
  const char* labels[2] = {"はい", "いいえ"};
  for (int button = 0; button < 2; button++)
    for (int k = 0; k < 3; k++) {
      const Look& l = looks[k];
      double x0 = button * 96 + 2.5, y0 = 160 + k * 32 + 2.5, x1 = x0 + 91, y1 = y0 + 27;
      FillRoundRect(p, x0, y0, x1, y1, 7, l.top, l.bottom);
      StrokeRoundRect(p, x0, y0, x1, y1, 7, 1.6, l.rim);
      TextStyle label;
      label.size = 17;
      label.bold = 0.3;
      label.colour = l.label;
      DrawShadowedText(p, labels[button], label, button * 96 + 48 + l.shift, 160 + k * 32 + 22 + l.shift, 1);
    }
  return p;
}

// ---- the brand logos --------------------------------------------------------------------

// The maker's logo: a shell and a wave crest in a gold ring over the deep
// sea, the name below.
inline Picture BrandLogo(int w, int h) {
  Picture p(w, h);
  const double cx = w / 2.0, cy = h * 0.40;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double d = std::hypot((x - cx) / w, (y - cy) / h);
      Colour c = Blend({16, 40, 84}, {2, 6, 20}, d * 1.8);
      p.At(x, y) = Argb(255, (int)c.r, (int)c.g, (int)c.b);
    }
  const double r = h * 0.15;
  for (int y = (int)(cy - r - 4); y <= (int)(cy + r + 4); y++)
    for (int x = (int)(cx - r - 4); x <= (int)(cx + r + 4); x++) {
      double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      // The ring, and inside it the crest of a wave rising to the right.
      double ring = std::clamp(1.5 - std::abs(d - r) / 2.5, 0.0, 1.0);
      if (ring > 0) Over(p.At(x, y), {232, 200, 120}, ring);
      if (d < r - 6) {
        double u = (x - (cx - r)) / (2 * r);
        double crest = cy + r * 0.25 - r * 0.55 * std::sin(u * 3.14159) * (0.6 + 0.4 * u) +
                       r * 0.12 * std::sin(u * 20);
        if (y > crest) Over(p.At(x, y), Blend({90, 170, 220}, {20, 80, 150}, (y - crest) / r), 0.95);
        double foam = std::clamp(1 - std::abs(y - crest) / 2.0, 0.0, 1.0);
        if (foam > 0) Over(p.At(x, y), {245, 250, 255}, foam);
      }
    }
  TextStyle name;
  name.size = 60;
  name.bold = 1;
  name.spacing = 6;
  name.colour = {238, 242, 250};
  DrawShadowedText(p, "Tidewalk", name, cx, (int)(h * 0.72), 3);
  TextStyle sub;
  sub.size = 20;
  sub.spacing = 8;
  sub.colour = {200, 180, 120};
  DrawTextCentred(p, "タイドウォーク", sub, cx, (int)(h * 0.80));
  return p;
}

// The game's title card: a crescent moon over a dawn sky and calm water,
// the title and its line.
inline Picture TitleLogo(int w, int h) {
  Picture p(w, h);
  const double horizon = h * 0.62;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      Colour c = y < horizon ? Blend({196, 214, 240}, {252, 238, 222}, y / horizon)
                             : Blend({214, 224, 236}, {150, 178, 210}, (y - horizon) / (h - horizon));
      if (y >= horizon && std::sin(x * 0.05 + y * 0.8) * std::sin(y * 0.3) > 0.8) c = Blend(c, {250, 250, 255}, 0.5);
      p.At(x, y) = Argb(255, (int)c.r, (int)c.g, (int)c.b);
    }
  // The crescent: a disc with a disc cut out of it.
  const double mx = w * 0.5, my = h * 0.28, mr = h * 0.08;
  for (int y = (int)(my - mr - 2); y <= (int)(my + mr + 2); y++)
    for (int x = (int)(mx - mr - 2); x <= (int)(mx + mr + 2); x++) {
      int hits = 0;
      for (int s = 0; s < 16; s++) {
        double sx = x + (s % 4 + 0.5) / 4, sy = y + (s / 4 + 0.5) / 4;
        bool in = std::hypot(sx - mx, sy - my) <= mr && std::hypot(sx - mx - mr * 0.45, sy - my + mr * 0.2) > mr * 0.85;
        hits += in;
      }
      if (hits) Over(p.At(x, y), {250, 214, 120}, hits / 16.0);
    }
  TextStyle title;
  title.size = 54;
  title.bold = 1;
  title.spacing = 2;
  title.colour = {30, 50, 96};
  DrawTextCentred(p, "TidewalkLumora", title, w / 2.0, (int)(h * 0.52));
  TextStyle line;
  line.size = 22;
  line.spacing = 4;
  line.colour = {70, 90, 130};
  DrawTextCentred(p, "潮騒の町の物語", line, w / 2.0, (int)(h * 0.58));
  return p;
}

// The picture of a painter of this file; an empty picture for other names
// (and, with a message, when no Japanese font is found).
inline Picture Paint(const std::string& painter, int w, int h) {
  const bool ours = painter == "brand_logo" || painter == "title_logo" || painter.rfind("yn_", 0) == 0;
  if (!ours) return Picture();
  if (!Face::Get().face()) {
    fprintf(stderr, "imagegen: %s: %s\n", painter.c_str(), Face::Get().error().c_str());
    return Picture();
  }
  if (painter == "brand_logo") return BrandLogo(w, h);
  if (painter == "title_logo") return TitleLogo(w, h);
  Picture p;
  if (painter == "yn_qload") p = Question("クイックロードしますか？");
  if (painter == "yn_end") p = Question("ゲームを終了しますか？");
  if (painter == "yn_title") p = Question("タイトルに戻りますか？");
  if (painter == "yn_init") p = Question("設定を初期化しますか？");
  // The questions have their fixed layout.
  if (p.w != w || p.h != h) return Picture();
  return p;
}

}  // namespace menu_pictures
