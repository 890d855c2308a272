// The 800x600 frame kernels (colour add, gauge tint, rectangle copies), the
// byte-table blend and the fill colour.
#include <gtest/gtest.h>

#include <climits>

#include "base/base.h"
#include "gfx/blit.h"
#include "kernel_calls.h"
#include "pixels.h"

namespace {

using kernels::VectorLevelGuard;

// Two random frames, made once and copied for each case.
const Pic& RandomFrame(int which) {
  static Pic a = [] {
    Pic p(800, 600);
    p.Random(21);
    return p;
  }();
  static Pic b = [] {
    Pic p(800, 600);
    p.Random(22);
    return p;
  }();
  return which ? b : a;
}

struct Frames {
  Pic src = RandomFrame(0), dst = RandomFrame(1);
};

struct MmxSwitch {
  int saved = g_pGround->m_bMmx;
  explicit MmxSwitch(int v) { g_pGround->m_bMmx = v; }
  ~MmxSwitch() { g_pGround->m_bMmx = saved; }
};

// Pixels of now outside [l, r] x [t, b] (inclusive) kept their values.
void ExpectUnchangedOutside(Pic& now, const Pic& before, int l, int t, int r, int b) {
  Pic want = before;
  for (int y = t; y <= b; y++) memcpy(want.At(l, y), now.At(l, y), (size_t)(r - l + 1) * 4);
  EXPECT_TRUE(now.mem == want.mem) << "changed outside " << l << "," << t << " - " << r << "," << b;
}

TEST(AddColorRect, SignsWidthAndSwitchChooseThePath) {
  struct Case {
    int dr, dg, db, width, mmx;
    bool keepsFourth;
  } cases[] = {
      {10, -5, 3, 4, 1, false},     // mixed signs: never the MMX path
      {10, 10, 10, 4, 1, true},     // all above 0, even width: saturating add, fourth kept
      {10, 10, 10, 3, 1, false},    // odd width
      {10, 10, 10, 4, 0, false},    // switch off
      {-20, -20, -20, 4, 1, true},  // all at most 0: saturating subtract
      {0, 0, 0, 4, 1, true},        // zero counts as "at most 0"
      {0, 5, 5, 4, 1, false},       // zero and positive are of different signs
  };
  VectorLevelGuard guard;
  for (int level = 0; level <= 2; level++) {
    gfx_detail::SetVectorLevel(level);
    for (const Case& c : cases) {
      MmxSwitch sw(c.mmx);
      Frames f;
      f.src.Set(10, 5, Bgra(250, 3, 128, 77));
      Pic before = f.dst;
      RECT r = {10, 5, 10 + c.width - 1, 6};
      AddColorRect(&r, f.dst.mem.data(), f.src.mem.data(), c.dr, c.dg, c.db);
      auto ch = [](int v) { return std::clamp(v, 0, 255); };
      uint32_t want = Bgra(ch(250 + c.db), ch(3 + c.dg), ch(128 + c.dr), c.keepsFourth ? 77 : 0);
      EXPECT_EQ(Hex(f.dst.Px(10, 5)), Hex(want)) << c.dr << "," << c.dg << "," << c.db << " width " << c.width;
      for (int x = 10; x < 10 + c.width; x++) {
        const uint8_t* s = f.src.At(x, 6);
        EXPECT_EQ(Hex(f.dst.Px(x, 6)),
                  Hex(Bgra(ch(s[0] + c.db), ch(s[1] + c.dg), ch(s[2] + c.dr), c.keepsFourth ? s[3] : 0)));
      }
      ExpectUnchangedOutside(f.dst, before, 10, 5, 10 + c.width - 1, 6);
    }
  }
}

TEST(AddColorRect, DeltasClampAndTheRectangleIsClipped) {
  MmxSwitch sw(0);
  struct Case {
    RECT in, out;
    bool draws;
  } cases[] = {
      {{-5, -5, 9, 9}, {0, 0, 9, 9}, true},
      {{790, 590, 805, 610}, {790, 590, 799, 599}, true},
      {{900, 0, 1000, 10}, {900, 0, 799, 10}, false},
      {{10, 10, 5, 5}, {10, 10, 5, 5}, false},
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 799, 599}, true},
  };
  for (const auto& c : cases) {
    Frames f;
    Pic before = f.dst;
    RECT r = c.in;
    AddColorRect(&r, f.dst.mem.data(), f.src.mem.data(), 300, -300, 300);
    EXPECT_EQ(r.left, c.out.left);
    EXPECT_EQ(r.top, c.out.top);
    EXPECT_EQ(r.right, c.out.right);
    EXPECT_EQ(r.bottom, c.out.bottom);
    if (c.draws) {
      // +300 and -300 clamp to one full step: 255 and 0.
      EXPECT_EQ(Hex(f.dst.Px(c.out.left, c.out.top)), Hex(Bgra(255, 0, 255, 0)));
      EXPECT_EQ(Hex(f.dst.Px(c.out.right, c.out.bottom)), Hex(Bgra(255, 0, 255, 0)));
      ExpectUnchangedOutside(f.dst, before, c.out.left, c.out.top, c.out.right, c.out.bottom);
    } else {
      EXPECT_EQ(f.dst.mem, before.mem);
    }
  }
  Frames f;
  Pic before = f.dst;
  AddColorRect(nullptr, f.dst.mem.data(), f.src.mem.data(), 1, 1, 1);
  EXPECT_EQ(f.dst.mem, before.mem);
}

