// The monitors of the sdl backend's display (sdl_monitors.cpp): where each
// lies, and the display's word that they changed. SDL reads its displays
// once, at its start, and knows nothing of monitors that are parts of one
// X screen; the program's desktop is the monitor its window is on.
#pragma once

#include <SDL.h>

#include <vector>

namespace plat {

// The monitors in the display's coordinates, the primary one first: on X11
// those the X server names (each output in use, or parts of one screen
// named as monitors), read afresh; elsewhere, and where the server names
// none, SDL's displays.
std::vector<SDL_Rect> DisplayMonitors(SDL_Window* window);

// From the window's creation on, the X server tells of changes of its
// monitors; MonitorsChanged says whether a system event of SDL is such news.
void WatchMonitors(SDL_Window* window);
bool MonitorsChanged(const SDL_SysWMmsg* msg);

// Whether the display lets the program place the window and says where it
// is (X11 does; a Wayland compositor places its windows itself).
bool PlacedByTheProgram(SDL_Window* window);

// The monitor of a window's rectangle: the one that holds its middle, else
// the one it overlaps most, else the first. None (all zero) without monitors.
SDL_Rect MonitorOf(const std::vector<SDL_Rect>& monitors, const SDL_Rect& window);

}  // namespace plat
