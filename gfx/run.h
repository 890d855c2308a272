// Runs an operation of blend_ops.h or filter_ops.h over a clipped blit on the
// widest vector unit the processor has (VectorLevel).
#pragma once

#include "gfx/blend_avx2.h"
#include "gfx/blend_ops.h"
#include "gfx/simd.h"

namespace gfx_detail {

template <class Op>
void Run(const Surf* S, const Blit& b, int n, const Op& op) {
  int level = VectorLevel();
#if KIV_GFX_AVX2
  if (level >= 2) {
    RunBlitAvx2(S, b, n, op);
    return;
  }
#endif
#if KIV_GFX_SSE2
  if (level >= 1) {
    RunBlit<Sse2>(S, b, n, op);
    return;
  }
#endif
  (void)level;
  RunBlitScalar<void>(S, b, n, op);
}

}  // namespace gfx_detail
