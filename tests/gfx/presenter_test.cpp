// The stretch presenter of display mode 1 (the fit, the quad, the dirty
// upload, the picture as shown) and the display-mode list with the movie
// surface: the sort, the mode filter, the enumeration of the display's
// modes, the frame copy and its fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "app/app_base.h"
#include "app/display.h"
#include "app/key_manager.h"
#include "base/globals.h"
#include "gfx/direct3d.h"
#include "gfx/direct_draw.h"
#include "gfx/virtual_screen.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "support/main_window.h"

namespace plat::user {
EventSink* TheSink();
}

namespace {

// A 32-bit picture with its own pattern in every pixel.
struct Picture {
  Picture(int w, int h, uint32_t seed) : width(w), height(h), px((size_t)w * h) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) px[(size_t)y * w + x] = (seed * 0x9E3779B9u) ^ (uint32_t)(x * 7919 + y * 104729);
  }
  uint32_t At(int x, int y) const { return px[(size_t)y * width + x]; }
  int width, height;
  std::vector<uint32_t> px;
};

// The picture the backend shows scaled, and where.
struct Shown {
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  RECT dst{};
  uint32_t At(int x, int y) const {
    uint32_t v;
    memcpy(&v, &pixels[((size_t)y * width + x) * 4], 4);
    return v;
  }
};
bool GetShown(Shown* s) { return plat::GetBackend().GetScaledPicture(&s->pixels, &s->width, &s->height, &s->dst, nullptr); }

class PresenterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    plat::OverrideSettings(s);
    ASSERT_TRUE(plat::StartPlatform());
    window = kiv_test::OpenMainWindow("KIVPRESENTERTEST");
    ASSERT_NE(window, nullptr);
    g_nDesktopWidth = GetSystemMetrics(SM_CXSCREEN);
    g_nDesktopHeight = GetSystemMetrics(SM_CYSCREEN);
  }
  static void TearDownTestSuite() { kiv_test::CloseMainWindow(window); }
  HWND Window() const { return window->m_hWnd; }
  static CWindow* window;
};
CWindow* PresenterTest::window = nullptr;

