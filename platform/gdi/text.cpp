// Text output: TextOutA, GetTextExtentPoint32A and DrawTextA over the
// glyphs of the font engine. Text is CP932, one or two bytes a character.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/internal/surface.h"

namespace plat::gdi_impl {

namespace {

// Lays out CP932 text and draws it into the pixels behind a device context. TextOutA and DrawTextA
// resolve the context and its font, work out where the lines go, then take the surface lock, get a
// View from DcView and pass the lines to DrawRun. DrawRun positions the glyphs with Layout and
// paints them with DrawGlyph, which mixes colours through Blend. Measuring uses the same Layout,
// so extents agree with what is drawn. The changed rectangles are merged on the way back and
// reported through NotifyDrawn.
inline uint8_t Blend(int d, int c, int a) {
  // d + (c - d) * a / 255, rounded: full coverage gives exactly c.
  int t = (c - d) * a;
  // Integer division truncates toward zero, so a negative t is rounded through its positive
  // mirror. With d = 200, c = 100 and a = 128, t is -12800, (12800 + 127) / 255 is 50, and the
  // result is 150.
  return (uint8_t)(d + (t >= 0 ? (t + 127) / 255 : -((-t + 127) / 255)));
}

}  // namespace

// Paints one glyph and returns the clipped box it covers, which may include pixels left untouched,
// or an empty rectangle when nothing is visible.
RECT DrawGlyph(const View& v, const Glyph& g, int penX, int baseline, COLORREF color, bool threshold,
               const RECT& clip) {
  if (g.width == 0 || g.rows == 0) return RECT{0, 0, 0, 0};
  // 64-bit, so that a pen position near the limits of int does not overflow when the glyph's
  // offsets and size are added.
  int64_t gx = (int64_t)penX + g.left, gy = (int64_t)baseline - g.top;
  RECT area = Intersect(clip, RECT{0, 0, v.width, v.height});
  int64_t x0 = std::max<int64_t>(gx, area.left), x1 = std::min<int64_t>(gx + g.width, area.right);
  int64_t y0 = std::max<int64_t>(gy, area.top), y1 = std::min<int64_t>(gy + g.rows, area.bottom);
  if (x0 >= x1 || y0 >= y1) return RECT{0, 0, 0, 0};
  const int r = GetRValue(color), gr = GetGValue(color), b = GetBValue(color);
  // Packed once for the whole glyph; the 24 and 32-bit cases write channels directly and do not
  // need it.
  uint32_t indexValue = v.bitCount <= 16 ? RgbaToValue(v, ColorRefToRgba(color)) : 0;
  for (int64_t y = y0; y < y1; y++) {
    // Skips the clipped part of the coverage: a glyph 8 wide at gx = -3 in a view starting at 0
    // draws columns 0 to 4 and begins at its fourth coverage value.
    const uint8_t* cov = g.coverage.get() + (size_t)(y - gy) * g.width + (x0 - gx);
    uint8_t* row = v.Row((int)y);
    for (int64_t x = x0; x < x1; x++, cov++) {
      int a = *cov;
      // Monochrome fonts get hard edges: coverage is either full or nothing, so no pixel is
      // blended.
      if (threshold) a = a >= 128 ? 255 : 0;
      if (a == 0) continue;
      switch (v.bitCount) {
        case 32: {
          uint8_t* p = row + x * 4;
          p[0] = Blend(p[0], b, a);
          p[1] = Blend(p[1], gr, a);
          p[2] = Blend(p[2], r, a);
          p[3] = 0;
          break;
        }
        case 24: {
          uint8_t* p = row + x * 3;
          p[0] = Blend(p[0], b, a);
          p[1] = Blend(p[1], gr, a);
          p[2] = Blend(p[2], r, a);
          break;
        }
        case 16: {
          if (a == 255) {
            WriteValue(v, row, (int)x, indexValue);
            break;
          }
          // Partial coverage is mixed in 8-bit channels, so the pixel is unpacked, blended and
          // packed again.
          Rgba d = ValueToRgba(v, ReadValue(v, row, (int)x));
          Rgba c{Blend(d.r, r, a), Blend(d.g, gr, a), Blend(d.b, b, a), 0};
          WriteValue(v, row, (int)x, RgbaToValue(v, c));
          break;
        }
        default:
          // A colour table cannot blend: half coverage or more takes the
          // nearest colour.
          if (a >= 128) WriteValue(v, row, (int)x, indexValue);
      }
    }
  }
  return RECT{(LONG)x0, (LONG)y0, (LONG)x1, (LONG)y1};
}

}  // namespace plat::gdi_impl

