// Fonts over fontconfig and FreeType: face lookup from CP932 names (the
// Windows Japanese faces map to an installed Japanese font), sizes and
// metrics as GDI computes them, glyph rendering with a cache, and the
// metric calls (GetTextMetricsA, GetCharABCWidthsA, GetGlyphOutlineA). When
// no font of the machine can be used, a built-in bitmap face draws ASCII.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi.h"
#include "platform/gdi/fixed_font.h"
#include "platform/gdi/font_internal.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/internal/text.h"

namespace plat::gdi_impl {

namespace {

// Sizes beyond this many pixels are drawn at this size.
constexpr int kMaxPixels = 1024;
// Rendered glyphs kept before the cache starts over.
constexpr size_t kGlyphCacheBytes = 32u << 20;
// Sizes kept open per face.
constexpr size_t kSizesPerFace = 8;

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
  return s;
}

// One font file (and face index) opened with FreeType, or the built-in face
// (no FreeType face: its glyphs are those of fixed_font.h).
struct FaceRec {
  std::string file;
  int index = 0;
  FT_Face face = nullptr;
  bool builtIn = false;
  int unitsPerEm = 0;
  int winAscent = 0;
  int winDescent = 0;
  int avgWidthUnits = 0;
  bool japanese = false;
  bool fixed = false;
  bool serif = false;
  struct SizeSlot {
    FT_F26Dot6 x;
    FT_F26Dot6 y;
    FT_Size size;
    uint64_t used;
  };
  std::vector<SizeSlot> sizes;
};

// A candidate font of fontconfig's.
struct Candidate {
  std::string file;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
  int width = FC_WIDTH_NORMAL;
  bool fixed = false;
  bool japanese = false;
  bool serif = false;
  std::string family;
};

struct GlyphKey {
  const FaceRec* face;
  FT_F26Dot6 x, y;
  FT_Pos bold;
  uint32_t codePoint;
  bool mono;
  bool operator==(const GlyphKey& o) const {
    return face == o.face && x == o.x && y == o.y && bold == o.bold && codePoint == o.codePoint && mono == o.mono;
  }
};
struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const {
    size_t h = std::hash<const void*>()(k.face);
    auto mix = [&h](uint64_t v) { h ^= std::hash<uint64_t>()(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix((uint64_t)k.x);
    mix((uint64_t)k.y);
    mix((uint64_t)k.bold);
    mix(k.codePoint * 2u + (k.mono ? 1u : 0u));
    return h;
  }
};

struct FontEngine {
  std::mutex mutex;
  bool initialised = false;
  FcConfig* config = nullptr;
  FT_Library library = nullptr;
  uint64_t clock = 0;
  std::map<std::pair<std::string, int>, std::unique_ptr<FaceRec>> faces;
  std::unique_ptr<FaceRec> builtInFace;
  std::map<std::pair<bool, bool>, std::string> japaneseFamilies;  // (mincho, fixed) -> family
  std::unordered_map<std::string, std::shared_ptr<FontInstance>> instances;
  std::unordered_map<GlyphKey, std::shared_ptr<const Glyph>, GlyphKeyHash> glyphs;
  size_t glyphBytes = 0;

  void InitLocked() {
    if (initialised) return;
    initialised = true;
    config = FcInitLoadConfigAndFonts();
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
};

FontEngine& Engine() {
  // Never destroyed: fonts may be released by static destructors elsewhere.
  static FontEngine* e = new FontEngine;
  return *e;
}

// Whether an object loaded in the process other than the one holding this
// code links the font library itself (a drawing library that a display
// library brought in for its window frames, a decoder's subtitle renderer).
bool OthersLinkFontLibrary() {
  struct Search {
    uintptr_t self;
    bool found;
  } search{reinterpret_cast<uintptr_t>(&OthersLinkFontLibrary), false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        Search* s = static_cast<Search*>(data);
        const ElfW(Dyn)* dynamic = nullptr;
        bool self = false;
        for (int i = 0; i < info->dlpi_phnum; i++) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
          if (ph.p_type == PT_LOAD && s->self >= start && s->self < start + ph.p_memsz) self = true;
          if (ph.p_type == PT_DYNAMIC) dynamic = reinterpret_cast<const ElfW(Dyn)*>(start);
        }
        if (self || !dynamic) return 0;
        const char* strings = nullptr;
        for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; d++)
          if (d->d_tag == DT_STRTAB) {
            // The loader has made it an address, except in objects it
            // did not relocate (the kernel's own).
            uintptr_t at = d->d_un.d_ptr;
            strings = reinterpret_cast<const char*>(at < info->dlpi_addr ? at + info->dlpi_addr : at);
          }
        if (!strings) return 0;
        for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; d++)
          if (d->d_tag == DT_NEEDED && std::strncmp(strings + d->d_un.d_val, "libfontconfig.so", 16) == 0) {
            s->found = true;
            return 1;
          }
        return 0;
      },
      &search);
  return search.found;
}

