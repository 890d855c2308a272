// DIB sections, bitmaps, contexts, selection and deletion, device caps.
#include <gtest/gtest.h>

#include <cstring>

#include "gdi_test_util.h"
#include "platform/gdi.h"
#include "platform/internal/desktop.h"
#include "platform/internal/surface.h"

using gditest::Dib;

namespace {

// Entry 1 is white and the others are black, so a white pixel must be stored as index 1 at each
// palette depth. n must be at least 2, because entry 1 is written unconditionally.
std::vector<RGBQUAD> BlackWhite(int n) {
  std::vector<RGBQUAD> c((size_t)n, RGBQUAD{0, 0, 0, 0});
  c[1] = RGBQUAD{255, 255, 255, 0};
  return c;
}

TEST(GdiDibSection, EveryBitCountAndOrientation) {
  // Width 13 makes every row need padding to 4 bytes.
  for (int bpp : {1, 4, 8, 16, 24, 32}) {
    for (bool top : {true, false}) {
      SCOPED_TRACE(testing::Message() << bpp << " bits, " << (top ? "top-down" : "bottom-up"));
      Dib d(13, 5, bpp, top, bpp <= 8 ? BlackWhite(1 << bpp) : std::vector<RGBQUAD>{});
      ASSERT_NE(d.bitmap, nullptr);
      ASSERT_NE(d.bits, nullptr);
      // Rounds the row's bits up to whole 32-bit units: at 24 bits 312 bits become 40 bytes for 39
      // of pixels, at 1 bit 13 bits become 4 bytes.
      const int stride = (13 * bpp + 31) / 32 * 4;
      // New sections start zeroed, row padding included.
      for (int i = 0; i < stride * 5; i++) ASSERT_EQ(d.bits[i], 0) << i;

      DIBSECTION ds{};
      ASSERT_EQ(GetObjectA(d.bitmap, sizeof(ds), &ds), (int)sizeof(DIBSECTION));
      EXPECT_EQ(ds.dsBm.bmWidth, 13);
      // bmHeight is positive for both orientations. The sign that tells them apart survives in
      // biHeight alone.
      EXPECT_EQ(ds.dsBm.bmHeight, 5);
      EXPECT_EQ(ds.dsBm.bmWidthBytes, stride);
      EXPECT_EQ(ds.dsBm.bmBitsPixel, bpp);
      EXPECT_EQ(ds.dsBm.bmBits, d.bits);
      EXPECT_EQ(ds.dsBmih.biHeight, top ? -5 : 5);
      EXPECT_EQ(ds.dsBmih.biSizeImage, (DWORD)(stride * 5));

      plat::gdi::DibInfo info;
      ASSERT_TRUE(plat::gdi::GetDibInfo(d.bitmap, &info));
      EXPECT_EQ(info.bits, d.bits);
      EXPECT_EQ(info.stride, stride);
      EXPECT_EQ(info.topDown, top);
      EXPECT_EQ(info.colorCount, bpp <= 8 ? 1 << bpp : 0);

      // White at the top-left pixel lands in the first row in memory for a
      // top-down section, in the last for a bottom-up one.
      EXPECT_EQ(SetPixel(d.dc, 0, 0, RGB(255, 255, 255)), RGB(255, 255, 255));
      // Picture row 0 of a bottom-up section is the fifth row in memory, hence 4 * stride.
      const uint8_t* row = d.bits + (top ? 0 : 4 * stride);
      // Index 1 sits in the top bit at 1 bit a pixel (0x80) and in the high nibble at 4 (0x10).
      // White in 5-5-5 leaves bit 15 clear, giving 0x7FFF, and at 32 bits the fourth byte stays 0.
      switch (bpp) {
        case 1: EXPECT_EQ(row[0], 0x80); break;
        case 4: EXPECT_EQ(row[0], 0x10); break;
        case 8: EXPECT_EQ(row[0], 1); break;
        case 16: EXPECT_EQ(row[0] | row[1] << 8, 0x7FFF); break;
        case 24: EXPECT_EQ(row[0] & row[1] & row[2], 0xFF); break;
        case 32: EXPECT_EQ(row[0] & row[1] & row[2], 0xFF); EXPECT_EQ(row[3], 0); break;
      }
      EXPECT_EQ(GetPixel(d.dc, 0, 0), RGB(255, 255, 255));
      // At 1 and 4 bits this neighbour shares a byte with the pixel just set, so a write that
      // replaced the whole byte would be caught.
      EXPECT_EQ(GetPixel(d.dc, 1, 0), RGB(0, 0, 0));
      // At the depths whose rows are padded, column 13 still falls in memory the row owns, but it
      // is outside the picture and must be refused.
      EXPECT_EQ(GetPixel(d.dc, 13, 0), CLR_INVALID);
      EXPECT_EQ(SetPixel(d.dc, 0, -1, 0), CLR_INVALID);
    }
  }
}

TEST(GdiDibSection, RejectsWhatItCannotMake) {
  struct Case {
    LONG w, h;
    WORD bpp;
    DWORD compression;
    UINT usage;
  };
  // A negative height means top-down and is valid, but a negative width is refused. The last case
  // would need 40,000,000,000 bytes, more than a 32-bit size can hold.
  const Case cases[] = {
      {0, 4, 32, BI_RGB, DIB_RGB_COLORS},   {4, 0, 32, BI_RGB, DIB_RGB_COLORS},
      {-4, 4, 32, BI_RGB, DIB_RGB_COLORS},  {4, 4, 7, BI_RGB, DIB_RGB_COLORS},
      {4, 4, 8, BI_RLE8, DIB_RGB_COLORS},   {4, 4, 8, BI_RGB, DIB_PAL_COLORS},
      {100000, 100000, 32, BI_RGB, DIB_RGB_COLORS},
  };
  for (const Case& c : cases) {
    gditest::Info256 info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = c.w;
    info.h.biHeight = c.h;
    info.h.biPlanes = 1;
    info.h.biBitCount = c.bpp;
    info.h.biCompression = c.compression;
    // A non-null start value shows that a failed call sets the caller's pointer to null and
    // doesn't just leave it alone.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), c.usage, &bits, nullptr, 0), nullptr)
        << c.w << "x" << c.h << "x" << c.bpp;
    EXPECT_EQ(bits, nullptr);
  }
}

TEST(GdiDibSection, ColorTableFollowsClrUsed) {
  std::vector<RGBQUAD> two = {RGBQUAD{1, 2, 3, 0}, RGBQUAD{4, 5, 6, 0}};
  // biClrUsed is 2 here, so the table has two entries although 8-bit pixels could index 256.
  Dib d(4, 4, 8, true, two);
  RGBQUAD got[8]{};
  EXPECT_EQ(GetDIBColorTable(d.dc, 0, 8, got), 2u);
  EXPECT_EQ(got[1].rgbRed, 6);
  RGBQUAD repl = {9, 9, 9, 0};
  // Five entries are asked for from index 1 but the table has one left, so the count is cut to 1.
  // The single RGBQUAD passed relies on that cut happening before the source is read.
  EXPECT_EQ(SetDIBColorTable(d.dc, 1, 5, &repl), 1u);
  // Index 2 is just past the end, which changes nothing and returns 0.
  EXPECT_EQ(SetDIBColorTable(d.dc, 2, 1, &repl), 0u);
  EXPECT_EQ(GetDIBColorTable(d.dc, 1, 1, got), 1u);
  EXPECT_EQ(got[0].rgbBlue, 9);
  Dib direct(4, 4, 32, true);
  EXPECT_EQ(GetDIBColorTable(direct.dc, 0, 1, got), 0u);
}

TEST(GdiDibSection, CompatibleBitmapIsThirtyTwoBitTopDown) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(dc, 7, 3);
  ASSERT_NE(b, nullptr);
  plat::gdi::DibInfo info;
  ASSERT_TRUE(plat::gdi::GetDibInfo(b, &info));
  EXPECT_EQ(info.bitCount, 32);
  EXPECT_TRUE(info.topDown);
  EXPECT_EQ(info.stride, 28);
  // A device bitmap answers with a BITMAP only, without its bits.
  DIBSECTION ds{};
  EXPECT_EQ(GetObjectA(b, sizeof(ds), &ds), (int)sizeof(BITMAP));
  EXPECT_EQ(ds.dsBm.bmBits, nullptr);
  EXPECT_EQ(CreateCompatibleBitmap(nullptr, 7, 3), nullptr);
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiContexts, MemoryContextDefaultsAndSelection) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  // A new memory context already holds a 1x1 monochrome bitmap, so drawing to it needs a real
  // bitmap selected first.
  HGDIOBJ mono = GetCurrentObject(dc, OBJ_BITMAP);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(mono, sizeof(bm), &bm), (int)sizeof(BITMAP));
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmHeight, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));

  Dib a(4, 4, 32, true);
  HDC other = CreateCompatibleDC(nullptr);
  // a.bitmap already sits in a.dc.
  EXPECT_EQ(SelectObject(other, a.bitmap), nullptr);
  // A bitmap can't be deleted while it is selected, which is why Dib's destructor selects the old
  // one back before deleting its own.
  EXPECT_FALSE(DeleteObject(a.bitmap));

  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  EXPECT_EQ(SelectObject(dc, red), GetStockObject(WHITE_BRUSH));
  // Selecting another brush returns the red one and frees it for the deletion below.
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_BRUSH)), red);
  LOGBRUSH lb{};
  EXPECT_EQ(GetObjectA(red, sizeof(lb), &lb), (int)sizeof(LOGBRUSH));
  EXPECT_EQ(lb.lbColor, RGB(255, 0, 0));
  EXPECT_TRUE(DeleteObject(red));
  // Once deleted, the handle is dead: it describes nothing and a second deletion fails.
  EXPECT_EQ(GetObjectA(red, sizeof(lb), &lb), 0);
  EXPECT_FALSE(DeleteObject(red));

  // Stock objects survive deletion.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(GetObjectA(GetStockObject(BLACK_BRUSH), sizeof(lb), &lb), (int)sizeof(LOGBRUSH));
  // The default bitmap behaves like a stock object: deletion reports success even though it is
  // still selected in dc, where an ordinary bitmap was refused above.
  EXPECT_TRUE(DeleteObject(mono));
  // SelectObject doesn't take palettes.
  EXPECT_EQ(SelectObject(dc, GetStockObject(DEFAULT_PALETTE)), nullptr);

  EXPECT_TRUE(DeleteDC(other));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_EQ(SelectObject(dc, red), nullptr);
}

