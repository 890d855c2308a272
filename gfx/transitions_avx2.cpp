// AVX2 rows of the rule-mask transition (8 pixels a step).
//
// Only intrinsics are compiled for AVX2 here; nothing shared with the other
// units is instantiated under the target switch.
#include "gfx/transitions_avx2.h"

#if KIV_GFX_AVX2
#include <immintrin.h>

#include <cstring>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace gfx_detail {

int RowMaskMmxAvx2(BYTE* d, const BYTE* n, const BYTE* o, const BYTE* m, int count, int k) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i kk = _mm256_set1_epi32(k);
  const __m256i max = _mm256_set1_epi32(255);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    long long mm;
    memcpy(&mm, m + i, 8);
    // One 32-bit lane a pixel: h, then h in all four bytes of its pixel, so
    // that widening to 16-bit lanes lines the weights up with the pixels.
    __m256i h = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(mm));
    h = _mm256_srli_epi32(_mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(h, kk), zero), max), 1);
    h = _mm256_or_si256(h, _mm256_slli_epi32(h, 8));
    h = _mm256_or_si256(h, _mm256_slli_epi32(h, 16));
    __m256i hl = _mm256_unpacklo_epi8(h, zero), hh = _mm256_unpackhi_epi8(h, zero);
    __m256i nv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n + 4 * i));
    __m256i ov = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + 4 * i));
    __m256i nl = _mm256_unpacklo_epi8(nv, zero), nh = _mm256_unpackhi_epi8(nv, zero);
    __m256i ol = _mm256_unpacklo_epi8(ov, zero), oh = _mm256_unpackhi_epi8(ov, zero);
    __m256i rl = _mm256_add_epi16(nl, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(ol, nl), hl), 7));
    __m256i rh = _mm256_add_epi16(nh, _mm256_srai_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(oh, nh), hh), 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), _mm256_packus_epi16(rl, rh));
  }
  return i;
}

}  // namespace gfx_detail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
