// The colour filters of the monochrome layer setting: each recolours B, G, R
// of the first rows x columns pixels of a 32-bit view in place and never
// changes the fourth byte.
#pragma once

#include "gfx/buffer.h"

// y = (151 B + 77 G + 28 R) >> 8 into B, G and R.
void FilterGray(CBuffer* view, int rows, int columns);
void FilterSepia(CBuffer* view, int rows, int columns);
void FilterReddish(CBuffer* view, int rows, int columns);
void FilterBluish(CBuffer* view, int rows, int columns);
void FilterNegative(CBuffer* view, int rows, int columns);
void FilterRed(CBuffer* view, int rows, int columns);
void FilterGreenish(CBuffer* view, int rows, int columns);
void FilterDeepRed(CBuffer* view, int rows, int columns);

// The filter of a monochrome type: 2 sepia, 3 reddish, 4 bluish, 5 negative,
// 6 red, 7 greenish, 8 deep red, any other grey.
void ApplyColorFilter(int type, CBuffer* view, int rows, int columns);
