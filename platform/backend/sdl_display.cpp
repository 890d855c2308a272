// The sdl backend's connection to the display: the X server ending while the
// program runs (the desktop crashed, the remote session dropped) is an error
// of the connection, after which Xlib ends the process at once: its own
// error handler exits, and so does the connection's exit handler after ours.
// Ours say so and return, and the connection's exit handler notes the loss
// and returns; the backend then ends the session as the desktop's logout
// does, so that the shutdown writes its files. Xlib's calls on the dead
// connection do nothing from then on, and the backend makes none.
#include <stdio.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/backend/sdl_display.h"
#include "platform/backend/sdl_focus.h"
#include "platform/backend/sdl_xlib.h"

namespace plat {
namespace {

std::atomic<bool> g_displayLost{false};

int OnConnectionError(Display* display) {
  fprintf(stderr, "kiv: the connection to the display %s is broken\n", display ? DisplayString(display) : "");
  return 0;
}

void OnConnectionLost(Display*, void*) { g_displayLost.store(true, std::memory_order_relaxed); }

}  // namespace

void* XlibFunction(const char* name) {
  static void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  return xlib ? dlsym(xlib, name) : nullptr;
}

bool X11Window(SDL_Window* window, Display** display, Window* xwindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || DisplayLost() || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *xwindow = info.info.x11.window;
  return true;
}

void WatchDisplayConnection(SDL_Window* window) {
  Display* display;
  Window xwindow;
  if (!X11Window(window, &display, &xwindow)) return;
  // Before its version 1.7 Xlib has no exit handler, and a lost display
  // ends the process as it always did.
  using SetExitHandler = void (*)(Display*, void (*)(Display*, void*), void*);
  using SetErrorHandler = int (*(*)(int (*)(Display*)))(Display*);
  auto setExit = reinterpret_cast<SetExitHandler>(XlibFunction("XSetIOErrorExitHandler"));
  auto setError = reinterpret_cast<SetErrorHandler>(XlibFunction("XSetIOErrorHandler"));
  if (setExit && setError) {
    setError(OnConnectionError);
    setExit(display, OnConnectionLost, nullptr);
  }
}

bool DisplayLost() { return g_displayLost.load(std::memory_order_relaxed); }

void SetPlainWindowName(SDL_Window* window, const char* titleUtf8) {
  Display* display;
  Window xwindow;
  if (!X11Window(window, &display, &xwindow)) return;
  using ToProperty = int (*)(Display*, char**, int, XICCEncodingStyle, XTextProperty*);
  using SetName = void (*)(Display*, Window, XTextProperty*);
  auto toProperty = reinterpret_cast<ToProperty>(XlibFunction("Xutf8TextListToTextProperty"));
  auto setName = reinterpret_cast<SetName>(XlibFunction("XSetWMName"));
  auto xfree = reinterpret_cast<int (*)(void*)>(XlibFunction("XFree"));
  auto flush = reinterpret_cast<int (*)(Display*)>(XlibFunction("XFlush"));
  XTextProperty name{};
  char* list[1] = {const_cast<char*>(titleUtf8 ? titleUtf8 : "")};
  if (toProperty && setName && xfree && toProperty(display, list, 1, XUTF8StringStyle, &name) == Success) {
    setName(display, xwindow, &name);
    xfree(name.value);
    // Sent now, as the title itself was: not at the next event read.
    if (flush) flush(display);
  }
}

void SettleWithCompositor(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return;
  static void* client = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
  using Roundtrip = int (*)(struct wl_display*);
  auto roundtrip = reinterpret_cast<Roundtrip>(client ? dlsym(client, "wl_display_roundtrip") : nullptr);
  if (roundtrip && info.info.wl.display) roundtrip(info.info.wl.display);
}

bool CoverDisplayWithoutWindowManager(SDL_Window* window, const SDL_Rect& monitor) {
  Display* display;
  Window xwindow;
  if (!X11Window(window, &display, &xwindow) || WindowManagerRuns(window)) return false;
  auto moveResize =
      reinterpret_cast<int (*)(Display*, Window, int, int, unsigned, unsigned)>(XlibFunction("XMoveResizeWindow"));
  auto raise = reinterpret_cast<int (*)(Display*, Window)>(XlibFunction("XRaiseWindow"));
  auto flush = reinterpret_cast<int (*)(Display*)>(XlibFunction("XFlush"));
  if (!moveResize || !raise || !flush || monitor.w <= 0 || monitor.h <= 0) return false;
  moveResize(display, xwindow, monitor.x, monitor.y, (unsigned)monitor.w, (unsigned)monitor.h);
  raise(display, xwindow);
  flush(display);
  return true;
}

const char* NoDisplayToLookFor() {
  auto set = [](const char* name) {
    const char* v = SDL_getenv(name);
    return v && *v;
  };
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if ((asked && *asked) || set("DISPLAY") || set("WAYLAND_SOCKET")) return nullptr;
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  if ((wayland && wayland[0] == '/') || set("XDG_RUNTIME_DIR")) return nullptr;
  return set("WAYLAND_DISPLAY") ? "DISPLAY is not set, nor XDG_RUNTIME_DIR, the folder of WAYLAND_DISPLAY"
                                : "neither DISPLAY nor WAYLAND_DISPLAY is set";
}

const char* UnseenVideoDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || (SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0)) return nullptr;
  // SDL_VIDEODRIVER may list several drivers, separated by commas.
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  std::string list = asked ? asked : "";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (SDL_strcasecmp(list.substr(start, end - start).c_str(), driver) == 0) return nullptr;
    start = end + 1;
  }
  return driver;
}

}  // namespace plat
