// Fonts and text: face mapping, TextOutA pixels, metrics, glyph outlines,
// DrawTextA layout and font enumeration.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "gdi_test_util.h"
#include "platform/gdi.h"
#include "platform/internal/surface.h"

using gditest::Dib;

namespace {

// CP932 bytes.
const char kGothic[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";         // ＭＳ ゴシック
const char kPGothic[] = "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ Ｐゴシック
const char kMincho[] = "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9";                           // ＭＳ 明朝
const char kHiraganaA[] = "\x82\xa0";                                                    // あ
const UINT kCodeA = 0x82A0;

// A font selected into a context for the length of a test.
struct Selected {
  HDC dc;
  HFONT font;
  HGDIOBJ old;
  Selected(HDC d, int height, const char* face, int weight = FW_NORMAL, DWORD quality = DEFAULT_QUALITY)
      : dc(d),
        font(CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, quality, 0, face)),
        old(SelectObject(d, font)) {}
  ~Selected() {
    SelectObject(dc, old);
    DeleteObject(font);
  }
  TEXTMETRICA Metrics() const {
    TEXTMETRICA tm{};
    EXPECT_TRUE(GetTextMetricsA(dc, &tm));
    return tm;
  }
};

const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

struct Found {
  std::string name;
  BYTE charSet;
  BYTE pitch;
  DWORD type;
  LONG tmHeight;
};

int CALLBACK Collect(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM param) {
  auto* out = reinterpret_cast<std::vector<Found>*>(param);
  out->push_back(Found{lf->lfFaceName, lf->lfCharSet, lf->lfPitchAndFamily, type, tm->tmHeight});
  return 1;
}

std::vector<Found> Enumerate(HDC dc, BYTE charSet, const char* face = "") {
  LOGFONTA want{};
  want.lfCharSet = charSet;
  std::strncpy(want.lfFaceName, face, LF_FACESIZE - 1);
  std::vector<Found> found;
  EnumFontFamiliesExA(dc, &want, Collect, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}


TEST(GdiFonts, FaceNamesMapToInstalledFaces) {
  struct Case {
    const char* face;
    BYTE charSet;
    bool fixed;
  };
  // Windows Japanese faces (and unknown ones) become a Japanese font with
  // kana; a real family name is that family.
  const Case cases[] = {
      {kGothic, SHIFTJIS_CHARSET, true}, {"MS Gothic", SHIFTJIS_CHARSET, true},
      {kPGothic, SHIFTJIS_CHARSET, false}, {kMincho, SHIFTJIS_CHARSET, true},
      {"", SHIFTJIS_CHARSET, true},       {"No Such Face", SHIFTJIS_CHARSET, true},
  };
  HDC dc = CreateCompatibleDC(nullptr);
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // An installed face without kana keeps its own character set.
  std::vector<Found> western = Enumerate(dc, ANSI_CHARSET);
  for (const Found& f : western)
    if (f.type == TRUETYPE_FONTTYPE) {
      all.push_back(Case{f.name.c_str(), ANSI_CHARSET, (f.pitch & 3) == FIXED_PITCH});
      break;
    }
  for (const Case& c : all) {
    SCOPED_TRACE(c.face);
    Selected s(dc, -32, c.face);
    TEXTMETRICA tm = s.Metrics();
    EXPECT_EQ(tm.tmCharSet, c.charSet);
    EXPECT_EQ((tm.tmPitchAndFamily & 1) == 0, c.fixed);  // the bit is set for variable pitch
    if (c.charSet == SHIFTJIS_CHARSET) {
      GLYPHMETRICS gm{};
      DWORD need = GetGlyphOutlineA(dc, kCodeA, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity);
      EXPECT_GT(need, 0u);
      EXPECT_GT(gm.gmBlackBoxX, 10u);  // a real kana, not an empty box
    }
  }
  DeleteDC(dc);
}

TEST(GdiFonts, TextMetricsAreConsistent) {
  HDC dc = CreateCompatibleDC(nullptr);
  for (int height : {-20, 20, -64, 80}) {
    SCOPED_TRACE(height);
    Selected s(dc, height, kGothic);
    TEXTMETRICA tm = s.Metrics();
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    if (height > 0)
      EXPECT_EQ(tm.tmHeight, height);  // a cell height
    else
      EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -height);  // a character height
    EXPECT_GE(tm.tmInternalLeading, 0);
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
    SIZE one{}, two{};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, kHiraganaA, 2, &one));
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "\x82\xa0\x82\xa0", 4, &two));
    EXPECT_EQ(two.cx, 2 * one.cx);
    EXPECT_EQ(one.cy, tm.tmHeight);
    if (height < 0) {
      SIZE half{};
      ASSERT_TRUE(GetTextExtentPoint32A(dc, "A", 1, &half));
      EXPECT_EQ(2 * half.cx, one.cx);  // a fixed-pitch Japanese face: half and full width
    }
    EXPECT_EQ(tm.tmAveCharWidth, (one.cx + 1) / 2);
  }
  Selected bold(dc, -20, kGothic, FW_BOLD);
  EXPECT_EQ(bold.Metrics().tmWeight, FW_BOLD);
  // A width narrows the characters: the average width is the one asked for.
  HFONT narrow = CreateFontA(-40, 10, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, kGothic);
  HGDIOBJ old = SelectObject(dc, narrow);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(dc, &tm));
  EXPECT_EQ(tm.tmAveCharWidth, 10);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 40);
  SIZE ext{};
  ASSERT_TRUE(GetTextExtentPoint32A(dc, "AB", 2, &ext));
  EXPECT_EQ(ext.cx, 20);
  SelectObject(dc, old);
  DeleteObject(narrow);
  DeleteDC(dc);
}