// At exit the program gives back what it holds of fontconfig: its own
// configuration (and with it the caches it loaded). The library's
// process-wide state (its list of loaded caches and that list's lock, the
// default languages, the names of its objects, the user's folders) outlives
// every configuration; it is the program's alone when nothing else in the
// process links the library, and then it is given back too, so that leak
// checkers, which cannot follow the encoded pointers the library keeps,
// find nothing of it. Otherwise it belongs to the others as well, which may
// still hold configurations and caches of their own (the library's teardown
// would end the process on them), and it stays. Faces already open stay
// usable; lookups made after that find no new faces.
struct FontConfigRelease {
  ~FontConfigRelease() {
    FontEngine& e = Engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    if (e.config) FcConfigDestroy(e.config);
    e.config = nullptr;
    e.initialised = true;
    e.japaneseFamilies.clear();
    if (!OthersLinkFontLibrary()) FcFini();
  }
} g_fontConfigRelease;

}  // namespace

// A font as drawn: a face at a size with its rendering options.
class FontInstance {
 public:
  FaceRec* face = nullptr;
  // In 26.6 pixels: the em's width and height FreeType draws at, and the
  // extra width of synthetic bold. For the built-in face, whole pixels: its
  // scale across and down, and the width bold adds.
  FT_F26Dot6 xsize = 0;
  FT_F26Dot6 ysize = 0;
  FT_Pos bold = 0;
  FontMetrics metrics;
};

std::mutex& FontMutex() { return Engine().mutex; }

FcConfig* FontConfigLocked() {
  Engine().InitLocked();
  return Engine().config;
}

bool PatternIsJapanese(FcPattern* p) {
  FcCharSet* cs = nullptr;
  if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) != FcResultMatch || !cs) return false;
  return FcCharSetHasChar(cs, 0x3042) && FcCharSetHasChar(cs, 0x4E00);
}

bool PatternIsFixed(FcPattern* p) {
  int spacing = FC_PROPORTIONAL;
  if (FcPatternGetInteger(p, FC_SPACING, 0, &spacing) != FcResultMatch) return false;
  return spacing >= FC_DUAL;
}

bool FamilyIsSerif(const std::string& family) {
  std::string f = Lower(family);
  if (f.find("sans") != std::string::npos || f.find("gothic") != std::string::npos) return false;
  return f.find("mincho") != std::string::npos || f.find("明朝") != std::string::npos ||
         f.find("serif") != std::string::npos;
}

namespace {

bool PatternIsSerif(FcPattern* p) {
  FcChar8* s = nullptr;
  for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &s) == FcResultMatch; i++)
    if (FamilyIsSerif(reinterpret_cast<const char*>(s))) return true;
  return false;
}

Candidate ToCandidate(FcPattern* p) {
  Candidate c;
  FcChar8* s = nullptr;
  if (FcPatternGetString(p, FC_FILE, 0, &s) == FcResultMatch) c.file = reinterpret_cast<const char*>(s);
  if (FcPatternGetString(p, FC_FAMILY, 0, &s) == FcResultMatch) c.family = reinterpret_cast<const char*>(s);
  FcPatternGetInteger(p, FC_INDEX, 0, &c.index);
  FcPatternGetInteger(p, FC_WEIGHT, 0, &c.weight);
  FcPatternGetInteger(p, FC_SLANT, 0, &c.slant);
  FcPatternGetInteger(p, FC_WIDTH, 0, &c.width);
  c.fixed = PatternIsFixed(p);
  c.japanese = PatternIsJapanese(p);
  c.serif = PatternIsSerif(p);
  return c;
}

// The outline fonts of one family (matched by any of its names, ignoring case).
std::vector<Candidate> ListFamilyLocked(const std::string& family) {
  std::vector<Candidate> out;
  FcConfig* config = FontConfigLocked();
  if (!config || family.empty()) return out;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_SPACING,
                                     FC_CHARSET, nullptr);
  FcFontSet* fs = FcFontList(config, pattern, os);
  if (fs) {
    for (int i = 0; i < fs->nfont; i++) {
      Candidate c = ToCandidate(fs->fonts[i]);
      if (!c.file.empty()) out.push_back(std::move(c));
    }
    FcFontSetDestroy(fs);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pattern);
  std::sort(out.begin(), out.end(),
            [](const Candidate& a, const Candidate& b) { return a.file != b.file ? a.file < b.file : a.index < b.index; });
  return out;
}

