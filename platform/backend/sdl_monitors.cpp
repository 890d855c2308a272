// The monitors of the sdl backend's display. On X11 they are asked of the X
// server (RandR's monitors) through the libraries SDL loaded, on the
// connection of the window; the program is linked with neither.
#include "platform/backend/sdl_monitors.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <dlfcn.h>

#include <algorithm>

#include "platform/backend/sdl_xlib.h"

namespace plat {
namespace {

void* XrandrFunction(const char* name) {
  static void* xrandr = dlopen("libXrandr.so.2", RTLD_LAZY | RTLD_NOLOAD);
  return xrandr ? dlsym(xrandr, name) : nullptr;
}

Window RootOf(Display* display) {
  auto rootOf = reinterpret_cast<Window (*)(Display*, int)>(XlibFunction("XRootWindow"));
  auto screen = reinterpret_cast<int (*)(Display*)>(XlibFunction("XDefaultScreen"));
  return rootOf && screen ? rootOf(display, screen(display)) : 0;
}

int g_randrEvents = -1;  // the first event code of RandR on the window's connection
Window g_root = 0;       // the root window of the window's screen

std::vector<SDL_Rect> ServerMonitors(SDL_Window* window) {
  std::vector<SDL_Rect> out;
  Display* display;
  Window xwindow;
  if (!X11Window(window, &display, &xwindow)) return out;
  using GetMonitors = XRRMonitorInfo* (*)(Display*, Window, Bool, int*);
  auto getMonitors = reinterpret_cast<GetMonitors>(XrandrFunction("XRRGetMonitors"));
  auto freeMonitors = reinterpret_cast<void (*)(XRRMonitorInfo*)>(XrandrFunction("XRRFreeMonitors"));
  const Window root = RootOf(display);
  if (!getMonitors || !freeMonitors || !root || g_randrEvents < 0) return out;
  int count = 0;
  XRRMonitorInfo* monitors = getMonitors(display, root, True, &count);
  if (!monitors) return out;
  for (int i = 0; i < count; i++) {
    const XRRMonitorInfo& m = monitors[i];
    if (m.width <= 0 || m.height <= 0) continue;
    const SDL_Rect r{m.x, m.y, m.width, m.height};
    if (m.primary) out.insert(out.begin(), r);
    else out.push_back(r);
  }
  freeMonitors(monitors);
  return out;
}

}  // namespace

std::vector<SDL_Rect> DisplayMonitors(SDL_Window* window) {
  std::vector<SDL_Rect> out = ServerMonitors(window);
  if (!out.empty()) return out;
  for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; i++) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0 && r.w > 0 && r.h > 0) out.push_back(r);
  }
  return out;
}

void WatchMonitors(SDL_Window* window) {
  Display* display;
  Window xwindow;
  if (!X11Window(window, &display, &xwindow)) return;
  using QueryExtension = Bool (*)(Display*, int*, int*);
  using GetAttributes = Status (*)(Display*, Window, XWindowAttributes*);
  auto query = reinterpret_cast<QueryExtension>(XrandrFunction("XRRQueryExtension"));
  auto select = reinterpret_cast<void (*)(Display*, Window, int)>(XrandrFunction("XRRSelectInput"));
  auto attributes = reinterpret_cast<GetAttributes>(XlibFunction("XGetWindowAttributes"));
  auto selectCore = reinterpret_cast<int (*)(Display*, Window, long)>(XlibFunction("XSelectInput"));
  const Window root = RootOf(display);
  int events = 0, errors = 0;
  if (!query || !select || !attributes || !selectCore || !root || !query(display, &events, &errors)) return;
  g_randrEvents = events;
  g_root = root;
  // The screen's new size comes as the root window's own change, beside
  // what SDL asks of the root window itself; the monitors' changes as
  // RandR's notes (SDL asks for the outputs' on the same connection: they
  // stay asked).
  XWindowAttributes a;
  if (attributes(display, root, &a)) selectCore(display, root, a.your_event_mask | StructureNotifyMask);
  select(display, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
}

bool MonitorsChanged(const SDL_SysWMmsg* msg) {
  if (!msg || msg->subsystem != SDL_SYSWM_X11 || g_randrEvents < 0) return false;
  const XEvent& e = msg->msg.x11.event;
  if (e.type == ConfigureNotify) return e.xconfigure.window == e.xconfigure.event && !e.xconfigure.override_redirect &&
                                        e.xconfigure.window == g_root;
  return e.type == g_randrEvents + RRScreenChangeNotify || e.type == g_randrEvents + RRNotify;
}

bool PlacedByTheProgram(SDL_Window* window) {
  Display* display;
  Window xwindow;
  return X11Window(window, &display, &xwindow);
}

SDL_Rect MonitorOf(const std::vector<SDL_Rect>& monitors, const SDL_Rect& window) {
  if (monitors.empty()) return SDL_Rect{0, 0, 0, 0};
  const SDL_Point middle{window.x + window.w / 2, window.y + window.h / 2};
  for (const SDL_Rect& m : monitors)
    if (SDL_PointInRect(&middle, &m)) return m;
  const SDL_Rect* best = &monitors.front();
  long bestArea = 0;
  for (const SDL_Rect& m : monitors) {
    SDL_Rect common;
    const long area = SDL_IntersectRect(&m, &window, &common) ? (long)common.w * common.h : 0;
    if (area > bestArea) {
      best = &m;
      bestArea = area;
    }
  }
  return *best;
}

}  // namespace plat
