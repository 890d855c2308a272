// Transition, distortion and raster kernels: each redraws a screen from the
// picture before a change ("old"), the picture after it ("next") and a
// progress value, once per frame.
//
// The pictures are laid out for 800x600 screens (centres at (400, 300), the
// band, block and run grids from the top-left). A kernel works on that frame
// cut to every buffer it is given: a smaller buffer shows the top-left part
// of the picture, nothing outside any buffer is read or written, and with
// 800x600 buffers the whole picture is drawn. Progress values that the
// kernels clamp are limited to [0, 1] (NaN counts as 0); no value of any
// argument traps. B, G and R are written; the fourth byte is left as the
// underlying copy or fill leaves it.
#pragma once

#include <array>

#include "gfx/buffer.h"

// Entries 0..64 and 130..194: round(32 + 32 sin(2 pi i / 64)); 65: 0; 66..129:
// fixed pseudo-random values in 0..32767 (the weather layer's start heights
// and phases). The raster kernels read the second sine copy.
extern const std::array<int, 195> g_WaveTable;
// 16 levels of a 4x4 cell (cell = column x 4 + row): 255 keeps the old
// picture, 0 takes the next one.
extern const BYTE g_DissolvePattern[16][16];
// The 1024 dots of TransDots: grid x, grid y, target x (1..799), target y
// (0..599).
extern const std::array<std::array<int, 1024>, 4> g_DotTables;

// State kept between calls for the whole run (0 at start): the phase of
// TransWave (radians, 0..2 pi), the raster amplitude (-2..64) and row phase
// (0..63) shared by RasterWave and BandWave, and the band phase (0..32) of
// BandWave. The raster command zeroes the amplitude and row phase when it
// stops the effect at once.
extern float g_fWavePhase;
extern int g_nRasterAmplitude;
extern int g_nRasterRowPhase;
extern int g_nBandPhase;

// Copies old, then blends next over it at level trunc(256 x) (clamped to
// 0..255) with AlphaBlendConst32.
void TransCrossBlend(CBuffer* old, CBuffer* dst, CBuffer* next, float x);

// Rule mask with a soft edge; mask is 800x600 bytes (row stride 800),
// f = trunc(512 x). A pixel with mask value m turns from old to next while f
// runs from m to m + 256: h = min(max(m + 256 - f, 0) >> 1, 128) and
// dst = next + ((old - next) x h >> 7) for B, G, R (the fourth byte is not
// written). When the destination's MMX switch reads 1 and the width is even,
// the pairs-of-pixels path runs instead: h = min(max(m + 256 - f, 0), 255)
// >> 1 (at most 127) and the fourth byte is blended too; where the plain
// weight is full (128) its colour bytes may lie two steps from old.
void TransMask(CBuffer* next, CBuffer* old, CBuffer* dst, const BYTE* mask, float x);

// zoom > 1: the centred (800 / zoom) x (600 / zoom) part of src fills the
// screen; zoom < 1: all of src shrinks into the centred (zoom x 800) x
// (zoom x 600) rectangle; 1: whole onto whole. Rotated about (400, 300) by
// angle degrees (RotoZoomBlit); points off the source are black. A zoom of 0
// or less (or NaN) draws nothing.
void TransRotoZoom(CBuffer* dst, CBuffer* src, float zoom, float angle);

// Iris about (400, 300): every row the midpoint circle of the radius reaches
// shows inside within the circle and outside beyond it; rows it does not
// reach are not written. A negative radius draws nothing.
void TransIris(int radius, CBuffer* dst, CBuffer* inside, CBuffer* outside);

// Copies the disc of the radius around (sx, sy) of src to the disc around
// (dx, dy) of dst, span by span along the same midpoint circle; spans are
// clipped to both buffers (a cut at one side moves the other by as much).
void FillCircleCopy(int dx, int dy, int radius, int sx, int sy, CBuffer* dst, CBuffer* src);

// 1024 discs of src (old) of radius trunc((1 - x) x 9) flying from their grid
// points towards their targets.
void TransDots(CBuffer* dst, CBuffer* src, float x);

// Four quadrants about (400, 300), each split by a straight boundary through
// the centre at the angle 90 x (x strictly inside (0, 1) from the caller;
// x <= 0 shows old and x >= 1 next everywhere).
void TransQuadrantSweep(CBuffer* dst, CBuffer* next, CBuffer* old, float x);

// A clock hand at 360 x degrees from 12 o'clock: what it has passed shows
// next. The top-right quadrant is always redrawn; the others only once the
// hand has entered them.
void TransClock(CBuffer* dst, CBuffer* next, CBuffer* old, float x);

// b = trunc(600 x): up to 300, old with the top and bottom b rows blended
// half with next; beyond, next with the rows between 600 - b and b outside
// blended half with old. LeftRight: the same over columns, b = trunc(800 x)
// raised to an even number.
void TransBandsTopBottom(CBuffer* next, CBuffer* dst, CBuffer* old, float x);
void TransBandsLeftRight(CBuffer* next, CBuffer* dst, CBuffer* old, float x);

// 4x4-pixel blocks take old or next (B, G, R) by the dissolve pattern's
// level trunc(16 x) (at most 15).
void TransPattern(CBuffer* dst, CBuffer* next, CBuffer* old, float x);

// Blocks of trunc(32 x + 8) pixels filled with the integer mean of their
// B, G, R (fourth byte 0); the last row and column of blocks are cut.
void TransMosaic(CBuffer* dst, CBuffer* src, float x);

// Horizontal box blur of radius trunc(320 x): each pixel the integer mean of
// the row's pixels within the radius (the window cut at the row ends), the
// fourth byte 0. Radius 0 or 1 copies.
void TransBlur(CBuffer* dst, CBuffer* src, float x);

// Row i shifted by trunc(800 x sin(phase + 0.05 i)) (float arithmetic), the
// uncovered pixels black; then the phase grows by 0.1 (past 2 pi it returns
// to 0). x = 0 copies and keeps the phase.
void TransWave(CBuffer* dst, CBuffer* src, float x);

// Vertical: the top and bottom trunc(300 x) rows black, between them the
// source columns [c, 800 - c) (c = trunc(400 x)) stretched over the full
// width. Horizontal: the same turned by 90 degrees. x = 0 copies; x = 1 is
// black.
void TransSqueezeVertical(CBuffer* dst, CBuffer* src, float x);
void TransSqueezeHorizontal(CBuffer* dst, CBuffer* src, float x);

// Rows cut into runs of rand() mod f + 1 pixels (f = trunc(256 x + 16), the
// last runs cut at the row end); each run takes the colour of its middle
// source pixel (Runs) or the integer mean of its source pixels (Average),
// fourth byte 0.
void TransNoiseRuns(CBuffer* dst, CBuffer* src, float x);
void TransNoiseAverage(CBuffer* dst, CBuffer* src, float x);

// One step of the raster effects, writing g_bufScene from src; phase 0 starts
// (amplitude and row phase 0), 1 runs, 2 stops. Returns 1 when the effect has
// ended, else 0.
// RasterWave shifts row pairs sideways by up to amplitude / 4 pixels along
// the sine table; each advancing step raises the amplitude by 2 up to 64 and
// moves the row phase on; a stop step lowers it by 4 (net 2 with the
// advance) and the effect ends once it is back at 0.
int RasterWave(CBuffer* src, int phase, int advance);
// BandWave stretches 60 bands of 10 rows to 8..12 rows along the sine table,
// moving on one band phase per advancing step; a stop step ends it at once.
int BandWave(CBuffer* src, int phase, int advance);
