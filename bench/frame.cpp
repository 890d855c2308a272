// One frame update of the heaviest scenes of the sample game, the engine's
// own code from the effect step to the picture put on the window: a
// background and a figure under falling petals and a drifting mist, through
// a cross-fade, a rule-mask transition, the blur transition, the figure
// sliding, and the layers alone moving over a still scene. Beside them, in
// the same run, the baselines of a memcpy of one frame and pixman's OVER of
// one frame; after the runs a table gives each frame as a multiple of both.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/app_base.h"
#include "app/display.h"
#include "app/key_manager.h"
#include "app/kiv_base.h"
#include "app/window.h"
#include "base/globals.h"
#include "gfx/buffer.h"
#include "gfx/image_file.h"
#include "gfx/sprite_draw.h"
#include "gfx/sprite_record.h"
#include "gfx/virtual_screen.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "ratios.h"
#include "scene/effects.h"
#include "scene/message_window.h"
#include "scene/scene.h"

namespace {

constexpr int kW = 800, kH = 600;
constexpr size_t kFrameBytes = (size_t)kW * kH * 4;

// The platform headless with a main window, the engine object, the four
// screens, the sprites and both layers running.
struct World {
  std::vector<uint8_t> a, b;  // the baselines' frames
  World() : a(kFrameBytes), b(kFrameBytes) {
    plat::DriverSettings settings;
    settings.driver = plat::Driver::Headless;
    plat::OverrideSettings(settings);
    if (!plat::StartPlatform()) abort();
    g_hMenu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
    CWindow* window = new CWindow();
    CCreateParams p{};
    p.hInstance = GetModuleHandleA(nullptr);
    p.hMenu = g_hMenu;
    p.nWidth = kW;
    p.nHeight = kH;
    p.dwStyle = WS_POPUP | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    p.pszTitle = "TidewalkLumora";
    p.pszClassName = "KIVBENCH";
    if (window->Create(&p) != 0) abort();
    CenterMainWindow(&p);
    ShowWindow(window->m_hWnd, SW_SHOWNORMAL);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    g_app.m_pWindow = window;
    g_pGround->m_bMmx = 1;
    g_app.m_pDrawRect = new CDrawRect();
    g_app.m_pKeyManager = new CKeyManager();
    CKivBase* engine = new CKivBase();
    engine->m_hWnd = window->m_hWnd;
    g_app.m_pEngine = engine;
    g_nDisplayMode = 0;

    g_hdcWindow = GetDC(window->m_hWnd);
    if (!VsCreateScreens()) abort();

    std::mt19937 rng(1);
    // The background: a sky and a sea with a little grain; the figure: an
    // opaque body with a soft edge, about a third of the screen.
    g_ppSprites = static_cast<SpriteRecord**>(EngineAlloc(3 * sizeof(SpriteRecord*)));
    SpriteRecord* bg = g_ppSprites[0] = NewSpriteRecord(kFrameBytes, 0);
    bg->kind = kKindBgr24;
    bg->width = kW;
    bg->height = kH;
    snprintf(bg->name, sizeof bg->name, "bg01");
    uint32_t* px = reinterpret_cast<uint32_t*>(bg->pixels);
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++)
        px[y * kW + x] = (uint32_t)(x * 255 / kW) << 16 | (uint32_t)(y < 300 ? 160 + y / 4 : 80) << 8 |
                         (uint32_t)(255 - y * 200 / kH) | (rng() & 0x070707);
    const int fw = 260, fh = 520;
    SpriteRecord* fig = g_ppSprites[1] = NewSpriteRecord((DWORD)(fw * fh * 4), 0);
    fig->kind = kKindRle32;
    fig->width = fw;
    fig->height = fh;
    fig->x = 270;
    fig->y = 80;
    snprintf(fig->name, sizeof fig->name, "ch01");
    px = reinterpret_cast<uint32_t*>(fig->pixels);
    for (int y = 0; y < fh; y++)
      for (int x = 0; x < fw; x++) {
        int edge = std::min(std::min(x, fw - 1 - x), std::min(y, fh - 1 - y));
        uint32_t alpha = edge >= 8 ? 255 : (uint32_t)edge * 32;
        px[y * fw + x] = alpha << 24 | 0x3050A0 | (rng() & 0x0F0F0F);
      }
    g_ppSprites[2] = ListEnd<SpriteRecord>();