TEST(GdiContexts, DeletingASelectedFontWaitsUntilItIsSelectedOut) {
  HDC dc = CreateCompatibleDC(nullptr);
  // A negative height asks for a character height, which is cell height less internal leading,
  // hence the 20 checked below.
  HFONT font = CreateFontA(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "");
  HGDIOBJ old = SelectObject(dc, font);
  // Unlike a bitmap, a selected font accepts deletion, but it has to stay usable until the context
  // lets go of it.
  EXPECT_TRUE(DeleteObject(font));
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(dc, &tm));  // still the deleted font
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
  // The handle is still returned as the previous object, and this call is also what ends the font:
  // the lookups after it fail.
  EXPECT_EQ(SelectObject(dc, old), font);
  LOGFONTA lf{};
  EXPECT_EQ(GetObjectA(font, sizeof(lf), &lf), 0);
  EXPECT_EQ(SelectObject(dc, font), nullptr);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(GdiContexts, FontKeepsItsDescription) {
  HFONT font = CreateFontA(24, 0, 0, 0, FW_BOLD, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "Face");
  LOGFONTA lf{};
  EXPECT_EQ(GetObjectA(font, sizeof(lf), &lf), (int)sizeof(LOGFONTA));
  // The height comes back with the sign and value given, not converted to a character height.
  EXPECT_EQ(lf.lfHeight, 24);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
  EXPECT_STREQ(lf.lfFaceName, "Face");
  EXPECT_TRUE(DeleteObject(font));
}