TEST(GdiFonts, AbcWidthsOfHiraganaA) {
  HDC dc = CreateCompatibleDC(nullptr);
  Selected s(dc, -80, kGothic);
  ABC abc[2]{};
  ASSERT_TRUE(GetCharABCWidthsA(dc, kCodeA, kCodeA, &abc[0]));
  EXPECT_GE(abc[0].abcA, 0);
  EXPECT_LT(abc[0].abcA, 20);
  EXPECT_GT(abc[0].abcB, 40u);
  EXPECT_LE(abc[0].abcB, 80u);
  SIZE ext{};
  ASSERT_TRUE(GetTextExtentPoint32A(dc, kHiraganaA, 2, &ext));
  EXPECT_EQ(abc[0].abcA + (int)abc[0].abcB + abc[0].abcC, ext.cx);
  EXPECT_EQ(ext.cx, 80);
  // A range, and a blank: B is never 0.
  ASSERT_TRUE(GetCharABCWidthsA(dc, ' ', '!', abc));
  EXPECT_EQ(abc[0].abcB, 1u);
  EXPECT_EQ(abc[0].abcA + 1 + abc[0].abcC, 40);
  EXPECT_FALSE(GetCharABCWidthsA(dc, 2, 1, abc));
  DeleteDC(dc);
}

