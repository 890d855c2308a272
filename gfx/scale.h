// Resampling kernels: nearest-neighbour stretches of 32-bit and 8-bit
// pictures, box reductions, rotation about a point and rotation with zoom
// about the screen centre.
//
// A span of count destination positions sampling length source positions
// from start takes, at position k, start + floor(length x k / count + 1/2)
// (single precision; an exact half goes up). An index that falls outside the
// source buffer (the last position of a magnified span can sample one past
// it) is clamped to its last column or row. Every kernel writes only inside
// its destination and reads only inside its source.
#pragma once

#include "gfx/buffer.h"

// The index of position k of a scale table.
int ScaleIndex(int start, int length, int count, int k);
// Tables of count entries: the indices, the indices x 4 (byte offsets of
// 32-bit pixels) and the indices x stride (row offsets).
void MakeScaleTable(int* table, int start, int length, int count);
void MakeScaleTableX4(int* table, int start, int length, int count);
void MakeScaleTableRows(int* table, int start, int length, int count, int stride);

// Stretches the sw x sh source rectangle at (sx, sy) onto w x h at (dx, dy),
// w and h first cut to the destination's right and bottom edges. alpha
// nonzero: B, G, R blended by the source's fourth byte; 0: B, G, R copied.
// The destination's fourth byte is never written.
void StretchBlit(CBuffer* dst, int dx, int dy, int w, int h, CBuffer* src, int sx, int sy, int sw, int sh, int alpha);
// StretchBlit without alpha.
void ScaledBlit(CBuffer* src, CBuffer* dst, int dx, int dy, int w, int h, int sx, int sy, int sw, int sh);
// Zoom about the centre (400, 300) of an 800x600 screen. factor > 1: the
// centred W / factor x H / factor region fills the screen; factor < 1: the
// whole source shrinks to W x factor by H x factor, and outRect (when given)
// receives its x, y, width, height as four ints. draw 1 draws (never for
// factor 0); any other value only measures.
void ZoomBlit(CBuffer* src, CBuffer* dst, double factor, int* outRect, int draw);
// Box reductions: each destination pixel's B, G, R := the mean (sum >> 2 or
// sum >> 4) of the 2x2 or 4x4 source block at (sx + 2j, sy + 2i) or
// (sx + 4j, sy + 4i); the fourth byte is not written.
void DownscaleHalf(CBuffer* dst, CBuffer* src, int dx, int dy, int w, int h, int sx, int sy);
void DownscaleQuarter(CBuffer* dst, CBuffer* src, int dx, int dy, int w, int h, int sx, int sy);
// 8-bit: stretches a bottom-up sw x sh picture (rows in memory order) into a
// top-down plane at (0, 0), w and h cut to the plane (which does not overlap
// the picture: rows that sample the same picture row are copied from the
// plane).
void StretchBlit8(CBuffer* dst, int w, int h, CBuffer* src, int sw, int sh);
// Stretches an 8-bit picture (memory order) to w x h grey pixels at column 0
// of rows dstRow onwards: v = level x index (level clamped to 0..1,
// truncated), B = G = R = v, fourth byte 255 when v is nonzero, else 0.
void MaskToGray(int dstRow, CBuffer* dst, int w, int h, CBuffer* src, int sw, int sh, double level);
// Rotates the source about (cx, cy) by degrees onto w x h at (dx, dy):
// destination (dx + j, dy + i) samples (cx + (E >> 7), cy + (F >> 7)),
// E = C(j - cx) + S(i - cy), F = C(i - cy) - S(j - cx), with S and C the
// sine and cosine x 128, truncated. Points off the source leave the
// destination. alpha 1 blends B, G, R by the source's fourth byte; alpha 2
// copies them where that byte is not 0 (an opaque picture in clear room),
// leaving the destination elsewhere; alpha 0 copies them.
void RotateBlit(CBuffer* dst, int dx, int dy, CBuffer* src, int w, int h, int cx, int cy, double degrees, int alpha);
// Stretches sw x sh at (sx, sy) onto w x h at (dx, dy) and rotates it about
// (400, 300); points off the source turn black (B, G, R 0). The fourth byte
// is never written.
void RotoZoomBlit(CBuffer* dst, int dx, int dy, int w, int h, CBuffer* src, int sx, int sy, int sw, int sh,
                  double degrees);

// The 7-bit fixed-point sine and cosine of an angle in degrees.
void RotationSinCos(double degrees, int* s, int* c);