// The style of a family closest to upright, normal width and the wanted weight.
const Candidate* PickStyle(const std::vector<Candidate>& list, bool bold) {
  const Candidate* best = nullptr;
  long bestScore = 0;
  int target = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
  for (const Candidate& c : list) {
    long score = std::abs(c.weight - target) * 10L + std::abs(c.width - FC_WIDTH_NORMAL) * 20L;
    if (c.slant != FC_SLANT_ROMAN) score += 100000;
    if (!bold && c.weight > FC_WEIGHT_MEDIUM) score += 5000;
    if (!best || score < bestScore) {
      best = &c;
      bestScore = score;
    }
  }
  return best;
}

// The family of an installed Japanese font of the wanted design: fontconfig's
// order for lang=ja, keeping only fonts that really hold kana and kanji
// (its default substitutes for Windows names may have neither).
std::string JapaneseFamilyLocked(bool mincho, bool fixed) {
  FontEngine& e = Engine();
  auto key = std::make_pair(mincho, fixed);
  auto it = e.japaneseFamilies.find(key);
  if (it != e.japaneseFamilies.end()) return it->second;
  std::vector<Candidate> all;
  FcConfig* config = FontConfigLocked();
  if (config) {
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(mincho ? "serif" : "sans-serif"));
    FcPatternAddBool(p, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(config, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result;
    FcFontSet* fs = FcFontSort(config, p, FcFalse, nullptr, &result);
    if (fs) {
      for (int i = 0; i < fs->nfont; i++) {
        FcBool outline = FcFalse;
        FcPatternGetBool(fs->fonts[i], FC_OUTLINE, 0, &outline);
        Candidate c = ToCandidate(fs->fonts[i]);
        if (outline && c.japanese && !c.family.empty()) all.push_back(std::move(c));
      }
      FcFontSetDestroy(fs);
    }
    FcPatternDestroy(p);
  }
  std::string found;
  auto pass = [&](bool wantSerif, bool matchPitch) {
    for (const Candidate& c : all)
      if (c.serif == wantSerif && (!matchPitch || c.fixed == fixed)) return c.family;
    return std::string();
  };
  if (mincho) {
    found = pass(true, true);
    if (found.empty()) found = pass(true, false);
  }
  if (found.empty()) found = pass(false, true);
  if (found.empty()) found = pass(false, false);
  if (found.empty() && !all.empty()) found = all.front().family;
  e.japaneseFamilies[key] = found;
  return found;
}

// Any outline font at all, for a machine without Japanese fonts.
std::string AnyFamilyLocked() {
  FcConfig* config = FontConfigLocked();
  std::string family;
  if (!config) return family;
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddBool(p, FC_OUTLINE, FcTrue);
  FcConfigSubstitute(config, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result;
  FcPattern* m = FcFontMatch(config, p, &result);
  if (m) {
    FcChar8* s = nullptr;
    if (FcPatternGetString(m, FC_FAMILY, 0, &s) == FcResultMatch) family = reinterpret_cast<const char*>(s);
    FcPatternDestroy(m);
  }
  FcPatternDestroy(p);
  return family;
}

struct Alias {
  const char* name;  // UTF-8
  bool mincho;
  bool fixed;
};
// The Windows Japanese faces. MS UI Gothic and Meiryo are proportional
// designs, like the P faces.
const Alias kAliases[] = {
    {"ＭＳ ゴシック", false, true},  {"MS Gothic", false, true},     {"ＭＳ Ｐゴシック", false, false},
    {"MS PGothic", false, false},     {"MS UI Gothic", false, false}, {"ＭＳ 明朝", true, true},
    {"MS Mincho", true, true},        {"ＭＳ Ｐ明朝", true, false},   {"MS PMincho", true, false},
    {"メイリオ", false, false},        {"Meiryo", false, false},       {"System", false, true},
    {"Terminal", false, true},        {"FixedSys", false, true},
};

FaceRec* OpenFaceLocked(const Candidate& c) {
  FontEngine& e = Engine();
  auto key = std::make_pair(c.file, c.index);
  auto it = e.faces.find(key);
  if (it != e.faces.end()) return it->second.get();
  if (!e.library) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(e.library, c.file.c_str(), c.index, &face) != 0) return nullptr;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  auto rec = std::make_unique<FaceRec>();
  rec->file = c.file;
  rec->index = c.index;
  rec->face = face;
  rec->unitsPerEm = face->units_per_EM;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    rec->winAscent = os2->usWinAscent;
    rec->winDescent = os2->usWinDescent;
    rec->avgWidthUnits = os2->xAvgCharWidth;
  } else if (face->ascender - face->descender > 0) {
    rec->winAscent = face->ascender;
    rec->winDescent = -face->descender;
  } else {
    rec->winAscent = rec->unitsPerEm * 8 / 10;
    rec->winDescent = rec->unitsPerEm - rec->winAscent;
  }
  if (rec->avgWidthUnits <= 0) rec->avgWidthUnits = rec->unitsPerEm / 2;
  rec->japanese = FT_Get_Char_Index(face, 0x3042) != 0 && FT_Get_Char_Index(face, 0x4E00) != 0;
  rec->fixed = c.fixed;
  rec->serif = c.serif;
  FaceRec* out = rec.get();
  e.faces.emplace(key, std::move(rec));
  return out;
}

