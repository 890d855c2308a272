// BitBlt clipping and format conversion, raster operations, StretchBlt,
// fills, and surface contexts reporting what they drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "gdi_test_util.h"
#include "platform/gdi.h"
#include "platform/internal/surface.h"

using gditest::Dib;
using gditest::RecordingTarget;
using gditest::SameRect;

namespace {

// The top byte 0xEE differs from the 0xA0 that SourceValue sets, so a pixel left alone can't pass
// for a copied one.
constexpr uint32_t kUntouched = 0xEEEEEEEE;

// Packs the coordinates into the low two bytes, so (3, 2) gives 0xA0000203. Each source pixel is
// then unique and a copy shifted by even one column or row fails. Both coordinates must stay below
// 256 to keep to their own byte.
uint32_t SourceValue(int x, int y) { return 0xA0000000u | (uint32_t)(y << 8) | (uint32_t)x; }

TEST(GdiBitBlt, ClipsAgainstBothContexts) {
  // A 5x4 source onto an 8x6 surface: every destination pixel (i, j) takes
  // source (i - x + sx, j - y + sy) when both lie inside, else stays.
  struct Case {
    int x, y, w, h, sx, sy;
  };
  // Worked example for {2, 1, 5, 4, -2, -1}: destination (4, 2) takes source (4 - 2 - 2, 2 - 1 -
  // 1) = (0, 0), so columns 2 and 3 and row 1 stay untouched and the changed rectangle is (4,
  // 2)-(7, 5).
  const Case cases[] = {
      {1, 1, 3, 2, 1, 1},     // inside both
      {-2, 0, 5, 4, 0, 0},    // left of the destination
      {0, -3, 5, 4, 0, 0},    // above it
      {6, 4, 5, 4, 0, 0},     // over its right and bottom edges
      {2, 1, 5, 4, -2, -1},   // source origin outside the source
      {0, 0, 8, 6, 3, 2},     // running out of the source
      {-1, -1, 100, 100, -1, -1},
      {0, 0, 0, 3, 0, 0},     // empty
      {3, 3, -2, 2, 0, 0},    // negative width
      {2, 2, 2, -1, 0, 0},    // negative height
      {9, 0, 3, 3, 0, 0},     // wholly outside the destination
      {0, 0, 3, 3, 5, 0},     // wholly outside the source
  };
  // The source is bottom-up while the target's rows run from the top, so the copy also has to turn
  // the row order round.
  Dib src(5, 4, 32, false);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 5; x++) {
      uint32_t v = SourceValue(x, y);
      std::memcpy(src.Px(x, y), &v, 4);
    }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " from " << c.sx << ","
                                    << c.sy);
    // A new target for each case starts with an empty drawn list, so what is counted below comes
    // from this one call.
    RecordingTarget target(8, 6);
    std::fill(target.pixels.begin(), target.pixels.end(), kUntouched);
    HDC dc = plat::gdi::CreateSurfaceDC(&target);
    // Success is expected in every case, including those where clipping or an empty or negative
    // extent leaves nothing to copy.
    EXPECT_TRUE(BitBlt(dc, c.x, c.y, c.w, c.h, src.dc, c.sx, c.sy, SRCCOPY));
    RECT changed{0, 0, 0, 0};
    bool any = false;
    for (int j = 0; j < 6; j++) {
      for (int i = 0; i < 8; i++) {
        int u = i - c.x + c.sx, v = j - c.y + c.sy;
        // With a negative width or height the lower and upper bounds can't both hold, so this
        // model treats such a call as copying nothing rather than as mirrored.
        bool inside = i >= c.x && i < c.x + c.w && j >= c.y && j < c.y + c.h && u >= 0 && u < 5 && v >= 0 && v < 4;
        ASSERT_EQ(target.At(i, j), inside ? SourceValue(u, v) : kUntouched) << i << "," << j;
        if (inside) {
          // The first copied pixel seeds the rectangle. Growing it from {0, 0, 0, 0} would pin
          // left and top at 0: the first case would give (0, 0)-(4, 3) instead of (1, 1)-(4, 3).
          if (!any) changed = RECT{i, j, i + 1, j + 1};
          changed = RECT{std::min<LONG>(changed.left, i), std::min<LONG>(changed.top, j),
                         std::max<LONG>(changed.right, i + 1), std::max<LONG>(changed.bottom, j + 1)};
          any = true;
        }
      }
    }
    if (any) {
      // One call makes one report, holding the clipped rectangle and not the one asked for.
      ASSERT_EQ(target.drawn.size(), 1u);
      EXPECT_TRUE(SameRect(target.drawn[0], changed));
    } else {
      EXPECT_TRUE(target.drawn.empty());
    }
    DeleteDC(dc);
  }
}

