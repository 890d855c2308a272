// Private to the gdi family: the fontconfig side of the font engine, shared
// by font creation and font enumeration.
#pragma once

#include <fontconfig/fontconfig.h>

#include <mutex>
#include <string>

namespace plat::gdi_impl {

// Guards FreeType, fontconfig and the font caches.
std::mutex& FontMutex();
// The loaded fontconfig configuration (null when it cannot load); call with
// FontMutex held.
FcConfig* FontConfigLocked();
// Whether a font pattern's character set holds kana and kanji.
bool PatternIsJapanese(FcPattern* pattern);
// Whether a font pattern is monospace or dual-width (half and full width).
bool PatternIsFixed(FcPattern* pattern);
// Whether a family name reads as a serif (mincho) design.
bool FamilyIsSerif(const std::string& family);

}  // namespace plat::gdi_impl
