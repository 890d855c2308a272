/*
 * Draws text by having GDI render each character at four times its size into a 256 by 256 DIB,
 * averaging that down to an 8-bit coverage map and blending the map into an 800 by 600 frame of
 * 32-bit pixels. Maps are cached by code, size and face, so a repeated character skips the
 * rendering. Init has to succeed before SetFont, and SetFont has to run before text can be drawn;
 * until then Glyph returns null and the drawing calls leave the frame alone. The screen functions
 * drive the one shared g_AntiFont. The list of installed faces stands apart, in two globals filled
 * by an enumeration callback.
 */
#include "gfx/anti_font.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/base.h"
#include "gfx/blit.h"
#include "gfx/blend_ops.h"
#include "gfx/buffer.h"
#include "gfx/scale.h"
#include "gfx/simd.h"
#include "gfx/sprites.h"
#include "gfx/virtual_screen.h"

CAntiFont g_AntiFont;
// Null until BuildFontList allocates it as one block of 1,024 names of 256 bytes; FreeFontList
// gives it back.
char (*g_pFontNames)[256] = nullptr;
int g_nFontCount = 0;

namespace {

// One map pixel comes from 4 by 4 DIB pixels, so the largest size, 64, fills the side exactly. A
// row of 256 * 3 = 768 bytes is already a multiple of four, so the DIB has no row padding and the
// stride holds.
constexpr int kDibSide = 256;
constexpr int kDibStride = kDibSide * 3;
constexpr int kDibBytes = kDibStride * kDibSide;  // 196,608
constexpr int kMaxSize = 64;
constexpr int kMaxColumns = 64;
// Tested before a new map is added, so the total can reach 1,048,576 plus one map of at most 64 *
// 64 = 4,096 bytes.
constexpr int kFlushBytes = 1048577;
constexpr int kFontNameCount = 1024;

// Lead bytes of the glyph renderer.
bool IsLeadByte(BYTE b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFE); }

// The byte count of the character at text (1 or 2), at most the bytes left;
// without escapes "@" is one character.
int CharLength(const BYTE* text, int left, bool escapes = true) {
  return (IsLeadByte(text[0]) || (escapes && text[0] == '@')) && left >= 2 ? 2 : 1;
}

// The lead byte goes high: 0x82 0xA0 becomes 0x82A0. A two-byte code is therefore above 0xFF, and
// Glyph relies on that to tell the length from the code.
int CodeOf(const BYTE* text, int length) { return length == 2 ? (text[0] << 8) | text[1] : text[0]; }

// 20 becomes 24, while 24 stays 24.
int RoundUp8(int n) { return (n + 7) & ~7; }

// Face names compared as GDI does: ASCII letters without case, the bytes of
// double-byte characters exactly.
bool FaceEquals(const char* a, const char* b) {
  for (int i = 0; i < LF_FACESIZE; i++) {
    BYTE x = (BYTE)a[i], y = (BYTE)b[i];
    // The trail byte is compared here and skipped, because it may lie in the range of ASCII
    // letters: 0x83 0x41 and 0x83 0x61 are different characters and must not be folded together.
    if (IsLeadByte(x) && x == y && i + 1 < LF_FACESIZE) {
      if (a[i + 1] != b[i + 1]) return false;
      // A lead byte followed by the NUL in both names ends both.
      if (!a[i + 1]) return true;
      i++;
      continue;
    }
    if (x >= 'A' && x <= 'Z') x = (BYTE)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (BYTE)(y - 'A' + 'a');
    if (x != y) return false;
    if (!x) return true;
  }
  return true;
}

