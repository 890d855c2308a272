// Display modes: coordinates in each mode, the letterbox, the dirty-rectangle
// accumulator, the mode switches, and the screens presented onto the window.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/app_base.h"
#include "app/display.h"
#include "app/key_manager.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "gfx/direct3d.h"
#include "gfx/direct_draw.h"
#include "gfx/virtual_screen.h"
#include "platform/internal/backend.h"
#include "platform/internal/desktop.h"
#include "platform/internal/env.h"
#include "support/headless.h"
#include "support/main_window.h"

namespace plat::user {
EventSink* TheSink();
}

namespace {

// The main window of the test: created once, with the program's class.
class DisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(kiv_test::StartHeadless());
    window = kiv_test::OpenMainWindow("KIVDISPLAYTEST");
    ASSERT_NE(window, nullptr);
    g_app.m_pDirectDraw = new CDirectDraw();
    g_nDesktopWidth = GetSystemMetrics(SM_CXSCREEN);
    g_nDesktopHeight = GetSystemMetrics(SM_CYSCREEN);
  }
  static void TearDownTestSuite() { kiv_test::CloseMainWindow(window); }
  void SetUp() override {
    g_nDisplayMode = 0;
    window->SetOffsetX(0);
  }
  void TearDown() override { g_nDisplayMode = 0; }
  static CWindow* window;
};
CWindow* DisplayTest::window = nullptr;

POINT Game(int x, int y) {
  POINT p{x, y};
  ClientToGame(&p);
  return p;
}

TEST_F(DisplayTest, FittedRectangles) {
  FittedRect a = FitToDesktop(1920, 1080);
  EXPECT_EQ(a.x, 240);
  EXPECT_EQ(a.y, 0);
  EXPECT_EQ(a.width, 1440);
  EXPECT_EQ(a.height, 1080);
  FittedRect b = FitToDesktop(1280, 1024);
  EXPECT_EQ(b.x, 0);
  EXPECT_EQ(b.y, 32);
  EXPECT_EQ(b.width, 1280);
  EXPECT_EQ(b.height, 960);
}

TEST_F(DisplayTest, CoordinatesInEachMode) {
  // Mode 0: the identity.
  EXPECT_EQ(Game(123, 456).x, 123);
  EXPECT_EQ(GameToClient(POINT{7, 9}).y, 9);
  // Mode 1 with the fitted rectangle of a 1920x1080 desktop.
  g_nDisplayMode = 1;
  CDirect3D presenter;
  presenter.m_nOffsetX = 240;
  presenter.m_nOffsetY = 0;
  presenter.m_nFitW = 1440;
  presenter.m_nFitH = 1080;
  g_app.m_pPresenter = &presenter;
  EXPECT_EQ(Game(960, 540).x, 400);
  EXPECT_EQ(Game(960, 540).y, 300);
  EXPECT_EQ(Game(100, 540).x, -77);
  EXPECT_EQ(Game(100, 540).y, 300);
  POINT c = GameToClient(POINT{0, 0});
  EXPECT_EQ(c.x, 240);
  EXPECT_EQ(c.y, 0);
  // A presenter that failed (no fitted size) falls back to the desktop's fit.
  presenter.m_nFitW = presenter.m_nFitH = 0;
  FittedRect f = GetFittedRect();
  EXPECT_GT(f.width, 0);
  EXPECT_GT(f.height, 0);
  Game(10, 10);  // no division by zero
  g_app.m_pPresenter = nullptr;
  // Mode 2: the centring offsets.
  g_nDisplayMode = 2;
  window->SetOffsetX(112);
  EXPECT_EQ(Game(112, 5).x, 0);
  EXPECT_EQ(GameToClient(POINT{10, 20}).x, 122);
  EXPECT_EQ(GameToClient(POINT{10, 20}).y, 20);
}