TEST(Presenter, NextPowerOfTwo) {
  const int cases[][2] = {{-5, 2},     {0, 2},      {1, 2},       {2, 2},      {3, 4},
                          {600, 1024}, {800, 1024}, {1024, 1024}, {1025, 2048}};
  for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST_F(PresenterTest, InitFitsTheDesktopAndLaysTheQuad) {
  struct Case {
    int w, h, x, y, fitW, fitH;
  } cases[] = {
      {1920, 1080, 240, 0, 1440, 1080},
      {1280, 1024, 0, 32, 1280, 960},
      {1024, 768, 0, 0, 1024, 768},
  };
  for (const Case& c : cases) {
    CDirect3D p;
    ASSERT_EQ(p.Init(Window(), c.w, c.h), 1);
    EXPECT_EQ(p.m_nOffsetX, c.x);
    EXPECT_EQ(p.m_nOffsetY, c.y);
    EXPECT_EQ(p.m_nFitW, c.fitW);
    EXPECT_EQ(p.m_nFitH, c.fitH);
    EXPECT_EQ(p.m_nTexW, 1024);
    EXPECT_EQ(p.m_nTexH, 1024);
    EXPECT_EQ((int)p.m_Params.BackBufferWidth, c.fitW);
    EXPECT_EQ((int)p.m_Params.BackBufferHeight, c.fitH);
    EXPECT_EQ(p.m_bReady, 1);
    QuadVertex* v = nullptr;
    ASSERT_EQ((*p.m_ppVertexBuffer)->Lock(0, 0, (void**)&v, 0), D3D_OK);
    EXPECT_EQ(v[3].x, (float)c.fitW);
    EXPECT_EQ(v[3].y, (float)c.fitH);
    EXPECT_FLOAT_EQ(v[3].u, 799.0f / 1023.0f);
    EXPECT_FLOAT_EQ(v[3].v, 599.0f / 1023.0f);
    EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(v[0].rhw, 1.0f);
    (*p.m_ppVertexBuffer)->Unlock();
    p.Release();
    EXPECT_EQ(p.m_pDevice, nullptr);
    EXPECT_EQ(p.m_ppVertexBuffer, nullptr);
  }
}

TEST_F(PresenterTest, PresentUploadsTheDirtyPartAndShowsTheWholePicture) {
  CDirect3D p;
  ASSERT_EQ(p.Init(Window(), 1920, 1080), 1);
  Picture a(800, 600, 1), b(800, 600, 2);
  RECT whole{0, 0, 800, 600};
  EXPECT_EQ(p.Present(&whole, 0, 0, a.px.data()), D3D_OK);
  Shown s;
  ASSERT_TRUE(GetShown(&s));
  ASSERT_EQ(s.width, 800);
  ASSERT_EQ(s.height, 600);
  EXPECT_EQ(s.dst.left, 240);
  EXPECT_EQ(s.dst.top, 0);
  EXPECT_EQ(s.dst.right, 1680);
  EXPECT_EQ(s.dst.bottom, 1080);
  EXPECT_EQ(memcmp(s.pixels.data(), a.px.data(), s.pixels.size()), 0);

  // Only the rectangle comes from the new frame; a rectangle takes the
  // pixels of its source corner; one reaching outside the picture is cut,
  // its source corner moving with a cut at the left or top.
  RECT dirty{10, 20, 110, 70};
  p.Present(&dirty, 10, 20, b.px.data());
  RECT moved{300, 300, 350, 350};
  p.Present(&moved, 0, 0, b.px.data());
  RECT beyond{-10, 590, 900, 700};
  p.Present(&beyond, -10, 0, b.px.data());
  ASSERT_TRUE(GetShown(&s));
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) {
      uint32_t want = a.At(x, y);
      if (x >= 10 && x < 110 && y >= 20 && y < 70) want = b.At(x, y);
      if (x >= 300 && x < 350 && y >= 300 && y < 350) want = b.At(x - 300, y - 300);
      if (y >= 590) want = b.At(x, y - 590);
      ASSERT_EQ(s.At(x, y), want) << x << "," << y;
    }

  // A movie-sized picture of its own pitch (exactly sized: nothing is read
  // beyond it, also when a whole frame is asked for).
  Picture movie(64, 48, 3);
  RECT at{100, 100, 164, 148};
  p.PresentImage(&at, 0, 0, movie.px.data(), 64, 48, 256);
  RECT all{0, 0, 800, 600};
  p.PresentImage(&all, 0, 0, movie.px.data(), 64, 48, 256);
  ASSERT_TRUE(GetShown(&s));
  EXPECT_EQ(s.At(100, 100), movie.At(0, 0));
  EXPECT_EQ(s.At(163, 147), movie.At(63, 47));
  EXPECT_EQ(s.At(0, 0), movie.At(0, 0));
  EXPECT_EQ(s.At(64, 0), a.At(64, 0));

  // An empty rectangle, or no presenter made: nothing happens.
  RECT empty{5, 5, 5, 50};
  EXPECT_EQ(p.Present(&empty, 0, 0, b.px.data()), 0);
  CDirect3D none;
  EXPECT_EQ(none.Present(&whole, 0, 0, b.px.data()), 0);
}

