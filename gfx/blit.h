// The blit kernels: copies, fills, blends, tints and colour adds between
// 32-bit buffers and over 800x600 frames.
//
// s is the source pixel's channel, d the destination's before the operation,
// a a weight 0..255. Blends compute d + ((s - d) x a >> 8) with an
// arithmetic shift. Every kernel clips its rectangle against the destination
// and every source (a part cut at a low edge moves all starts by the same
// count), and draws nothing for empty, negative or wholly outside
// rectangles.
//
// MMX paths: a blending kernel takes its two-pixels-a-step path when the
// destination's switch (CBuffer::m_pMmx) reads 1 and the clipped width is
// even. That path treats the fourth byte like a colour byte and blends by
// d + (((a >> 1) x (s - d)) >> 7) per byte, so it may differ from the plain
// path in the fourth byte and by one step in B, G, R.
#pragma once

#include "gfx/buffer.h"

// ---- copies and fills ---------------------------------------------------------
// Copies the rectangle, all four bytes.
void CopyImageRect(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy);
// Fills with the pixel word colour (0x00RRGGBB as the screens hold it, the
// form of the scene's fill colour); the fourth byte becomes 0.
void FillRectColor(CBuffer* dst, int dx, int dy, int w, int h, COLORREF colour);

// ---- blends -------------------------------------------------------------------
// B, G, R blended by the source's A; the fourth byte := source A.
void AlphaBlend32(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy);
// B, G, R blended by alpha (clamped to 0..255); the fourth byte unchanged.
void AlphaBlendConst32(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, int alpha);
// AlphaBlendConst32 over the rectangle of back at (bx, by) instead of over
// dst, in one pass: the bytes of copying that rectangle of back to dst and
// blending src over it. dst may be back, not src.
void AlphaBlendConst32Over(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, int alpha,
                           CBuffer* back, int bx, int by);
// Blended by a' = level x A >> 8 (level 255 or more: a' = A; negative: 0);
// the fourth byte := a'.
void BlendBlitLevel(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, int level);
// min(d + s, 255) for B, G, R; the fourth byte unchanged.
void AddBlit(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy);
// t + ((s - t) x A >> 8) with t the pixel of src2 at (sx2, sy2) onwards and
// A the source's; the fourth byte := A. The destination is not read.
void AlphaBlendBlit(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, CBuffer* src2, int sx2,
                    int sy2);
// min(d + t + ((s - t) x A >> 8), 255); the fourth byte := A.
void AlphaAddBlit(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, CBuffer* src2, int sx2,
                  int sy2);
// d + ((c - d) x A >> 8) toward the colour (r, g, b) by the source's A (the
// source's colour is not used); the fourth byte unchanged. No MMX path.
void BlendColorByAlphaRect(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, int r, int g,
                           int b);
// The same with the colour as a COLORREF (0x00BBGGRR).
void BlendColorByAlpha(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, COLORREF colour);

// ---- tints (no MMX path) -----------------------------------------------------------
// s + ((c - s) x level >> 8) toward (r, g, b); the fourth byte := source A.
void TintCopy(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, int r, int g, int b, int level);
// The TintCopy value u blended over the destination: d + ((u - d) x A >> 8);
// the fourth byte := A.
void TintComposite(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, int r, int g, int b,
                   int level);
// TintComposite when composite is nonzero, else TintCopy.
void TintDraw(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, int r, int g, int b, int level,
              int composite);
// TintDraw with the bytes of a packed tint 0xLLBBGGRR (level in the top byte).
void TintDrawPacked(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, DWORD tint,
                    int composite);

// ---- byte kernels and 800x600 frames ------------------------------------------------
// Per byte: x when x = y, else table[x x 256 + y] (x from a, y from b). The
// gaps are added to the three pointers after each row; the caller keeps the
// rows inside its pictures.
void BlendByTable(const BYTE* a, const BYTE* b, BYTE* out, int bytesPerRow, int rows, int gapA, int gapB, int gapOut,
                  const BYTE* table);

// Frame kernels: dst and src are 800x600 top-down frames (stride 3200);
// rectangles are inclusive of right and bottom.

// B, G, R := clamp(s + delta) (deltas clamped to -255..255), written at the
// same place of dst; the fourth byte 0. The MMX path (CAppBase::m_bMmx at 1,
// even width, all deltas above 0 or all at most 0) saturates bytes and keeps
// the source's fourth byte. The rectangle is replaced by its part inside the
// frame.
void AddColorRect(RECT* rect, BYTE* dst, const BYTE* src, int dr, int dg, int db);
// Gauges: percent 0 fills with (r, g, b); otherwise each channel of the
// source moves by percent x c / 100 (percent > 0) or percent x (255 - c) / 100,
// saturated. The fourth byte becomes 0.
void FillTintRect(const RECT* rect, int percent, BYTE* dst, const BYTE* src, int r, int g, int b);
// Copies the rectangle from src to dst at the same place.
void CopyBufferRectBack(const RECT* rect, BYTE* dst, const BYTE* src);
// Copies the rectangle (fallback when rect is null) from src to dst at the
// same place; nothing when src is null.
void CopyBufferRect(const RECT* rect, const BYTE* src, BYTE* dst, const RECT* fallback);
