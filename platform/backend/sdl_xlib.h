// The sdl backend's way to the X display under SDL's window, for the files
// that speak to X themselves (sdl_display.cpp, sdl_focus.cpp): the rest of
// the backend stays clear of Xlib's names.
#pragma once

#include <X11/Xlib.h>

struct SDL_Window;

namespace plat {

// A function of the Xlib that SDL loaded (the program is not linked with
// it); null when it loaded none.
void* XlibFunction(const char* name);

// The window's X connection and X window; false outside X11 or once the
// display is gone.
bool X11Window(SDL_Window* window, Display** display, Window* xwindow);

}  // namespace plat