// Leaves out lfHeight: the stored font is four times as high as the request, so SetFont compares
// the heights itself.
bool SameRequest(const LOGFONTA& a, const LOGFONTA& b) {
  return a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement && a.lfOrientation == b.lfOrientation &&
         a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic && a.lfUnderline == b.lfUnderline &&
         a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet && a.lfOutPrecision == b.lfOutPrecision &&
         a.lfClipPrecision == b.lfClipPrecision && a.lfQuality == b.lfQuality &&
         a.lfPitchAndFamily == b.lfPitchAndFamily && FaceEquals(a.lfFaceName, b.lfFaceName);
}

// The width without the left bearing (abcA), or 0 when GDI has no ABC widths for the font; SetFont
// then falls back on the size.
int MeasureAbc(HDC dc, UINT code) {
  ABC abc{};
  if (!GetCharABCWidthsA(dc, code, code, &abc)) return 0;
  return (int)abc.abcB + abc.abcC;
}

// The packed 8-bit DIB of a special glyph, checked against its size: its
// width, height and the byte count of header, colours and pixels.
const void* SpecialGlyphDib(const char* name, int* width, int* height, size_t* bytes) {
  HRSRC res = FindResourceA(nullptr, name, RT_BITMAP);
  if (!res) return nullptr;
  const BYTE* dib = (const BYTE*)LockResource(LoadResource(nullptr, res));
  DWORD size = SizeofResource(nullptr, res);
  if (!dib || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPINFOHEADER h;
  memcpy(&h, dib, sizeof h);
  // The limits on width, height and colours also keep the sum below small, so it cannot overflow
  // before it is compared with the resource's size.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 8 || h.biCompression != BI_RGB || h.biWidth <= 0 ||
      h.biHeight <= 0 || h.biWidth > 1024 || h.biHeight > 1024 || h.biClrUsed > 256)
    return nullptr;
  // By the DIB format, a colour count of 0 in an 8-bit image means the full 256.
  size_t colours = h.biClrUsed ? h.biClrUsed : 256;
  // Pixel rows are padded to four bytes: a width of 5 takes 8.
  size_t need = h.biSize + colours * 4 + (size_t)((h.biWidth + 3) & ~3) * h.biHeight;
  if (need > size) return nullptr;
  *width = h.biWidth;
  *height = h.biHeight;
  *bytes = need;
  return dib;
}

// Copies a CP932 face name of at most LF_FACESIZE - 1 bytes without cutting
// a double-byte character.
void CopyFaceName(char* out, const char* face) {
  memset(out, 0, LF_FACESIZE);
  if (!face) return;
  int n = 0;
  while (face[n] && n < LF_FACESIZE - 1) {
    int len = IsLeadByte((BYTE)face[n]) && face[n + 1] ? 2 : 1;
    // With 30 bytes copied, a double-byte character would need 32 and is dropped whole; the zeroed
    // last byte stays as the NUL.
    if (n + len > LF_FACESIZE - 1) break;
    memcpy(out + n, face + n, (size_t)len);
    n += len;
  }
}

}  // namespace

// ---- the renderer ---------------------------------------------------------------
CAntiFont::CAntiFont()
    : m_hWnd(nullptr),
      m_hWnd2(nullptr),
      m_hRefDc(nullptr),
      m_hDib(nullptr),
      m_hMemDc(nullptr),
      m_pDibBits(nullptr),
      m_hFont(nullptr),
      m_hOldFont(nullptr),
      m_LogFont{},
      m_nSize(0),
      m_nCellWidth(0),
      m_bInit(0),
      m_pCache(nullptr),
      m_apBuckets{},
      m_pLast(nullptr),
      m_nCachedBytes(0) {}

CAntiFont::~CAntiFont() {
  FlushCache();
  if (m_hMemDc) {
    // GDI does not delete an object that is selected into a DC: the old font goes back first, and
    // the DC goes before the DIB it still holds.
    if (m_hOldFont) SelectObject(m_hMemDc, m_hOldFont);
    DeleteDC(m_hMemDc);
  }
  if (m_hDib) DeleteObject(m_hDib);
  if (m_hFont) DeleteObject(m_hFont);
  delete m_pCache;
  m_pCache = nullptr;
}

