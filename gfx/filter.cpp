// Colour filters: the view is cut to its size and each filter runs in place
// on the widest vector unit (filter_ops.h).
#include "gfx/filter.h"

#include "gfx/filter_ops.h"
#include "gfx/run.h"

using namespace gfx_detail;

namespace {

// Shared body of the filters: cuts the requested area to the view and runs the operation over it.
// Rows come before columns in the arguments, but become height and width here.
template <class Op>
void Filter(CBuffer* view, int rows, int columns, const Op& op) {
  Surf S[2];
  // Both entries name the same view, so the operation works in place.
  S[0] = S[1] = SurfOf(view, 4);
  if (S[0].Empty()) return;
  Blit b;
  // Asking for 900 columns of an 800-wide view filters 800; a zero or negative size ends below
  // without touching a pixel.
  b.w = std::min(columns, S[0].w);
  b.h = std::min(rows, S[0].h);
  if (b.w <= 0 || b.h <= 0) return;
  Run(S, b, 2, op);
}

}  // namespace

// Each filter only picks its operation type, so Filter is instantiated separately for each and no
// choice is made per pixel.
void FilterGray(CBuffer* view, int rows, int columns) { Filter(view, rows, columns, OpGray{}); }
void FilterSepia(CBuffer* view, int rows, int columns) { Filter(view, rows, columns, OpSepia{}); }
void FilterReddish(CBuffer* view, int rows, int columns) { Filter(view, rows, columns, OpReddish{}); }
void FilterBluish(CBuffer* view, int rows, int columns) { Filter(view, rows, columns, OpBluish{}); }
void FilterNegative(CBuffer* view, int rows, int columns) { Filter(view, rows, columns, OpNegative{}); }
void FilterRed(CBuffer* view, int rows, int columns) { Filter(view, rows, columns, OpRed{}); }
void FilterGreenish(CBuffer* view, int rows, int columns) { Filter(view, rows, columns, OpGreenish{}); }
void FilterDeepRed(CBuffer* view, int rows, int columns) { Filter(view, rows, columns, OpDeepRed{}); }

void ApplyColorFilter(int type, CBuffer* view, int rows, int columns) {
  switch (type) {
    case 2:
      FilterSepia(view, rows, columns);
      break;
    case 3:
      FilterReddish(view, rows, columns);
      break;
    case 4:
      FilterBluish(view, rows, columns);
      break;
    case 5:
      FilterNegative(view, rows, columns);
      break;
    case 6:
      FilterRed(view, rows, columns);
      break;
    case 7:
      FilterGreenish(view, rows, columns);
      break;
    case 8:
      FilterDeepRed(view, rows, columns);
      break;
    // Types without a case of their own, such as 0, 1 or 9, turn grey.
    default:
      FilterGray(view, rows, columns);
      break;
  }
}
