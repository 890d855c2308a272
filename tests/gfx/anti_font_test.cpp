// The anti-aliased text renderer: glyph maps from the font and from the two
// special glyphs, the reduction's edge columns, the font and cache rules,
// drawing into frames (advances, the skip at the right and bottom, the cut
// at the left and top, both blend paths), the screens' message font and the
// list of installed faces.
#include "base/base.h"
#include "gfx/anti_font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/sprites.h"
#include "gfx/virtual_screen.h"
#include "kernel_calls.h"
#include "platform/internal/backend.h"
#include "platform/internal/env.h"
#include "platform/internal/log.h"

namespace {

const char kGothic[] = "ＭＳ ゴシック";

// An 800x600 frame of exactly its size, so that AddressSanitizer sees any
// write outside it.
struct Frame {
  std::vector<uint8_t> px = std::vector<uint8_t>(800 * 600 * 4, 0);
  uint8_t* At(int x, int y) { return &px[((size_t)y * 800 + x) * 4]; }
};

class AntiFontTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    plat::DriverSettings s;
    s.driver = plat::Driver::Headless;
    plat::OverrideSettings(s);
    ASSERT_TRUE(plat::StartPlatform());
    screen = VsCreate();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(g_AntiFont.Init(screen->dc, nullptr), 1);
  }
  static void TearDownTestSuite() {
    VirtualScreen* s = screen;
    g_pVsScreen = s;
    ReleaseMessageFont();
    g_pVsScreen = nullptr;
    VsDestroy(s);
    screen = nullptr;
  }
  void SetUp() override { VsSetFont(kGothic, screen, 20); }

  static const GlyphNode* Glyph(const char* bytes) {
    return g_AntiFont.Glyph((uint8_t)bytes[0] << 8 | (uint8_t)bytes[1], (const BYTE*)bytes);
  }

  static VirtualScreen* screen;
};
VirtualScreen* AntiFontTest::screen = nullptr;

// Coverage centroid of a map (in map pixels, pixel i covering [i, i + 1)).
void Centroid(const GlyphNode* g, int rows, double* cx, double* cy) {
  double sum = 0, sx = 0, sy = 0;
  for (int y = 0; y < rows; y++)
    for (int x = 0; x < g->columns; x++) {
      int a = g->map[y * g->columns + x];
      sum += a;
      sx += a * (x + 0.5);
      sy += a * (y + 0.5);
    }
  *cx = sx / sum;
  *cy = sy / sum;
}

TEST_F(AntiFontTest, FontRulesAndCellWidth) {
  EXPECT_EQ(g_AntiFont.m_nSize, 20);
  EXPECT_EQ(g_AntiFont.m_LogFont.lfHeight, 80);
  // The cell width: the larger abcB + abcC of the bar and "あ" on the 1x
  // font, size + 1 when below the size.
  ABC bar{}, a{};
  ASSERT_TRUE(GetCharABCWidthsA(screen->dc, 0x815C, 0x815C, &bar));
  ASSERT_TRUE(GetCharABCWidthsA(screen->dc, 0x82A0, 0x82A0, &a));
  int w = std::max<int>(bar.abcB + bar.abcC, a.abcB + a.abcC);
  EXPECT_EQ(g_AntiFont.m_nCellWidth, w < 20 ? 21 : w);
  EXPECT_EQ(g_AntiFont.MapRows(), 24);
  EXPECT_EQ(g_AntiFont.MapColumns(), (g_AntiFont.m_nCellWidth + 7) & ~7);

  // The same request again keeps the font; another size makes a new one.
  HFONT font = g_AntiFont.m_hFont;
  g_AntiFont.SetFont(&screen->logFont, screen->dc);
  EXPECT_EQ(g_AntiFont.m_hFont, font);
  LOGFONTA lf = screen->logFont;
  strcpy(lf.lfFaceName, "IPAGothic");
  g_AntiFont.SetFont(&lf, screen->dc);
  EXPECT_NE(g_AntiFont.m_hFont, font);

  // 64 is accepted silently; 65 shows the box and renders at 64.
  std::string log = std::string(KIV_BINARY_DIR) + "/anti_font_test.log";
  plat::OpenLog(log);
  lf.lfHeight = 64;
  g_AntiFont.SetFont(&lf, screen->dc);
  EXPECT_EQ(g_AntiFont.m_nSize, 64);
  lf.lfHeight = 65;
  g_AntiFont.SetFont(&lf, screen->dc);
  EXPECT_EQ(g_AntiFont.m_nSize, 64);
  EXPECT_EQ(g_AntiFont.m_LogFont.lfHeight, 256);
  EXPECT_EQ(g_AntiFont.MapColumns(), 64);  // never beyond the render area
  plat::OpenLog("");
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // The log is UTF-8.
  EXPECT_EQ(text.str(), reinterpret_cast<const char*>(
                            u8"box CAntiFontクラス | 設定するフォントのポイント数が文字描画バッファのサイズ以上の"
                            u8"ポイント数です。\\nポイント数を強い策してください。 -> IDOK\n"));
  std::remove(log.c_str());
}

