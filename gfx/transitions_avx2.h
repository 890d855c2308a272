// The AVX2 form of the rule-mask transition's pairs-of-pixels path, built in
// its own translation unit and taken only when the processor has AVX2.
#pragma once

#include "gfx/blend_avx2.h"
#include "platform/wintypes.h"

#if KIV_GFX_AVX2
namespace gfx_detail {
// The rule-mask blend of the MMX path over the first count & ~7 pixels of a
// row (k = 256 - f): h = min(max(m + k, 0), 255) >> 1 and
// d = n + ((o - n) x h >> 7) for all four bytes. Returns the pixels done.
int RowMaskMmxAvx2(BYTE* d, const BYTE* n, const BYTE* o, const BYTE* m, int count, int k);
}  // namespace gfx_detail
#endif
