// Message text: glyph output, the kinsoku rule, strings drawn without
// pacing, speaker names, the reprint of a page, and the page text.
#include "scene/message_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/app_base.h"
#include "app/kiv_base.h"
#include "base/globals.h"
#include "gfx/anti_font.h"
#include "gfx/virtual_screen.h"
#include "scene/message_window.h"
#include "scene/scene.h"
#include "scene/scene_entries.h"
#include "script/frame.h"
#include "script/lists.h"

int g_nFontSize = 20;
int g_nGlyphWidth = 20;
COLORREF g_crText = 0xFFFFFF;
COLORREF g_crShadow = 0;
int g_bSmoothText = 1;
char g_szSpeakerName[kSpeakerNameSize];
int g_bNewPage = 0;
DWORD g_dwLastCharTick = 0;
DWORD g_dwPromptAnimStart = 0;

namespace {

int Code(const BYTE* p) { return p[0] << 8 | p[1]; }

int ShadowOffset() { return (int)((g_crShadow >> 24) & 0xFF); }

// One line of the window: its glyph advance plus the gaps.
int LineHeight(const MsgWindowRecord* w) { return g_nFontSize + w->lineGap; }
int CellWidth(const MsgWindowRecord* w) { return g_nGlyphWidth + w->charGap; }

void DrawGlyphIn(COLORREF colour, int x, int y, const BYTE* bytes) {
  VirtualScreen* screen = g_pVsScreen;
  if (!screen) return;
  if (g_bSmoothText) {
    VsSetTextColor(screen, colour);
    VsDrawGlyph(screen, x, y, bytes);
  } else {
    VsSetTextColor(screen, colour);
    TextOutA(screen->dc, x, y, reinterpret_cast<const char*>(bytes), 2);
  }
}

// The length of the voice name after a voice escape's letter: at most 16
// bytes, before NUL, "@", "\", "[", a CR LF pair or a lead byte.
size_t VoiceNameLength(const BYTE* p) {
  size_t n = 0;
  while (n < 16) {
    BYTE c = p[n];
    if (c == 0 || c == '@' || c == '\\' || c == '[' || IsSjisLeadByte(c) || (c == '\r' && p[n + 1] == '\n')) break;
    n++;
  }
  return n;
}

bool IsEscape(const BYTE* p) { return (p[0] == '@' || p[0] == '\\') && p[1] != 0; }

// The colour a glyph is drawn in: the text colour, the already-read
// colour, or the one the rule gives now.
enum class Colour : uint8_t { kText, kRead, kNow };

// The colour each byte of the page text was typed in, recorded as it is
// appended, for as many bytes as the page text had then: a page written
// otherwise (emptied, loaded) takes the colour of now.
Colour g_pageColours[kPageTextSize];
size_t g_pageColoursLength = 0;
// The colour of the glyphs drawn meanwhile: a reprint draws each glyph in
// the colour it was typed in.
Colour g_glyphColour = Colour::kNow;

// While a part of the window is drawn again with its page
// (RestoreWindowAreaWithPage): that rectangle. The walk of the page then
// draws its glyphs within it only and nothing else: no plate, no present.
const RECT* g_drawWithin = nullptr;

// The screen's rectangle a glyph at (x, y) may touch, shadow included.
RECT GlyphReach(int x, int y) {
  const int offset = ShadowOffset();
  const int width = std::max(g_AntiFont.MapColumns(), 2 * g_nFontSize) + offset;
  const int height = std::max(g_AntiFont.MapRows(), 2 * g_nFontSize) + offset;
  return RECT{std::max(x, 0), std::max(y, 0), std::min(x + width, 800), std::min(y + height, 600)};
}

bool Meet(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The pixels of a rectangle of an 800x600 screen, taken and put back.
struct ScreenPart {
  RECT area{0, 0, 0, 0};
  std::vector<BYTE> pixels;
  void Take(const BYTE* screen, const RECT& r) {
    area = r;
    const size_t row = (size_t)std::max<LONG>(r.right - r.left, 0) * 4;
    pixels.resize(row * (size_t)std::max<LONG>(r.bottom - r.top, 0));
    for (LONG y = r.top; y < r.bottom; y++)
      memcpy(pixels.data() + row * (size_t)(y - r.top), screen + ((size_t)y * 800 + (size_t)r.left) * 4, row);
  }
  void Put(BYTE* screen) const {
    const size_t row = (size_t)std::max<LONG>(area.right - area.left, 0) * 4;
    for (LONG y = area.top; y < area.bottom; y++)
      memcpy(screen + ((size_t)y * 800 + (size_t)area.left) * 4, pixels.data() + row * (size_t)(y - area.top), row);
  }
};

bool ReadColourNow() {
  CKivBase* engine = g_app.m_pEngine;
  return g_nWaitState != PND_LOG && g_nWaitState != PND_SLCT && engine && engine->m_bReadColor &&
         IsCurrentLineRead();
}

}  // namespace

// ---- page text -------------------------------------------------------------------------

void AppendPageText(const char* text, size_t count) {
  if (!g_pszPageText || !text) return;
  size_t length = strnlen(g_pszPageText, kPageTextSize - 1);
  size_t room = kPageTextSize - 1 - length;
  if (count > room) {
    count = room;
    // Never the first byte of a two-byte character alone.
    size_t keep = 0;
    while (keep < count) {
      size_t step = IsSjisLeadByte((BYTE)text[keep]) ? 2 : 1;
      if (keep + step > count) break;
      keep += step;
    }
    count = keep;
  }
  memcpy(g_pszPageText + length, text, count);
  g_pszPageText[length + count] = 0;
  // The text appended was drawn just now, in the colour of now.
  if (g_pageColoursLength != length) std::fill(g_pageColours, g_pageColours + length, Colour::kNow);
  std::fill(g_pageColours + length, g_pageColours + length + count, ReadColourNow() ? Colour::kRead : Colour::kText);
  g_pageColoursLength = length + count;
}

void SetPageText(const char* text) {
  if (!g_pszPageText) return;
  g_pszPageText[0] = 0;
  g_pageColoursLength = 0;
  CopyCut(g_pszPageText, kPageTextSize, text ? text : "");
}

void ClearPageText() {
  if (g_pszPageText) g_pszPageText[0] = 0;
  g_ScriptFrame.outCursor = g_pOutputBuffer;
  g_ScriptFrame.typeCursor = g_pOutputBuffer;
}

void ClearPageTextToCursor(const MsgWindowRecord* w) {
  if (!g_pszPageText) return;
  g_pszPageText[0] = 0;
  if (!w) return;
  for (int i = 0; i < CursorRow(w) && i < w->lines; i++) AppendPageText("\\n", 2);
}

bool PageHoldsText() {
  if (!g_pszPageText) return false;
  for (const char* p = g_pszPageText; *p; p += 2)
    if ((p[0] != '\\' && p[0] != '@') || (p[1] != 'n' && p[1] != 'N')) return true;
  return false;
}

int IsCurrentLineRead() {
  const NamedValue* mark = static_cast<const NamedValue*>(g_ScriptFrame.readMark);
  return mark && mark->tag == '%' && g_ScriptFrame.lineNo < NodeInt(mark) ? 1 : 0;
}

// ---- glyphs ---------------------------------------------------------------------------------

void DrawTextGlyph(int x, int y, const BYTE* bytes) {
  if (!bytes) return;
  // The glyph renderer knows the picture glyphs as "@" and a figure; the
  // backslash form of the escape is the same glyph.
  BYTE picture[2];
  if (bytes[0] == '\\' && bytes[1] >= '0' && bytes[1] <= '9') {
    picture[0] = '@';
    picture[1] = bytes[1];
    bytes = picture;
  }
  // Drawn within a rectangle only: what the glyph draws outside it is put
  // back as it was.
  static ScreenPart outside, inside;
  BYTE* screen = g_pVsScreen ? g_pVsScreen->pixels : nullptr;
  if (g_drawWithin) {
    const RECT reach = GlyphReach(x, y);
    if (!screen || !Meet(reach, *g_drawWithin)) return;
    outside.Take(screen, reach);
  }
  if (int offset = ShadowOffset()) DrawGlyphIn(g_crShadow & 0xFFFFFF, x + offset, y + offset, bytes);
  const bool read = g_glyphColour == Colour::kNow ? ReadColourNow() : g_glyphColour == Colour::kRead;
  DrawGlyphIn(read ? kReadTextColour : g_crText, x, y, bytes);
  if (g_drawWithin) {
    const RECT& r = outside.area;
    const RECT& in = *g_drawWithin;
    inside.Take(screen, RECT{std::max(r.left, in.left), std::max(r.top, in.top), std::min(r.right, in.right),
                             std::min(r.bottom, in.bottom)});
    outside.Put(screen);
    inside.Put(screen);
  }
}

void DrawWindowGlyph(MsgWindowRecord* w, const BYTE* bytes) {
  if (w) DrawTextGlyph(w->x + w->cursorX, w->y + w->cursorY, bytes);
}

// ---- kinsoku ---------------------------------------------------------------------------------

namespace {

// Never at a line start; may hang past the last column.
bool InHang(int c) { return (c >= 0x8140 && c <= 0x814F) || (c >= 0x8150 && c <= 0x817A && c % 2 == 0); }

// Never at a line start unless it can hang alone.
bool InSmall(int c) {
  static const int kSingles[] = {0x8158, 0x815B, 0x8163, 0x82C1, 0x82E1, 0x82E3,
                                 0x82E5, 0x82EC, 0x8362, 0x838E, 0x8395, 0x8396};
  for (int single : kSingles)
    if (c == single) return true;
  return (c >= 0x829F && c <= 0x82A7 && c % 2 == 1) || (c >= 0x8340 && c <= 0x8348 && c % 2 == 0) ||
         (c >= 0x8383 && c <= 0x8387 && c % 2 == 1);
}

// Never at a line end.
bool InOpening(int c) { return c >= 0x8165 && c <= 0x817B && c % 2 == 1; }

bool IsBackslashNewLine(const BYTE* p) { return p[0] == '\\' && (p[1] == 'n' || p[1] == 'N'); }

}  // namespace

int KinsokuBreak(int column, int columns, const BYTE* next) {
  if (!next) return 0;
  // The two bytes after next only exist when next holds two.
  const int n1 = next[0] && next[1] ? Code(next) : (next[0] << 8);
  if (column < columns) return column == columns - 1 && InOpening(n1) ? 1 : 0;
  if (next[0] == 0 || IsBackslashNewLine(next)) return 0;
  if (next[0] == '@' && column == columns) return 0;
  if (InHang(n1) && column == columns) return 0;
  if (next[1] && InSmall(n1)) {
    const BYTE* after = next + 2;
    if (IsBackslashNewLine(after)) return 0;
    const int n2 = after[0] && after[1] ? Code(after) : (after[0] << 8);
    if (!InHang(n2) && column == columns) return 0;
  }
  return 1;
}

int CursorRow(const MsgWindowRecord* w) {
  const int step = LineHeight(w);
  if (step <= 0) return w->line;
  const int down = w->cursorY - w->originY;
  return down >= 0 ? down / step : -((-down + step - 1) / step);
}

void WindowNewLine(MsgWindowRecord* w) {
  w->cursorX = w->originX;
  w->column = 0;
  w->cursorY = (int16_t)(w->cursorY + LineHeight(w));
  w->line++;
  if (w->line > w->lines - 1) {
    w->line = 0;
    w->cursorY = w->originY;
  }
}

void ApplyLineBreakRule(MsgWindowRecord* w, const BYTE* next) {
  if (w && KinsokuBreak(w->column, w->columns, next)) WindowNewLine(w);
}

// ---- strings -----------------------------------------------------------------------------------

namespace {

// The name between "[" (at p) and "]" into `name`; returns the text after
// the "]" (the end of the text when there is none).
const BYTE* ReadSpeakerName(const BYTE* p, char* name, size_t size) {
  size_t n = 0;
  for (p++; *p && *p != ']';) {
    const size_t step = IsSjisLeadByte(*p) && p[1] ? 2 : 1;
    if (n + step < size) {
      memcpy(name + n, p, step);
      n += step;
    }
    p += step;
  }
  name[n] = 0;
  return *p ? p + 1 : p;
}

// Walks a text from the window's cursor: the escapes' layout, the glyphs
// with the line-break rule. A speaker's name is drawn (as the typewriter
// drew it) with `names`, else left out. The first `coloured` bytes are
// drawn in the colours of `colours`, the others in the colour of now.
void DrawText(const char* text, MsgWindowRecord* w, bool names, const Colour* colours = nullptr,
              size_t coloured = 0) {
  const BYTE* start = reinterpret_cast<const BYTE*>(text);
  const BYTE* p = start;
  struct Restore {
    ~Restore() { g_glyphColour = Colour::kNow; }
  } restore;
  while (*p) {
    const size_t at = (size_t)(p - start);
    g_glyphColour = at < coloured ? colours[at] : Colour::kNow;
    if (IsEscape(p)) {
      BYTE letter = p[1];
      if (letter >= '0' && letter <= '9') {
        // A picture glyph: drawn as a character below.
      } else if (letter == 'C' || letter == 'c') {
        p += 2;
        p += VoiceNameLength(p);
        continue;
      } else if (letter == 'N' || letter == 'n') {
        p += 2;
        WindowNewLine(w);
        continue;
      } else if (strchr("FfIiPp", letter)) {
        p += 2;
        continue;
      } else if ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) {
        p += 1;
        continue;
      }
    } else if (*p == '[') {
      char name[kSpeakerNameSize];
      const BYTE* after = ReadSpeakerName(p, name, sizeof name);
      if (names) DrawPageSpeaker(name, w, nullptr, p != start);
      p = after;
      continue;
    }
    if (!p[1]) break;  // half a character at the end
    DrawWindowGlyph(w, p);
    p += 2;
    w->column++;
    w->cursorX = (int16_t)(w->cursorX + CellWidth(w));
    ApplyLineBreakRule(w, p);
  }
}

}  // namespace