int CAntiFont::Init(HDC referenceDc, HWND hWnd) {
  // A second call changes nothing, not even the window or the reference DC.
  if (m_bInit) return 1;
  m_hWnd = m_hWnd2 = hWnd;
  m_hRefDc = referenceDc;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = kDibSide;
  bi.bmiHeader.biHeight = kDibSide;  // bottom-up
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  bi.bmiHeader.biSizeImage = kDibBytes;
  void* bits = nullptr;
  m_hDib = CreateDIBSection(referenceDc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!m_hDib || !bits) {
    if (m_hDib) DeleteObject(m_hDib);
    m_hDib = nullptr;
    return 0;
  }
  m_pDibBits = (BYTE*)bits;
  m_hMemDc = CreateCompatibleDC(referenceDc);
  SelectObject(m_hMemDc, m_hDib);
  SetStretchBltMode(m_hMemDc, COLORONCOLOR);
  SetGraphicsMode(m_hMemDc, GM_COMPATIBLE);
  // The list starts with a node that holds no glyph, so appending after m_pLast needs no case for
  // an empty list. Walks over the glyphs begin at its next.
  m_pCache = new GlyphNode{};
  m_pLast = m_pCache;
  m_bInit = 1;
  return 1;
}

void CAntiFont::SetFont(const LOGFONTA* request, HDC referenceDc) {
  if (!request || !m_bInit) return;
  // Nothing is rebuilt for the font already set. m_LogFont holds the clamped height times four, so
  // a request above 64 never matches: 100 * 4 = 400 against 256. The 64-bit product avoids
  // overflow.
  if (m_hFont && (int64_t)request->lfHeight * 4 == m_LogFont.lfHeight && SameRequest(*request, m_LogFont)) return;
  // A height of 0 or less gives size 0, for which Glyph makes no map.
  int size = std::max<LONG>(request->lfHeight, 0);
  if (size > kMaxSize) {
    MessageBoxA(m_hWnd,
                "設定するフォントのポイント数が文字描画バッファのサイズ以上のポイント数です。\n"
                "ポイント数を強い策してください。",
                "CAntiFontクラス", MB_OK);
    size = kMaxSize;
  }
  m_LogFont = *request;
  m_LogFont.lfHeight = size * 4;
  // Puts the DC's own font back so that the previous one can be deleted. The SelectObject further
  // down then returns the DC's own font again, which keeps m_hOldFont right over many calls.
  if (m_hOldFont) SelectObject(m_hMemDc, m_hOldFont);
  if (m_hFont) DeleteObject(m_hFont);
  m_hFont = CreateFontIndirectA(&m_LogFont);
  SetBkMode(m_hMemDc, TRANSPARENT);
  SetBkColor(m_hMemDc, 0);
  m_hOldFont = SelectObject(m_hMemDc, m_hFont);
  m_nSize = size;
  // Measures the font selected into referenceDc, not the enlarged m_hFont, so the caller must have
  // selected the same face there at its normal size, as VsSetFont does.
  int width = std::max(MeasureAbc(referenceDc, 0x815C), MeasureAbc(referenceDc, 0x82A0));
  // A cell is never narrower than the size: size 24 with a measured width of 23 gives 25.
  m_nCellWidth = width < size ? size + 1 : width;
}

int CAntiFont::MapRows() const { return RoundUp8(m_nSize); }
// The cap keeps Reduce inside the DIB: 64 columns of 4 pixels are its 256.
int CAntiFont::MapColumns() const { return std::min(RoundUp8(m_nCellWidth), kMaxColumns); }

// Adds up the list afresh instead of returning m_nCachedBytes; the two agree as long as each
// insertion and flush updates both.
int CAntiFont::CachedBytes() const {
  int total = 0;
  for (GlyphNode* n = m_pCache ? m_pCache->next : nullptr; n; n = n->next) total += n->bytes;
  return total;
}