TEST_F(PresenterTest, ModeOneCaptureIsThePresentedScreen) {
  HWND h = Window();
  g_hdcWindow = GetDC(h);
  g_pVsScreen = VsCreate();
  ASSERT_NE(g_pVsScreen, nullptr);
  g_pPixScreen = g_pVsScreen->pixels;
  g_pVsCurrent = g_pVsScreen;
  Picture frame(800, 600, 4);
  memcpy(g_pPixScreen, frame.px.data(), 800 * 600 * 4);

  // The display mode comes from the settings file at start-up; here the
  // switch is made directly.
  g_nDisplayMode = 0;
  SetScreenMode(1, h);
  ASSERT_EQ(g_nDisplayMode, 1);
  ASSERT_NE(g_app.m_pPresenter, nullptr);
  BlitToWindow(0, 0, 800, 600, 0, 0, nullptr);  // accumulates only
  PresentFrame(nullptr, nullptr);
  std::vector<uint8_t> captured;
  int w = 0, hh = 0;
  ASSERT_TRUE(plat::user::TheSink()->CapturePicture(false, &captured, &w, &hh));
  ASSERT_EQ(w, 800);
  ASSERT_EQ(hh, 600);
  EXPECT_EQ(memcmp(captured.data(), g_pPixScreen, captured.size()), 0);
  // A drawing presented by its rectangle alone.
  for (int y = 200; y < 260; y++)
    for (int x = 400; x < 480; x++) ((uint32_t*)g_pPixScreen)[y * 800 + x] = 0x00FF8000u;
  BlitToWindow(400, 200, 80, 60, 400, 200, nullptr);
  PresentFrame(nullptr, nullptr);
  ASSERT_TRUE(plat::user::TheSink()->CapturePicture(false, &captured, &w, &hh));
  EXPECT_EQ(memcmp(captured.data(), g_pPixScreen, captured.size()), 0);
  Shown s;
  ASSERT_TRUE(GetShown(&s));
  EXPECT_EQ(s.dst.right - s.dst.left, 1024);  // the headless desktop is 1024x768

  // Back in the window the picture is no longer shown.
  SetScreenMode(0, h);
  EXPECT_FALSE(GetShown(&s));

  g_pVsCurrent = nullptr;
  VsDestroy(g_pVsScreen);
  g_pVsScreen = nullptr;
  g_pPixScreen = nullptr;
  ReleaseDC(h, g_hdcWindow);
  g_hdcWindow = nullptr;
}

// ---- display modes ----------------------------------------------------------------
TEST(SortKeys, SortsAscendingWithRepeats) {
  std::mt19937 rng(7);
  for (int n = 0; n <= 40; n++) {
    for (DWORD range : {2u, 10u, 0xFFFFFFFFu}) {
      std::vector<DWORD> keys(n);
      for (DWORD& k : keys) k = range == 0xFFFFFFFFu ? rng() : rng() % range;
      std::vector<DWORD> want = keys;
      std::sort(want.begin(), want.end());
      if (n) SortKeys(keys.data(), 0, n - 1);
      ASSERT_EQ(keys, want) << n << " keys below " << range;
    }
  }
  // Only the given range is touched.
  DWORD part[6] = {9, 5, 4, 3, 1, 0};
  SortKeys(part, 1, 4);
  EXPECT_EQ(std::vector<DWORD>(part, part + 6), (std::vector<DWORD>{9, 1, 3, 4, 5, 0}));
}

DDSURFACEDESC Mode(int w, int h, int bits, int refresh) {
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  d.dwWidth = (DWORD)w;
  d.dwHeight = (DWORD)h;
  d.dwRefreshRate = (DWORD)refresh;
  d.ddpfPixelFormat.dwRGBBitCount = (DWORD)bits;
  return d;
}

TEST(DirectDraw, KeepsLandscapeModesOfTheDesktopDepthOnceInOrder) {
  CDirectDraw dd;
  dd.m_DesktopMode.dmBitsPerPel = 32;
  const DDSURFACEDESC modes[] = {
      Mode(1280, 1024, 32, 60), Mode(640, 480, 32, 60),  Mode(800, 600, 16, 60), Mode(600, 800, 32, 60),
      Mode(1024, 768, 32, 60),  Mode(1024, 768, 32, 75), Mode(800, 600, 32, 60), Mode(1280, 960, 32, 60),
      Mode(799, 600, 32, 60),   Mode(800, 599, 32, 60),
  };
  for (const DDSURFACEDESC& m : modes) dd.AddMode(&m);
  dd.SortModes();
  const int want[][2] = {{800, 600}, {1024, 768}, {1280, 960}, {1280, 1024}};
  ASSERT_EQ(dd.GetCount(), 4);
  EXPECT_EQ(dd.m_nModeCount, 4);
  for (int i = 0; i < 4; i++) {
    int w = 0, h = 0;
    dd.GetMode(i, &w, &h);
    EXPECT_EQ(w, want[i][0]);
    EXPECT_EQ(h, want[i][1]);
    EXPECT_EQ(dd.FindMode(want[i][0], want[i][1]), i);
  }
  EXPECT_EQ(dd.m_SortedModes[1].desc.dwRefreshRate, 60u);  // the first one enumerated
  EXPECT_EQ(dd.FindMode(1280, 720), -1);
  int w = -5, h = -5;
  dd.GetMode(4, &w, &h);
  dd.GetMode(-1, &w, &h);
  EXPECT_EQ(w, -5);
  EXPECT_EQ(h, -5);
  dd.Destroy();
  EXPECT_EQ(dd.GetCount(), 0);
}

