// The scaling of the stretch presenter's picture, for the window and for
// captures alike, and of a display mode that the display shows scaled.
#include <SDL.h>

#include <algorithm>

#include "platform/backend/backends.h"

namespace plat {

void StretchOnto(const Surface& picture, SDL_Surface* out, const RECT& to, bool linear) {
  if (!picture.bits || picture.width <= 0 || picture.height <= 0 || to.right <= to.left || to.bottom <= to.top) return;
  SDL_Rect place{to.left, to.top, to.right - to.left, to.bottom - to.top};
  SDL_Surface* pic = SDL_CreateRGBSurfaceWithFormatFrom(picture.bits, picture.width, picture.height, 32, picture.stride,
                                                        SDL_PIXELFORMAT_ARGB8888);
  if (!pic) return;
  SDL_SetSurfaceBlendMode(pic, SDL_BLENDMODE_NONE);
  // The linear stretch needs the output's own format; the picture's bytes
  // are that format whenever it has 32 bits in B, G, R order.
  SDL_Surface* same = pic->format->format == out->format->format ? pic : SDL_ConvertSurface(pic, out->format, 0);
  if (same) {
    if (!linear || SDL_SoftStretchLinear(same, nullptr, out, &place) != 0) SDL_BlitScaled(same, nullptr, out, &place);
    if (same != pic) SDL_FreeSurface(same);
  }
  SDL_FreeSurface(pic);
}

void StretchPicture(const Surface& picture, const Surface& target, const RECT& to, bool linear) {
  if (!target.bits || target.width <= 0 || target.height <= 0) return;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormatFrom(target.bits, target.width, target.height, 32, target.stride,
                                                        SDL_PIXELFORMAT_ARGB8888);
  if (!out) return;
  StretchOnto(picture, out, to, linear);
  SDL_FreeSurface(out);
}

// ---- a display mode shown scaled ------------------------------------------------------
namespace {

// Divisions rounding down and up, also for negative numerators.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// The sizes offered beside the display's own modes.
constexpr struct {
  int width, height;
} kScaledSizes[] = {{800, 600}};

}  // namespace

ScaledMode ScaledMode::Fit(int width, int height, int displayWidth, int displayHeight) {
  ScaledMode m;
  if (width <= 0 || height <= 0 || displayWidth <= 0 || displayHeight <= 0) return m;
  int64_t fitW = displayWidth, fitH = fitW * height / width;
  if (fitH > displayHeight) {
    fitH = displayHeight;
    fitW = fitH * width / height;
  }
  if (fitW <= 0 || fitH <= 0) return m;
  m.width = width;
  m.height = height;
  const LONG x = (LONG)((displayWidth - fitW) / 2), y = (LONG)((displayHeight - fitH) / 2);
  m.place = RECT{x, y, x + (LONG)fitW, y + (LONG)fitH};
  return m;
}

// A display pixel belongs to the mode's pixel under its middle; a pixel of
// the mode goes out to the display pixel under its own middle.
POINT ScaledMode::In(int x, int y) const {
  if (!Active()) return POINT{x, y};
  const int64_t fw = place.right - place.left, fh = place.bottom - place.top;
  const int64_t gx = FloorDiv((2 * (int64_t)(x - place.left) + 1) * width, 2 * fw);
  const int64_t gy = FloorDiv((2 * (int64_t)(y - place.top) + 1) * height, 2 * fh);
  return POINT{(LONG)std::clamp<int64_t>(gx, 0, width - 1), (LONG)std::clamp<int64_t>(gy, 0, height - 1)};
}

POINT ScaledMode::Out(int x, int y) const {
  if (!Active()) return POINT{x, y};
  const int64_t fw = place.right - place.left, fh = place.bottom - place.top;
  return POINT{(LONG)(place.left + FloorDiv((2 * (int64_t)x + 1) * fw, 2 * (int64_t)width)),
               (LONG)(place.top + FloorDiv((2 * (int64_t)y + 1) * fh, 2 * (int64_t)height))};
}

// The display pixels whose middles lie in the rectangle.
RECT ScaledMode::Out(const RECT& r) const {
  if (!Active()) return r;
  const int64_t fw = place.right - place.left, fh = place.bottom - place.top;
  auto edge = [](int64_t at, int64_t modeSize, int64_t shown) {
    return CeilDiv(2 * at * shown - modeSize, 2 * modeSize);
  };
  return RECT{(LONG)(place.left + edge(r.left, width, fw)), (LONG)(place.top + edge(r.top, height, fh)),
              (LONG)(place.left + edge(r.right, width, fw)), (LONG)(place.top + edge(r.bottom, height, fh))};
}

bool OffersScaled(int width, int height, int displayWidth, int displayHeight) {
  for (const auto& s : kScaledSizes)
    if (s.width == width && s.height == height) return width <= displayWidth && height <= displayHeight;
  return false;
}

void AddScaledModes(std::vector<Backend::Mode>* modes, int displayWidth, int displayHeight, int bits, int refresh) {
  for (const auto& s : kScaledSizes) {
    if (!OffersScaled(s.width, s.height, displayWidth, displayHeight)) continue;
    bool listed = false;
    for (const Backend::Mode& m : *modes) listed |= m.width == s.width && m.height == s.height && m.bits == bits;
    if (!listed) modes->push_back(Backend::Mode{s.width, s.height, bits, refresh});
  }
}

}  // namespace plat
