// Font enumeration: the installed families as fontconfig lists them, with
// CP932 names, Japanese faces in SHIFTJIS_CHARSET and the others in
// ANSI_CHARSET.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/gdi/font_internal.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/internal/text.h"

using namespace plat::gdi_impl;

namespace {

struct Face {
  std::string name;                // CP932, as reported
  std::vector<std::string> names;  // every CP932 name of the family, for a lookup by name
  std::string style;  // CP932
  bool japanese = false;
  bool fixed = false;
  bool scalable = false;
  int weight = FW_NORMAL;
  bool italic = false;
};

// A name as a LOGFONTA holds it: CP932 without loss, at most 31 bytes.
bool ToFaceName(const std::string& utf8, std::string* out) {
  bool lossy = false;
  *out = plat::Utf8ToCp932(utf8, &lossy);
  return !lossy && !out->empty() && out->size() < LF_FACESIZE;
}

// The family name of a font as Japanese Windows shows it: its Japanese name
// when it has one.
std::string DisplayFamily(FcPattern* p) {
  FcChar8* family = nullptr;
  FcChar8* lang = nullptr;
  std::string first;
  for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &family) == FcResultMatch; i++) {
    if (i == 0) first = reinterpret_cast<const char*>(family);
    if (FcPatternGetString(p, FC_FAMILYLANG, i, &lang) == FcResultMatch &&
        std::strcmp(reinterpret_cast<const char*>(lang), "ja") == 0)
      return reinterpret_cast<const char*>(family);
  }
  return first;
}

std::vector<Face> ListFaces() {
  std::vector<Face> faces;
  std::lock_guard<std::mutex> lock(FontMutex());
  FcConfig* config = FontConfigLocked();
  if (!config) return faces;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_SPACING, FC_OUTLINE, FC_CHARSET,
                                     FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* fs = FcFontList(config, pattern, os);
  if (fs) {
    for (int i = 0; i < fs->nfont; i++) {
      FcPattern* p = fs->fonts[i];
      Face f;
      if (!ToFaceName(DisplayFamily(p), &f.name)) continue;
      FcChar8* family = nullptr;
      std::string alias;
      for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &family) == FcResultMatch; k++)
        if (ToFaceName(reinterpret_cast<const char*>(family), &alias)) f.names.push_back(alias);
      FcChar8* style = nullptr;
      std::string styleName = "Regular";
      if (FcPatternGetString(p, FC_STYLE, 0, &style) == FcResultMatch) styleName = reinterpret_cast<const char*>(style);
      f.style = plat::Utf8ToCp932(styleName);
      f.japanese = PatternIsJapanese(p);
      f.fixed = PatternIsFixed(p);
      FcBool outline = FcFalse;
      FcPatternGetBool(p, FC_OUTLINE, 0, &outline);
      f.scalable = outline != FcFalse;
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(p, FC_SLANT, 0, &slant);
      f.weight = FcWeightToOpenType(weight);
      f.italic = slant != FC_SLANT_ROMAN;
      faces.push_back(std::move(f));
    }
    FcFontSetDestroy(fs);
  }
  FcObjectSetDestroy(os);
  FcPatternDestroy(pattern);
  return faces;
}

// How far a style is from the family's plain upright regular.
int StyleDistance(const Face& f) { return std::abs(f.weight - FW_NORMAL) + (f.italic ? 1000 : 0); }

}  // namespace

