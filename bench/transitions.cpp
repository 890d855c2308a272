// Transition, distortion and raster kernels over one 800x600 screen, beside a
// memcpy of one screen measured in the same run. After the runs a table gives
// every kernel's time as a multiple of that copy.
#include "gfx/transitions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gfx/buffer.h"
#include "gfx/simd.h"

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

// The baseline again between groups: each kernel is compared with the copy
// measured just before it, since the machine's load may change during a run.
#define BASELINE BENCHMARK(BM_memcpy)->Name("memcpy")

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

// Collects the best time of every benchmark and prints each kernel's time as
// a multiple of the copy measured last before it.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    double best = 0;
    std::string name;
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      double ns = r.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                  benchmark::GetTimeUnitMultiplier(r.time_unit);
      name = r.benchmark_name();
      if (best == 0 || ns < best) best = ns;
    }
    if (best == 0) return;
    if (name == "memcpy") m_copy = best;
    m_rows.push_back({name, best, m_copy});
  }
  void PrintRatios() const {
    printf("\n%-30s %10s %10s\n", "kernel (800x600)", "ms", "x memcpy");
    for (const Row& r : m_rows) {
      if (r.copy > 0) {
        printf("%-30s %10.3f %10.2f\n", r.name.c_str(), r.ns / 1e6, r.ns / r.copy);
      } else {
        printf("%-30s %10.3f %10s\n", r.name.c_str(), r.ns / 1e6, "-");
      }
    }
  }

 private:
  struct Row {
    std::string name;
    double ns, copy;
  };
  std::vector<Row> m_rows;
  double m_copy = 0;
};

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
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