// The face of last resort: a fixed-pitch bitmap face of printable ASCII,
// whose design units are its pixels.
FaceRec* BuiltInFaceLocked() {
  FontEngine& e = Engine();
  if (!e.builtInFace) {
    auto rec = std::make_unique<FaceRec>();
    rec->builtIn = true;
    rec->unitsPerEm = kFixedHeight;
    rec->winAscent = kFixedAscent;
    rec->winDescent = kFixedHeight - kFixedAscent;
    rec->avgWidthUnits = kFixedWidth;
    rec->fixed = true;
    e.builtInFace = std::move(rec);
  }
  return e.builtInFace.get();
}

// A glyph of the built-in face: its cell's pixels each drawn as a block of
// the font's scale, widened to the right for bold. A character it does not
// hold draws the outline of a box in the cell.
std::shared_ptr<const Glyph> RenderBuiltInGlyph(const FontInstance& font, uint32_t codePoint) {
  auto g = std::make_shared<Glyph>();
  const int sx = (int)(font.xsize >> 6), sy = (int)(font.ysize >> 6), bold = (int)(font.bold >> 6);
  uint8_t rows[kFixedHeight] = {};
  if (codePoint >= kFixedFirst && codePoint <= kFixedLast) {
    std::memcpy(rows, kFixedGlyphs[codePoint - kFixedFirst], sizeof rows);
  } else {
    rows[2] = rows[kFixedAscent - 1] = 0xF8;
    for (int y = 3; y < kFixedAscent - 1; y++) rows[y] = 0x88;
  }
  g->advance = kFixedWidth * sx + bold;
  // The box of the ink, in the cell's pixels.
  int x0 = kFixedWidth, x1 = 0, y0 = kFixedHeight, y1 = 0;
  for (int y = 0; y < kFixedHeight; y++)
    for (int x = 0; x < kFixedWidth; x++)
      if (rows[y] & (0x80 >> x)) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x + 1);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y + 1);
      }
  if (x0 >= x1) return g;
  g->width = (x1 - x0) * sx + bold;
  g->rows = (y1 - y0) * sy;
  g->left = x0 * sx;
  g->top = (kFixedAscent - y0) * sy;
  g->coverage.reset(new uint8_t[(size_t)g->width * g->rows]());
  for (int y = 0; y < g->rows; y++) {
    const uint8_t bits = rows[y0 + y / sy];
    uint8_t* dst = g->coverage.get() + (size_t)y * g->width;
    for (int x = 0; x < (x1 - x0) * sx; x++)
      if (bits & (0x80 >> (x0 + x / sx))) std::memset(dst + x, 255, (size_t)bold + 1);
  }
  return g;
}

bool ActivateSizeLocked(FaceRec* f, FT_F26Dot6 x, FT_F26Dot6 y) {
  FontEngine& e = Engine();
  e.clock++;
  for (FaceRec::SizeSlot& s : f->sizes) {
    if (s.x == x && s.y == y) {
      s.used = e.clock;
      return FT_Activate_Size(s.size) == 0;
    }
  }
  if (f->sizes.size() >= kSizesPerFace) {
    auto oldest = std::min_element(f->sizes.begin(), f->sizes.end(),
                                   [](const FaceRec::SizeSlot& a, const FaceRec::SizeSlot& b) { return a.used < b.used; });
    FT_Done_Size(oldest->size);
    f->sizes.erase(oldest);
  }
  FT_Size size = nullptr;
  if (FT_New_Size(f->face, &size) != 0) return false;
  if (FT_Activate_Size(size) != 0 || FT_Set_Char_Size(f->face, x, y, 72, 72) != 0) {
    FT_Done_Size(size);
    return false;
  }
  f->sizes.push_back(FaceRec::SizeSlot{x, y, size, e.clock});
  return true;
}