// Frees the maps and nodes but keeps the head node, so the cache can be used again at once. Map
// and node pointers handed out earlier end here.
void CAntiFont::FlushCache() {
  if (!m_pCache) return;
  GlyphNode* n = m_pCache->next;
  while (n) {
    GlyphNode* next = n->next;
    free(n->map);
    delete n;
    n = next;
  }
  m_pCache->next = nullptr;
  for (GlyphNode*& b : m_apBuckets) b = nullptr;
  m_pLast = m_pCache;
  m_nCachedBytes = 0;
}

// The map stays the cache's: the caller must not free it, and a later Glyph call that misses may
// flush it. On failure the result is 0 and *map is null.
int CAntiFont::GetGlyph(int code, const BYTE* bytes, BYTE** map) {
  const GlyphNode* node = Glyph(code, bytes);
  *map = node ? node->map : nullptr;
  return node ? node->bytes : 0;
}

// Looks the character up in the bucket of its code's low byte (0x82A0 in 0xA0) and renders it on a
// miss. The bytes must be those the code was made from, since they are what gets drawn and the
// code is what gets found.
const GlyphNode* CAntiFont::Glyph(int code, const BYTE* bytes) {
  if (!m_bInit) return nullptr;
  // A key has one node at most (FaceEquals is an equivalence): the order
  // within a bucket does not matter.
  for (GlyphNode* n = m_apBuckets[code & 0xFF]; n; n = n->nextOfBucket) {
    // The same bytes are the same face, without the walk of FaceEquals.
    if (n->code == code && n->size == m_nSize &&
        (memcmp(n->face, m_LogFont.lfFaceName, LF_FACESIZE) == 0 || FaceEquals(n->face, m_LogFont.lfFaceName)))
      return n;
  }
  // Flushing comes before the allocation, so the node about to be returned is never among those
  // freed.
  if (m_nCachedBytes >= kFlushBytes) FlushCache();
  int rows = MapRows(), columns = MapColumns();
  int count = rows * columns;
  if (count <= 0) return nullptr;
  BYTE* m = (BYTE*)calloc((size_t)count, 1);
  GlyphNode* node = m ? new (std::nothrow) GlyphNode{} : nullptr;
  if (!node) {
    free(m);
    return nullptr;
  }
  // The code says how many of the bytes are the character's: one below 256
  // (also for a lead byte or "@" that ended the text), else two.
  RenderGlyph(bytes, code > 0xFF ? 2 : 1, m);
  node->code = code;
  node->size = m_nSize;
  node->map = m;
  node->bytes = count;
  memcpy(node->face, m_LogFont.lfFaceName, LF_FACESIZE);
  node->face[LF_FACESIZE - 1] = 0;
  // The row length is stored because the key has no cell width; a later font may have another one
  // while this map is still found.
  node->columns = columns;
  m_pLast->next = node;
  m_pLast = node;
  node->nextOfBucket = m_apBuckets[code & 0xFF];
  m_apBuckets[code & 0xFF] = node;
  m_nCachedBytes += count;
  return node;
}

// Rendering goes through the one DIB, so it is cleared first; otherwise the last character would
// show through. A lone "@" arrives with length 1 and is drawn as an ordinary character, while "@"
// with a second byte takes a bitmap from the resources.
void CAntiFont::RenderGlyph(const BYTE* bytes, int length, BYTE* map) {
  if (!m_pDibBits || !map || length <= 0) return;
  int n = CharLength(bytes, length);
  memset(m_pDibBits, 0, kDibBytes);
  if (bytes[0] == '@' && n == 2) {
    RenderResourceGlyph(bytes);
  } else {
    // A grey fringe half a target pixel wide to the left and above the
    // white character.
    SetTextColor(m_hMemDc, RGB(128, 128, 128));
    TextOutA(m_hMemDc, -2, 0, (const char*)bytes, n);
    TextOutA(m_hMemDc, 0, -2, (const char*)bytes, n);
    SetTextColor(m_hMemDc, RGB(255, 255, 255));
    TextOutA(m_hMemDc, 0, 0, (const char*)bytes, n);
  }
  Reduce(map);
}

