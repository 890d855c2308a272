// One frame of the weather layer (64 particle blends) for each kind and one
// frame of the overlay layer (four tiles covering the screen), beside the
// baseline of a memcpy of one screen measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "base/base.h"
#include "gfx/buffer.h"
#include "gfx/layers.h"

namespace {

constexpr int kW = 800, kH = 600;
constexpr size_t kScreenBytes = (size_t)kW * kH * 4;

struct Screen {
  BYTE* bits;
  CBuffer buf;
  Screen() {
    bits = static_cast<BYTE*>(aligned_alloc(64, kScreenBytes));
    memset(bits, 0x40, kScreenBytes);
    InitImageHeader(&buf, kW, 32, kH, bits);
    buf.m_pMmx = &g_pGround->m_bMmx;
  }
  ~Screen() { free(bits); }
};

void BM_MemcpyScreen(benchmark::State& state) {
  Screen a, b;
  for (auto _ : state) {
    memcpy(b.bits, a.bits, kScreenBytes);
    benchmark::DoNotOptimize(b.bits);
  }
}
BENCHMARK(BM_MemcpyScreen);

void BM_WeatherFrame(benchmark::State& state) {
  g_pGround->m_bMmx = 1;
  static int effectCut = 0;
  CWeather weather;
  weather.Init(&effectCut);
  weather.Start((int)state.range(0));
  Screen screen;
  for (auto _ : state) {
    weather.Update(&screen.buf, 1);
    benchmark::DoNotOptimize(screen.bits);
  }
}
BENCHMARK(BM_WeatherFrame)->Arg(0)->Arg(1)->Arg(2);

void BM_OverlayFrame(benchmark::State& state) {
  g_pGround->m_bMmx = 1;
  static int effectCut = 0;
  COverlay overlay;
  overlay.SetEffectCut(&effectCut);
  overlay.m_pcPixFr = new CBuffer();
  overlay.m_pcPixFr->Create(1, 1000, 600, &g_pGround->m_bMmx);
  std::mt19937 rng(7);
  for (size_t i = 0; i < (size_t)overlay.m_pcPixFr->m_nStride * 600; i += 4) {
    const uint32_t v = rng();
    memcpy(overlay.m_pcPixFr->m_pPixels + i, &v, 4);
  }
  overlay.m_nState = 1;
  overlay.m_nLevel = 252;
  overlay.m_nOffsetX = 500;
  overlay.m_nSpeedX = -2;
  Screen screen;
  for (auto _ : state) {
    overlay.Update(&screen.buf, 1);
    benchmark::DoNotOptimize(screen.bits);
  }
}
BENCHMARK(BM_OverlayFrame);

}  // namespace