TEST(GdiContexts, DeviceCapsDescribeTheDesktop) {
  // The desktop description is shared by the whole process, so it is saved here and put back at
  // the end for the other tests.
  plat::DesktopInfo saved = plat::GetDesktopInfo();
  plat::SetDesktopInfo(plat::DesktopInfo{1280, 720, 16, 75});
  HDC mem = CreateCompatibleDC(nullptr);
  HDC screen = plat::gdi::CreateScreenDC();
  gditest::RecordingTarget target(4, 4);
  HDC surface = plat::gdi::CreateSurfaceDC(&target);
  // All three kinds of context answer for the desktop and not for what they draw on: BITSPIXEL is
  // 16 even for the 1-bit memory bitmap and the 32-bit surface.
  for (HDC dc : {mem, screen, surface}) {
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1280);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 720);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 16);
    EXPECT_EQ(GetDeviceCaps(dc, VREFRESH), 75);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  }
  EXPECT_EQ(plat::gdi::SurfaceDCTarget(surface), &target);
  EXPECT_EQ(plat::gdi::SurfaceDCTarget(mem), nullptr);
  EXPECT_TRUE(DeleteDC(surface));
  // After deletion the lookup gives null and no longer the old target pointer.
  EXPECT_EQ(plat::gdi::SurfaceDCTarget(surface), nullptr);
  EXPECT_TRUE(DeleteDC(screen));
  EXPECT_TRUE(DeleteDC(mem));
  plat::SetDesktopInfo(saved);
}

TEST(GdiContexts, ModesReturnThePreviousValue) {
  HDC dc = CreateCompatibleDC(nullptr);
  // Each setter returns what it replaced, so the first call on a setting reveals its default and
  // the next confirms that the new value was stored.
  EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), BLACKONWHITE);
  EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), COLORONCOLOR);
  // An unknown mode is refused with 0, which is none of the valid modes.
  EXPECT_EQ(SetStretchBltMode(dc, 99), 0);
  EXPECT_EQ(SetGraphicsMode(dc, GM_ADVANCED), GM_COMPATIBLE);
  EXPECT_EQ(SetGraphicsMode(dc, GM_COMPATIBLE), GM_ADVANCED);
  EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
  EXPECT_EQ(SetBkColor(dc, RGB(1, 2, 3)), RGB(255, 255, 255));
  EXPECT_EQ(SetTextColor(dc, RGB(4, 5, 6)), RGB(0, 0, 0));
  EXPECT_EQ(GetTextColor(dc), RGB(4, 5, 6));
  EXPECT_EQ(SetTextAlign(dc, TA_BASELINE), (UINT)(TA_TOP | TA_LEFT));
  EXPECT_TRUE(GdiFlush());
  EXPECT_TRUE(DeleteDC(dc));
  // On a deleted context the setter reports failure with 0.
  EXPECT_EQ(SetBkMode(dc, OPAQUE), 0);
}

}  // namespace
