// Transition, distortion and raster kernels over one 800x600 screen, beside a
// memcpy of one screen and pixman's OVER of one screen measured in the same
// run. After the runs a table gives every kernel's time as a multiple of both.
#include "gfx/transitions.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gfx/buffer.h"
#include "gfx/simd.h"
#include "ratios.h"

namespace {

constexpr int kW = 800, kH = 600;
constexpr size_t kScreenBytes = (size_t)kW * kH * 4;

int g_mmxOff = 0, g_mmxOn = 1;

// A 64-byte aligned screen viewed as a CBuffer, random pixels.
struct Screen {
  BYTE* bits;
  CBuffer buf;
  explicit Screen(uint32_t seed) {
    bits = static_cast<BYTE*>(aligned_alloc(64, kScreenBytes));
    std::mt19937 rng(seed);
    for (size_t i = 0; i < kScreenBytes; i += 4) {
      uint32_t v = rng();
      memcpy(bits + i, &v, 4);
    }
    InitImageHeader(&buf, kW, 32, kH, bits);
  }
  ~Screen() { free(bits); }
};

struct Screens {
  Screen old{1}, next{2}, dst{3};
  std::vector<BYTE> mask;
  Screens() : mask((size_t)kW * kH) {
    // A soft diagonal rule with some noise, as a mask picture would be.
    std::mt19937 rng(4);
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) mask[(size_t)y * kW + x] = (BYTE)(((x + y) * 255 / (kW + kH)) ^ (rng() & 7));
  }
};

Screens& S() {
  static Screens s;
  return s;
}

void Bytes(benchmark::State& state) { state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kScreenBytes); }

void BM_memcpy(benchmark::State& state) {
  Screens& s = S();
  for (auto _ : state) {
    memcpy(s.dst.bits, s.old.bits, kScreenBytes);
    benchmark::ClobberMemory();
  }
  Bytes(state);
}
BENCHMARK(BM_memcpy)->Name("memcpy");

void BM_PixmanOver(benchmark::State& state) {
  Screens& s = S();
  pixman_image_t* src =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(s.old.bits), kW * 4);
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(s.dst.bits), kW * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  Bytes(state);
}
BENCHMARK(BM_PixmanOver)->Name("pixman_OVER");

template <class F>
void RunKernel(benchmark::State& state, bool mmx, F f) {
  Screens& s = S();
  s.dst.buf.m_pMmx = mmx ? &g_mmxOn : &g_mmxOff;
  for (auto _ : state) {
    f(s);
    benchmark::ClobberMemory();
  }
  Bytes(state);
}

#define KERNEL(name, path, ...)                                                     \
  void BM_##name##_##path(benchmark::State& state) {                                \
    RunKernel(state, std::string(#path) == "mmx", [](Screens& s) { __VA_ARGS__; }); \
  }                                                                                 \
  BENCHMARK(BM_##name##_##path)->Name(#name "/" #path)

// The baselines again between groups: each kernel is compared with those
// measured just before it, since the machine's load may change during a run.
#define BASELINE                        \
  BENCHMARK(BM_memcpy)->Name("memcpy"); \
  BENCHMARK(BM_PixmanOver)->Name("pixman_OVER")

KERNEL(TransMask, plain, TransMask(&s.next.buf, &s.old.buf, &s.dst.buf, s.mask.data(), 0.5f));
KERNEL(TransMask, mmx, TransMask(&s.next.buf, &s.old.buf, &s.dst.buf, s.mask.data(), 0.5f));
KERNEL(TransCrossBlend, plain, TransCrossBlend(&s.old.buf, &s.dst.buf, &s.next.buf, 0.5f));
KERNEL(TransCrossBlend, mmx, TransCrossBlend(&s.old.buf, &s.dst.buf, &s.next.buf, 0.5f));
KERNEL(TransBandsTopBottom, mmx, TransBandsTopBottom(&s.next.buf, &s.dst.buf, &s.old.buf, 0.5f));
KERNEL(TransBandsLeftRight, mmx, TransBandsLeftRight(&s.next.buf, &s.dst.buf, &s.old.buf, 0.5f));
BASELINE;
KERNEL(TransRotoZoom, plain, TransRotoZoom(&s.dst.buf, &s.old.buf, 1.5f, 45));
KERNEL(TransIris, plain, TransIris(250, &s.dst.buf, &s.next.buf, &s.old.buf));
KERNEL(TransDots, plain, TransDots(&s.dst.buf, &s.old.buf, 0.5f));
KERNEL(TransQuadrantSweep, plain, TransQuadrantSweep(&s.dst.buf, &s.next.buf, &s.old.buf, 0.5f));
KERNEL(TransClock, plain, TransClock(&s.dst.buf, &s.next.buf, &s.old.buf, 0.5f));
KERNEL(TransPattern, plain, TransPattern(&s.dst.buf, &s.next.buf, &s.old.buf, 0.5f));
BASELINE;
KERNEL(TransMosaic, plain, TransMosaic(&s.dst.buf, &s.old.buf, 0.5f));
KERNEL(TransBlur_r160, plain, TransBlur(&s.dst.buf, &s.old.buf, 0.5f));
KERNEL(TransBlur_r320, plain, TransBlur(&s.dst.buf, &s.old.buf, 1.0f));
KERNEL(TransWave, plain, TransWave(&s.dst.buf, &s.old.buf, 0.5f));
KERNEL(TransSqueezeVertical, plain, TransSqueezeVertical(&s.dst.buf, &s.old.buf, 0.5f));
KERNEL(TransSqueezeHorizontal, plain, TransSqueezeHorizontal(&s.dst.buf, &s.old.buf, 0.5f));
BASELINE;
KERNEL(TransNoiseRuns, plain, TransNoiseRuns(&s.dst.buf, &s.old.buf, 0.5f));
KERNEL(TransNoiseAverage, plain, TransNoiseAverage(&s.dst.buf, &s.old.buf, 0.5f));
// The raster effects write the scene view, bound over the destination.
void BindScene(Screens& s) {
  InitImageHeader(&g_bufScene, kW, 32, kH, s.dst.bits);
  g_bufScene.m_pMmx = s.dst.buf.m_pMmx;
}
KERNEL(RasterWave, plain, {
  BindScene(s);
  g_nRasterAmplitude = 64;
  RasterWave(&s.old.buf, 1, 1);
});
KERNEL(BandWave, plain, {
  BindScene(s);
  BandWave(&s.old.buf, 1, 1);
});

}  // namespace

// --vector_level=N measures on a narrower vector unit (0 scalar, 1 SSE2,
// 2 AVX2; the default is the widest the processor has).
int main(int argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; i++) {
    if (strncmp(argv[i], "--vector_level=", 15) == 0) {
      gfx_detail::SetVectorLevel(atoi(argv[i] + 15));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  printf("vector level %d\n", gfx_detail::VectorLevel());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTable("kernel (800x600)");
  reporter.PrintSlowestFastPath();
  benchmark::Shutdown();
  return 0;
}