TEST_F(AntiFontTest, TextGlyphIsTheCharacterWithAFringeLeftAndAbove) {
  // The same character drawn once in white at 4x as a reference.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 256;
  bi.bmiHeader.biHeight = 256;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  uint8_t* plainBits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, (void**)&plainBits, nullptr, 0);
  SelectObject(dc, dib);
  HGDIOBJ oldFont = SelectObject(dc, g_AntiFont.m_hFont);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  TextOutA(dc, 0, 0, "■", 2);
  std::vector<BYTE> map((size_t)g_AntiFont.MapRows() * g_AntiFont.MapColumns());
  g_AntiFont.RenderGlyph((const BYTE*)"■", 2, map.data());
  // Red bytes by display row (both DIBs are bottom-up).
  auto fringed = [&](int x, int y) { return (int)g_AntiFont.m_pDibBits[(255 - y) * 768 + x * 3 + 2]; };
  auto plain = [&](int x, int y) { return x < 256 && y < 256 ? (int)plainBits[(255 - y) * 768 + x * 3 + 2] : 0; };
  int added = 0;
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 256; x++) {
      ASSERT_GE(fringed(x, y), plain(x, y)) << x << "," << y;
      if (fringed(x, y) == plain(x, y)) continue;
      added++;
      // Grey only where the character lies two pixels to the right or below.
      ASSERT_TRUE(plain(x + 2, y) > 0 || plain(x, y + 2) > 0) << x << "," << y;
      if (plain(x, y) == 0) {
        ASSERT_LE(fringed(x, y), 128) << x << "," << y;
      }
    }
  EXPECT_GT(added, 100);
  // In the map: white inside, nothing in the rows below the glyph.
  const int cols = g_AntiFont.MapColumns();
  EXPECT_EQ(map[10 * cols + 10], 255);
  for (int x = 0; x < cols; x++) EXPECT_EQ(map[(g_AntiFont.MapRows() - 1) * cols + x], 0) << x;
  SelectObject(dc, oldFont);
  DeleteDC(dc);
  DeleteObject(dib);
}

TEST_F(AntiFontTest, ACodeWithoutACharacterHasAnEmptyMap) {
  auto ink = [](const GlyphNode* g) {
    int n = 0;
    for (int i = 0; i < g->bytes; i++) n += g->map[i] != 0;
    return n;
  };
  // 髙 of the extension rows is drawn; 0x8540 is no character of CP932.
  EXPECT_GT(ink(Glyph("髙")), 20);
  EXPECT_EQ(ink(Glyph("\x85\x40")), 0);
}

TEST_F(AntiFontTest, ReductionCountsOnlyColumnsInsideTheCell) {
  // Every 4x pixel column X has red X % 4 -> 200, 100, 60, 20.
  const int w = g_AntiFont.m_nCellWidth, cols = g_AntiFont.MapColumns(), rows = g_AntiFont.MapRows();
  ASSERT_GE(cols, w);
  const uint8_t value[4] = {200, 100, 60, 20};
  for (int r = 0; r < 256; r++)
    for (int x = 0; x < 256; x++) g_AntiFont.m_pDibBits[r * 768 + x * 3 + 2] = value[x % 4];
  std::vector<BYTE> map((size_t)rows * cols, 0xEE);
  g_AntiFont.Reduce(map.data());
  for (int y = 0; y < rows; y++) {
    for (int i = 1; i <= cols; i++) {
      int want = i + 3 <= w ? 95 : i == w - 2 ? 120 : i == w - 1 ? 150 : i == w ? 200 : 0;
      ASSERT_EQ(map[y * cols + i - 1], want) << "row " << y << " column " << i << " cell width " << w;
    }
  }
}