int EnumFontFamiliesExA(HDC dc, LPLOGFONTA font, FONTENUMPROCA proc, LPARAM param, DWORD flags) {
  (void)flags;
  if (!LookupDc(dc) || !font || !proc) return 0;
  std::string wanted(font->lfFaceName, strnlen(font->lfFaceName, LF_FACESIZE));
  const BYTE charSet = font->lfCharSet;

  std::vector<Face> faces = ListFaces();
  std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) {
    if (a.name != b.name) return a.name < b.name;
    if (StyleDistance(a) != StyleDistance(b)) return StyleDistance(a) < StyleDistance(b);
    return a.style < b.style;
  });
  // A family's character sets and pitch are those of its plainest style.
  std::vector<Face> chosen;
  for (size_t i = 0; i < faces.size(); i++) {
    bool firstOfFamily = i == 0 || faces[i].name != faces[i - 1].name;
    if (wanted.empty()) {
      if (firstOfFamily) chosen.push_back(faces[i]);
    } else if (std::any_of(faces[i].names.begin(), faces[i].names.end(),
                           [&wanted](const std::string& n) { return plat::EqualsNoCase(n, wanted); })) {
      // A named family: each of its styles.
      if (chosen.empty() || chosen.back().style != faces[i].style || chosen.back().name != faces[i].name)
        chosen.push_back(faces[i]);
    }
  }

  // "日本語" and "欧文" in CP932.
  static const char kJapanese[] = "\x93\xfa\x96\x7b\x8c\xea";
  static const char kWestern[] = "\x89\xa2\x95\xb6";
  int result = 1;
  for (const Face& f : chosen) {
    BYTE faceSet = f.japanese ? SHIFTJIS_CHARSET : ANSI_CHARSET;
    if (charSet != DEFAULT_CHARSET && charSet != faceSet) continue;
    ENUMLOGFONTEXA elf{};
    LOGFONTA& lf = elf.elfLogFont;
    std::memcpy(lf.lfFaceName, f.name.data(), f.name.size());
    lf.lfHeight = -16;
    lf.lfWeight = f.weight;
    lf.lfItalic = f.italic ? 255 : 0;
    lf.lfCharSet = faceSet;
    lf.lfPitchAndFamily = (BYTE)(f.fixed ? FIXED_PITCH : VARIABLE_PITCH);
    NEWTEXTMETRICA ntm{};
    auto instance = ResolveFont(lf);
    if (instance) {
      const FontMetrics& m = Metrics(*instance);
      FillTextMetrics(m, lf, &ntm.tm);
      ntm.ntmSizeEM = (UINT)m.unitsPerEm;
      ntm.ntmCellHeight = (UINT)m.cellUnits;
      ntm.ntmAvgWidth = (UINT)m.avgWidthUnits;
      lf.lfPitchAndFamily |= (BYTE)(f.fixed ? FF_MODERN : m.serif ? FF_ROMAN : FF_SWISS);
    }
    // The face's own weight and pitch, whatever the face that was opened.
    ntm.tm.tmWeight = f.weight;
    ntm.tm.tmItalic = f.italic ? 255 : 0;
    ntm.tm.tmCharSet = faceSet;
    ntm.tm.tmPitchAndFamily = (BYTE)((ntm.tm.tmPitchAndFamily & ~1) | (f.fixed ? 0 : 1));
    // ntmFlags: 0x01 italic, 0x20 bold, 0x40 regular.
    ntm.ntmFlags = (f.italic ? 0x01u : 0u) | (f.weight >= FW_SEMIBOLD ? 0x20u : 0u) |
                   (!f.italic && f.weight < FW_SEMIBOLD ? 0x40u : 0u);
    lf.lfHeight = ntm.tm.tmHeight;
    lf.lfWidth = ntm.tm.tmAveCharWidth;
    lf.lfOutPrecision = 3;   // stroke precision, as outline faces report
    lf.lfClipPrecision = 2;  // stroke clipping
    lf.lfQuality = 1;        // draft quality
    std::string full = f.name;
    if (f.style != "Regular" && f.style != "Book" && !f.style.empty()) full += " " + f.style;
    std::memcpy(elf.elfFullName, full.data(), std::min(full.size(), sizeof(elf.elfFullName) - 1));
    std::memcpy(elf.elfStyle, f.style.data(), std::min(f.style.size(), sizeof(elf.elfStyle) - 1));
    const char* script = f.japanese ? kJapanese : kWestern;
    std::memcpy(elf.elfScript, script, std::strlen(script));
    DWORD type = f.scalable ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
    result = proc(&elf.elfLogFont, &ntm.tm, type, param);
    if (result == 0) break;
  }
  return result;
}