void CAntiFont::Reduce(BYTE* map) const {
  if (!m_pDibBits || !map) return;
  const int rows = MapRows(), columns = MapColumns(), width = m_nCellWidth;
  for (int j = 0; j < rows; j++) {
    for (int i = 1; i <= columns; i++) {
      // Only the block's pixel columns k with i - 1 + k below the cell width count.
      int counted = std::clamp(width - (i - 1), 0, 4);
      // With a cell width of 25, columns 1 to 22 average 16 samples, columns 23, 24 and 25 average
      // 12, 8 and 4, and the rest are 0.
      int sum = 0;
      for (int r = 0; r < 4 && counted; r++) {
        // The DIB is bottom-up: the top line of the picture is the last row in memory, 255. The
        // samples are grey, so one of the three bytes is enough.
        const BYTE* row = m_pDibBits + (size_t)(kDibSide - 1 - (4 * j + r)) * kDibStride;
        for (int k = 0; k < counted; k++) sum += row[(4 * (i - 1) + k) * 3 + 2];
      }
      map[j * columns + (i - 1)] = counted ? (BYTE)(sum / (4 * counted)) : 0;
    }
  }
}

void CAntiFont::RenderResourceGlyph(const BYTE* bytes) {
  int rw = 0, rh = 0;
  size_t size = 0;
  // "@1" takes FONT01, and "@" with another second byte FONT00. If the resource is missing or
  // malformed the DIB stays black, and the blank map is cached like any other.
  const void* dib = SpecialGlyphDib(bytes[1] == '1' ? "FONT01" : "FONT00", &rw, &rh, &size);
  if (!dib) return;
  // A resource after its file header may lie at any address: the view reads
  // an aligned copy.
  std::vector<DWORD> copy((size + 3) / 4);
  memcpy(copy.data(), dib, size);
  CBuffer resource;
  resource.AttachDib(copy.data());
  std::vector<BYTE> a((size_t)kDibSide * kDibSide * 4, 0), b((size_t)kDibSide * kDibSide * 4, 0);
  CBuffer bufA, bufB;
  InitImageHeader(&bufA, kDibSide, 32, kDibSide, a.data());
  InitImageHeader(&bufB, kDibSide, 32, kDibSide, b.data());
  // The buffers point at the flag in g_pGround, which must exist before a character of this kind
  // is drawn.
  bufA.m_pMmx = bufB.m_pMmx = &g_pGround->m_bMmx;
  // SetFont keeps the size at 64 or less, so side is at most 256 and kDibSide - side is not
  // negative.
  const int side = 4 * m_nSize;
  // The fringe copies at half intensity, two pixels left and two rows
  // further along in memory (up, in the bottom-up DIB).
  MaskToGray(kDibSide - side, &bufA, side, side, &resource, rw, rh, 0.5);
  AlphaBlend32(&bufA, &bufB, 0, 0, kDibSide - 2, kDibSide, 2, 0);
  AlphaBlend32(&bufA, &bufB, 0, 2, kDibSide, kDibSide - 2, 0, 0);
  MaskToGray(kDibSide - side, &bufA, side, side, &resource, rw, rh, 1.0);
  AlphaBlend32(&bufA, &bufB, 0, 0, kDibSide, kDibSide, 0, 0);
  CBuffer target;
  // Wraps the renderer's own DIB bits, so the converted picture lands where Reduce reads it.
  InitImageHeader(&target, kDibSide, 24, kDibSide, m_pDibBits);
  ConvertTo24Bit(&bufB, kDibSide, kDibSide, &target);
}

