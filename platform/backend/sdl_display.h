// The sdl backend's watch over its display connection (sdl_display.cpp).
#pragma once

struct SDL_Window;

namespace plat {

// From the window's creation on, a display that goes away no longer ends the
// process: DisplayLost says so instead, and nothing may be drawn any more.
void WatchDisplayConnection(SDL_Window* window);
bool DisplayLost();

}  // namespace plat