TEST(GdiBitBlt, ConvertsFormats) {
  // An 8-bit bottom-up source with a palette into 32- and 24-bit destinations.
  std::vector<RGBQUAD> palette(256, RGBQUAD{0, 0, 0, 0});
  palette[1] = RGBQUAD{10, 20, 30, 0};
  palette[2] = RGBQUAD{200, 100, 50, 0};
  Dib s8(3, 2, 8, false, palette);
  // Row counts picture rows, so in this bottom-up section Row(0) is the last row in memory. A copy
  // that ignored the orientation would swap the two colours' rows.
  s8.Row(0)[0] = 1;  // top row
  s8.Row(1)[2] = 2;  // bottom row
  Dib d32(3, 2, 32, true);
  // Starting from all ones means the zeros expected below, alpha included, must have been written
  // by the copy.
  d32.Fill32(0xFFFFFFFF);
  ASSERT_TRUE(BitBlt(d32.dc, 0, 0, 3, 2, s8.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(d32.Px32(0, 0), 0x001E140Au);  // B 10, G 20, R 30, alpha 0
  EXPECT_EQ(d32.Px32(2, 1), 0x003264C8u);
  EXPECT_EQ(d32.Px32(1, 0), 0u);
  // Three 24-bit pixels take 9 bytes of a 12-byte row, so row 1 is only found by honouring the
  // stride.
  Dib d24(3, 2, 24, false);
  ASSERT_TRUE(BitBlt(d24.dc, 0, 0, 3, 2, s8.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(d24.Px(2, 1)[0], 200);
  EXPECT_EQ(d24.Px(2, 1)[2], 50);

  // 24 -> 32 (alpha 0), 32 -> 24 (alpha dropped), 32 -> 32 (alpha kept).
  Dib s24(2, 2, 24, false);
  uint8_t bgr[3] = {1, 2, 3};
  std::memcpy(s24.Px(1, 0), bgr, 3);
  d32.Fill32(0xFFFFFFFF);
  ASSERT_TRUE(BitBlt(d32.dc, 0, 0, 2, 2, s24.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(d32.Px32(1, 0), 0x00030201u);
  EXPECT_EQ(d32.Px32(0, 1), 0u);
  EXPECT_EQ(d32.Px32(2, 0), 0xFFFFFFFFu);

  Dib s32(2, 1, 32, true);
  // In memory this is 33 22 11 80, lowest byte first. The 24-bit copy keeps the first three bytes.
  uint32_t px = 0x80112233;
  std::memcpy(s32.Px(1, 0), &px, 4);
  Dib t24(2, 1, 24, true);
  ASSERT_TRUE(BitBlt(t24.dc, 0, 0, 2, 1, s32.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(t24.Px(1, 0)[0], 0x33);
  EXPECT_EQ(t24.Px(1, 0)[1], 0x22);
  EXPECT_EQ(t24.Px(1, 0)[2], 0x11);
  ASSERT_TRUE(BitBlt(d32.dc, 0, 0, 2, 1, s32.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(d32.Px32(1, 0), 0x80112233u);

  // 16-bit 5-5-5 and 1-bit sources; a 32-bit source into a colour table.
  Dib s16(1, 1, 16, true);
  s16.bits[0] = 0x00;
  // Little-endian 0x7C00 has the five red bits all set. The full value 31 must widen to 255, where
  // a plain shift left by 3 would give 248.
  s16.bits[1] = 0x7C;  // pure red
  ASSERT_TRUE(BitBlt(d32.dc, 0, 0, 1, 1, s16.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(d32.Px32(0, 0), 0x00FF0000u);
  // Index 0 is red and not black, so the zero bits of the source have to go through the colour
  // table too.
  std::vector<RGBQUAD> two = {RGBQUAD{0, 0, 255, 0}, RGBQUAD{0, 255, 0, 0}};
  Dib s1(9, 1, 1, true, two);
  // One-bit pixels are packed eight to a byte with the leftmost in the top bit, so pixel 8 is bit
  // 7 of the second byte.
  s1.bits[1] = 0x80;  // pixel 8
  Dib wide(9, 1, 32, true);
  ASSERT_TRUE(BitBlt(wide.dc, 0, 0, 9, 1, s1.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(wide.Px32(0, 0), 0x00FF0000u);
  EXPECT_EQ(wide.Px32(8, 0), 0x0000FF00u);
  Dib d8(2, 1, 8, true, palette);
  // By squared distance, green is 30² + 235² + 10² = 56225 from entry 1, 65025 from the black
  // entries and 66525 from entry 2.
  ASSERT_TRUE(BitBlt(d8.dc, 0, 0, 1, 1, wide.dc, 8, 0, SRCCOPY));  // pure green is nearest to entry 1
  EXPECT_EQ(d8.Row(0)[0], 1);
  uint32_t nearTwo = 0x003266C6;  // R 50, G 102, B 198: close to entry 2
  std::memcpy(wide.Px(1, 0), &nearTwo, 4);
  ASSERT_TRUE(BitBlt(d8.dc, 1, 0, 1, 1, wide.dc, 1, 0, SRCCOPY));
  EXPECT_EQ(d8.Row(0)[1], 2);
}

TEST(GdiBitBlt, OverlappingCopyWithinOneBitmap) {
  Dib d(6, 1, 32, true);
  for (int x = 0; x < 6; x++) {
    uint32_t v = (uint32_t)x + 1;
    std::memcpy(d.Px(x, 0), &v, 4);
  }
  // Source columns 0 to 4 land on columns 1 to 5 of the same row. A plain left-to-right loop would
  // read pixels it had already overwritten and fill the row with 1.
  ASSERT_TRUE(BitBlt(d.dc, 1, 0, 5, 1, d.dc, 0, 0, SRCCOPY));
  const uint32_t want[6] = {1, 1, 2, 3, 4, 5};
  for (int x = 0; x < 6; x++) EXPECT_EQ(d.Px32(x, 0), want[x]) << x;
}

TEST(GdiBitBlt, RasterOperations) {
  struct Case {
    DWORD rop;
    uint32_t want;
  };
  const uint32_t s = 0x00F0F00F, dst = 0x11FF0F33;
  // The operations act on all 32 bits, alpha included: DSTINVERT turns 0x11FF0F33 into 0xEE00F0CC.
  // WHITENESS and PATCOPY write alpha 0 instead, because a colour carries none.
  const Case cases[] = {
      {SRCCOPY, s},          {SRCPAINT, s | dst}, {SRCAND, s & dst},      {SRCINVERT, s ^ dst},
      {DSTINVERT, ~dst},     {BLACKNESS, 0},      {WHITENESS, 0x00FFFFFF}, {PATCOPY, 0x00332211},
  };
  Dib src(1, 1, 32, true);
  std::memcpy(src.bits, &s, 4);
  HBRUSH brush = CreateSolidBrush(RGB(0x33, 0x22, 0x11));
  for (const Case& c : cases) {
    Dib d(1, 1, 32, true);
    std::memcpy(d.bits, &dst, 4);
    SelectObject(d.dc, brush);
    EXPECT_TRUE(BitBlt(d.dc, 0, 0, 1, 1, src.dc, 0, 0, c.rop));
    EXPECT_EQ(d.Px32(0, 0), c.want) << std::hex << c.rop;
    // Puts a stock brush back so that the shared brush is selected nowhere by the time it is
    // deleted.
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
  }
  DeleteObject(brush);
  Dib d(1, 1, 32, true);
  EXPECT_FALSE(BitBlt(d.dc, 0, 0, 1, 1, src.dc, 0, 0, 0x00AA0029));  // not supported
  EXPECT_FALSE(BitBlt(d.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
  EXPECT_TRUE(PatBlt(d.dc, 1, 1, -1, -1, WHITENESS));  // negative extents reach back to (0, 0)
  EXPECT_EQ(d.Px32(0, 0), 0x00FFFFFFu);
}

TEST(GdiStretchBlt, NearestNeighbourAndMirroring) {
  Dib src(2, 1, 32, true);
  const uint32_t a = 0x000000AA, b = 0x000000BB;
  std::memcpy(src.Px(0, 0), &a, 4);
  std::memcpy(src.Px(1, 0), &b, 4);
  Dib d(4, 2, 32, true);
  // Destination column x takes source column x * 2 / 4, giving 0, 0, 1, 1.
  ASSERT_TRUE(StretchBlt(d.dc, 0, 0, 4, 2, src.dc, 0, 0, 2, 1, SRCCOPY));
  const uint32_t doubled[4] = {a, a, b, b};
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(d.Px32(x, y), doubled[x]) << x << "," << y;
  // A negative destination width runs left from x and mirrors.
  ASSERT_TRUE(StretchBlt(d.dc, 3, 0, -4, 1, src.dc, 0, 0, 2, 1, SRCCOPY));
  // Width -4 from x = 3 covers columns 3 down to 0, so the start column itself is drawn and
  // receives source pixel 0. PatBlt with negative extents leaves its start column out.
  const uint32_t mirrored[4] = {b, b, a, a};
  for (int x = 0; x < 4; x++) EXPECT_EQ(d.Px32(x, 0), mirrored[x]) << x;
}

TEST(GdiFillRect, ClipsAndWritesAlphaZero) {
  Dib d24(6, 4, 24, false);
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  // Right and bottom are exclusive, so clipping leaves (0, 0)-(3, 2), six pixels.
  RECT r{-2, -1, 3, 2};
  EXPECT_TRUE(FillRect(d24.dc, &r, brush));
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 6; x++) {
      bool in = x < 3 && y < 2;
      EXPECT_EQ(d24.Px(x, y)[0], in ? 30 : 0) << x << "," << y;
      EXPECT_EQ(d24.Px(x, y)[2], in ? 10 : 0) << x << "," << y;
    }
  Dib d32(3, 3, 32, true);
  // The alpha byte starts at 0xFF so the fill has to clear it.
  d32.Fill32(0xFF000000);
  RECT all{0, 0, 3, 3};
  EXPECT_TRUE(FillRect(d32.dc, &all, brush));
  EXPECT_EQ(d32.Px32(2, 2), 0x000A141Eu);
  d32.Fill32(0);
  // The stock NULL_BRUSH is a valid brush that paints nothing, so the call succeeds. A null
  // handle, tried at the end, fails.
  EXPECT_TRUE(FillRect(d32.dc, &all, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))));
  EXPECT_EQ(d32.Px32(1, 1), 0u);
  // The frame is one pixel wide, which in a 3x3 rectangle leaves just the centre unpainted.
  EXPECT_TRUE(FrameRect(d32.dc, &all, brush));
  EXPECT_EQ(d32.Px32(0, 1), 0x000A141Eu);
  EXPECT_EQ(d32.Px32(1, 1), 0u);
  EXPECT_EQ(d32.Px32(2, 2), 0x000A141Eu);
  EXPECT_FALSE(FillRect(d32.dc, &all, nullptr));
  DeleteObject(brush);
}

TEST(GdiSurfaceDC, ReportsClippedRectanglesAndFollowsTheSurface) {
  RecordingTarget target(10, 8);
  HDC dc = plat::gdi::CreateSurfaceDC(&target);
  RECT r{-5, 6, 4, 20};
  EXPECT_TRUE(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
  ASSERT_EQ(target.drawn.size(), 1u);
  EXPECT_TRUE(SameRect(target.drawn[0], RECT{0, 6, 4, 8}));
  EXPECT_EQ(target.At(3, 7), 0x00FFFFFFu);

  // The owner reallocates; the context draws into the new pixels.
  target.Resize(3, 3);
  // Resize replaces the pixel buffer and the size but keeps the recorded rectangles, so they are
  // emptied by hand. The context has to read the surface again at each drawing call, as a pointer
  // kept from its creation would now be stale.
  target.drawn.clear();
  EXPECT_NE(SetPixel(dc, 2, 2, RGB(255, 0, 0)), CLR_INVALID);
  EXPECT_EQ(target.At(2, 2), 0x00FF0000u);
  ASSERT_EQ(target.drawn.size(), 1u);
  EXPECT_TRUE(SameRect(target.drawn[0], RECT{2, 2, 3, 3}));
  // (5, 5) lay inside the old 10x8 surface, so the refusal shows that the new size is in use.
  EXPECT_EQ(SetPixel(dc, 5, 5, 0), CLR_INVALID);

  // A surface with no pixels draws nothing and reports nothing.
  target.surface = plat::Surface{};
  target.drawn.clear();
  EXPECT_TRUE(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
  EXPECT_TRUE(target.drawn.empty());
  EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace
