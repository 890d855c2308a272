// Pixel buffers: the heap and DIB-section forms, views, the header rules,
// packed DIBs and the 24-bit conversion.
#include "gfx/buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx/blit.h"
#include "pixels.h"

namespace {

// Checks how pixel buffers are made, described and released, and how the 24-bit copy fills them.
// The tests set up a buffer through Create, SetFormat, InitImageHeader or AttachDib, then read its
// public fields and raw bytes directly. Owned buffers end with Destroy, while views only borrow
// arrays that belong to the test and must outlive them. ExpectHeader is the shared check that ties
// width, height, depth and stride together for owned buffers and views alike.
void ExpectHeader(const CBuffer& b, int w, int h, int bits, int stride) {
  EXPECT_EQ(b.m_Header.biSize, 40u);
  EXPECT_EQ(b.m_Header.biWidth, w);
  // A negative biHeight marks rows stored top-down; Height() gives the positive count.
  EXPECT_EQ(b.m_Header.biHeight, -h);
  EXPECT_EQ(b.m_Header.biPlanes, 1);
  EXPECT_EQ(b.m_Header.biBitCount, bits);
  EXPECT_EQ(b.m_Header.biCompression, (DWORD)BI_RGB);
  // At 13x3 and 24 bits this is 13 * 3 * 3 = 117, although three rows of stride 40 span 120 bytes.
  EXPECT_EQ(b.m_Header.biSizeImage, (DWORD)(w * (bits / 8) * h));  // without the row gaps
  EXPECT_EQ(b.m_Header.biClrUsed, 0u);
  EXPECT_EQ(b.m_nStride, stride);
  EXPECT_EQ(b.m_wBytesPerPixel, bits / 8);
  EXPECT_EQ(b.Width(), w);
  EXPECT_EQ(b.Height(), h);
}

TEST(CBuffer, ConstructionClearsEverything) {
  CBuffer b;
  EXPECT_EQ(b.m_nBitsPerPixel, 32);
  EXPECT_EQ(b.m_pMmx, nullptr);
  EXPECT_EQ(b.m_pPixels, nullptr);
  EXPECT_EQ(b.m_hDC, nullptr);
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.OnMessage(nullptr, 0, 0, 0), 0);
}

TEST(CBuffer, HeapBlockIsAlignedAndZeroed) {
  int sw = 1;
  CBuffer b;
  ASSERT_EQ(b.Create(1, 13, 7, &sw), 0);
  ASSERT_NE(b.m_pHeapBlock, nullptr);
  EXPECT_EQ((uintptr_t)b.m_pPixels % 8, 0u);
  EXPECT_GE(b.m_pPixels, b.m_pHeapBlock);
  // Aligning may move the pixels up to 7 bytes into the block, so the block's own address is kept
  // apart from m_pPixels.
  EXPECT_LT(b.m_pPixels, (BYTE*)b.m_pHeapBlock + 8);
  for (int i = 0; i < 13 * 7 * 4; i++) ASSERT_EQ(b.m_pPixels[i], 0) << i;
  ExpectHeader(b, 13, 7, 32, 52);
  EXPECT_EQ(b.m_pMmx, &sw);
  EXPECT_EQ(b.m_hDC, nullptr);
  // The buffer draws: a fill reaches its last pixel.
  FillRectColor(&b, 0, 0, 13, 7, 0x123456);
  // The last pixel is number 90, at byte 360. The word 0x00123456 lies in memory as 56 34 12 00,
  // so offset 2 holds 0x12.
  EXPECT_EQ(b.m_pPixels[(13 * 7 - 1) * 4 + 2], 0x12);
  b.Destroy();
  EXPECT_EQ(b.m_pHeapBlock, nullptr);
  EXPECT_EQ(b.m_pPixels, nullptr);
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_EQ(b.m_Header.biSize, 0u);
  // A destroyed buffer draws nothing.
  FillRectColor(&b, 0, 0, 13, 7, 0);
}

TEST(CBuffer, DefaultSwitchIsTheApplications) {
  CBuffer b;
  ASSERT_EQ(b.Create(1, 2, 2), 0);
  // The buffer keeps the address of the switch, not its value, so a later change of the switch is
  // seen through the pointer.
  EXPECT_EQ(b.m_pMmx, &g_pGround->m_bMmx);
  b.Destroy();
}

TEST(CBuffer, HeapSizesBeyond32BitsOrNegativeFail) {
  // 65536 x 16384 x 4 is exactly 2^32, which would wrap to 0 in 32 bits. For -4 x -4 the product
  // is positive, so each side's sign matters, not just the sign of the size.
  struct {
    int w, h;
  } cases[] = {{65536, 16384}, {INT32_MAX, INT32_MAX}, {-4, 4}, {4, -4}, {-4, -4}};
  for (auto& c : cases) {
    CBuffer b;
    EXPECT_EQ(b.Create(1, c.w, c.h, nullptr), 1) << c.w << "x" << c.h;
    EXPECT_EQ(b.m_pHeapBlock, nullptr);
    b.Destroy();
  }
}