TEST_F(AntiFontTest, SpecialGlyphsComeFromTheirResources) {
  // Size 22: the 88-pixel resources map 1:1 onto the 4x rendering.
  LOGFONTA lf = screen->logFont;
  lf.lfHeight = 22;
  g_AntiFont.SetFont(&lf, screen->dc);
  const GlyphNode* heart = Glyph("@0");
  const GlyphNode* other = Glyph("@x");
  const GlyphNode* star = Glyph("@1");
  ASSERT_TRUE(heart && other && star);
  const int rows = g_AntiFont.MapRows(), cols = heart->columns;
  EXPECT_EQ(memcmp(heart->map, other->map, (size_t)rows * cols), 0);
  EXPECT_NE(memcmp(heart->map, star->map, (size_t)rows * cols), 0);
  // The heart's middle is white; it stands upright (its lobes, the heavy
  // part, are above its middle row 11); its fringe pulls it to the left of
  // its axis at x 11.
  EXPECT_GE(heart->map[11 * cols + 11], 250);
  double cx, cy;
  Centroid(heart, rows, &cx, &cy);
  EXPECT_LT(cy, 11.0);
  EXPECT_LT(cx, 11.0);
  EXPECT_GT(cx, 10.5);
  // Nothing below the 22 rows of the glyph, nothing right of its 22 columns.
  for (int y = 0; y < rows; y++)
    for (int x = 0; x < cols; x++)
      if (y >= 22 || x >= 22) {
        ASSERT_EQ(heart->map[y * cols + x], 0) << x << "," << y;
      }
}

TEST_F(AntiFontTest, CacheHitsAndTheFlush) {
  const GlyphNode* a = Glyph("あ");
  int bytes = g_AntiFont.CachedBytes();
  EXPECT_EQ(Glyph("あ"), a);  // a hit: nothing rendered, nothing added
  EXPECT_EQ(g_AntiFont.CachedBytes(), bytes);
  // The face compares without letter case; the size is part of the key.
  LOGFONTA lf = screen->logFont;
  strcpy(lf.lfFaceName, "IPAGothic");
  g_AntiFont.SetFont(&lf, screen->dc);
  const GlyphNode* upper = Glyph("あ");
  strcpy(lf.lfFaceName, "ipagothic");
  g_AntiFont.SetFont(&lf, screen->dc);
  EXPECT_EQ(Glyph("あ"), upper);
  // Nor do the bytes after the name's end count.
  memset(lf.lfFaceName, 'x', LF_FACESIZE);
  strcpy(lf.lfFaceName, "IPAGothic");
  g_AntiFont.SetFont(&lf, screen->dc);
  EXPECT_EQ(Glyph("あ"), upper);
  lf.lfHeight = 21;
  g_AntiFont.SetFont(&lf, screen->dc);
  EXPECT_NE(Glyph("あ"), upper);

  // Size 64: maps of 64 x 64 bytes. The cache flushes only at a miss when
  // it already holds 1,048,577 bytes or more: 256 maps (1,048,576) do not,
  // 257 do.
  lf.lfHeight = 64;
  g_AntiFont.SetFont(&lf, screen->dc);
  ASSERT_EQ(g_AntiFont.MapRows() * g_AntiFont.MapColumns(), 4096);
  auto fill = [&](int from, int count) {
    for (int k = from; k < from + count; k++) {
      char code[2] = {(char)(0x88 + k / 94), (char)(0x9F + k % 94)};
      Glyph(code);
    }
  };
  int before = g_AntiFont.CachedBytes();
  int room = (1048576 - before) / 4096;
  ASSERT_GT(room, 0);
  fill(0, room);
  int full = g_AntiFont.CachedBytes();
  fill(room, 1);  // below the bound before: added
  EXPECT_EQ(g_AntiFont.CachedBytes(), full + 4096);
  EXPECT_GE(g_AntiFont.CachedBytes(), 1048577);
  Glyph("あ");  // a miss at the bound: flushed, the new glyph alone
  EXPECT_EQ(g_AntiFont.CachedBytes(), 4096);
  EXPECT_NE(g_AntiFont.m_pCache->next, nullptr);
  EXPECT_EQ(g_AntiFont.m_pCache->next->next, nullptr);
  // The flushed glyphs are rendered anew, the one kept is found; codes of
  // the same low byte are told apart.
  const char same[2][2] = {{(char)0x88, (char)0x9F}, {(char)0x89, (char)0x9F}};
  const GlyphNode* first = Glyph(same[0]);
  EXPECT_EQ(g_AntiFont.CachedBytes(), 2 * 4096);
  const GlyphNode* second = Glyph(same[1]);
  EXPECT_EQ(g_AntiFont.CachedBytes(), 3 * 4096);
  EXPECT_NE(first, second);
  EXPECT_EQ(Glyph(same[0]), first);
  EXPECT_EQ(Glyph(same[1]), second);
  EXPECT_EQ(Glyph("あ"), g_AntiFont.m_pCache->next);
  EXPECT_EQ(g_AntiFont.CachedBytes(), 3 * 4096);
}

