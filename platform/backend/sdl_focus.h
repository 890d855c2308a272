// What the sdl backend asks the X display itself about the focus, the
// pointer and the desktop (sdl_focus.cpp): what SDL does not say. Outside
// X11 each answers what a desktop with a window manager would.
#pragma once

#include <SDL.h>

namespace plat {

// The pointer buttons held now: bit 0 left, 1 right, 2 middle.
unsigned HeldPointerButtons(SDL_Window* window);

// Whether a window manager runs on the window's display: one that names
// itself on the root window (_NET_SUPPORTING_WM_CHECK), as they all do.
bool WindowManagerRuns(SDL_Window* window);

// Whether a system event of SDL says that the desktop took the keyboard from
// the window for a moment (a shortcut of its own, such as Alt+F4 or Alt+Tab:
// a grab, while the window keeps the focus).
bool KeyboardGrabbedAway(const SDL_SysWMmsg* msg, SDL_Window* window);

}  // namespace plat
