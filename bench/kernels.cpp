// Pixel kernels over one 800x600 screen, each on its plain and its MMX path,
// beside two baselines measured in the same run: a memcpy of one screen and
// pixman's OVER of the same source pixels onto the same destination. After
// the runs a table gives every kernel's time as a multiple of both.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gfx/blit.h"
#include "gfx/buffer.h"
#include "gfx/filter.h"
#include "gfx/scale.h"
#include "gfx/simd.h"
#include "ratios.h"
#include "tests/gfx/stretch8_reference.h"

namespace {

constexpr int kW = 800, kH = 600;
constexpr size_t kScreenBytes = (size_t)kW * kH * 4;

int g_mmxOff = 0, g_mmxOn = 1;

// A 64-byte aligned picture viewed as a CBuffer.
struct Screen {
  BYTE* bits;
  CBuffer buf;
  Screen(int w, int h, int bytesPerPixel = 4) {
    size_t stride = ((size_t)w * bytesPerPixel + 3) & ~(size_t)3;
    size_t bytes = (stride * h + 63) & ~(size_t)63;
    bits = static_cast<BYTE*>(aligned_alloc(64, bytes));
    memset(bits, 0, bytes);
    InitImageHeader(&buf, w, bytesPerPixel * 8, h, bits);
  }
  ~Screen() { free(bits); }
  // Random colours; the fourth byte uniformly 0..255, so that no run of
  // pixels is all opaque or all clear (no shortcut of either side applies).
  void Random(uint32_t seed) {
    std::mt19937 rng(seed);
    size_t n = (size_t)buf.m_nStride * buf.Height();
    for (size_t i = 0; i < n; i += 4) {
      uint32_t v = rng();
      memcpy(bits + i, &v, std::min<size_t>(4, n - i));
    }
  }
};

// The shared pictures: a source sprite, a second source (another cell), the
// destination screen, a quarter-size picture, 8-bit masks (one magnified
// 1.25 times onto the plane, one 8 times) and their plane.
struct Pictures {
  Screen src{kW, kH}, src2{kW, kH}, dst{kW, kH}, quarter{400, 300}, mask8{640, 480, 1}, smallMask8{100, 75, 1},
      plane8{kW, kH, 1}, glyph8{88, 88, 1};
  std::vector<BYTE> table;
  Pictures() : table(65536) {
    src.Random(1);
    src2.Random(2);
    dst.Random(3);
    quarter.Random(4);
    mask8.Random(5);
    smallMask8.Random(7);
    glyph8.Random(6);
    // A dissolve table at level 128 of the kind the menu screens use.
    for (int x = 0; x < 256; x++)
      for (int y = 0; y < 256; y++) table[x * 256 + y] = (BYTE)std::min(255, (x * 128 + y * 127) / 255);
  }
};

Pictures& P() {
  static Pictures p;
  return p;
}

void SetPath(bool mmx) {
  int* sw = mmx ? &g_mmxOn : &g_mmxOff;
  P().dst.buf.m_pMmx = sw;
  g_pGround->m_bMmx = mmx ? 1 : 0;
}

void Bytes(benchmark::State& state) { state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kScreenBytes); }

// ---- baselines ------------------------------------------------------------------------
void BM_memcpy(benchmark::State& state) {
  Pictures& p = P();
  for (auto _ : state) {
    memcpy(p.dst.bits, p.src.bits, kScreenBytes);
    benchmark::ClobberMemory();
  }
  Bytes(state);
}
BENCHMARK(BM_memcpy)->Name("memcpy");

void BM_PixmanOver(benchmark::State& state) {
  Pictures& p = P();
  pixman_image_t* s =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(p.src.bits), kW * 4);
  pixman_image_t* d =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(p.dst.bits), kW * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
  Bytes(state);
}
BENCHMARK(BM_PixmanOver)->Name("pixman_OVER");

// ---- kernels over two buffers -----------------------------------------------------------
template <class F>
void RunKernel(benchmark::State& state, bool mmx, F f) {
  SetPath(mmx);
  for (auto _ : state) {
    f(P());
    benchmark::ClobberMemory();
  }
  Bytes(state);
}

