// AVX2 instances of the blending operations.
//
// Everything this unit shares with the others (clip.h, the standard library)
// is included before the target switch, so only the templates instantiated
// here for the Avx2 traits are compiled for AVX2.
#include "gfx/blend_avx2.h"

#if KIV_GFX_AVX2
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "gfx/blend_ops.h"
#include "gfx/filter_ops.h"

namespace gfx_detail {

namespace {
// 8 pixels a register; the arithmetic on 16-bit lanes works within each
// 128-bit half, so unpack and pack keep the pixel order.
struct Avx2 {
  using T = __m256i;
  // RunBlit steps by this count and finishes each row with One: a width of 21 is two vector steps
  // and five single pixels.
  static constexpr int kPixels = 8;
  // Unaligned, because a clipped row may begin at any pixel; Store is unaligned for the same
  // reason.
  static T Load(const BYTE* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(BYTE* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static T Set16(short v) { return _mm256_set1_epi16(v); }
  static T Set32(uint32_t v) { return _mm256_set1_epi32((int)v); }
  // Four 16-bit lanes, repeated for every widened pixel, which lets the operations give B, G, R
  // and A different values.
  static T Set64(uint64_t v) { return _mm256_set1_epi64x((long long)v); }
  // Takes pixels 0, 1 and 4, 5, not 0 to 3; Hi16 takes 2, 3 and 6, 7.
  static T Lo16(T v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
  static T Hi16(T v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
  // Reads the lanes as signed and saturates them to bytes: -5 becomes 0 and 300 becomes 255. It
  // also works by halves, so packing Lo16 and Hi16 results restores the order without a permute.
  static T Pack(T lo, T hi) { return _mm256_packus_epi16(lo, hi); }
  static T Add16(T a, T b) { return _mm256_add_epi16(a, b); }
  static T Sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
  // The low 16 bits are the same for signed and unsigned factors, so LevelWeight can treat a
  // product up to 64770 as unsigned.
  static T MulLo16(T a, T b) { return _mm256_mullo_epi16(a, b); }
  // Must be the signed form, since MulShr8 multiplies negative differences: -100 x 128 = -12800
  // has the high half 0xFFFF and the low half 0xCE00, which join to 0xFFCE, or -50.
  static T MulHi16(T a, T b) { return _mm256_mulhi_epi16(a, b); }
  // The count is a template argument because the shift is encoded as an immediate. Zeros are
  // shifted in.
  template <int N>
  static T Srli16(T a) {
    return _mm256_srli_epi16(a, N);
  }
  template <int N>
  static T Slli16(T a) {
    return _mm256_slli_epi16(a, N);
  }
  // Copies the sign bit in, which MulShr7 relies on: -100 x 64 = -6400, shifted by 7, is -50.
  template <int N>
  static T Srai16(T a) {
    return _mm256_srai_epi16(a, N);
  }
  static T Or(T a, T b) { return _mm256_or_si256(a, b); }
  static T And(T a, T b) { return _mm256_and_si256(a, b); }
  // The first operand is the one inverted; Select depends on this order to take b where the mask
  // is clear.
  static T AndNot(T mask, T b) { return _mm256_andnot_si256(mask, b); }
  static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
  // 32-bit lanes: pairs of 16-bit products summed, adds, shifts, shuffles.
  static T MAdd16(T a, T b) { return _mm256_madd_epi16(a, b); }
  static T Add32(T a, T b) { return _mm256_add_epi32(a, b); }
  template <int N>
  static T Srli32(T a) {
    return _mm256_srli_epi32(a, N);
  }
  // N holds four 2-bit lane numbers, applied alike in both 128-bit halves; no lane crosses between
  // them.
  template <int N>
  static T Shuffle32(T a) {
    return _mm256_shuffle_epi32(a, N);
  }
  // Moves only the lower four words of each half; ShuffleHi16 moves only the upper four.
  template <int N>
  static T ShuffleLo16(T a) {
    return _mm256_shufflelo_epi16(a, N);
  }
  template <int N>
  static T ShuffleHi16(T a) {
    return _mm256_shufflehi_epi16(a, N);
  }
  static T AddsU8(T a, T b) { return _mm256_adds_epu8(a, b); }
  // Stops at 0 instead of wrapping: 30 - 40 gives 0.
  static T SubsU8(T a, T b) { return _mm256_subs_epu8(a, b); }
  // Expects widened pixels. The selector 0xFF picks lane 3 four times, first for the lower pixel
  // of each half, then for the upper, so each lane holds its own pixel's A.
  static T AlphaLanes(T v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF); }
};
}  // namespace

// The header only declares this template, so other units can link solely to the operations
// instantiated below. A new operation that is to run at this level needs its own line here.
template <class Op>
void RunBlitAvx2(const Surf* S, const Blit& b, int n, const Op& op) {
  RunBlit<Avx2>(S, b, n, op);
}

template void RunBlitAvx2(const Surf*, const Blit&, int, const OpAlphaPlain&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpAlphaMmx&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpConstPlain&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpConstMmx&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpConstOverPlain&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpConstOverMmx&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpLevelPlain&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpLevelMmx&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpAddPlain&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpAddMmx&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpBlendBlitPlain&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpBlendBlitMmx&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpAlphaAddPlain&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpAlphaAddMmx&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpColorByAlpha&);
// Each value of the template flag is a separate type and needs its own instance.
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpTint<false>&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpTint<true>&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpAddColorPlain&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpAddColorMmx<true>&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpAddColorMmx<false>&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpFill&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpAlphaKeep&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpCopyKeep&);
// These go through the same RunBlit, so they too must supply both One and Vec.
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpGray&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpSepia&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpReddish&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpBluish&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpNegative&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpRed&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpGreenish&);
template void RunBlitAvx2(const Surf*, const Blit&, int, const OpDeepRed&);

}  // namespace gfx_detail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