void DrawWindowString(const char* text, MsgWindowRecord* w) {
  if (text && w) DrawText(text, w, false);
}

void DrawSpeakerName(const char* name, MsgWindowRecord* w, CDrawRect* acc, int resetY, int inPlate) {
  if (!w || !name) return;
  w->cursorX = w->originX;
  w->column = w->line = 0;
  if (resetY == 1) w->cursorY = w->originY;
  if (w->shown == kWindowHiddenByPlayer && !g_drawWithin) {
    w->shown = kWindowShown;
    ShowMessageWindow(w, 1, 1);
  }
  const BYTE* p = reinterpret_cast<const BYTE*>(name);
  if (inPlate) {
    int plateWidth, plateHeight;
    NamePlateSize(&plateWidth, &plateHeight);
    int x = w->x + 17 + g_nGlyphWidth + w->charGap;
    const int y = w->y + 33 + plateHeight / 2 - (g_nFontSize + ShadowOffset()) / 2;
    for (; p[0] && p[1]; p += 2) {
      DrawTextGlyph(x, y, p);
      x += g_nGlyphWidth + w->charGap;
    }
    w->cursorY = (int16_t)(w->cursorY - LineHeight(w));
    w->line--;
    if (!g_drawWithin) PresentArea(w->x + 17, w->y + 32, plateWidth, plateHeight, acc);
    return;
  }
  DrawWindowString("【", w);
  for (; p[0] && p[1]; p += 2) {
    DrawWindowGlyph(w, p);
    w->column++;
    w->cursorX = (int16_t)(w->cursorX + CellWidth(w));
    if (w->column >= w->columns) WindowNewLine(w);
  }
  DrawWindowString("】", w);
  if (g_drawWithin) return;
  PresentArea(w->x + w->originX, w->y + w->originY, w->columns * CellWidth(w), g_nFontSize + w->charGap, acc);
}