std::shared_ptr<const Glyph> RenderGlyphLocked(FontInstance& font, uint32_t codePoint, bool mono) {
  FaceRec* f = font.face;
  if (f->builtIn) return RenderBuiltInGlyph(font, codePoint);
  auto g = std::make_shared<Glyph>();
  if (!ActivateSizeLocked(f, font.xsize, font.ysize)) return g;
  FT_Face face = f->face;
  FT_UInt index = FT_Get_Char_Index(face, codePoint);
  FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Glyph(face, index, flags) != 0 && (index == 0 || FT_Load_Glyph(face, 0, flags) != 0)) return g;
  FT_GlyphSlot slot = face->glyph;
  FT_Pos advance = slot->advance.x;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (font.bold) {
      // Synthetic bold widens the strokes to the right, as GDI does, and
      // the advance with them.
      FT_Outline_EmboldenXY(&slot->outline, font.bold, 0);
      FT_Outline_Translate(&slot->outline, font.bold / 2, 0);
      advance += font.bold;
    }
    if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return g;
  }
  g->advance = (int)((advance + 32) >> 6);
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.width > 0 && bm.rows > 0 && bm.buffer &&
      (bm.pixel_mode == FT_PIXEL_MODE_GRAY || bm.pixel_mode == FT_PIXEL_MODE_MONO)) {
    g->width = (int)bm.width;
    g->rows = (int)bm.rows;
    g->left = slot->bitmap_left;
    g->top = slot->bitmap_top;
    g->coverage.reset(new uint8_t[(size_t)g->width * g->rows]);
    int maxGray = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
    for (int y = 0; y < g->rows; y++) {
      const uint8_t* src = bm.pitch >= 0 ? bm.buffer + (size_t)y * bm.pitch
                                         : bm.buffer + (size_t)(g->rows - 1 - y) * (size_t)(-bm.pitch);
      uint8_t* dst = g->coverage.get() + (size_t)y * g->width;
      for (int x = 0; x < g->width; x++) {
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
          dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        else
          dst[x] = maxGray == 255 ? src[x] : (uint8_t)(src[x] * 255 / maxGray);
      }
    }
  }
  return g;
}

std::shared_ptr<const Glyph> GetGlyphLocked(FontInstance& font, uint32_t codePoint, bool mono) {
  FontEngine& e = Engine();
  GlyphKey key{font.face, font.xsize, font.ysize, font.bold, codePoint, mono};
  auto it = e.glyphs.find(key);
  if (it != e.glyphs.end()) return it->second;
  std::shared_ptr<const Glyph> g = RenderGlyphLocked(font, codePoint, mono);
  size_t bytes = (size_t)g->width * g->rows + sizeof(Glyph) + 64;
  if (e.glyphBytes + bytes > kGlyphCacheBytes) {
    e.glyphs.clear();
    e.glyphBytes = 0;
  }
  e.glyphs.emplace(key, g);
  e.glyphBytes += bytes;
  return g;
}

// Chooses the face file for a request.
FaceRec* ChooseFaceLocked(const std::string& name, bool bold, int pitch, bool* realBold) {
  const Alias* alias = nullptr;
  for (const Alias& a : kAliases)
    if (EqualsNoCase(name, a.name)) alias = &a;
  std::vector<Candidate> list;
  if (!alias && !name.empty()) list = ListFamilyLocked(name);
  if (list.empty()) {
    bool mincho = alias ? alias->mincho : false;
    bool fixed = alias ? alias->fixed : pitch != VARIABLE_PITCH;
    std::string family = JapaneseFamilyLocked(mincho, fixed);
    if (family.empty()) family = AnyFamilyLocked();
    list = ListFamilyLocked(family);
  }
  // Try the best style, then the others, until one opens.
  while (!list.empty()) {
    const Candidate* c = PickStyle(list, bold);
    FaceRec* f = OpenFaceLocked(*c);
    if (f) {
      *realBold = c->weight >= FC_WEIGHT_DEMIBOLD;
      return f;
    }
    list.erase(list.begin() + (c - list.data()));
  }
  // fontconfig offers no font that opens (a machine without fonts).
  *realBold = false;
  return BuiltInFaceLocked();
}