#define KERNEL(name, path, ...)                                                      \
  void BM_##name##_##path(benchmark::State& state) {                                 \
    RunKernel(state, std::string(#path) == "mmx", [](Pictures& p) { __VA_ARGS__; }); \
  }                                                                                  \
  BENCHMARK(BM_##name##_##path)->Name(#name "/" #path)

#define BOTH(name, ...)             \
  KERNEL(name, plain, __VA_ARGS__); \
  KERNEL(name, mmx, __VA_ARGS__)

// The baselines again between groups of kernels: each kernel is compared with
// the baselines measured just before it, since the machine's load may change
// during a run.
#define BASELINES                       \
  BENCHMARK(BM_memcpy)->Name("memcpy"); \
  BENCHMARK(BM_PixmanOver)->Name("pixman_OVER")

// Blit kernels with an MMX path: both paths.
BOTH(AlphaBlend32, AlphaBlend32(&p.src.buf, &p.dst.buf, 0, 0, kW, kH, 0, 0));
BOTH(AlphaBlendConst32, AlphaBlendConst32(&p.src.buf, &p.dst.buf, 0, 0, kW, kH, 0, 0, 160));
BOTH(BlendBlitLevel, BlendBlitLevel(&p.src.buf, &p.dst.buf, 0, 0, kW, kH, 0, 0, 178));
BASELINES;
BOTH(AddBlit, AddBlit(&p.src.buf, &p.dst.buf, 0, 0, kW, kH, 0, 0));
BOTH(AlphaBlendBlit, AlphaBlendBlit(&p.src.buf, &p.dst.buf, 0, 0, kW, kH, 0, 0, &p.src2.buf, 0, 0));
BOTH(AlphaAddBlit, AlphaAddBlit(&p.src.buf, &p.dst.buf, 0, 0, kW, kH, 0, 0, &p.src2.buf, 0, 0));
BASELINES;
BOTH(AddColorRect_up, {
  RECT r = {0, 0, kW - 1, kH - 1};
  AddColorRect(&r, p.dst.bits, p.src.bits, 40, 40, 40);
});
BOTH(AddColorRect_down, {
  RECT r = {0, 0, kW - 1, kH - 1};
  AddColorRect(&r, p.dst.bits, p.src.bits, -40, -40, -40);
});
// Mixed signs never take the MMX path.
KERNEL(AddColorRect_mixed, plain, {
  RECT r = {0, 0, kW - 1, kH - 1};
  AddColorRect(&r, p.dst.bits, p.src.bits, 10, -5, 3);
});

// Blit kernels without an MMX path.
BASELINES;
KERNEL(CopyImageRect, plain, CopyImageRect(&p.src.buf, &p.dst.buf, 0, 0, kW, kH, 0, 0));
KERNEL(FillRectColor, plain, FillRectColor(&p.dst.buf, 0, 0, kW, kH, 0x336699));
KERNEL(BlendColorByAlphaRect, plain, BlendColorByAlphaRect(&p.src.buf, &p.dst.buf, 0, 0, kW, kH, 0, 0, 255, 255, 255));
KERNEL(TintCopy, plain, TintCopy(&p.src.buf, &p.dst.buf, 0, 0, kW, kH, 0, 0, 0, 0, 0, 128));
KERNEL(TintComposite, plain, TintComposite(&p.src.buf, &p.dst.buf, 0, 0, kW, kH, 0, 0, 0, 0, 0, 128));
BASELINES;
KERNEL(BlendByTable, plain, BlendByTable(p.src.bits, p.src2.bits, p.dst.bits, kW * 4, kH, 0, 0, 0, p.table.data()));
KERNEL(FillTintRect, plain, {
  RECT r = {0, 0, kW - 1, kH - 1};
  FillTintRect(&r, -50, p.dst.bits, p.src.bits, 100, 150, 200);
});
KERNEL(CopyBufferRect, plain, {
  RECT r = {0, 0, kW - 1, kH - 1};
  CopyBufferRect(&r, p.src.bits, p.dst.bits, nullptr);
});

// Scaling, rotation, filters (no MMX path).
BASELINES;
KERNEL(StretchBlit_copy, plain, StretchBlit(&p.dst.buf, 0, 0, kW, kH, &p.quarter.buf, 0, 0, 400, 300, 0));
KERNEL(StretchBlit_alpha, plain, StretchBlit(&p.dst.buf, 0, 0, kW, kH, &p.quarter.buf, 0, 0, 400, 300, 1));
KERNEL(ZoomBlit_x2, plain, ZoomBlit(&p.src.buf, &p.dst.buf, 2.0, nullptr, 1));
BASELINES;
KERNEL(DownscaleHalf, plain, DownscaleHalf(&p.quarter.buf, &p.src.buf, 0, 0, 400, 300, 0, 0));
KERNEL(DownscaleQuarter, plain, DownscaleQuarter(&p.quarter.buf, &p.src.buf, 0, 0, 200, 150, 0, 0));
KERNEL(StretchBlit8, reference, stretch8ref::StretchBlit8(&p.plane8.buf, kW, kH, &p.mask8.buf, 640, 480));
KERNEL(StretchBlit8, plain, StretchBlit8(&p.plane8.buf, kW, kH, &p.mask8.buf, 640, 480));
KERNEL(StretchBlit8_x8, reference, stretch8ref::StretchBlit8(&p.plane8.buf, kW, kH, &p.smallMask8.buf, 100, 75));
KERNEL(StretchBlit8_x8, plain, StretchBlit8(&p.plane8.buf, kW, kH, &p.smallMask8.buf, 100, 75));
KERNEL(MaskToGray, plain, MaskToGray(0, &p.dst.buf, kW, kH, &p.glyph8.buf, 88, 88, 1.0));
BASELINES;
KERNEL(RotateBlit_copy, plain, RotateBlit(&p.dst.buf, 0, 0, &p.src.buf, kW, kH, 400, 300, 30.0, 0));
KERNEL(RotateBlit_alpha, plain, RotateBlit(&p.dst.buf, 0, 0, &p.src.buf, kW, kH, 400, 300, 30.0, 1));
KERNEL(RotoZoomBlit, plain, RotoZoomBlit(&p.dst.buf, 0, 0, kW, kH, &p.src.buf, 100, 75, 600, 450, 30.0));
BASELINES;
KERNEL(FilterGray, plain, FilterGray(&p.dst.buf, kH, kW));
KERNEL(FilterSepia, plain, FilterSepia(&p.dst.buf, kH, kW));
KERNEL(FilterReddish, plain, FilterReddish(&p.dst.buf, kH, kW));
KERNEL(FilterBluish, plain, FilterBluish(&p.dst.buf, kH, kW));
BASELINES;
KERNEL(FilterNegative, plain, FilterNegative(&p.dst.buf, kH, kW));
KERNEL(FilterRed, plain, FilterRed(&p.dst.buf, kH, kW));
KERNEL(FilterGreenish, plain, FilterGreenish(&p.dst.buf, kH, kW));
KERNEL(FilterDeepRed, plain, FilterDeepRed(&p.dst.buf, kH, kW));

// False when StretchBlit8 gives other bytes than the plain stretch on the
// benchmark's masks.
bool Stretch8MatchesReference() {
  Pictures& p = P();
  Screen want{kW, kH, 1};
  for (Screen* mask : {&p.mask8, &p.smallMask8}) {
    stretch8ref::StretchBlit8(&want.buf, kW, kH, &mask->buf, mask->buf.Width(), mask->buf.Height());
    StretchBlit8(&p.plane8.buf, kW, kH, &mask->buf, mask->buf.Width(), mask->buf.Height());
    if (memcmp(want.bits, p.plane8.bits, (size_t)kW * kH) != 0) return false;
  }
  return true;
}

}  // namespace

// --vector_level=N measures the kernels on a narrower vector unit (0 scalar,
// 1 SSE2, 2 AVX2, the default being the widest the processor has).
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
  if (!Stretch8MatchesReference()) {
    fprintf(stderr, "StretchBlit8 gives other bytes than the plain stretch\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTable("kernel (800x600)");
  reporter.PrintSlowestFastPath();
  benchmark::Shutdown();
  return 0;
}