using namespace plat::gdi_impl;

namespace {

struct Placed {
  std::shared_ptr<const Glyph> glyph;
  int x;       // pen position from the start of the run
  // Lets DrawRun match a glyph to an underlined character, since glyph indexes and byte offsets
  // part after the first two-byte character.
  int offset;  // byte offset in the text
};

// Lays out a run of CP932 text; returns its advance.
int Layout(FontInstance& font, const uint8_t* text, int length, std::vector<Placed>* out) {
  bool mono = Metrics(font).mono;
  int x = 0;
  int pos = 0;
  while (pos < length) {
    int at = pos;
    uint32_t code = NextCp932Code(text, length, &pos);
    auto g = GetGlyph(font, DrawnCodePoint(code), mono);
    // A code that stands for no character draws nothing; it keeps the
    // default character's advance, so that the text after it stays in place.
    if (!Cp932CodeToUnicode(code)) {
      auto blank = std::make_shared<Glyph>();
      blank->advance = g->advance;
      g = blank;
    }
    if (out) out->push_back(Placed{g, x, at});
    x += g->advance;
  }
  return x;
}

int Advance(FontInstance& font, const uint8_t* text, int length) { return Layout(font, text, length, nullptr); }

// Draws one line with its cell's top-left at (x, top): the background cell
// when the context is opaque, then the glyphs; characters whose offsets are
// listed get an underline. Returns the changed rectangle.
RECT DrawRun(const Dc& dc, const View& v, FontInstance& font, int x, int top, const uint8_t* text, int length,
             const RECT& clip, const std::vector<int>* underlined) {
  const FontMetrics& m = Metrics(font);
  std::vector<Placed> glyphs;
  int width = Layout(font, text, length, &glyphs);
  RECT changed{0, 0, 0, 0};
  // The background has to go first, because the glyph edges blend with what is already in the
  // view.
  if (dc.bkMode == OPAQUE)
    changed = FillView(v, Intersect(clip, RECT{x, top, x + width, top + m.height}), dc.bkColor);
  int baseline = top + m.ascent;
  for (const Placed& p : glyphs)
    changed = Union(changed, DrawGlyph(v, *p.glyph, x + p.x, baseline, dc.textColor, m.mono, clip));
  if (underlined) {
    // The underline grows with the font: 1 pixel below an em of 32, 2 at 32, 3 at 48.
    int thickness = m.em >= 32 ? m.em / 16 : 1;
    int y = baseline + (m.descent > 1 ? 1 : 0);
    for (int offset : *underlined) {
      for (size_t i = 0; i < glyphs.size(); i++) {
        if (glyphs[i].offset != offset) continue;
        int gx = x + glyphs[i].x;
        RECT line{gx, y, gx + glyphs[i].glyph->advance, y + thickness};
        changed = Union(changed, FillView(v, Intersect(clip, line), dc.textColor));
      }
    }
  }
  return changed;
}

// Used as a clip that restricts nothing, leaving only the bounds of the view.
const RECT kEverywhere{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

}  // namespace

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
  auto d = LookupDc(dc);
  if (!d || length < 0 || (!text && length > 0)) return FALSE;
  auto font = DcFont(*d);
  if (!font) return FALSE;
  const FontMetrics& m = Metrics(*font);
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  int64_t left = x, top = y;
  UINT align = d->textAlign;
  // The whole mask is compared because TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE
  // that of TA_BOTTOM; testing the single bit first would take centred text for right-aligned.
  // Text 50 wide at x = 100 starts at 75 when centred and at 50 when right-aligned.
  if ((align & TA_CENTER) == TA_CENTER)
    left -= Advance(*font, s, length) / 2;
  else if (align & TA_RIGHT)
    left -= Advance(*font, s, length);
  if ((align & TA_BASELINE) == TA_BASELINE)
    top -= m.ascent;
  else if (align & TA_BOTTOM)
    top -= m.height;
  // Held until the change is reported, so DetachSurfaceTarget cannot take the target away while
  // its pixels are written.
  std::lock_guard<std::recursive_mutex> surfaceLock(plat::SurfaceLock());
  View v;
  // A context without pixels and an empty text both count as success.
  if (!DcView(*d, &v) || length == 0) return TRUE;
  NotifyDrawn(*d, DrawRun(*d, v, *font, (int)left, (int)top, s, length, kEverywhere, nullptr));
  return TRUE;
}