// The size of an outline face's font: its metrics as GDI computes them from
// the face's, and FreeType's sizes.
void SizeOutlineLocked(FontInstance& font, LONG height, LONG width, bool syntheticBold) {
  const FaceRec* f = font.face;
  FontMetrics& m = font.metrics;
  const int cell = f->winAscent + f->winDescent;
  double ppem;
  if (height > 0) {
    // A cell height: ascent plus descent fill it.
    ppem = (double)height * f->unitsPerEm / cell;
    m.height = height;
    m.ascent = (int)std::lround((double)height * f->winAscent / cell);
    m.descent = m.height - m.ascent;
  } else {
    // A character (em) height; 0 asks for the default size.
    ppem = height < 0 ? -height : 16;
    m.ascent = (int)std::lround(f->winAscent * ppem / f->unitsPerEm);
    m.descent = (int)std::lround(f->winDescent * ppem / f->unitsPerEm);
    m.height = m.ascent + m.descent;
  }
  m.em = std::max(1, (int)std::lround(ppem));
  font.ysize = std::max<FT_F26Dot6>(64, std::lround(ppem * 64));
  font.xsize = font.ysize;
  int natural;
  if (f->japanese) {
    natural = (m.em + 1) / 2;
  } else {
    std::shared_ptr<const Glyph> x = FT_Get_Char_Index(f->face, 'x') ? GetGlyphLocked(font, 'x', m.mono) : nullptr;
    natural = x && x->advance > 0 ? x->advance
                                  : std::max(1, (int)std::lround(f->avgWidthUnits * ppem / f->unitsPerEm));
  }
  if (width > 0) {
    font.xsize = std::max<FT_F26Dot6>(1, std::lround((double)font.ysize * width / natural));
    m.aveCharWidth = width;
  } else {
    m.aveCharWidth = natural;
  }
  m.maxCharWidth = (int)std::ceil((double)f->face->max_advance_width * font.xsize / 64.0 / f->unitsPerEm);
  if (syntheticBold) {
    int px = std::max(1, (int)std::lround(m.em / 24.0));
    font.bold = px * 64;
    m.maxCharWidth += px;
  }
}

// The size of the built-in face's font: a whole number of pixels for each of
// its pixels, the nearest to the height asked for (a cell or a character
// height alike, its cell having no internal leading), and across the nearest
// to the width asked for. Its metrics are its cell's at that scale.
void SizeBuiltIn(FontInstance& font, LONG height, LONG width, bool bold) {
  FontMetrics& m = font.metrics;
  const int maxScale = kMaxPixels / kFixedHeight;
  const double asked = height != 0 ? std::abs(height) : 16;
  const int sy = std::clamp((int)std::lround(asked / kFixedHeight), 1, maxScale);
  const int sx = width > 0 ? std::clamp((int)std::lround((double)width / kFixedWidth), 1, maxScale) : sy;
  font.ysize = sy * 64;
  font.xsize = sx * 64;
  m.height = kFixedHeight * sy;
  m.ascent = kFixedAscent * sy;
  m.descent = m.height - m.ascent;
  m.em = m.height;
  m.aveCharWidth = m.maxCharWidth = kFixedWidth * sx;
  if (bold) {
    font.bold = sx * 64;
    m.maxCharWidth += sx;
  }
}

std::shared_ptr<FontInstance> ResolveFontLocked(const LOGFONTA& lf) {
  FontEngine& e = Engine();
  e.InitLocked();
  std::string name = Cp932ToUtf8(std::string_view(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)));
  bool bold = lf.lfWeight >= FW_SEMIBOLD;
  bool mono = lf.lfQuality == NONANTIALIASED_QUALITY;
  int pitch = lf.lfPitchAndFamily & 3;
  LONG height = std::clamp<LONG>(lf.lfHeight, -kMaxPixels, kMaxPixels);
  LONG width = std::clamp<LONG>(lf.lfWidth, 0, kMaxPixels);
  std::string key = Lower(name) + "\n" + std::to_string(height) + "," + std::to_string(width) + "," +
                    std::to_string(bold) + std::to_string(mono) + std::to_string(pitch) +
                    std::to_string(lf.lfItalic != 0);
  auto it = e.instances.find(key);
  if (it != e.instances.end()) return it->second;

  bool realBold = false;
  FaceRec* f = ChooseFaceLocked(name, bold, pitch, &realBold);
  if (!f) return nullptr;
  auto font = std::make_shared<FontInstance>();
  font->face = f;
  FontMetrics& m = font->metrics;
  m.japanese = f->japanese;
  m.fixedPitch = f->fixed;
  m.serif = f->serif;
  m.mono = mono;
  m.italic = lf.lfItalic != 0;
  m.builtIn = f->builtIn;
  m.unitsPerEm = f->unitsPerEm;
  m.cellUnits = f->winAscent + f->winDescent;
  m.avgWidthUnits = f->avgWidthUnits;
  m.weight = bold ? FW_BOLD : FW_NORMAL;
  if (f->builtIn)
    SizeBuiltIn(*font, height, width, bold);
  else
    SizeOutlineLocked(*font, height, width, bold && !realBold);
  if (e.instances.size() >= 256) e.instances.clear();
  e.instances.emplace(key, font);
  return font;
}