TEST(GdiFonts, GlyphOutlineBitmaps) {
  HDC dc = CreateCompatibleDC(nullptr);
  Selected s(dc, -40, kGothic);
  TEXTMETRICA tm = s.Metrics();
  GLYPHMETRICS gm{};
  DWORD need = GetGlyphOutlineA(dc, kCodeA, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity);
  const UINT stride = (gm.gmBlackBoxX + 3) & ~3u;
  ASSERT_EQ(need, stride * gm.gmBlackBoxY);
  EXPECT_GT(gm.gmptGlyphOrigin.y, 0);
  EXPECT_LE(gm.gmptGlyphOrigin.y, tm.tmAscent);
  EXPECT_EQ(gm.gmCellIncX, 40);
  std::vector<uint8_t> gray(need);
  EXPECT_EQ(GetGlyphOutlineA(dc, kCodeA, GGO_GRAY8_BITMAP, &gm, need, gray.data(), &kIdentity), need);
  uint8_t maxLevel = 0;
  for (uint8_t v : gray) maxLevel = std::max(maxLevel, v);
  EXPECT_EQ(maxLevel, 64);
  EXPECT_EQ(GetGlyphOutlineA(dc, kCodeA, GGO_GRAY8_BITMAP, &gm, need - 1, gray.data(), &kIdentity), GDI_ERROR);
  for (uint8_t v : gray) EXPECT_LE(v, 64);
  DWORD mono = GetGlyphOutlineA(dc, kCodeA, GGO_BITMAP, &gm, 0, nullptr, &kIdentity);
  EXPECT_EQ(mono, (gm.gmBlackBoxX + 31) / 32 * 4 * gm.gmBlackBoxY);
  DWORD gray2 = GetGlyphOutlineA(dc, kCodeA, GGO_GRAY2_BITMAP, &gm, (DWORD)gray.size(), gray.data(), &kIdentity);
  ASSERT_NE(gray2, GDI_ERROR);
  for (DWORD i = 0; i < gray2; i++) EXPECT_LE(gray[i], 4);

  // A blank has no bits and a 1x1 box.
  EXPECT_EQ(GetGlyphOutlineA(dc, ' ', GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity), 0u);
  EXPECT_EQ(gm.gmBlackBoxX, 1u);
  EXPECT_EQ(gm.gmBlackBoxY, 1u);
  EXPECT_EQ(gm.gmCellIncX, 20);
  // Only the identity transformation; metrics are required.
  MAT2 scaled = kIdentity;
  scaled.eM11.value = 2;
  EXPECT_EQ(GetGlyphOutlineA(dc, kCodeA, GGO_METRICS, &gm, 0, nullptr, &scaled), GDI_ERROR);
  EXPECT_EQ(GetGlyphOutlineA(dc, kCodeA, GGO_METRICS, &gm, 0, nullptr, nullptr), GDI_ERROR);
  EXPECT_EQ(GetGlyphOutlineA(dc, kCodeA, GGO_METRICS, nullptr, 0, nullptr, &kIdentity), GDI_ERROR);
  DeleteDC(dc);
}

// Counts of the values of one channel over a picture.
std::vector<int> Histogram(const Dib& d, int channel) {
  std::vector<int> h(256, 0);
  for (int y = 0; y < d.height; y++)
    for (int x = 0; x < d.width; x++) h[d.Px(x, y)[channel]]++;
  return h;
}

TEST(GdiTextOut, KanaInTheExactTextColour) {
  // As the glyph renderer of the engine draws: a 24-bit bottom-up section,
  // transparent background, grey and white text.
  for (COLORREF color : {RGB(255, 255, 255), RGB(128, 128, 128)}) {
    Dib d(96, 96, 24, false);
    Selected s(d.dc, 80, kGothic);
    SetBkMode(d.dc, TRANSPARENT);
    SetTextColor(d.dc, color);
    ASSERT_TRUE(TextOutA(d.dc, 4, 6, kHiraganaA, 2));
    TEXTMETRICA tm = s.Metrics();
    std::vector<int> h = Histogram(d, 2);
    const int full = GetRValue(color);
    EXPECT_GT(h[full], 200) << "pixels fully covered";
    for (int v = full + 1; v < 256; v++) EXPECT_EQ(h[v], 0) << v;
    // Every touched pixel lies in the character cell.
    for (int y = 0; y < d.height; y++)
      for (int x = 0; x < d.width; x++)
        if (d.Px(x, y)[2]) {
          EXPECT_GE(x, 4);
          EXPECT_LT(x, 4 + 80);
          EXPECT_GE(y, 6);
          EXPECT_LT(y, 6 + tm.tmHeight);
          EXPECT_EQ(d.Px(x, y)[0], d.Px(x, y)[2]);  // grey stays grey
        }
  }
}

TEST(GdiTextOut, MonochromeFontsDrawOnlyTheTextColour) {
  Dib d(40, 40, 32, true);
  Selected s(d.dc, -32, kGothic, FW_NORMAL, NONANTIALIASED_QUALITY);
  SetBkMode(d.dc, TRANSPARENT);
  SetTextColor(d.dc, RGB(200, 100, 50));
  ASSERT_TRUE(TextOutA(d.dc, 0, 0, kHiraganaA, 2));
  int covered = 0;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 40; x++) {
      uint32_t v = d.Px32(x, y);
      ASSERT_TRUE(v == 0 || v == 0x00C86432u) << std::hex << v;
      covered += v != 0;
    }
  EXPECT_GT(covered, 50);
}