// Needs only the font, so it works on contexts without pixels. An empty text has width 0 but still
// the full font height.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size) {
  auto d = LookupDc(dc);
  if (!d || !size || length < 0 || (!text && length > 0)) return FALSE;
  auto font = DcFont(*d);
  if (!font) return FALSE;
  size->cx = Advance(*font, reinterpret_cast<const uint8_t*>(text), length);
  size->cy = Metrics(*font).height;
  return TRUE;
}

namespace {

// A half-open byte range [begin, end) of the text, without its line break.
struct Line {
  int begin;
  int end;
};

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }

// Greedy line filling: a line breaks after blanks or next to a two-byte
// character; a piece with no such place that is wider than the line breaks
// between characters. Blanks at a break are dropped.
void Wrap(FontInstance& font, const uint8_t* s, int begin, int end, int maxWidth, std::vector<Line>* out) {
  bool mono = Metrics(font).mono;
  int pos = begin;
  // Lets an empty range still produce one empty line, so blank lines in the text keep their
  // height.
  bool first = true;
  while (pos < end || first) {
    if (!first)
      while (pos < end && IsBlank(s[pos])) pos++;
    if (pos >= end && !first) break;
    first = false;
    int lineStart = pos;
    // breakEnd is where the line would stop and breakNext where the following one would start;
    // they differ when a blank between them is dropped.
    int breakEnd = -1, breakNext = -1;
    int x = 0;
    int i = pos;
    int lineEnd = end, next = end;
    while (i < end) {
      int at = i;
      uint32_t code = NextCp932Code(s, end, &i);
      bool wide = i - at == 2;
      bool blank = !wide && IsBlank(s[at]);
      if (wide && at > lineStart) {
        breakEnd = at;
        breakNext = at;
      }
      int w = GetGlyph(font, DrawnCodePoint(code), mono)->advance;
      // Blanks may overhang the width without forcing a break. Requiring at > lineStart leaves at
      // least one character on a line, so the loop advances even when the width is 0. With 8-pixel
      // characters and a width of 40, "abcd efgh" overflows at "e" and breaks into "abcd" and
      // "efgh".
      if (!blank && x + w > maxWidth && at > lineStart) {
        if (breakEnd > lineStart) {
          lineEnd = breakEnd;
          next = breakNext;
        } else {
          lineEnd = at;
          next = at;
        }
        break;
      }
      x += w;
      if (blank) {
        breakEnd = at;
        breakNext = i;
      } else if (wide) {
        breakEnd = i;
        breakNext = i;
      }
    }
    while (lineEnd > lineStart && IsBlank(s[lineEnd - 1])) lineEnd--;
    out->push_back(Line{lineStart, lineEnd});
    pos = next;
  }
}

}  // namespace