TEST_F(AntiFontTest, DrawTextAdvancesSkipsAndCuts) {
  const int w = g_AntiFont.m_nCellWidth, c = g_AntiFont.MapColumns(), size = g_AntiFont.m_nSize;
  // "Aあ" draws "あ" where "あ" alone at x + 1 + W / 2 draws it.
  Frame both, alone, a;
  g_AntiFont.DrawText(both.px.data(), RGB(255, 255, 255), 100, 50, "Aあ", 3);
  g_AntiFont.DrawText(a.px.data(), RGB(255, 255, 255), 100, 50, "A", 1);
  g_AntiFont.DrawText(alone.px.data(), RGB(255, 255, 255), 100 + 1 + w / 2, 50, "あ", 2);
  g_AntiFont.DrawText(alone.px.data(), RGB(255, 255, 255), 100, 50, "A", 1);
  EXPECT_EQ(both.px, alone.px);
  // "ああ": the second one a cell width further.
  Frame two, second;
  g_AntiFont.DrawText(two.px.data(), RGB(255, 255, 255), 0, 0, "ああ", 4);
  g_AntiFont.DrawText(second.px.data(), RGB(255, 255, 255), 0, 0, "あ", 2);
  g_AntiFont.DrawText(second.px.data(), RGB(255, 255, 255), w, 0, "あ", 2);
  EXPECT_EQ(two.px, second.px);

  // A glyph that would reach x 800 or y 600 is not drawn at all.
  Frame edge;
  g_AntiFont.DrawText(edge.px.data(), RGB(255, 255, 255), 800 - c, 10, "あ", 2);
  g_AntiFont.DrawText(edge.px.data(), RGB(255, 255, 255), 10, 600 - size, "あ", 2);
  EXPECT_EQ(edge.px, Frame().px);
  g_AntiFont.DrawText(edge.px.data(), RGB(255, 255, 255), 799 - c, 10, "あ", 2);
  EXPECT_NE(edge.px, Frame().px);

  // Left of and above the frame the glyph is cut: what shows is the part
  // that lies inside.
  Frame cut, whole;
  g_AntiFont.DrawText(cut.px.data(), RGB(255, 255, 255), -7, -5, "あ", 2);
  g_AntiFont.DrawText(whole.px.data(), RGB(255, 255, 255), 0, 0, "あ", 2);
  for (int y = 0; y < size - 5; y++)
    for (int x = 0; x < c - 7; x++) ASSERT_EQ(memcmp(cut.At(x, y), whole.At(x + 7, y + 5), 4), 0) << x << "," << y;

  // A lead byte or "@" that ends the count is one single-byte character.
  std::unique_ptr<char[]> lone(new char[1]{'\x82'});
  Frame f;
  g_AntiFont.DrawText(f.px.data(), RGB(255, 255, 255), 0, 0, lone.get(), 1);
  std::unique_ptr<char[]> at(new char[1]{'@'});
  g_AntiFont.DrawText(f.px.data(), RGB(255, 255, 255), 0, 0, at.get(), 1);
  EXPECT_EQ(g_AntiFont.Glyph('@', (const BYTE*)"@")->code, '@');
}