TEST(CBuffer, CreatingAgainReleasesTheOldBlock) {
  CBuffer b;
  ASSERT_EQ(b.Create(1, 64, 64, nullptr), 0);
  ASSERT_EQ(b.Create(1, 8, 8, nullptr), 0);  // would leak without the release
  ExpectHeader(b, 8, 8, 32, 32);
  b.Destroy();
}

TEST(CBuffer, OtherModesSetOnlyTheCommonTail) {
  int sw = 0;
  CBuffer b;
  // Set to another depth first, so that the 32 below can only come from Create, even in a mode
  // that makes no pixels.
  b.m_nBitsPerPixel = 8;
  EXPECT_EQ(b.Create(7, 10, 10, &sw), 0);
  EXPECT_EQ(b.m_nBitsPerPixel, 32);
  EXPECT_EQ(b.m_pMmx, &sw);
  EXPECT_EQ(b.m_pPixels, nullptr);
  EXPECT_EQ(b.Width(), 0);
}

TEST(CBuffer, DibSectionWithItsMemoryDc) {
  CBuffer b;
  ASSERT_EQ(b.Create(0, 20, 10, nullptr), 0);
  ASSERT_NE(b.m_hDC, nullptr);
  ASSERT_NE(b.m_hDib, nullptr);
  ASSERT_NE(b.m_hOldBitmap, nullptr);
  ASSERT_NE(b.m_pPixels, nullptr);
  EXPECT_EQ(b.m_pHeapBlock, nullptr);
  ExpectHeader(b, 20, 10, 32, 80);
  for (int i = 0; i < 20 * 10 * 4; i++) ASSERT_EQ(b.m_pPixels[i], 0);
  // GDI draws into the same top-down pixels the kernels see.
  SetPixel(b.m_hDC, 3, 2, RGB(10, 20, 30));
  // Pixel (3, 2) is number 43, at byte 172. RGB() keeps red in its low byte but the pixel starts
  // with blue, so 30 comes first and 10 third.
  EXPECT_EQ(b.m_pPixels[(2 * 20 + 3) * 4 + 0], 30);
  EXPECT_EQ(b.m_pPixels[(2 * 20 + 3) * 4 + 2], 10);
  FillRectColor(&b, 0, 9, 20, 1, 0x00FF00);
  EXPECT_EQ(GetPixel(b.m_hDC, 19, 9), RGB(0, 255, 0));
  // Destroy clears m_hDib, so the handle is saved here for the check after it.
  HBITMAP dib = b.m_hDib;
  b.Destroy();
  EXPECT_EQ(b.m_hDC, nullptr);
  EXPECT_EQ(b.m_hDib, nullptr);
  EXPECT_EQ(b.m_pPixels, nullptr);
  EXPECT_EQ(b.Width(), 0);
  // The section was deselected and deleted.
  EXPECT_FALSE(DeleteObject(dib));
}

TEST(CBuffer, DibSectionFailureIsReported) {
  CBuffer b;
  EXPECT_EQ(b.Create(0, 0, 10, nullptr), 4);  // no section of width 0
  // A failed Create can leave a DC behind, so Destroy is needed after failure as well.
  EXPECT_NE(b.m_hDC, nullptr);                // what was made stays for Destroy
  b.Destroy();
  EXPECT_EQ(b.m_hDC, nullptr);
}

TEST(CreateBufferDib, SectionFromTheHeader) {
  CBuffer b;
  // Only the header is filled in here, in the order width, bits, height; CreateBufferDib takes the
  // size of the section from it.
  b.SetFormat(800, 32, 600);
  void* bits = nullptr;
  HBITMAP dib = CreateBufferDib(&b, &bits);
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(bits, nullptr);
  // The last byte, number 1919999, is readable only if the section spans the whole picture.
  EXPECT_EQ(((BYTE*)bits)[800 * 600 * 4 - 1], 0);
  EXPECT_TRUE(DeleteObject(dib));
}

TEST(InitImageHeader, ViewsAtEveryDepth) {
  // Strides round up to a multiple of 4 bytes: 13 pixels of 3 bytes are 39, giving 40; 13 of 1
  // byte give 16; a single 24-bit pixel gives 4.
  struct {
    int w, bits, stride;
  } cases[] = {{13, 32, 52}, {13, 24, 40}, {13, 8, 16}, {800, 32, 3200}, {1, 24, 4}};
  for (auto& c : cases) {
    int sw = 1;
    CBuffer v;
    v.m_pMmx = &sw;
    // Much smaller than the picture the header describes. Only its address is compared, so nothing
    // may be drawn through v here.
    BYTE pixels[4];
    EXPECT_EQ(InitImageHeader(&v, c.w, c.bits, 3, pixels), c.stride);
    ExpectHeader(v, c.w, 3, c.bits, c.stride);
    EXPECT_EQ(v.m_pPixels, pixels);
    EXPECT_EQ(v.m_pMmx, &sw);  // left as it was
  }
  // A view owns nothing: Destroy clears its header and keeps its pointer.
  BYTE px[16];
  CBuffer v;
  InitImageHeader(&v, 2, 32, 2, px);
  v.Destroy();
  EXPECT_EQ(v.m_pPixels, px);
  EXPECT_EQ(v.Width(), 0);
}