namespace {

#if KIV_GFX_SSE2
// Pixels i, i + 1, ... of a glyph row four at a time, with the sums of the
// pixel loop of BlendGlyph; returns the first pixel left over.
int BlendGlyphRowSse2(BYTE* d, const BYTE* cov, int i, int columns, const int* c, bool mmx) {
  using gfx_detail::Sse2;
  using T = Sse2::T;
  // Two pixels in the byte order of the frame: blue, green, red and a fourth lane of 0.
  const T colour = _mm_set_epi16(0, (short)c[2], (short)c[1], (short)c[0], 0, (short)c[2], (short)c[1], (short)c[0]);
  // The plain path leaves the fourth byte.
  const T lanes = mmx ? _mm_set1_epi16(-1) : _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  for (; i + Sse2::kPixels <= columns; i += Sse2::kPixels) {
    int32_t four;
    memcpy(&four, cov + i, 4);
    // The coverage of pixels 0-1 and 2-3 in every lane of its pixel.
    T a = Sse2::Lo16(_mm_cvtsi32_si128(four));
    // Coverages a0 to a3 become a0 a0 a1 a1 a2 a2 a3 a3; the 32-bit unpacking below then gives a0
    // four times and a1 four times in the low half, a2 and a3 in the high one.
    a = _mm_unpacklo_epi16(a, a);
    T al = Sse2::And(_mm_unpacklo_epi32(a, a), lanes), ah = Sse2::And(_mm_unpackhi_epi32(a, a), lanes);
    BYTE* p = d + (size_t)i * 4;
    const T v = Sse2::Load(p);
    T dl = Sse2::Lo16(v), dh = Sse2::Hi16(v);
    // Halving the coverage keeps the product in a signed 16-bit lane: at most 127 * 255 = 32,385.
    // The results must match the pixel loop of BlendGlyph, which finishes the same row.
    if (mmx) {
      dl = Sse2::Add16(dl, gfx_detail::MulShr7<Sse2>(Sse2::Sub16(colour, dl), Sse2::Srli16<1>(al)));
      dh = Sse2::Add16(dh, gfx_detail::MulShr7<Sse2>(Sse2::Sub16(colour, dh), Sse2::Srli16<1>(ah)));
    } else {
      dl = Sse2::Add16(dl, gfx_detail::MulShr8<Sse2>(Sse2::Sub16(colour, dl), al));
      dh = Sse2::Add16(dh, gfx_detail::MulShr8<Sse2>(Sse2::Sub16(colour, dh), ah));
    }
    Sse2::Store(p, Sse2::Pack(dl, dh));
  }
  return i;
}
#endif

}  // namespace

void BlendGlyph(BYTE* frame, COLORREF colour, int x, int y, const BYTE* map, int columns, int size) {
  // A glyph whose map reaches column 800 or whose size reaches row 600 is dropped whole, not
  // clipped: with 32 columns, x = 767 is drawn and x = 768 is not.
  if (!frame || !map || x + columns >= 800 || y + size >= 600) return;
  const int c[4] = {(int)GetBValue(colour), (int)GetGValue(colour), (int)GetRValue(colour), 0};
  const bool mmx = g_pGround->m_bMmx == 1;
#if KIV_GFX_SSE2
  const bool vector = gfx_detail::VectorLevel() >= 1;
#endif
  // The left and top edges are clipped: x = -5 starts at map column 5, which falls on frame column
  // 0.
  int j0 = std::max(0, -y), i0 = std::max(0, -x);
  // Stops at the size, although the map's rows are rounded up to a multiple of eight.
  for (int j = j0; j < size; j++) {
    const BYTE* cov = map + (size_t)j * columns;
    BYTE* d = frame + ((size_t)(y + j) * 800 + x) * 4;
    int i = i0;
#if KIV_GFX_SSE2
    if (vector) i = BlendGlyphRowSse2(d, cov, i, columns, c, mmx);
#endif
    for (; i < columns; i++) {
      int a = cov[i];
      if (a == 0) continue;
      BYTE* p = d + (size_t)i * 4;
      if (mmx) {
        // Two pixels a step on the MMX path: all four bytes move, the fourth
        // toward 0.
        for (int k = 0; k < 4; k++) p[k] = (BYTE)std::clamp(p[k] + (((a >> 1) * (c[k] - p[k])) >> 7), 0, 255);
      } else {
        for (int k = 0; k < 3; k++) p[k] = (BYTE)(p[k] + (((c[k] - p[k]) * a) >> 8));
      }
    }
  }
}