TEST(GdiTextOut, OpaqueFillsTheCellTransparentDoesNot) {
  const uint32_t blue = 0x000000FF;
  for (int mode : {OPAQUE, TRANSPARENT}) {
    SCOPED_TRACE(mode);
    Dib d(60, 40, 32, true);
    d.Fill32(blue);
    Selected s(d.dc, -20, kGothic);
    SetBkMode(d.dc, mode);
    SetBkColor(d.dc, RGB(255, 0, 0));
    SetTextColor(d.dc, RGB(0, 255, 0));
    ASSERT_TRUE(TextOutA(d.dc, 10, 5, "A\x82\xa0", 3));
    TEXTMETRICA tm = s.Metrics();
    SIZE ext{};
    GetTextExtentPoint32A(d.dc, "A\x82\xa0", 3, &ext);
    ASSERT_EQ(ext.cx, 30);
    int blueInCell = 0, redInCell = 0;
    for (int y = 0; y < 40; y++)
      for (int x = 0; x < 60; x++) {
        bool inCell = x >= 10 && x < 10 + ext.cx && y >= 5 && y < 5 + tm.tmHeight;
        uint32_t v = d.Px32(x, y);
        if (!inCell) {
          EXPECT_EQ(v, blue) << x << "," << y;
          continue;
        }
        blueInCell += v == blue;
        redInCell += v == 0x00FF0000u;
      }
    if (mode == OPAQUE) {
      EXPECT_EQ(blueInCell, 0);
      EXPECT_GT(redInCell, 100);
    } else {
      EXPECT_GT(blueInCell, 100);
      EXPECT_EQ(redInCell, 0);
    }
  }
}

TEST(GdiTextOut, AlignmentMovesTheReferencePoint) {
  // Each alignment drawn at its reference point gives the same pixels as
  // the top-left default drawn at the cell's corner.
  Dib ref(80, 60, 32, true);
  Selected s(ref.dc, -24, kGothic);
  SetBkMode(ref.dc, TRANSPARENT);
  SetTextColor(ref.dc, RGB(255, 255, 255));
  ASSERT_TRUE(TextOutA(ref.dc, 20, 10, kHiraganaA, 2));
  TEXTMETRICA tm = s.Metrics();
  struct Case {
    UINT align;
    int x, y;
  };
  const Case cases[] = {
      {TA_BASELINE, 20, 10 + tm.tmAscent},
      {TA_BOTTOM, 20, 10 + tm.tmHeight},
      {TA_RIGHT, 20 + 24, 10},
      {TA_CENTER | TA_BASELINE, 20 + 12, 10 + tm.tmAscent},
  };
  for (const Case& c : cases) {
    Dib d(80, 60, 32, true);
    Selected t(d.dc, -24, kGothic);
    SetBkMode(d.dc, TRANSPARENT);
    SetTextColor(d.dc, RGB(255, 255, 255));
    SetTextAlign(d.dc, c.align);
    ASSERT_TRUE(TextOutA(d.dc, c.x, c.y, kHiraganaA, 2));
    EXPECT_EQ(std::memcmp(d.bits, ref.bits, (size_t)ref.stride * ref.height), 0) << c.align;
  }
}

