// Another library of the process that uses the font library itself, as a
// drawing library loaded for a window's frames does: with the library's
// default configuration, holding on to the fonts it found, which stay parts
// of the library's caches.
#include <fontconfig/fontconfig.h>

namespace {
FcFontSet* g_held = nullptr;
}

// The count of fonts found and now held; -1 when none could be found.
extern "C" int HoldFonts() {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  g_held = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
  FcPatternDestroy(pattern);
  return g_held ? g_held->nfont : -1;
}
