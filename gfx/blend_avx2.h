// The AVX2 forms of the blending operations (8 pixels a step), built in their
// own translation unit and taken only when the processor has AVX2.
#pragma once

#include "gfx/clip.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KIV_GFX_AVX2 1

namespace gfx_detail {
// Runs op (one of the operations of blend_ops.h) over the blit with 256-bit
// vectors; the same bytes as the other forms.
template <class Op>
void RunBlitAvx2(const Surf* S, const Blit& b, int n, const Op& op);
}  // namespace gfx_detail

#endif
