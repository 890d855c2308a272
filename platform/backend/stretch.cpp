// The scaling of the stretch presenter's picture, for the window and for
// captures alike.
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

}  // namespace plat