TEST(GdiTextOut, CodesThatStandForNoCharacterDrawNothingInTheirCell) {
  // Between あ and い: an unassigned code (0x8540), then the default
  // character written out, as a measure of the cell.
  const char with[] = "\x82\xa0\x85\x40\x82\xa2";
  const char shown[] = "\x82\xa0?\x82\xa2";
  Dib a(120, 40, 32, true), b(120, 40, 32, true);
  for (Dib* d : {&a, &b}) {
    Selected s(d->dc, -32, kGothic);
    SetBkMode(d->dc, TRANSPARENT);
    SetTextColor(d->dc, RGB(255, 255, 255));
    ASSERT_TRUE(TextOutA(d->dc, 0, 0, d == &a ? with : shown, d == &a ? 6 : 5));
  }
  SIZE cell{}, gap{}, mark{};
  {
    Selected s(a.dc, -32, kGothic);
    ASSERT_TRUE(GetTextExtentPoint32A(a.dc, with, 2, &cell));
    ASSERT_TRUE(GetTextExtentPoint32A(a.dc, with + 2, 2, &gap));
    ASSERT_TRUE(GetTextExtentPoint32A(a.dc, "?", 1, &mark));
  }
  EXPECT_EQ(gap.cx, mark.cx);
  auto inked = [](const Dib& d, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < d.height; y++)
      for (int x = x0; x < x1; x++) n += d.Px32(x, y) != 0;
    return n;
  };
  const int gapEnd = cell.cx + gap.cx;
  EXPECT_GT(inked(b, cell.cx, gapEnd), 20);  // the "?" of the measure
  EXPECT_EQ(inked(a, cell.cx, gapEnd), 0);
  // The characters around it stand where they would.
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++)
      if (x < cell.cx || x >= gapEnd) {
        ASSERT_EQ(a.Px32(x, y), b.Px32(x, y)) << x << "," << y;
      }
}

TEST(GdiTextOut, ClipsAndReportsOnSurfaces) {
  gditest::RecordingTarget target(30, 20);
  HDC dc = plat::gdi::CreateSurfaceDC(&target);
  Selected s(dc, -32, kGothic);
  SetBkMode(dc, OPAQUE);
  ASSERT_TRUE(TextOutA(dc, -10, -8, kHiraganaA, 2));
  ASSERT_EQ(target.drawn.size(), 1u);
  EXPECT_TRUE(gditest::SameRect(target.drawn[0], RECT{0, 0, 22, 20}));
  // A lone lead byte at the end is no fault: its cell is filled as opaque
  // text's cells are.
  target.drawn.clear();
  EXPECT_TRUE(TextOutA(dc, 0, 0, "\x82", 1));
  EXPECT_EQ(target.drawn.size(), 1u);
  EXPECT_FALSE(TextOutA(dc, 0, 0, "x", -1));
  DeleteDC(dc);
}

TEST(GdiDrawText, CalcRectWrapsLines) {
  HDC dc = CreateCompatibleDC(nullptr);
  Selected s(dc, -16, kGothic);
  const int line = s.Metrics().tmHeight;
  struct Case {
    const char* text;
    UINT format;
    int width;
    int lines;
    int widest;
  };
  // あいうえお (five full-width characters) and half-width words.
  const char* kana = "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8";
  const Case cases[] = {
      {kana, DT_WORDBREAK, 40, 3, 32},        // two characters a line
      {kana, DT_WORDBREAK, 200, 1, 80},
      {kana, DT_SINGLELINE, 40, 1, 80},       // no wrapping on one line
      {"ab cd", DT_WORDBREAK, 20, 2, 16},     // breaks at the blank, which is dropped
      {"abcdef", DT_WORDBREAK, 20, 3, 16},    // no blank: between characters
      {"ab\r\ncd\nef", 0, 100, 3, 16},        // both line ends
      {"ab\r\n", 0, 100, 1, 16},
      {"", DT_WORDBREAK, 100, 0, 0},
      {"a&bc", 0, 100, 1, 24},                // the prefix mark takes no room
      {"a&&b", DT_NOPREFIX, 100, 1, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RECT r{5, 7, 5 + c.width, 1000};
    int h = DrawTextA(dc, c.text, -1, &r, c.format | DT_CALCRECT);
    EXPECT_EQ(h, c.lines * line);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 7);
    EXPECT_EQ(r.bottom, 7 + c.lines * line);
    EXPECT_EQ(r.right, 5 + c.widest);
  }
  DeleteDC(dc);
}