TEST_F(DisplayTest, AccumulatorUnitesAndEmptiesOnTake) {
  CDrawRect r;
  r.AddRect(0, 0, 0, 0, 10, 10);
  r.AddRect(100, 100, 100, 100, 10, 10);
  RECT src, dst;
  r.TakeRects(&src, &dst);
  EXPECT_EQ(dst.left, 0);
  EXPECT_EQ(dst.top, 0);
  EXPECT_EQ(dst.right, 110);
  EXPECT_EQ(dst.bottom, 110);
  EXPECT_EQ(r.m_bNotEmpty, 0);
  // In mode 1, window blits only accumulate.
  g_nDisplayMode = 1;
  g_app.m_pDrawRect->Reset();
  BlitToWindow(0, 0, 10, 10, 0, 0, nullptr);
  BlitToWindow(100, 100, 10, 10, 100, 100, nullptr);
  EXPECT_EQ(g_app.m_pDrawRect->m_rcDst.right, 110);
  g_app.m_pDrawRect->Reset();
}

// A memory surface standing in for the window: it records what is filled.
struct Canvas {
  Canvas(int w, int h) : width(w), height(h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, (void**)&bits, nullptr, 0);
    SelectObject(dc, bmp);
    for (int i = 0; i < w * h; i++) bits[i] = 0xFFFFFFFFu;
  }
  ~Canvas() {
    DeleteDC(dc);
    DeleteObject(bmp);
  }
  bool Black(int x, int y) const { return (bits[y * width + x] & 0xFFFFFF) == 0; }
  int width, height;
  HDC dc;
  HBITMAP bmp;
  uint32_t* bits = nullptr;
};

TEST_F(DisplayTest, LetterboxCoversTheWholeBars) {
  // Mode 2 on a desktop 1365 wide: a margin of 282 and 283 pixels.
  g_nDisplayMode = 2;
  window->SetOffsetX((1365 - 800) / 2);
  MoveWindow(window->m_hWnd, 0, 0, 1365, 600, FALSE);
  SetMenu(window->m_hWnd, nullptr);
  Canvas c(1365, 600);
  PaintLetterbox(c.dc);
  EXPECT_TRUE(c.Black(0, 0));
  EXPECT_TRUE(c.Black(281, 599));
  EXPECT_FALSE(c.Black(282, 10));
  EXPECT_FALSE(c.Black(1081, 10));
  EXPECT_TRUE(c.Black(1082, 10));
  EXPECT_TRUE(c.Black(1364, 599));  // the odd last column too
  SetMenu(window->m_hWnd, g_hMenu);
  RestoreDisplayModeRect();
}

