// Private to the gdi family: the objects behind the handles, the registry
// that maps handles to them, and pixel access over every bitmap format.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gdi.h"
#include "platform/internal/surface.h"

namespace plat::gdi_impl {


struct Dc;
class FontInstance;

// Every GDI object. The registry owns one reference; contexts own one for
// each object selected into them, so a deleted object that is still selected
// stays alive until it is selected out.
struct Object {
  explicit Object(int objType) : type(objType) {}
  virtual ~Object() = default;
  const int type;  // OBJ_*
  HGDIOBJ handle = nullptr;
  bool stock = false;
  // Registry state, guarded by the registry mutex.
  int selectCount = 0;         // contexts holding it (a bitmap: at most one)
  bool deletePending = false;  // DeleteObject while selected: dropped when selected out
  bool inert = false;          // a context whose window is gone: no call finds it but DeleteDC
};

struct Bitmap : Object {
  Bitmap() : Object(OBJ_BITMAP) {}
  ~Bitmap() override;
  uint8_t* bits = nullptr;  // owned, zero-filled, never moves
  int width = 0;
  int height = 0;  // positive
  int bitCount = 0;
  int stride = 0;
  bool topDown = false;
  bool isDib = false;  // a DIB section (CreateCompatibleBitmap makes a device bitmap)
  BITMAPINFOHEADER header{};
  RGBQUAD colors[256]{};
  int colorCount = 0;
};

struct Brush : Object {
  Brush() : Object(OBJ_BRUSH) {}
  COLORREF color = 0;
  bool hollow = false;
};

struct Pen : Object {
  Pen() : Object(OBJ_PEN) {}
  COLORREF color = 0;
  bool hollow = false;
};

struct Palette : Object {
  Palette() : Object(OBJ_PAL) {}
  int entries = 20;
};

struct Font : Object {
  Font() : Object(OBJ_FONT) {}
  LOGFONTA logFont{};
  // Resolved on first use (under the font engine's lock).
  std::shared_ptr<FontInstance> instance;
};

enum class DcKind { kMemory, kSurface, kScreen };

// A device context. Its fields are changed only by calls on that context,
// which one thread at a time makes; selections go through the registry.
struct Dc : Object {
  explicit Dc(DcKind k) : Object(k == DcKind::kMemory ? OBJ_MEMDC : OBJ_DC), kind(k) {}
  const DcKind kind;
  SurfaceTarget* target = nullptr;  // kSurface
  std::shared_ptr<Bitmap> bitmap;   // kMemory: never null
  std::shared_ptr<Brush> brush;
  std::shared_ptr<Pen> pen;
  std::shared_ptr<Font> font;
  std::shared_ptr<Palette> palette;
  COLORREF textColor = 0x000000;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  UINT textAlign = TA_TOP | TA_LEFT;
  int stretchMode = BLACKONWHITE;
  int graphicsMode = GM_COMPATIBLE;
};

// ---- registry ----------------------------------------------------------------
HGDIOBJ Register(std::shared_ptr<Object> object);
std::shared_ptr<Object> Lookup(HGDIOBJ handle);
std::shared_ptr<Dc> LookupDc(HDC dc);
template <class T>
std::shared_ptr<T> LookupAs(HGDIOBJ handle, int type) {
  std::shared_ptr<Object> o = Lookup(handle);
  if (!o || o->type != type) return nullptr;
  return std::static_pointer_cast<T>(o);
}
std::shared_ptr<Bitmap> StockBitmap();  // the 1x1 monochrome default of memory contexts
// A bitmap of the given format with zeroed pixels (null when too large).
std::shared_ptr<Bitmap> NewBitmap(int width, int height, int bitCount, bool topDown);

// ---- pixels --------------------------------------------------------------------
// Pixels of a context's drawing surface, in any supported format.
struct View {
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  int bitCount = 32;
  bool topDown = true;
  const RGBQUAD* colors = nullptr;
  int colorCount = 0;
  uint8_t* Row(int y) const { return bits + (size_t)(topDown ? y : height - 1 - y) * (size_t)stride; }
  bool Indexed() const { return bitCount <= 8; }
};

struct Rgba {
  uint8_t r, g, b, a;
};

// The context's pixels; false when it has none (the screen, an empty surface).
bool DcView(const Dc& dc, View* view);
View BitmapView(const Bitmap& bitmap);
// Tells a surface context's target what changed (rect already clipped, may be empty).
void NotifyDrawn(const Dc& dc, const RECT& rect);

uint32_t ReadValue(const View& v, const uint8_t* row, int x);
void WriteValue(const View& v, uint8_t* row, int x, uint32_t value);
// The colour of a pixel value; a is the alpha byte of 32-bit pixels, else 0.
Rgba ValueToRgba(const View& v, uint32_t value);
// The pixel value of a colour (the nearest entry of the colour table for
// indexed formats); a is stored only by 32-bit pixels.
uint32_t RgbaToValue(const View& v, Rgba c);
int NearestIndex(const RGBQUAD* colors, int count, int r, int g, int b);
inline Rgba ColorRefToRgba(COLORREF c) { return Rgba{GetRValue(c), GetGValue(c), GetBValue(c), 0}; }

// Fills the rectangle (clipped to the view) with one colour; 32-bit pixels
// get alpha 0. Returns the clipped rectangle.
RECT FillView(const View& v, RECT r, COLORREF color);
// Intersection of two rectangles; empty ones have right <= left or bottom <= top.
RECT Intersect(const RECT& a, const RECT& b);
inline bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
RECT Union(const RECT& a, const RECT& b);

// ---- fonts ---------------------------------------------------------------------
struct FontMetrics {
  int height = 0;
  int ascent = 0;
  int descent = 0;
  int em = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
  int weight = FW_NORMAL;
  bool japanese = false;
  bool fixedPitch = false;
  bool serif = false;
  bool italic = false;
  bool mono = false;  // rendered without anti-aliasing
  bool builtIn = false;  // the built-in bitmap face, of printable ASCII
  // Design units, for the enumeration's NEWTEXTMETRICA.
  int unitsPerEm = 0;
  int cellUnits = 0;
  int avgWidthUnits = 0;
};

// A rendered glyph: 8-bit coverage (0..255; 0 or 255 for monochrome fonts),
// rows top-down. left/top place the box relative to the pen on the baseline
// (top is the height of the box's top edge above the baseline).
struct Glyph {
  int left = 0;
  int top = 0;
  int width = 0;
  int rows = 0;
  int advance = 0;
  std::unique_ptr<uint8_t[]> coverage;
};

// The font of a context (its selected font, resolved); in the built-in face
// when no font of the machine can be loaded.
std::shared_ptr<FontInstance> DcFont(const Dc& dc);
std::shared_ptr<FontInstance> ResolveFont(const LOGFONTA& logFont);
const FontMetrics& Metrics(const FontInstance& font);
// The glyph of a Unicode character (monochrome when asked, else the font's
// own rendering); never null for a resolved font.
// The TEXTMETRICA of a font made from logFont.
void FillTextMetrics(const FontMetrics& m, const LOGFONTA& logFont, TEXTMETRICA* out);
std::shared_ptr<const Glyph> GetGlyph(FontInstance& font, uint32_t codePoint, bool mono);
// Unicode of a CP932 character code (a byte, or lead << 8 | trail); 0 when
// the code stands for no character.
uint32_t Cp932CodeToUnicode(uint32_t code);
// The next character of CP932 text at text[*pos]: its code (as above);
// advances *pos by 1 or 2. A lone lead byte at the end gives its own byte.
uint32_t NextCp932Code(const uint8_t* text, int length, int* pos);
// The code point whose glyph measures a CP932 code: the default character
// '?' for codes that stand for nothing (text output draws nothing for them).
uint32_t DrawnCodePoint(uint32_t code);

// Blends a glyph's coverage in a colour into the view with its pen at
// (penX, baseline), clipped to clip; returns the changed rectangle.
RECT DrawGlyph(const View& v, const Glyph& glyph, int penX, int baseline, COLORREF color, bool threshold,
               const RECT& clip);

}  // namespace plat::gdi_impl