// Strips the prefixes, splits the text into lines, then either measures them or draws them.
// Returns a height, or 0 on failure.
int DrawTextA(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format) {
  auto d = LookupDc(dc);
  if (!d || !rect || (!text && length != 0)) return 0;
  auto font = DcFont(*d);
  if (!font) return 0;
  const FontMetrics& m = Metrics(*font);
  if (length < 0) length = (int)std::strlen(text);

  // "&x" underlines x and "&&" is one "&", unless DT_NOPREFIX.
  std::string processed;
  // Byte offsets into processed, not into the caller's text.
  std::vector<int> underlined;
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(text);
  if (format & DT_NOPREFIX) {
    processed.assign(text, (size_t)length);
  } else {
    int i = 0;
    while (i < length) {
      // "&File && E&xit" becomes "File & Exit" with offsets 0 and 8 underlined. A lone "&" at the
      // very end has nothing to mark and is kept as it is.
      if (raw[i] == '&' && i + 1 < length) {
        i++;
        if (raw[i] != '&') underlined.push_back((int)processed.size());
      }
      int at = i;
      NextCp932Code(raw, length, &i);
      processed.append(text + at, (size_t)(i - at));
    }
  }
  const uint8_t* s = reinterpret_cast<const uint8_t*>(processed.data());
  int n = (int)processed.size();

  std::vector<Line> lines;
  const int boxWidth = rect->right - rect->left;
  if (format & DT_SINGLELINE) {
    lines.push_back(Line{0, n});
  } else {
    int start = 0;
    // The bound includes n so that the last line, which no break ends, is also added. "a\r\nb\n"
    // gives two lines, "a" and "b".
    for (int i = 0; i <= n;) {
      if (i == n || s[i] == '\r' || s[i] == '\n') {
        bool last = i == n;
        if (!last || i > start || lines.empty()) {
          if (format & DT_WORDBREAK)
            Wrap(*font, s, start, i, boxWidth, &lines);
          else
            lines.push_back(Line{start, i});
        }
        if (last) break;
        i += (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') ? 2 : 1;
        start = i;
        if (start == n) break;  // a break at the very end adds no line
      } else {
        // Steps over whole characters, so the second byte of a two-byte character is not examined
        // by itself.
        int p = i;
        NextCp932Code(s, n, &p);
        i = p;
      }
    }
    // Empty text has no lines and so height 0, whereas DT_SINGLELINE keeps its one empty line.
    if (n == 0) lines.clear();
  }

  const int lineHeight = m.height;
  const int total = lineHeight * (int)lines.size();
  // Only resizes the caller's rectangle, to the widest line and the total height, and returns
  // without drawing.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const Line& l : lines) widest = std::max(widest, Advance(*font, s + l.begin, l.end - l.begin));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }

  int top = rect->top;
  // Vertical alignment applies to single lines only. A 16-pixel line centred in a box from 10 to
  // 50 gets top 22.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM)
      top = rect->bottom - lineHeight;
  }
  std::lock_guard<std::recursive_mutex> surfaceLock(plat::SurfaceLock());
  View v;
  if (DcView(*d, &v)) {
    RECT clip = (format & DT_NOCLIP) ? kEverywhere : *rect;
    RECT changed{0, 0, 0, 0};
    int y = top;
    for (const Line& l : lines) {
      int w = Advance(*font, s + l.begin, l.end - l.begin);
      int x = rect->left;
      if (format & DT_CENTER)
        x = rect->left + (boxWidth - w) / 2;
      else if (format & DT_RIGHT)
        x = rect->right - w;
      std::vector<int> marks;
      // Offsets count from the start of the whole text, but DrawRun lays out from the start of the
      // line: offset 12 in a line that begins at 10 becomes 2.
      for (int u : underlined)
        if (u >= l.begin && u < l.end) marks.push_back(u - l.begin);
      changed = Union(changed, DrawRun(*d, v, *font, x, y, s + l.begin, l.end - l.begin, clip,
                                       marks.empty() ? nullptr : &marks));
      y += lineHeight;
    }
    NotifyDrawn(*d, changed);
  }
  // Here the result runs from the top of the rectangle to the bottom of the text: with the line
  // above, 12 + 16 = 28.
  if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) return top - rect->top + total;
  return total;
}