// A packed DIB: header, colour table, pixels.
std::vector<BYTE> PackedDib(int w, int h, int bits, DWORD clrUsed, DWORD headerSize = 40) {
  // The block has 18432 bytes whatever w and h say, while 88x88 at 32 bits would take 30976. Tests
  // may look at the header and pointers, not at a full picture.
  std::vector<BYTE> dib(2048 + 64 * 64 * 4, 0);
  BITMAPINFOHEADER hd = {};
  hd.biSize = headerSize;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biPlanes = 1;
  hd.biBitCount = (WORD)bits;
  hd.biClrUsed = clrUsed;
  memcpy(dib.data(), &hd, sizeof hd);
  return dib;
}

TEST(AttachDib, PixelsFollowTheColourTable) {
  // Up to 8 bits, a biClrUsed of 0 means a full table of 4-byte entries: 256 x 4 = 1024, 16 x 4 =
  // 64, 2 x 4 = 8. A nonzero count is taken as it stands, even at 24 bits, where 3 colours move
  // the pixels by 12 bytes.
  struct {
    int bits;
    DWORD clrUsed;
    size_t offset;
  } cases[] = {{8, 0, 40 + 1024}, {8, 16, 40 + 64}, {4, 0, 40 + 64}, {1, 0, 40 + 8},
               {24, 0, 40},       {32, 0, 40},      {24, 3, 40 + 12}};
  for (auto& c : cases) {
    std::vector<BYTE> dib = PackedDib(88, 88, c.bits, c.clrUsed);
    CBuffer v;
    v.AttachDib(dib.data());
    EXPECT_EQ(v.m_pPixels, dib.data() + c.offset) << c.bits << " bits, " << c.clrUsed << " colours";
    EXPECT_EQ(v.m_nBitsPerPixel, c.bits);
    EXPECT_EQ(v.Width(), 88);
    // A bottom-up DIB is seen in memory order: the header turns top-down.
    EXPECT_EQ(v.m_Header.biHeight, -88);
    EXPECT_EQ(v.Height(), 88);
  }
  std::vector<BYTE> dib = PackedDib(13, 5, 8, 0);
  CBuffer v;
  v.AttachDib(dib.data());
  EXPECT_EQ(v.m_nStride, 16);
  // 13 x 5 = 65 leaves out the 3 gap bytes per row that the stride of 16 includes.
  EXPECT_EQ(v.m_Header.biSizeImage, 65u);
}

TEST(ConvertTo24Bit, CopiesColourBytesCutToTheDestination) {
  Pic src(5, 3);
  // Blue, green and red get values that tell column, row and channel apart, so swapped bytes or a
  // shifted row would show.
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 5; x++) src.Set(x, y, Bgra(x, y, 100 + x, 200));
  Pic dst(3, 2, nullptr, 3);
  std::fill(dst.mem.begin(), dst.mem.end(), 0xEE);
  ConvertTo24Bit(&src.buf, 3, 5, &dst.buf);  // cut to 3 columns and 2 rows
  for (int y = 0; y < 2; y++) {
    for (int x = 0; x < 3; x++) {
      EXPECT_EQ(dst.At(x, y)[0], x);
      EXPECT_EQ(dst.At(x, y)[1], y);
      EXPECT_EQ(dst.At(x, y)[2], 100 + x);
    }
    for (int i = 9; i < 12; i++) EXPECT_EQ(dst.mem[y * 12 + i], 0xEE) << "row gap untouched";  // stride 12
  }
  // Taken after the first conversion, so the calls with a negative size must leave both its pixels
  // and the gaps as they are.
  std::vector<BYTE> before = dst.mem;
  ConvertTo24Bit(&src.buf, -1, 5, &dst.buf);
  ConvertTo24Bit(&src.buf, 2, -3, &dst.buf);
  ConvertTo24Bit(&src.buf, 2, 2, &src.buf);  // not a 24-bit destination
  EXPECT_EQ(dst.mem, before);
}

TEST(FreeAndNull, FreesAndClears) {
  BYTE* p = static_cast<BYTE*>(EngineAlloc(16));
  ASSERT_NE(p, nullptr);
  // Clears the caller's own variable, so the second call gets null and not the address already
  // released.
  FreeAndNull(p);
  EXPECT_EQ(p, nullptr);
  FreeAndNull(p);  // null: nothing
}

}  // namespace