void DrawPageSpeaker(const char* name, MsgWindowRecord* w, CDrawRect* acc, bool midPage) {
  if (!w || !name) return;
  const bool inPlate = ImageLoaded(w->frame);
  // In the middle of a page an earlier speaker's name leaves the plate.
  if (midPage && inPlate && !g_drawWithin) DrawNamePlate(w, g_pPixScreen, g_pPixScene);
  DrawSpeakerName(name, w, acc, midPage ? 0 : 1, inPlate ? 1 : 0);
  // The speech starts on the line after the name's (in the plate the name
  // took none), counted as the page's lines are: after the last line the
  // page goes back to its first.
  w->line = (int8_t)CursorRow(w);
  WindowNewLine(w);
}

namespace {

// The page as it was typed, from the window's text origin: every speaker's
// name where it began, each glyph in its colour (the text after the page,
// the typewriter's, in the colour of now).
void DrawPage(const char* text, MsgWindowRecord* w) {
  w->cursorX = w->originX;
  w->cursorY = w->originY;
  w->column = w->line = 0;
  const size_t page = g_pszPageText ? strnlen(g_pszPageText, kPageTextSize) : 0;
  const bool coloured = g_pageColoursLength == page && strncmp(text, g_pszPageText ? g_pszPageText : "", page) == 0;
  DrawText(text, w, true, g_pageColours, coloured ? page : 0);
}

}  // namespace