TEST_F(DisplayTest, ScreenModeSwitches) {
  HWND h = window->m_hWnd;
  // The current mode does nothing: no style change, no resize.
  RECT before;
  GetWindowRect(h, &before);
  DWORD style = (DWORD)GetWindowLongA(h, GWL_STYLE);
  SetScreenMode(0, h);
  RECT after;
  GetWindowRect(h, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ((DWORD)GetWindowLongA(h, GWL_STYLE), style);

  // Full screen scaled: popup, no menu, topmost, covering the desktop.
  SetScreenMode(1, h);
  EXPECT_EQ(g_nDisplayMode, 1);
  EXPECT_FALSE(GetWindowLongA(h, GWL_STYLE) & WS_CAPTION);
  EXPECT_EQ(GetMenu(h), nullptr);
  RECT c;
  GetClientRect(h, &c);
  EXPECT_EQ(c.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(c.bottom, GetSystemMetrics(SM_CYSCREEN));
  ASSERT_NE(g_app.m_pPresenter, nullptr);
  EXPECT_EQ(g_app.m_pKeyManager->m_nClientWidth, GetSystemMetrics(SM_CXSCREEN));

  // The settings screen goes from 1 to 2 through window mode; the display
  // becomes 800x600.
  SetScreenModeConfig(h, 2);
  EXPECT_EQ(g_nDisplayMode, 2);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
  GetClientRect(h, &c);
  EXPECT_EQ(c.right, 800);
  EXPECT_EQ(window->GetOffsetX(), 0);

  // Back to the window: the desktop returns, the menu and the caption too.
  SetScreenModeConfig(h, 0);
  EXPECT_EQ(g_nDisplayMode, 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetMenu(h), g_hMenu);
  GetClientRect(h, &c);
  EXPECT_EQ(c.right, 800);
  EXPECT_EQ(c.bottom, 600);
  EXPECT_EQ(g_app.m_pKeyManager->m_nClientWidth, 800);
}

// The desktop changes its size under the program (another resolution, or
// the window went onto another monitor): a window in full-screen mode 1
// covers the new desktop with the picture fitted to it, both when the change
// comes while it is full screen and when full screen comes after it.
TEST_F(DisplayTest, TheDesktopReadAgainWhenItChanges) {
  HWND h = window->m_hWnd;
  const plat::DesktopInfo original = plat::GetDesktopInfo();
  auto covers = [&](int width, int height, int fitY) {
    RECT c;
    GetClientRect(h, &c);
    EXPECT_EQ(c.right, width);
    EXPECT_EQ(c.bottom, height);
    EXPECT_EQ(g_app.m_pKeyManager->m_nClientWidth, width);
    FittedRect f = GetFittedRect();
    EXPECT_EQ(f.y, fitY);
    EXPECT_EQ(f.width, width);
    // The middle of the desktop is the middle of the picture.
    POINT p{width / 2, height / 2};
    ClientToGame(&p);
    EXPECT_EQ(p.x, 400);
    EXPECT_EQ(p.y, 300);
  };
  auto desktop = [&](int width, int height) {
    plat::DesktopInfo d = original;
    d.width = width;
    d.height = height;
    plat::SetDesktopInfo(d);
  };
  SetScreenMode(1, h);
  ASSERT_NE(g_app.m_pPresenter, nullptr);
  covers(1024, 768, 0);
  desktop(1280, 1024);
  OnDisplayChange(h);
  covers(1280, 1024, 32);
  // Back to the window, where nothing is fitted; the desktop changes again,
  // and the full screen after it fits the picture to that.
  SetScreenMode(0, h);
  desktop(1024, 768);
  OnDisplayChange(h);
  RECT c;
  GetClientRect(h, &c);
  EXPECT_EQ(c.right, 800);
  EXPECT_EQ(c.bottom, 600);
  SetScreenMode(1, h);
  covers(1024, 768, 0);
  SetScreenMode(0, h);
  plat::SetDesktopInfo(original);
}

TEST_F(DisplayTest, ScreensAndThePresentOntoTheWindow) {
  g_hdcWindow = GetDC(window->m_hWnd);
  VirtualScreen* screen = VsCreate();
  VirtualScreen* other = VsCreate();
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(screen->header.biHeight, -600);
  EXPECT_EQ(screen->header.biSizeImage, 1920000u);
  // A pattern drawn into the screen, copied at the same place into another
  // screen (the software path) and presented.
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) ((uint32_t*)screen->pixels)[y * 800 + x] = (uint32_t)(x * 7 + y * 13) & 0xFFFFFF;
  VsBlit(799, 599, 0, 0, 0, 0, screen, other);
  EXPECT_EQ(memcmp(screen->pixels, other->pixels, 800 * 600 * 4), 0);
  VsClear(screen, RGB(0, 0, 0));
  EXPECT_EQ(((uint32_t*)screen->pixels)[12345], 0u);
  g_pVsCurrent = other;
  BlitToWindow(0, 0, 800, 600, 0, 0, nullptr);
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(plat::user::TheSink()->CapturePicture(false, &pixels, &w, &h));
  ASSERT_EQ(w, 800);
  ASSERT_EQ(h, 600);
  int mismatches = 0;
  for (int i = 0; i < 800 * 600; i++)
    if ((((const uint32_t*)pixels.data())[i] & 0xFFFFFF) != (((uint32_t*)other->pixels)[i] & 0xFFFFFF)) mismatches++;
  EXPECT_EQ(mismatches, 0);
  // A rectangle reaching outside the screen is cut, not refused.
  VsPresentRect(700, 500, 900, 700, nullptr, 700, 500);
  g_pVsCurrent = nullptr;
  VsDestroy(screen);
  VsDestroy(other);
  ReleaseDC(window->m_hWnd, g_hdcWindow);
  g_hdcWindow = nullptr;
}

}  // namespace