void CAntiFont::DrawText(BYTE* frame, COLORREF colour, int x, int y, const char* text, int count) {
  Draw(frame, colour, x, y, text, count, true);
}

void CAntiFont::DrawPlainText(BYTE* frame, COLORREF colour, int x, int y, const char* text, int count) {
  Draw(frame, colour, x, y, text, count, false);
}

// Takes count as bytes, not characters. A lead byte left alone at the end counts as a single-byte
// character, so nothing past count is read.
void CAntiFont::Draw(BYTE* frame, COLORREF colour, int x, int y, const char* text, int count, bool escapes) {
  if (!text) return;
  const BYTE* s = (const BYTE*)text;
  for (int i = 0; i < count;) {
    int n = CharLength(s + i, count - i, escapes);
    // A glyph cached under another cell width keeps its own row length.
    if (const GlyphNode* g = Glyph(CodeOf(s + i, n), s + i))
      BlendGlyph(frame, colour, x, y, g->map, g->columns, m_nSize);
    // The position moves on even when no glyph could be made. With a cell width of 25, a two-byte
    // character, "@" escapes included, advances 25 and a single byte 13.
    x += n == 2 ? m_nCellWidth : 1 + m_nCellWidth / 2;
    i += n;
  }
}

// The result of Init is dropped: after a failure SetFont and Glyph return early, so text is simply
// not drawn.
void InitAntiFont(HDC referenceDc, HWND hWnd) { g_AntiFont.Init(referenceDc, hWnd); }

// ---- the screens' message font ------------------------------------------------------
void VsSetFont(const char* face, VirtualScreen* screen, int size) {
  if (!screen) return;
  LOGFONTA lf{};
  lf.lfHeight = size;
  lf.lfWeight = FW_BOLD;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  CopyFaceName(lf.lfFaceName, face);
  HFONT font = CreateFontIndirectA(&lf);
  // The new font is selected before the previous one is deleted, which frees that one from the DC.
  HGDIOBJ replaced = SelectObject(screen->dc, font);
  // The DC's own font is kept for the release; a message font replaced
  // here is deleted.
  if (screen->font)
    DeleteObject(screen->font);
  else
    screen->oldFont = replaced;
  screen->font = font;
  screen->logFont = lf;
  SetBkMode(screen->dc, TRANSPARENT);
  GetTextMetricsA(screen->dc, &screen->textMetric);
  // Has to follow the SelectObject above, since the cell width is measured on this DC. The buffer
  // size below in turn depends on the new size and cell width.
  g_AntiFont.SetFont(&lf, screen->dc);
  screen->glyphBufferSize = g_AntiFont.MapRows() * g_AntiFont.MapColumns();
}

// The colour is kept twice: in the DC for text GDI draws, and in the screen for VsDrawGlyph, which
// does not ask the DC.
void VsSetTextColor(VirtualScreen* screen, COLORREF colour) {
  if (!screen) return;
  SetTextColor(screen->dc, colour);
  screen->textColor = colour;
}