void PrintMessageText(const char* text, int present) {
  MsgWindowRecord* w = CurrentWindow();
  if (!w) w = MessageWindow(0);
  if (!w) return;
  w->cursorX = w->originX;
  w->cursorY = w->originY;
  w->column = w->line = 0;
  ShowMessageWindow(w, 1, present);
  if (!text) text = g_pszPageText;
  if (!text) return;
  DrawPage(text, w);
  if (w->column >= w->columns) WindowNewLine(w);
  if (ChoiceItemsPending()) DrawChoiceItems(w, 0, 1);
  if (present == 1) PresentWindow(w);
}

void RestoreWindowAreaWithPage(MsgWindowRecord* w, int x, int y, int width, int height) {
  if (!w || !g_pPixScreen || !g_pPixScene) return;
  RestoreWindowAreaFrom(w, x, y, width, height, g_pPixScreen, g_pPixScene, x, y);
  if (w != CurrentWindow() || !g_pszPageText || !g_pszPageText[0] || g_drawWithin) return;
  const int16_t cursorX = w->cursorX, cursorY = w->cursorY;
  const int8_t column = w->column, line = w->line;
  const RECT within{x, y, x + width, y + height};
  g_drawWithin = &within;
  DrawPage(g_pszPageText, w);
  g_drawWithin = nullptr;
  w->cursorX = cursorX;
  w->cursorY = cursorY;
  w->column = column;
  w->line = line;
}

void ShowWindowWithPage(MsgWindowRecord* w, int present) {
  if (!w) return;
  const int16_t x = w->cursorX, y = w->cursorY;
  const int8_t column = w->column, line = w->line;
  w->shown = kWindowShown;
  if (w == CurrentWindow()) {
    PrintMessageText(nullptr, present);
  } else {
    ShowMessageWindow(w, 1, present);
  }
  w->cursorX = x;
  w->cursorY = y;
  w->column = column;
  w->line = line;
}
