// The sdl backend's watch over its display connection (sdl_display.cpp).
#pragma once

#include <SDL_rect.h>

struct SDL_Window;

namespace plat {

// From the window's creation on, a display that goes away no longer ends the
// process: DisplayLost says so instead, and nothing may be drawn any more.
void WatchDisplayConnection(SDL_Window* window);
bool DisplayLost();

// Sets the window's plain X11 name (WM_NAME) to the UTF-8 title as a
// property of type UTF8_STRING, beside the _NET_WM_NAME that SDL sets: SDL
// writes it as a Latin-1 STRING holding the UTF-8 bytes, which tools that
// read WM_NAME show garbled. Nothing outside X11.
void SetPlainWindowName(SDL_Window* window, const char* titleUtf8);

// A full-screen window is put over its monitor by the desktop's window
// manager; with none, this puts it there itself (over the monitor's
// rectangle, above the other windows) and is true. False where a window
// manager looks after it, and outside X11.
bool CoverDisplayWithoutWindowManager(SDL_Window* window, const SDL_Rect& monitor);

// Where a compositor answers the window's changes of state (Wayland's),
// waits until it has taken the last one in and SDL has heard its answer, so
// that the next change does not cross it. Nothing elsewhere.
void SettleWithCompositor(SDL_Window* window);

// Before SDL's video start: why no display can be looked for, or null when
// one can. Without a driver asked for by name (SDL_VIDEODRIVER), SDL looks
// for an X display by DISPLAY and for a Wayland one by WAYLAND_DISPLAY, whose
// name (wayland-0 when unset) is a socket in XDG_RUNTIME_DIR unless it is a
// path; the Wayland client library complains on the standard error when it
// cannot even look.
const char* NoDisplayToLookFor();

// After SDL's video start: the name of the video driver SDL took when it
// shows nothing a person can see (its off-screen or dummy driver, which SDL
// falls back to without a display) and nobody asked for it by name
// (SDL_VIDEODRIVER); null when the window will be seen.
const char* UnseenVideoDriver();

}  // namespace plat