TEST_F(PresenterTest, DirectDrawListsTheDisplaysModes) {
  CDirectDraw dd;
  ASSERT_EQ(dd.Init(Window()), 1);
  EXPECT_EQ(dd.m_bExclusive, 0);
  EXPECT_EQ(dd.m_DesktopMode.dmPelsWidth, 1024u);
  EXPECT_EQ(dd.m_DesktopMode.dmPelsHeight, 768u);
  EXPECT_EQ(dd.m_DesktopMode.dmBitsPerPel, 32u);
  // The headless display offers 640x480, 800x600 and 1024x768.
  ASSERT_EQ(dd.GetCount(), 2);
  EXPECT_EQ(dd.FindMode(800, 600), 0);
  EXPECT_EQ(dd.FindMode(1024, 768), 1);
  EXPECT_EQ(dd.FindMode(640, 480), -1);
}

TEST_F(PresenterTest, MovieSurfaceCopiesAndFallsBackToTheBlit) {
  CDirectDraw dd;
  ASSERT_EQ(dd.Init(Window()), 1);
  dd.m_b32BitSurface = 1;
  ASSERT_EQ(dd.CreateMovieSurface(64, 48), 1);
  MovieSurface& m = dd.m_Surfaces[2];
  ASSERT_NE(m.bits, nullptr);
  EXPECT_EQ(m.pitch, 256);
  EXPECT_TRUE(std::all_of(m.bits, m.bits + 256 * 48, [](BYTE b) { return b == 0; }));
  Picture movie(64, 48, 5);
  for (int y = 0; y < 48; y++) memcpy(m.bits + y * m.pitch, &movie.px[(size_t)y * 64], 256);

  // Inside 800x600: row i at row y + i, also when not centred.
  std::vector<uint32_t> dst(800 * 600, 0);
  dd.CopyMovieFrame(nullptr, (BYTE*)dst.data(), 800, 368, 10, 600);
  EXPECT_EQ(dst[10 * 800 + 368], movie.At(0, 0));
  EXPECT_EQ(dst[57 * 800 + 431], movie.At(63, 47));
  EXPECT_EQ(dst[58 * 800 + 368], 0u);
  EXPECT_EQ(dst[9 * 800 + 368], 0u);

  // Not inside: drawn through the device context instead (display mode 0).
  g_nDisplayMode = 0;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 800;
  bi.bmiHeader.biHeight = -600;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  uint32_t* canvas = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, (void**)&canvas, nullptr, 0);
  SelectObject(dc, bmp);
  std::vector<uint32_t> untouched(800 * 600, 0);
  dd.CopyMovieFrame(dc, (BYTE*)untouched.data(), 800, 790, 10, 600);
  EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint32_t v) { return v == 0; }));
  EXPECT_EQ(canvas[10 * 800 + 790] & 0xFFFFFF, movie.At(0, 0) & 0xFFFFFF);
  EXPECT_EQ(canvas[57 * 800 + 799] & 0xFFFFFF, movie.At(9, 47) & 0xFFFFFF);
  DeleteDC(dc);
  DeleteObject(bmp);

  // A surface that cannot be made: the box, 0, and no surface.
  EXPECT_EQ(dd.CreateMovieSurface(0, 0), 0);
  EXPECT_EQ(dd.m_Surfaces[2].surface, nullptr);
}

}  // namespace