TEST(GdiDrawText, PlacesAndClipsLines) {
  Dib d(100, 40, 32, true);
  Selected s(d.dc, -16, kGothic);
  SetBkMode(d.dc, TRANSPARENT);
  SetTextColor(d.dc, RGB(255, 255, 255));
  const int line = s.Metrics().tmHeight;
  // Centred on one line inside (20, 10)-(80, 30): the ink stays in the box.
  RECT box{20, 10, 80, 30};
  int h = DrawTextA(d.dc, "\x82\xa0\x82\xa0", 4, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EXPECT_EQ(h, (20 - line) / 2 + line);
  int minX = 100, maxX = -1;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 100; x++)
      if (d.Px32(x, y)) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        EXPECT_GE(y, 10);
        EXPECT_LT(y, 30);
      }
  EXPECT_GE(minX, 34);  // the 32-pixel run starts at 20 + (60 - 32) / 2
  EXPECT_LT(maxX, 66);
  // Without DT_NOCLIP nothing reaches outside the rectangle.
  d.Fill32(0);
  RECT narrow{0, 0, 10, 40};
  DrawTextA(d.dc, "\x82\xa0\x82\xa0", 4, &narrow, DT_LEFT);
  for (int y = 0; y < 40; y++)
    for (int x = 10; x < 100; x++) ASSERT_EQ(d.Px32(x, y), 0u) << x << "," << y;
  DrawTextA(d.dc, "\x82\xa0\x82\xa0", 4, &narrow, DT_LEFT | DT_NOCLIP);
  bool outside = false;
  for (int y = 0; y < 40; y++)
    for (int x = 10; x < 100; x++) outside |= d.Px32(x, y) != 0;
  EXPECT_TRUE(outside);
}

int CALLBACK StopAtOnce(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM param) {
  ++*reinterpret_cast<int*>(param);
  return 0;
}

TEST(GdiEnumFonts, FindsAFixedPitchJapaneseFace) {
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTA want{};
  want.lfCharSet = SHIFTJIS_CHARSET;
  std::vector<Found> found;
  EXPECT_EQ(EnumFontFamiliesExA(dc, &want, Collect, reinterpret_cast<LPARAM>(&found), 0), 1);
  for (const Found& f : Enumerate(dc, ANSI_CHARSET)) EXPECT_EQ(f.charSet, ANSI_CHARSET);
  const Found* fixed = nullptr;
  for (const Found& f : found) {
    EXPECT_EQ(f.charSet, SHIFTJIS_CHARSET);
    EXPECT_NE(f.name[0], '@');
    EXPECT_LT(f.name.size(), (size_t)LF_FACESIZE);
    EXPECT_GT(f.tmHeight, 0);
    if (f.type == TRUETYPE_FONTTYPE && (f.pitch & 3) == FIXED_PITCH && !fixed) fixed = &f;
  }
  ASSERT_NE(fixed, nullptr);
  // The reported name makes that font again.
  {
    Selected s(dc, -16, fixed->name.c_str());
    TEXTMETRICA tm = s.Metrics();
    EXPECT_EQ(tm.tmCharSet, SHIFTJIS_CHARSET);
    EXPECT_EQ(tm.tmPitchAndFamily & 1, 0);
  }

  // DEFAULT_CHARSET lists both sets; a name picks one family.
  want.lfCharSet = DEFAULT_CHARSET;
  EXPECT_EQ(Enumerate(dc, DEFAULT_CHARSET).size(), found.size() + Enumerate(dc, ANSI_CHARSET).size());
  std::strcpy(want.lfFaceName, fixed->name.c_str());
  std::vector<Found> one;
  EnumFontFamiliesExA(dc, &want, Collect, reinterpret_cast<LPARAM>(&one), 0);
  ASSERT_FALSE(one.empty());
  for (const Found& f : one) EXPECT_EQ(f.name, fixed->name);
  std::strcpy(want.lfFaceName, "no such family");
  std::vector<Found> none;
  EnumFontFamiliesExA(dc, &want, Collect, reinterpret_cast<LPARAM>(&none), 0);
  EXPECT_TRUE(none.empty());

  int calls = 0;
  want.lfFaceName[0] = 0;
  EXPECT_EQ(EnumFontFamiliesExA(dc, &want, StopAtOnce, reinterpret_cast<LPARAM>(&calls), 0), 0);
  EXPECT_EQ(calls, 1);
  DeleteDC(dc);
}

}  // namespace

