// Private to the gdi family: the glyphs of the font engine's built-in face,
// the face it draws with when no font of the machine can be used.
#pragma once

#include <cstdint>

namespace plat::gdi_impl {

// The cell of a glyph, in pixels; the baseline lies kFixedAscent rows below
// its top.
constexpr int kFixedWidth = 6;
constexpr int kFixedHeight = 13;
constexpr int kFixedAscent = 11;
// The characters it holds: printable ASCII.
constexpr uint32_t kFixedFirst = 0x20;
constexpr uint32_t kFixedLast = 0x7E;

// Each glyph's rows from the top of the cell, the leftmost pixel in the top bit.
extern const uint8_t kFixedGlyphs[kFixedLast - kFixedFirst + 1][kFixedHeight];

}  // namespace plat::gdi_impl