TEST(FillTintRect, PercentMovesEachChannel) {
  struct Case {
    int percent, component, source, result;
  } cases[] = {
      {50, 100, 10, 60},                               // + 50 x 100 / 100
      {-50, 100, 200, 123},                            // - 50 x 155 / 100 = -77 (truncated)
      {-1, 0, 200, 198},                               // -1 x 255 / 100 = -2
      {1, 99, 200, 200},                               // 99 / 100 truncates to 0
      {200, 200, 10, 255},                             // saturates
      {-100, 0, 100, 0},                               // saturates at 0
      {INT_MAX, 1, 0, 255},                            // wide percentages saturate without overflow
      {INT_MIN, 1, 255, 0}, {INT_MIN, 255, 255, 255},  // percent x (255 - 255) is 0
  };
  for (const Case& c : cases) {
    Frames f;
    f.src.Set(3, 4, Bgra(c.source, c.source, c.source, 99));
    RECT r = {3, 4, 3, 4};
    FillTintRect(&r, c.percent, f.dst.mem.data(), f.src.mem.data(), c.component, c.component, c.component);
    EXPECT_EQ(Hex(f.dst.Px(3, 4)), Hex(Bgra(c.result, c.result, c.result, 0))) << c.percent << " " << c.component;
  }
  // Percent 0 fills with the colour; each channel takes its own component.
  Frames f;
  Pic before = f.dst;
  RECT r = {-4, 598, 2, 700};
  FillTintRect(&r, 0, f.dst.mem.data(), f.src.mem.data(), 255, 128, 1);
  for (int y = 598; y < 600; y++)
    for (int x = 0; x <= 2; x++) EXPECT_EQ(Hex(f.dst.Px(x, y)), Hex(Bgra(1, 128, 255, 0)));
  ExpectUnchangedOutside(f.dst, before, 0, 598, 2, 599);
  FillTintRect(&r, 50, f.dst.mem.data(), f.src.mem.data(), 10, 20, 30);
  const uint8_t* s = f.src.At(1, 599);
  EXPECT_EQ(Hex(f.dst.Px(1, 599)),
            Hex(Bgra(std::min(s[0] + 15, 255), std::min(s[1] + 10, 255), std::min(s[2] + 5, 255), 0)));
  RECT empty = {5, 5, 4, 9};
  Pic before2 = f.dst;
  FillTintRect(&empty, 0, f.dst.mem.data(), f.src.mem.data(), 0, 0, 0);
  EXPECT_EQ(f.dst.mem, before2.mem);
}