TEST_F(AntiFontTest, BlendOnBothPaths) {
  const GlyphNode* g = Glyph("あ");
  ASSERT_NE(g, nullptr);
  int x = -1, y = -1, cov = 0;  // a pixel of partial coverage
  for (int j = 0; j < g_AntiFont.m_nSize && x < 0; j++)
    for (int i = 0; i < g->columns; i++)
      if (g->map[j * g->columns + i] > 60 && g->map[j * g->columns + i] < 200) {
        x = i, y = j, cov = g->map[j * g->columns + i];
        break;
      }
  ASSERT_GE(x, 0);
  struct Case {
    int mmx;
    int want[4];  // B, G, R, A of (10, 20, 30, 40) toward (200, 100, 50)
  } cases[] = {
      {0, {10 + ((190 * cov) >> 8), 20 + ((80 * cov) >> 8), 30 + ((20 * cov) >> 8), 40}},
      {1,
       {10 + (((cov >> 1) * 190) >> 7), 20 + (((cov >> 1) * 80) >> 7), 30 + (((cov >> 1) * 20) >> 7),
        40 + (((cov >> 1) * -40) >> 7)}},
  };
  int saved = g_pGround->m_bMmx;
  for (const Case& k : cases) {
    g_pGround->m_bMmx = k.mmx;
    Frame f;
    for (size_t i = 0; i < f.px.size(); i += 4) f.px[i] = 10, f.px[i + 1] = 20, f.px[i + 2] = 30, f.px[i + 3] = 40;
    g_AntiFont.DrawText(f.px.data(), RGB(50, 100, 200), 300, 200, "あ", 2);
    const uint8_t* p = f.At(300 + x, 200 + y);
    for (int b = 0; b < 4; b++) EXPECT_EQ(p[b], k.want[b]) << "mmx " << k.mmx << " byte " << b;
    const uint8_t* outside = f.At(299, 199);
    EXPECT_EQ(outside[3], 40);
  }
  g_pGround->m_bMmx = saved;
}

// Every coverage over random pixels, on both paths and at every vector
// level, started inside and left of a row and with a row length that leaves
// pixels after the last group of four: the bytes of the pixel formulas.
TEST(BlendGlyph, EveryCoverageAsThePixelFormulas) {
  auto model = [](uint8_t* frame, COLORREF colour, int x, int y, const uint8_t* map, int columns, int size,
                  bool mmx) {
    const int c[4] = {GetBValue(colour), GetGValue(colour), GetRValue(colour), 0};
    for (int j = std::max(0, -y); j < size; j++)
      for (int i = std::max(0, -x); i < columns; i++) {
        const int a = map[j * columns + i];
        uint8_t* p = frame + ((size_t)(y + j) * 800 + x + i) * 4;
        for (int k = 0; k < (mmx ? 4 : 3); k++)
          p[k] = (uint8_t)(mmx ? std::clamp(p[k] + (((a >> 1) * (c[k] - p[k])) >> 7), 0, 255)
                               : p[k] + (((c[k] - p[k]) * a) >> 8));
      }
  };
  struct Case {
    int x, y, columns;
  } cases[] = {{100, 50, 16}, {-3, 10, 16}, {200, -2, 10}};
  std::vector<uint8_t> map(16 * 16);
  for (size_t i = 0; i < map.size(); i++) map[i] = (uint8_t)i;
  const COLORREF colours[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(50, 100, 200)};
  Frame start;
  std::mt19937 rng(7);
  for (uint8_t& b : start.px) b = (uint8_t)rng();
  const int saved = g_pGround->m_bMmx;
  kernels::VectorLevelGuard guard;
  for (int mmx = 0; mmx <= 1; mmx++)
    for (int vector = 0; vector <= 1; vector++)
      for (const Case& c : cases)
        for (COLORREF colour : colours) {
          SCOPED_TRACE(testing::Message() << "mmx " << mmx << " vector " << vector << " at " << c.x << "," << c.y
                                          << " columns " << c.columns << " colour " << colour);
          g_pGround->m_bMmx = mmx;
          gfx_detail::SetVectorLevel(vector);
          Frame got = start, want = start;
          const int size = (int)map.size() / c.columns;
          BlendGlyph(got.px.data(), colour, c.x, c.y, map.data(), c.columns, size);
          model(want.px.data(), colour, c.x, c.y, map.data(), c.columns, size, mmx);
          ASSERT_EQ(got.px, want.px);
        }
  g_pGround->m_bMmx = saved;
}