namespace {

// Draws a line of kana in its own context; returns the pixels.
std::vector<uint8_t> DrawKanaLine(int size) {
  Dib d(400, 60, 32, true);
  Selected s(d.dc, -size, kGothic, FW_BOLD);
  SetBkMode(d.dc, TRANSPARENT);
  SetTextColor(d.dc, RGB(255, 255, 255));
  for (int i = 0; i < 40; i++) {
    char ch[2] = {'\x82', (char)(0xA0 + i)};
    TextOutA(d.dc, (i % 20) * size, (i / 20) * size, ch, 2);
  }
  Dib copy(400, 60, 32, true);
  BitBlt(copy.dc, 0, 0, 400, 60, d.dc, 0, 0, SRCCOPY);
  return std::vector<uint8_t>(copy.bits, copy.bits + (size_t)copy.stride * copy.height);
}

TEST(GdiTextOut, TwoThreadsDrawIntoTheirOwnContexts) {
  std::vector<uint8_t> want = DrawKanaLine(18), want2 = DrawKanaLine(19);
  std::vector<uint8_t> got, got2;
  std::thread worker([&] { got = DrawKanaLine(18); });
  got2 = DrawKanaLine(19);
  worker.join();
  EXPECT_EQ(got, want);
  EXPECT_EQ(got2, want2);
}

}  // namespace

namespace {

// ---- a machine without fonts ---------------------------------------------------------------
// Pixels of the text colour (black) in a white context.
int BlackPixels(const Dib& d) {
  int n = 0;
  for (int y = 0; y < d.height; y++)
    for (int x = 0; x < d.width; x++) n += (d.Px32(x, y) & 0xFFFFFF) == 0;
  return n;
}

// Text drawn at one character height: its extent and its black pixels,
// each inside the cell of the text at (0, 0).
struct Drawn {
  TEXTMETRICA tm;
  SIZE extent;
  int pixels;
};
Drawn DrawBlack(const char* face, int height, const char* text) {
  Dib d(240, 80, 32, true);
  d.Fill32(0xFFFFFF);
  Selected s(d.dc, height, face);
  SetBkMode(d.dc, TRANSPARENT);
  SetTextColor(d.dc, RGB(0, 0, 0));
  Drawn out{s.Metrics(), {}, 0};
  EXPECT_TRUE(GetTextExtentPoint32A(d.dc, text, (int)std::strlen(text), &out.extent));
  EXPECT_TRUE(TextOutA(d.dc, 0, 0, text, (int)std::strlen(text)));
  out.pixels = BlackPixels(d);
  for (int y = 0; y < d.height; y++)
    for (int x = 0; x < d.width; x++)
      if ((d.Px32(x, y) & 0xFFFFFF) == 0) {
        EXPECT_LT(x, out.extent.cx);
        EXPECT_LT(y, out.extent.cy);
      }
  return out;
}

// What a font configuration that lists no fonts draws: every face is the
// built-in one, whose ASCII shows in whole multiples of its 6x13 cell and
// whose other characters show as a box; it holds no Japanese.
void DrawWithoutAnyFont() {
  for (const char* face : {"MS UI Gothic", kGothic, "", "DejaVu Sans"}) {
    SCOPED_TRACE(face);
    Drawn one = DrawBlack(face, -13, "OK Ag");
    EXPECT_EQ(one.tm.tmHeight, 13);
    EXPECT_EQ(one.tm.tmAscent, 11);
    EXPECT_EQ(one.tm.tmDescent, 2);
    EXPECT_EQ(one.tm.tmAveCharWidth, 6);
    EXPECT_EQ(one.tm.tmMaxCharWidth, 6);
    EXPECT_EQ(one.tm.tmCharSet, ANSI_CHARSET);
    EXPECT_EQ(one.extent.cx, 5 * 6);
    EXPECT_EQ(one.extent.cy, 13);
    EXPECT_GT(one.pixels, 60);
    // The nearest whole factor: twice the cell, four times the pixels.
    for (int height : {-26, 24, 28}) {
      SCOPED_TRACE(height);
      Drawn two = DrawBlack(face, height, "OK Ag");
      EXPECT_EQ(two.tm.tmHeight, 26);
      EXPECT_EQ(two.tm.tmAscent, 22);
      EXPECT_EQ(two.extent.cx, 5 * 12);
      EXPECT_EQ(two.pixels, 4 * one.pixels);
    }
    Drawn kana = DrawBlack(face, -13, kHiraganaA);
    EXPECT_EQ(kana.extent.cx, 6);
    EXPECT_GT(kana.pixels, 10);
  }
  // Wrapped and centred as with any font.
  Dib d(200, 60, 32, true);
  d.Fill32(0xFFFFFF);
  Selected s(d.dc, -13, "MS UI Gothic");
  SetBkMode(d.dc, TRANSPARENT);
  RECT r{0, 0, 200, 60};
  EXPECT_EQ(DrawTextA(d.dc, "OK\nCancel", -1, &r, DT_CENTER), 26);
  EXPECT_GT(BlackPixels(d), 60);
}

// Runs checks with the fonts of a configuration and ends the process: exit
// code 0 when they passed, else 1 with their failures on the standard error.
void ExitAfterChecks(const std::string& configuration, void (*checks)()) {
  setenv("FONTCONFIG_FILE", configuration.c_str(), 1);
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    checks();
  }
  int failed = 0;
  for (int i = 0; i < results.size(); i++)
    if (results.GetTestPartResult(i).failed()) {
      const ::testing::TestPartResult& r = results.GetTestPartResult(i);
      std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(), r.message());
      failed++;
    }
  std::exit(failed ? 1 : 0);
}

