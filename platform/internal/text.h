// CP932 <-> UTF-8 at the layer's edges (file names, captions, boxes, font
// names, input method text). Conversion goes through iconv's "CP932".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Lead bytes of two-byte CP932 characters.
inline bool IsCp932Lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Bytes that are not CP932 (a lone lead byte, an unassigned code) become
// U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);
// Characters that CP932 cannot hold become "?" (0x3F); invalid UTF-8 bytes
// too. *lossy tells whether any substitution happened.
std::string Utf8ToCp932(std::string_view utf8, bool* lossy = nullptr);

// One code point of UTF-8 at s[*pos]; advances *pos. Invalid bytes give
// U+FFFD and advance by one.
uint32_t DecodeUtf8(std::string_view s, size_t* pos);
void AppendUtf8(std::string* out, uint32_t codePoint);

// ASCII-only letter folding, byte by byte, as Windows compares names.
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace plat