TEST_F(AntiFontTest, ScreenFontAndGlyphs) {
  // A second font on the screen deletes the first; the DC's own font is
  // what the release selects back.
  HFONT first = screen->font;
  HGDIOBJ own = screen->oldFont;
  VsSetFont(kGothic, screen, 24);
  EXPECT_NE(screen->font, first);
  EXPECT_EQ(screen->oldFont, own);
  LOGFONTA probe;
  EXPECT_EQ(GetObjectA(first, sizeof probe, &probe), 0);
  EXPECT_EQ(screen->logFont.lfHeight, 24);
  EXPECT_EQ(screen->logFont.lfWeight, 700);
  EXPECT_EQ(screen->logFont.lfCharSet, 128);
  EXPECT_EQ(g_AntiFont.m_nSize, 24);

  // VsDrawGlyph draws what DrawText draws, in the screen's colour.
  VsSetTextColor(screen, RGB(255, 200, 0));
  EXPECT_EQ(screen->textColor, RGB(255, 200, 0));
  memset(screen->pixels, 0, 800 * 600 * 4);
  VsDrawGlyph(screen, 40, 30, (const BYTE*)"猫");
  Frame want;
  g_AntiFont.DrawText(want.px.data(), RGB(255, 200, 0), 40, 30, "猫", 2);
  EXPECT_EQ(memcmp(screen->pixels, want.px.data(), want.px.size()), 0);
  EXPECT_NE(screen->lastGlyph, nullptr);

  g_pVsScreen = screen;
  ReleaseMessageFont();
  g_pVsScreen = nullptr;
  EXPECT_EQ(screen->font, nullptr);
  EXPECT_EQ(GetCurrentObject(screen->dc, OBJ_FONT), own);
}

TEST(FontList, KeepsTrueTypeFixedPitchJapaneseFaces) {
  ASSERT_TRUE(plat::StartPlatform());
  FreeFontList();
  g_pFontNames = (char(*)[256])calloc(1024, 256);
  struct Case {
    const char* face;
    DWORD type;
    BYTE charSet, pitch;
    bool kept;
  } cases[] = {
      {"Gothic", TRUETYPE_FONTTYPE, 128, FIXED_PITCH | FF_MODERN, true},
      {"Raster", RASTER_FONTTYPE, 128, FIXED_PITCH, false},
      {"Western", TRUETYPE_FONTTYPE, 0, FIXED_PITCH, false},
      {"Proportional", TRUETYPE_FONTTYPE, 128, VARIABLE_PITCH | FF_SWISS, false},
      {"@Vertical", TRUETYPE_FONTTYPE, 128, FIXED_PITCH, false},
      {"Mincho", TRUETYPE_FONTTYPE, 128, FIXED_PITCH | FF_ROMAN, true},
  };
  for (const Case& k : cases) {
    LOGFONTA lf{};
    strcpy(lf.lfFaceName, k.face);
    lf.lfCharSet = k.charSet;
    lf.lfPitchAndFamily = k.pitch;
    EXPECT_EQ(FontEnumProc(&lf, nullptr, k.type, 0), 1);
  }
  EXPECT_EQ(g_nFontCount, 2);
  EXPECT_EQ(FindFontIndex("Mincho"), 1);
  EXPECT_EQ(FindFontIndex("Western"), -1);
  char name[LF_FACESIZE];
  EXPECT_EQ(GetFontName(0, name), 1);
  EXPECT_STREQ(name, "Gothic");
  EXPECT_EQ(GetFontName(2, name), 0);
  EXPECT_EQ(GetFontName(-1, name), 0);
  // The count stops at 1023: later faces overwrite entry 1023.
  LOGFONTA lf{};
  lf.lfCharSet = 128;
  lf.lfPitchAndFamily = FIXED_PITCH;
  for (int i = 0; i < 1100; i++) {
    snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Face%d", i);
    FontEnumProc(&lf, nullptr, TRUETYPE_FONTTYPE, 0);
  }
  EXPECT_EQ(g_nFontCount, 1023);
  EXPECT_STREQ(g_pFontNames[1023], "Face1099");
  EXPECT_EQ(FindFontIndex("Face1099"), -1);

  // The installed faces: at least the Japanese gothic the layer maps to.
  BuildFontList();
  EXPECT_GE(g_nFontCount, 1);
  for (int i = 0; i < g_nFontCount; i++) EXPECT_NE(g_pFontNames[i][0], '@');
  FreeFontList();
  EXPECT_EQ(g_pFontNames, nullptr);
  EXPECT_EQ(g_nFontCount, 0);
}

// With the tests' fonts (a Japanese and a Latin one): the Japanese face
// names, an unknown name and none draw Japanese; an installed Latin family
// does not.
TEST(FontList, FacesThatDrawJapanese) {
  ASSERT_TRUE(plat::StartPlatform());
  const struct {
    const char* face;
    int japanese;
  } cases[] = {{kGothic, 1}, {"IPAGothic", 1}, {"No Such Face", 1}, {"", 1}, {"DejaVu Sans", 0}};
  for (const auto& c : cases) EXPECT_EQ(FaceDrawsJapanese(c.face), c.japanese) << c.face;
}

}  // namespace