TEST(GdiFontsWithoutAnyFont, DrawAsciiInTheBuiltInFace) {
  // fontconfig reads its configuration once a process: the drawing runs in
  // a process started afresh, with a configuration of no fonts.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string dir = std::string(KIV_BINARY_DIR) + "/gdi-no-fonts";
  mkdir(dir.c_str(), 0755);
  std::ofstream(dir + "/fonts.conf") << "<?xml version=\"1.0\"?>\n"
                                        "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                        "<fontconfig></fontconfig>\n";
  EXPECT_EXIT(ExitAfterChecks(dir + "/fonts.conf", DrawWithoutAnyFont), ::testing::ExitedWithCode(0), "");
}

// Text drawn, then another library of the process (loaded later, as a
// display library loads one for its window frames) finds fonts with the font
// library's default configuration and keeps them.
void DrawBesideAnotherUser() {
  Dib d(40, 30, 32, true);
  d.Fill32(0xFFFFFF);
  {
    Selected s(d.dc, -20, kGothic);
    SetBkMode(d.dc, TRANSPARENT);
    TextOutA(d.dc, 2, 2, kHiraganaA, 2);
  }
  EXPECT_GT(BlackPixels(d), 10);
  void* other = dlopen(KIV_OTHER_FONT_USER, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(other, nullptr) << dlerror();
  auto hold = reinterpret_cast<int (*)()>(dlsym(other, "HoldFonts"));
  ASSERT_NE(hold, nullptr);
  {
#if defined(__SANITIZE_ADDRESS__)
    // What the other library keeps to the end is its own affair.
    __lsan::ScopedDisabler othersHoldings;
#endif
    EXPECT_GT(hold(), 0);
  }
}

TEST(GdiFontsBesideAnotherUser, TheProgramsEndLeavesTheLibraryToIt) {
  // The end of the process is the check: what the program gives back of the
  // font library at its end must not take what the other still holds.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* configuration = getenv("FONTCONFIG_FILE");
  ASSERT_NE(configuration, nullptr);
  EXPECT_EXIT(ExitAfterChecks(configuration, DrawBesideAnotherUser), ::testing::ExitedWithCode(0), "");
}

}  // namespace
