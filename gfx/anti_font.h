// Anti-aliased text: every character is drawn with GDI at four times the
// wanted size into a 256x256 24-bit DIB section, given a grey fringe to the
// left and above, reduced 4x4 to 8-bit coverage and cached by character
// code, size and face. The coverage maps are blended in a colour into
// 800x600 32-bit frames. Also the GDI message font of the screens and the
// list of installed fixed-pitch Japanese faces the settings screen offers.
//
// The entry points InitAntiFont, BuildFontList, FreeFontList and
// ReleaseMessageFont are declared with the engine's other graphics entries
// in gfx/sprites.h.
#pragma once

#include "platform/win.h"

struct VirtualScreen;

// One cached glyph: its key (code, size, face) and its coverage map.
struct GlyphNode {
  int code;
  int size;
  BYTE* map;  // rows x columns bytes, rows from the top
  int bytes;
  char face[LF_FACESIZE];
  GlyphNode* next;
  int columns;  // the map's row length (a multiple of 8, at most 64)
  GlyphNode* nextOfBucket;  // the next node whose code has the same low byte
};

class CAntiFont {
 public:
  CAntiFont();
  // Frees the cache, the memory DC, the DIB section, the font.
  ~CAntiFont();

  // When not yet initialised: the 256x256 24-bit DIB section on the
  // reference DC, a memory DC holding it, the empty cache. 1 (0 when the
  // section cannot be made).
  int Init(HDC referenceDc, HWND hWnd);
  // Selects the font for the following glyphs; request->lfHeight is the
  // size in pixels (at most 64). The reference DC holds the same font at
  // that size, for the cell width.
  void SetFont(const LOGFONTA* request, HDC referenceDc);
  // The coverage map of the character (code: lead byte x 256 + second byte
  // for double-byte characters and "@" escapes, else the byte), cached or
  // newly rendered from bytes; returns its byte count (0: nothing to draw).
  int GetGlyph(int code, const BYTE* bytes, BYTE** map);
  // The same as the cache node (its map and row length); null when there is
  // nothing to draw.
  const GlyphNode* Glyph(int code, const BYTE* bytes);
  // Draws the character (at most length bytes of it) into the DIB and
  // reduces it into map (rows x columns bytes).
  void RenderGlyph(const BYTE* bytes, int length, BYTE* map);
  // The special glyph of the escape "@" + selector: "FONT01" for "1", else
  // "FONT00", drawn into the DIB.
  void RenderResourceGlyph(const BYTE* bytes);
  // Draws count bytes of CP932 text into an 800x600 32-bit frame from (x, y)
  // in colour (a COLORREF).
  void DrawText(BYTE* frame, COLORREF colour, int x, int y, const char* text, int count);
  // The same for text as the player typed it: "@" is a character of its own
  // there, not the start of a special glyph's escape.
  void DrawPlainText(BYTE* frame, COLORREF colour, int x, int y, const char* text, int count);

  // The map of the current font: rows = size and columns = cell width, each
  // raised to a multiple of 8 (columns at most 64, the render area's width).
  int MapRows() const;
  int MapColumns() const;
  // The cached maps' byte count.
  int CachedBytes() const;
  // The last step of RenderGlyph: the DIB reduced into a map of the current
  // font's rows and columns.
  void Reduce(BYTE* map) const;

  HWND m_hWnd;
  HWND m_hWnd2;
  HDC m_hRefDc;
  HBITMAP m_hDib;
  HDC m_hMemDc;
  BYTE* m_pDibBits;
  HFONT m_hFont;
  HGDIOBJ m_hOldFont;
  LOGFONTA m_LogFont;  // lfHeight holds four times the size
  int m_nSize;
  int m_nCellWidth;  // the advance of a full-width character
  int m_bInit;
  GlyphNode* m_pCache;  // an empty head node
  // The same nodes by the low byte of their code, the last node and the
  // maps' byte count, so that a look-up walks one bucket.
  GlyphNode* m_apBuckets[256];
  GlyphNode* m_pLast;
  int m_nCachedBytes;

  CAntiFont(const CAntiFont&) = delete;
  CAntiFont& operator=(const CAntiFont&) = delete;

 private:
  void FlushCache();
  void Draw(BYTE* frame, COLORREF colour, int x, int y, const char* text, int count, bool escapes);
};

extern CAntiFont g_AntiFont;

// Blends the first `size` rows of a map of rows x columns coverage bytes in
// colour into an 800x600 32-bit frame at (x, y). The whole glyph is skipped
// when x + columns reaches 800 or y + size reaches 600; pixels left of or
// above the frame are cut.
void BlendGlyph(BYTE* frame, COLORREF colour, int x, int y, const BYTE* map, int columns, int size);

// The screen's GDI message font: face (CP932) at size pixels, weight 700,
// SHIFTJIS_CHARSET, selected into its DC and handed to g_AntiFont.
void VsSetFont(const char* face, VirtualScreen* screen, int size);
void VsSetTextColor(VirtualScreen* screen, COLORREF colour);
// One character (two bytes of a double-byte character) of the current font
// in the screen's text colour.
void VsDrawGlyph(VirtualScreen* screen, int x, int y, const BYTE* bytes);

// The installed faces: 1024 names of 256 bytes and the count of valid ones.
extern char (*g_pFontNames)[256];
extern int g_nFontCount;
int FontEnumProc(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD fontType, LPARAM param);
// The first index of the name, or -1.
int FindFontIndex(const char* face);
// Copies the name at the index (at most LF_FACESIZE bytes with its NUL) and
// returns 1; 0 when the index is not below the count.
int GetFontName(int index, char* buffer);
