// Device contexts over surfaces that the gdi family does not own: the client
// surfaces of windows, kept by the user family.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/gdi.h"
#include "platform/wintypes.h"

namespace plat {

// 32-bit B, G, R, A pixels, rows top-down.
struct Surface {
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// Window surfaces are drawn by GDI calls of any thread (a movie's render
// thread among them) and read and resized by the composition on the main
// thread: each of these holds this lock while it touches the pixels.
std::recursive_mutex& SurfaceLock();

// The owner may reallocate `surface` at any time on the main thread; a
// context reads it afresh at every call and reports what it drew.
class SurfaceTarget {
 public:
  virtual ~SurfaceTarget() = default;
  Surface surface;
  // The rectangle (surface coordinates, already clipped) a drawing call changed.
  virtual void OnDrawn(const RECT& rect) = 0;
};

namespace gdi {
// A context drawing into the target; DeleteDC or ReleaseDC ends it.
HDC CreateSurfaceDC(SurfaceTarget* target);
// A context of the screen (GetDC of no window): it has no pixels, so drawing
// on it does nothing, but fonts can be selected and measured on it and its
// device caps describe the desktop. DeleteDC ends it.
HDC CreateScreenDC();
// The target of a context made by CreateSurfaceDC, else null.
SurfaceTarget* SurfaceDCTarget(HDC dc);
// The target goes away (its window was destroyed): every context drawing
// into it becomes inert. Drawing through one, selecting into it or asking it
// anything fails as with a handle that is no longer valid; it reads and
// writes no pixels. DeleteDC (ReleaseDC) still ends it.
void DetachSurfaceTarget(SurfaceTarget* target);
// Pixels of a DIB section (any bit count) for readers outside the family.
struct DibInfo {
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;  // always positive
  int bitCount = 0;
  int stride = 0;
  bool topDown = false;
  const RGBQUAD* colors = nullptr;  // colour table for 8 bits and fewer
  int colorCount = 0;
};
bool GetDibInfo(HBITMAP bitmap, DibInfo* out);
}  // namespace gdi

}  // namespace plat