TEST(CopyBufferRect, CopiesInclusiveRectanglesClippedToTheFrame) {
  Frames f;
  Pic before = f.dst;
  RECT r = {795, -3, 805, 2};
  CopyBufferRectBack(&r, f.dst.mem.data(), f.src.mem.data());
  for (int y = 0; y <= 2; y++)
    for (int x = 795; x < 800; x++) EXPECT_EQ(f.dst.Px(x, y), f.src.Px(x, y));
  ExpectUnchangedOutside(f.dst, before, 795, 0, 799, 2);

  Frames g;
  Pic gBefore = g.dst;
  RECT fallback = {0, 0, 1, 1};
  CopyBufferRect(nullptr, g.src.mem.data(), g.dst.mem.data(), &fallback);
  EXPECT_EQ(g.dst.Px(1, 1), g.src.Px(1, 1));
  ExpectUnchangedOutside(g.dst, gBefore, 0, 0, 1, 1);
  Pic g2 = g.dst;
  RECT r2 = {100, 100, 200, 200};
  CopyBufferRect(&r2, nullptr, g.dst.mem.data(), &fallback);  // no source: nothing
  CopyBufferRect(nullptr, g.src.mem.data(), g.dst.mem.data(), nullptr);
  EXPECT_EQ(g.dst.mem, g2.mem);
}

TEST(BlendByTable, EqualBytesAreKeptOthersLookedUp) {
  std::vector<BYTE> table(65536);
  for (int x = 0; x < 256; x++)
    for (int y = 0; y < 256; y++) table[x * 256 + y] = (BYTE)(x ^ y ^ 0x5A);
  VectorLevelGuard guard;
  for (int level = 0; level <= 2; level++) {
    gfx_detail::SetVectorLevel(level);
    // Three rows of 37 bytes (vector steps and a tail), each in a longer row:
    // the gaps step the pointers to the next row.
    const int n = 37, rows = 3, ga = 3, gb = 5, go = 7;
    std::vector<BYTE> a((n + ga) * rows), b((n + gb) * rows), out((n + go) * rows, 0xEE);
    std::mt19937 rng(5);
    for (auto& v : a) v = (BYTE)rng();
    for (auto& v : b) v = (BYTE)rng();
    for (int i = 0; i < n; i += 3) b[(n + gb) + i] = a[(n + ga) + i];  // equal bytes on row 1
    BlendByTable(a.data(), b.data(), out.data(), n, rows, ga, gb, go, table.data());
    for (int row = 0; row < rows; row++) {
      for (int i = 0; i < n; i++) {
        BYTE x = a[row * (n + ga) + i], y = b[row * (n + gb) + i];
        EXPECT_EQ(out[row * (n + go) + i], x == y ? x : table[x * 256 + y]) << row << "," << i;
      }
      for (int i = n; i < n + go; i++) EXPECT_EQ(out[row * (n + go) + i], 0xEE);  // gaps untouched
    }
    // In place: the output is one of the inputs.
    std::vector<BYTE> b2 = b, expect(b.size());
    for (int i = 0; i < n; i++) {
      BYTE x = a[i], y = b2[i];
      expect[i] = x == y ? x : table[x * 256 + y];
    }
    BlendByTable(a.data(), b2.data(), b2.data(), n, 1, 0, 0, 0, table.data());
    for (int i = 0; i < n; i++) EXPECT_EQ(b2[i], expect[i]);
  }
}

// The fill colour is the pixel word 0x00RRGGBB, as "fill r g b" stores it:
// "fill 255 0 0" is red. The fourth byte is written 0.
TEST(FillRectColor, ColourIsThePixelWord) {
  Pic p(5, 3);
  p.Fill(0xFFFFFFFF);
  FillRectColor(&p.buf, 1, 1, 3, 1, 0xAAFF0000u);
  EXPECT_EQ(Hex(p.Px(1, 1)), Hex(Bgra(0, 0, 255, 0)));
  EXPECT_EQ(Hex(p.Px(3, 1)), Hex(Bgra(0, 0, 255, 0)));
  EXPECT_EQ(p.Px(0, 1), 0xFFFFFFFFu);
  EXPECT_EQ(p.Px(4, 1), 0xFFFFFFFFu);
  EXPECT_EQ(p.Px(2, 0), 0xFFFFFFFFu);
}

}  // namespace
