// The composition of the backend window's picture: only what was drawn is
// composed again, and the picture kept between compositions is the one a
// whole composition gives. The wait for input, a message, a window to paint
// or a pointer position another thread left.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/internal/clock.h"
#include "platform/user/user_internal.h"
#include "platform/win.h"

namespace {

using plat::Surface;

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcA(hwnd, msg, wp, lp); }

class Composition : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool registered = false;
    if (!registered) {
      WNDCLASSEXA wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = PlainProc;
      wc.lpszClassName = "COMPOSETEST";
      ASSERT_NE(RegisterClassExA(&wc), 0);
      registered = true;
    }
    hwnd = CreateWindowExA(0, "COMPOSETEST", "compose", WS_POPUP | WS_CAPTION, 0, 0, 800, 600, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    Drain();
    Fill(RECT{0, 0, 800, 600}, RGB(10, 20, 30));
    Compose();
  }
  void TearDown() override {
    DestroyWindow(hwnd);
    Drain();
  }
  static void Drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  void Fill(const RECT& r, COLORREF c) {
    HDC dc = GetDC(hwnd);
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(hwnd, dc);
  }
  // A composition: the picture, and what changed in it.
  std::vector<uint8_t> Compose() {
    Surface frame;
    plat::user::Compose(&frame, &changed);
    return std::vector<uint8_t>(frame.bits, frame.bits + (size_t)frame.stride * frame.height);
  }
  HWND hwnd = nullptr;
  std::vector<RECT> changed;
};

uint32_t Px(const std::vector<uint8_t>& p, int width, int x, int y) {
  uint32_t v;
  memcpy(&v, p.data() + ((size_t)y * width + x) * 4, 4);
  return v & 0xFFFFFF;
}

TEST_F(Composition, OnlyWhatWasDrawnIsComposedAgainAndNothingWhenNothingWas) {
  EXPECT_FALSE(plat::user::FrameDirty());
  Fill(RECT{100, 50, 140, 70}, RGB(200, 0, 0));
  Fill(RECT{600, 500, 610, 505}, RGB(0, 200, 0));
  ASSERT_TRUE(plat::user::FrameDirty());
  std::vector<uint8_t> picture = Compose();
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].left, 100);
  EXPECT_EQ(changed[0].top, 50);
  EXPECT_EQ(changed[0].right, 140);
  EXPECT_EQ(changed[0].bottom, 70);
  EXPECT_EQ(changed[1].left, 600);
  EXPECT_EQ(changed[1].bottom, 505);
  EXPECT_EQ(Px(picture, 800, 120, 60), 0xC80000u);
  EXPECT_EQ(Px(picture, 800, 605, 502), 0x00C800u);
  EXPECT_EQ(Px(picture, 800, 99, 60), 0x0A141Eu);
  // Nothing drawn since: nothing to compose.
  EXPECT_FALSE(plat::user::FrameDirty());
  Compose();
  EXPECT_TRUE(changed.empty());
}

TEST_F(Composition, TheKeptPictureIsTheWholeComposition) {
  // Many small drawings, overlapping and apart, then an idle time.
  for (int i = 0; i < 40; i++) {
    Fill(RECT{i * 19, i * 13, i * 19 + 25, i * 13 + 9}, RGB(i * 6, 255 - i * 6, 77));
    if (i % 7 == 0) Compose();
  }
  Compose();
  for (int i = 0; i < 5; i++) Compose();
  std::vector<uint8_t> kept = Compose();
  plat::user::MarkFrameDirty();
  std::vector<uint8_t> whole = Compose();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].right - changed[0].left, 800);
  EXPECT_TRUE(kept == whole);
}

TEST_F(Composition, AWindowToPaintEndsTheWaitForAMessageAtOnce) {
  InvalidateRect(hwnd, nullptr, FALSE);
  DWORD start = GetTickCount();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_EQ(GetTickCount() - start, 0u);
  // Its WM_PAINT is what the wait was for.
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)WM_PAINT);
  DispatchMessageA(&m);
  // Painted: the next wait lasts its time.
  start = GetTickCount();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 30, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_GE(GetTickCount() - start, 30u);
}

TEST(MessageWait, APointerPositionLeftByAnotherThreadEndsOneWaitNotEveryOne) {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  POINT before;
  GetCursorPos(&before);
  const POINT to{before.x + 37, before.y + 11};
  // As the pointer glide sets it.
  std::thread([to] { SetCursorPos(to.x, to.y); }).join();
  DWORD start = GetTickCount();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_EQ(GetTickCount() - start, 0u);
  // The wait took the position: the next waits last their time (a position
  // left in place ended every wait at once, so that a loop waiting out a
  // time never let any pass), and the pointer is there.
  for (int i = 0; i < 3; i++) {
    start = GetTickCount();
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 25, QS_ALLINPUT), WAIT_TIMEOUT) << i;
    EXPECT_GE(GetTickCount() - start, 25u) << i;
  }
  POINT now;
  GetCursorPos(&now);
  EXPECT_EQ(now.x, to.x);
  EXPECT_EQ(now.y, to.y);
}

TEST(MessageWait, EndsWithAMessageOrTheTimeOut) {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  // Nothing comes: the whole time passes.
  DWORD start = GetTickCount();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 40, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_GE(GetTickCount() - start, 40u);
  // A message waiting already: at once.
  PostMessageA(nullptr, WM_USER + 3, 0, 0);
  start = GetTickCount();
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_EQ(GetTickCount() - start, 0u);
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  // One posted by another thread while the wait runs ends it.
  std::thread poster([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessageA(nullptr, WM_USER + 4, 0, 0);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
  poster.join();
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, (UINT)(WM_USER + 4));
}

}  // namespace
