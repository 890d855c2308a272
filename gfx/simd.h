// Vector traits over SSE2 (every x86-64 processor has it) for the pixel
// kernels: 4 pixels a register, 16-bit lanes for the arithmetic.
#pragma once

namespace gfx_detail {
// The widest vector unit the kernels use: 0 none (scalar code), 1 SSE2,
// 2 AVX2. Chosen once from the processor; SetVectorLevel lowers it (tests run
// every form on one machine). Every form gives the same bytes.
int VectorLevel();
void SetVectorLevel(int level);
}  // namespace gfx_detail

#if defined(__SSE2__)
#define KIV_GFX_SSE2 1
#include <emmintrin.h>

#include <cstdint>

#include "platform/wintypes.h"

namespace gfx_detail {

struct Sse2 {
  using T = __m128i;
  static constexpr int kPixels = 4;
  static T Load(const BYTE* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(BYTE* p, T v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static T Zero() { return _mm_setzero_si128(); }
  static T Set16(short v) { return _mm_set1_epi16(v); }
  static T Set32(uint32_t v) { return _mm_set1_epi32((int)v); }
  static T Set64(uint64_t v) { return _mm_set1_epi64x((long long)v); }
  // Bytes of pixels 0-1 (Lo16) or 2-3 (Hi16) widened to 16-bit lanes.
  static T Lo16(T v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
  static T Hi16(T v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
  // Back to bytes, saturated to 0..255.
  static T Pack(T lo, T hi) { return _mm_packus_epi16(lo, hi); }
  static T Add16(T a, T b) { return _mm_add_epi16(a, b); }
  static T Sub16(T a, T b) { return _mm_sub_epi16(a, b); }
  static T MulLo16(T a, T b) { return _mm_mullo_epi16(a, b); }
  static T MulHi16(T a, T b) { return _mm_mulhi_epi16(a, b); }
  template <int N>
  static T Srli16(T a) {
    return _mm_srli_epi16(a, N);
  }
  template <int N>
  static T Slli16(T a) {
    return _mm_slli_epi16(a, N);
  }
  template <int N>
  static T Srai16(T a) {
    return _mm_srai_epi16(a, N);
  }
  static T Or(T a, T b) { return _mm_or_si128(a, b); }
  static T And(T a, T b) { return _mm_and_si128(a, b); }
  // ~mask & b.
  static T AndNot(T mask, T b) { return _mm_andnot_si128(mask, b); }
  static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
  // 32-bit lanes: pairs of 16-bit products summed, adds, shifts, shuffles.
  static T MAdd16(T a, T b) { return _mm_madd_epi16(a, b); }
  static T Add32(T a, T b) { return _mm_add_epi32(a, b); }
  template <int N>
  static T Srli32(T a) {
    return _mm_srli_epi32(a, N);
  }
  template <int N>
  static T Shuffle32(T a) {
    return _mm_shuffle_epi32(a, N);
  }
  template <int N>
  static T ShuffleLo16(T a) {
    return _mm_shufflelo_epi16(a, N);
  }
  template <int N>
  static T ShuffleHi16(T a) {
    return _mm_shufflehi_epi16(a, N);
  }
  static T AddsU8(T a, T b) { return _mm_adds_epu8(a, b); }
  static T SubsU8(T a, T b) { return _mm_subs_epu8(a, b); }
  // The fourth lane of each pixel copied to its four lanes (16-bit form).
  static T AlphaLanes(T v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }
};

}  // namespace gfx_detail

#endif