std::vector<uint32_t>* BuildCp932Table() {
  auto* table = new std::vector<uint32_t>(65536, 0);
  auto decodeOne = [](const std::string& utf8) -> uint32_t {
    if (utf8.empty()) return 0;
    size_t pos = 0;
    uint32_t cp = DecodeUtf8(utf8, &pos);
    return (pos == utf8.size() && cp != 0xFFFD) ? cp : 0;
  };
  for (int b = 0; b < 256; b++) {
    if (IsCp932Lead((uint8_t)b)) continue;
    char c = (char)b;
    (*table)[b] = b < 0x80 ? (uint32_t)b : decodeOne(Cp932ToUtf8(std::string_view(&c, 1)));
  }
  for (int lead = 0x81; lead <= 0xFC; lead++) {
    if (!IsCp932Lead((uint8_t)lead)) continue;
    for (int trail = 0x40; trail <= 0xFC; trail++) {
      if (trail == 0x7F) continue;
      char pair[2] = {(char)lead, (char)trail};
      (*table)[lead << 8 | trail] = decodeOne(Cp932ToUtf8(std::string_view(pair, 2)));
    }
  }
  return table;
}

}  // namespace

std::shared_ptr<FontInstance> ResolveFont(const LOGFONTA& logFont) {
  std::lock_guard<std::mutex> lock(FontMutex());
  return ResolveFontLocked(logFont);
}

std::shared_ptr<FontInstance> DcFont(const Dc& dc) {
  std::lock_guard<std::mutex> lock(FontMutex());
  Font& f = *dc.font;
  if (!f.instance) f.instance = ResolveFontLocked(f.logFont);
  return f.instance;
}

const FontMetrics& Metrics(const FontInstance& font) { return font.metrics; }

std::shared_ptr<const Glyph> GetGlyph(FontInstance& font, uint32_t codePoint, bool mono) {
  std::lock_guard<std::mutex> lock(FontMutex());
  return GetGlyphLocked(font, codePoint, mono);
}

void FillTextMetrics(const FontMetrics& m, const LOGFONTA& lf, TEXTMETRICA* out) {
  TEXTMETRICA tm{};
  tm.tmHeight = m.height;
  tm.tmAscent = m.ascent;
  tm.tmDescent = m.descent;
  tm.tmInternalLeading = m.height - m.em;
  tm.tmExternalLeading = 0;
  tm.tmAveCharWidth = m.aveCharWidth;
  tm.tmMaxCharWidth = m.maxCharWidth;
  tm.tmWeight = m.weight;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = m.builtIn ? (BYTE)kFixedLast : 0xFC;
  tm.tmDefaultChar = '?';
  tm.tmBreakChar = 0x20;
  tm.tmItalic = lf.lfItalic ? 255 : 0;
  tm.tmUnderlined = lf.lfUnderline ? 255 : 0;
  tm.tmStruckOut = lf.lfStrikeOut ? 255 : 0;
  // Bit 0 set means a variable pitch (the name says the opposite); 0x02 an
  // outline font, 0x04 TrueType (the built-in face is neither).
  BYTE family = m.fixedPitch ? FF_MODERN : m.serif ? FF_ROMAN : FF_SWISS;
  tm.tmPitchAndFamily = (BYTE)((m.fixedPitch ? 0 : 0x01) | (m.builtIn ? 0 : 0x02 | 0x04) | family);
  tm.tmCharSet = m.japanese ? SHIFTJIS_CHARSET : ANSI_CHARSET;
  *out = tm;
}

uint32_t Cp932CodeToUnicode(uint32_t code) {
  static std::vector<uint32_t>* table = BuildCp932Table();
  return code < 65536 ? (*table)[code] : 0;
}

uint32_t NextCp932Code(const uint8_t* text, int length, int* pos) {
  uint8_t b = text[*pos];
  if (IsCp932Lead(b) && *pos + 1 < length) {
    uint32_t code = (uint32_t)b << 8 | text[*pos + 1];
    *pos += 2;
    return code;
  }
  *pos += 1;
  return b;
}

uint32_t DrawnCodePoint(uint32_t code) {
  uint32_t cp = Cp932CodeToUnicode(code);
  return cp ? cp : '?';
}

}  // namespace plat::gdi_impl