    // The rule mask of the mask transition: a soft diagonal.
    g_ppMaskSprite = static_cast<SpriteRecord**>(EngineAlloc(2 * sizeof(SpriteRecord*)));
    SpriteRecord* mask = g_ppMaskSprite[0] = NewSpriteRecord((DWORD)(kW * kH), 0);
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) mask->pixels[y * kW + x] = (BYTE)((x + y) * 255 / (kW + kH));
    g_ppMaskSprite[1] = ListEnd<SpriteRecord>();

    // Petals and a mist the size of the sample game's.
    static int effectCut = 0;
    engine->m_Weather.Init(&effectCut);
    engine->m_Weather.Start(3);
    COverlay& mist = engine->m_Overlay;
    mist.SetEffectCut(&effectCut);
    mist.m_pcPixFr = new CBuffer();
    mist.m_pcPixFr->Create(1, 1000, 600, &g_pGround->m_bMmx);
    for (size_t i = 0; i < (size_t)mist.m_pcPixFr->m_nStride * 600; i += 4) {
      const uint32_t v = (rng() & 0x3F) << 24 | 0xE0E8F0;
      memcpy(mist.m_pcPixFr->m_pPixels + i, &v, 4);
    }
    mist.m_nState = 1;
    mist.m_nLevel = 252;
    mist.m_nSpeedX = -2;

    // The old picture is the scene before the figure came.
    ComposeScene(1);
    VsBlit(kW - 1, kH - 1, 0, 0, 0, 0, g_pVsScene, g_pVsPrev);
    VsBlit(kW - 1, kH - 1, 0, 0, 0, 0, g_pVsScene, g_pVsScreen);
    g_nWaitState = PND_BUSY;
  }
};

World& W() {
  static World w;
  return w;
}

void Bytes(benchmark::State& state) { state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kFrameBytes); }

// ---- baselines --------------------------------------------------------------------
void BM_memcpy(benchmark::State& state) {
  World& w = W();
  for (auto _ : state) {
    memcpy(w.b.data(), w.a.data(), kFrameBytes);
    benchmark::ClobberMemory();
  }
  Bytes(state);
}

void BM_PixmanOver(benchmark::State& state) {
  World& w = W();
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(g_pPixNext), kW * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(w.b.data()), kW * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
  Bytes(state);
}

// ---- frames -------------------------------------------------------------------------
// One frame update with the effect of slot 0 half-way through (the clock
// stands still, so every frame is the same frame): the effect step, then the
// whole screen put on the window, as the frame update does.
void Frame(benchmark::State& state, int code, std::vector<int> params) {
  W();
  for (auto _ : state) {
    ClearEffectQueue();
    if (code) {
      while (params.size() < 10) params.push_back(0);
      SetEffect(code, params[0], params[1], params[2], params[3], params[4], params[5], params[6], params[7]);
    }
    if (RunFrameEffects()) PresentArea(0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  ClearEffectQueue();
  Bytes(state);
}

int HalfWay(int duration) { return (int)(GetProgramTime() - (DWORD)(duration / 2)); }

void BM_CrossFade(benchmark::State& state) { Frame(state, 6, {0, 0, kW, kH, 1000, HalfWay(1000)}); }
// The mask runs at twice the rate: a quarter of its time is half-way.
void BM_MaskTransition(benchmark::State& state) { Frame(state, 7, {0, 0, kW, kH, 2000, HalfWay(1000)}); }
void BM_BlurTransition(benchmark::State& state) { Frame(state, 30, {0, 0, kW, kH, 2000, HalfWay(1000)}); }
void BM_FigureSlides(benchmark::State& state) { Frame(state, 39, {1, 270, 80, 120, 1200, HalfWay(1200)}); }
void BM_LayersOverStillScene(benchmark::State& state) { Frame(state, 0, {}); }

#define BASELINES                              \
  BENCHMARK(BM_memcpy)->Name("memcpy");        \
  BENCHMARK(BM_PixmanOver)->Name("pixman_OVER")

BASELINES;
BENCHMARK(BM_CrossFade)->Name("frame/cross-fade");
BENCHMARK(BM_MaskTransition)->Name("frame/mask");
BENCHMARK(BM_BlurTransition)->Name("frame/blur");
BASELINES;
BENCHMARK(BM_FigureSlides)->Name("frame/figure-slides");
BENCHMARK(BM_LayersOverStillScene)->Name("frame/layers-only");

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTable("frame (800x600)");
  const bench::RatioReporter::Row* worst = reporter.Largest(
      [](const bench::RatioReporter::Row& r) { return r.name.starts_with("frame/"); },
      [](const bench::RatioReporter::Row& r) { return r.ns; });
  if (worst) printf("\nheaviest frame: %s at %.3f ms\n", worst->name.c_str(), worst->ns / 1e6);
  benchmark::Shutdown();
  return 0;
}