// Draws one character and treats "@" as an escape. The second byte is read only after a lead byte
// or "@", so both must be followed by a readable byte.
void VsDrawGlyph(VirtualScreen* screen, int x, int y, const BYTE* bytes) {
  if (!screen || !bytes) return;
  const GlyphNode* g = g_AntiFont.Glyph(CodeOf(bytes, CharLength(bytes, 2)), bytes);
  if (!g) return;
  // Borrowed from the cache, so it is valid only until the next flush.
  screen->lastGlyph = g->map;
  BlendGlyph(screen->pixels, screen->textColor, x, y, g->map, g->columns, g_AntiFont.m_nSize);
}

// Selects the DC's own font before deleting the message font. Clearing both fields makes the next
// VsSetFont save the DC's font anew; a second call does nothing.
void ReleaseMessageFont() {
  VirtualScreen* s = g_pVsScreen;
  if (!s || !s->font) return;
  SelectObject(s->dc, s->oldFont);
  DeleteObject(s->font);
  s->font = nullptr;
  s->oldFont = nullptr;
}

// ---- installed faces ----------------------------------------------------------------
int FontEnumProc(const LOGFONTA* font, const TEXTMETRICA*, DWORD fontType, LPARAM) {
  if (!g_pFontNames || !font) return 0;
  if ((fontType & TRUETYPE_FONTTYPE) && font->lfCharSet == SHIFTJIS_CHARSET &&
      (font->lfPitchAndFamily & 3) == FIXED_PITCH && font->lfFaceName[0] != '@') {
    // Past the last entry the count stays: later faces overwrite entry 1023.
    char* entry = g_pFontNames[g_nFontCount];
    memset(entry, 0, 256);
    memcpy(entry, font->lfFaceName, strnlen(font->lfFaceName, LF_FACESIZE - 1));
    if (g_nFontCount < kFontNameCount - 1) g_nFontCount++;
  }
  return 1;
}

void BuildFontList() {
  // Frees the old table and resets the count, so the callback fills the new one from entry 0.
  FreeFontList();
  g_pFontNames = (char(*)[256])calloc(kFontNameCount, 256);
  if (!g_pFontNames) return;
  HDC screen = GetDC(nullptr);
  LOGFONTA lf{};
  lf.lfCharSet = SHIFTJIS_CHARSET;
  EnumFontFamiliesExA(screen, &lf, FontEnumProc, 0, 0);
  ReleaseDC(nullptr, screen);
}

// Asks GDI for the face and looks at the font it really selected, which may be a substitute. A
// failed measurement counts as no.
int FaceDrawsJapanese(const char* face) {
  LOGFONTA lf{};
  lf.lfHeight = 20;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  if (face) snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
  HDC screen = GetDC(nullptr);
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ replaced = SelectObject(screen, font);
  TEXTMETRICA metrics{};
  // A face that holds Japanese text reports the Japanese character set.
  const BOOL measured = GetTextMetricsA(screen, &metrics);
  SelectObject(screen, replaced);
  DeleteObject(font);
  ReleaseDC(nullptr, screen);
  return measured && metrics.tmCharSet == SHIFTJIS_CHARSET ? 1 : 0;
}

void FreeFontList() {
  free(g_pFontNames);
  g_pFontNames = nullptr;
  g_nFontCount = 0;
}

// Compares exactly, case included, unlike FaceEquals. The result is -1 for an unknown face and
// also while no list is built.
int FindFontIndex(const char* face) {
  if (!g_pFontNames || !face) return -1;
  for (int i = 0; i < g_nFontCount; i++)
    if (strcmp(g_pFontNames[i], face) == 0) return i;
  return -1;
}

// The buffer must have room for LF_FACESIZE bytes. The stored names are at most one byte shorter
// than that, so none is cut.
int GetFontName(int index, char* buffer) {
  if (!g_pFontNames || !buffer || index < 0 || index >= g_nFontCount) return 0;
  memcpy(buffer, g_pFontNames[index], LF_FACESIZE);
  buffer[LF_FACESIZE - 1] = 0;
  return 1;
}