using namespace plat::gdi_impl;

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) return nullptr;
  auto f = std::make_shared<Font>();
  f->logFont = *font;
  return static_cast<HFONT>(Register(f));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR faceName) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = (BYTE)italic;
  lf.lfUnderline = (BYTE)underline;
  lf.lfStrikeOut = (BYTE)strikeOut;
  lf.lfCharSet = (BYTE)charSet;
  lf.lfOutPrecision = (BYTE)outPrecision;
  lf.lfClipPrecision = (BYTE)clipPrecision;
  lf.lfQuality = (BYTE)quality;
  lf.lfPitchAndFamily = (BYTE)pitchAndFamily;
  if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics) {
  auto d = LookupDc(dc);
  if (!d || !metrics) return FALSE;
  auto font = DcFont(*d);
  if (!font) return FALSE;
  FillTextMetrics(Metrics(*font), d->font->logFont, metrics);
  return TRUE;
}

BOOL GetCharABCWidthsA(HDC dc, UINT first, UINT last, LPABC widths) {
  auto d = LookupDc(dc);
  if (!d || !widths || last < first || last > 0xFFFF) return FALSE;
  auto font = DcFont(*d);
  if (!font) return FALSE;
  bool mono = Metrics(*font).mono;
  for (UINT code = first; code <= last; code++) {
    auto g = GetGlyph(*font, DrawnCodePoint(code), mono);
    ABC& abc = widths[code - first];
    if (g->width == 0 || g->rows == 0) {
      abc.abcA = 0;
      abc.abcB = 1;
      abc.abcC = g->advance - 1;
    } else {
      abc.abcA = g->left;
      abc.abcB = (UINT)g->width;
      abc.abcC = g->advance - g->left - g->width;
    }
  }
  return TRUE;
}

DWORD GetGlyphOutlineA(HDC dc, UINT character, UINT format, LPGLYPHMETRICS metrics, DWORD bufferSize, LPVOID buffer,
                       const MAT2* transform) {
  auto d = LookupDc(dc);
  if (!d || !metrics || !transform || character > 0xFFFF) return GDI_ERROR;
  // Only the identity transformation is supported.
  const MAT2& t = *transform;
  if (t.eM11.value != 1 || t.eM11.fract != 0 || t.eM12.value != 0 || t.eM12.fract != 0 || t.eM21.value != 0 ||
      t.eM21.fract != 0 || t.eM22.value != 1 || t.eM22.fract != 0)
    return GDI_ERROR;
  int levels;
  switch (format) {
    case GGO_METRICS:
    case GGO_BITMAP:
      levels = 1;
      break;
    case GGO_GRAY2_BITMAP:
      levels = 4;
      break;
    case GGO_GRAY4_BITMAP:
      levels = 16;
      break;
    case GGO_GRAY8_BITMAP:
      levels = 64;
      break;
    default:
      return GDI_ERROR;
  }
  auto font = DcFont(*d);
  if (!font) return GDI_ERROR;
  bool mono = format == GGO_BITMAP || (format == GGO_METRICS && Metrics(*font).mono);
  auto g = GetGlyph(*font, DrawnCodePoint(character), mono);
  bool blank = g->width == 0 || g->rows == 0;
  GLYPHMETRICS gm{};
  gm.gmBlackBoxX = blank ? 1 : (UINT)g->width;
  gm.gmBlackBoxY = blank ? 1 : (UINT)g->rows;
  gm.gmptGlyphOrigin.x = blank ? 0 : g->left;
  gm.gmptGlyphOrigin.y = blank ? 0 : g->top;
  gm.gmCellIncX = (short)g->advance;
  gm.gmCellIncY = 0;
  *metrics = gm;
  if (format == GGO_METRICS) return 0;
  if (blank) return 0;
  size_t stride = format == GGO_BITMAP ? ((size_t)g->width + 31) / 32 * 4 : ((size_t)g->width + 3) & ~(size_t)3;
  size_t need = stride * (size_t)g->rows;
  if (!buffer || bufferSize == 0) return (DWORD)need;
  if (bufferSize < need) return GDI_ERROR;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  std::memset(out, 0, need);
  for (int y = 0; y < g->rows; y++) {
    const uint8_t* cov = g->coverage.get() + (size_t)y * g->width;
    uint8_t* row = out + (size_t)y * stride;
    for (int x = 0; x < g->width; x++) {
      if (format == GGO_BITMAP) {
        if (cov[x] >= 128) row[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
      } else {
        row[x] = (uint8_t)((cov[x] * levels + 127) / 255);
      }
    }
  }
  return (DWORD)need;
}
