// The sdl backend's questions to the X display about the focus, the pointer
// and the desktop. They go through the Xlib that SDL loaded (the program is
// not linked with it), on the connection of the window.
#include "platform/backend/sdl_focus.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include "platform/backend/sdl_display.h"
#include "platform/backend/sdl_xlib.h"

namespace plat {
namespace {

// The window a window manager names as its own on `on` (0 when none does).
// A window of that id may be gone: its error comes to this handler instead
// of the one that ends the process.
int g_propertyErrors = 0;
int CountError(Display*, XErrorEvent*) {
  g_propertyErrors++;
  return 0;
}
Window SupportingWindow(Display* display, Window on, Atom check) {
  using GetProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                              unsigned long*, unsigned char**);
  using SetErrorHandler = int (*(*)(int (*)(Display*, XErrorEvent*)))(Display*, XErrorEvent*);
  auto getProperty = reinterpret_cast<GetProperty>(XlibFunction("XGetWindowProperty"));
  auto setErrorHandler = reinterpret_cast<SetErrorHandler>(XlibFunction("XSetErrorHandler"));
  auto sync = reinterpret_cast<int (*)(Display*, Bool)>(XlibFunction("XSync"));
  auto xfree = reinterpret_cast<int (*)(void*)>(XlibFunction("XFree"));
  if (!getProperty || !setErrorHandler || !sync || !xfree) return 0;
  sync(display, False);  // errors of earlier requests are not counted here
  g_propertyErrors = 0;
  auto previous = setErrorHandler(CountError);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int status = getProperty(display, on, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
  sync(display, False);
  setErrorHandler(previous);
  Window named = 0;
  if (status == Success && g_propertyErrors == 0 && type == XA_WINDOW && format == 32 && count == 1 && data)
    named = (Window) * reinterpret_cast<unsigned long*>(data);
  if (data) xfree(data);
  return named;
}

}  // namespace

unsigned HeldPointerButtons(SDL_Window* window) {
  Display* display;
  Window xwindow;
  if (!X11Window(window, &display, &xwindow)) return 0;
  using QueryPointer = Bool (*)(Display*, Window, Window*, Window*, int*, int*, int*, int*, unsigned int*);
  auto query = reinterpret_cast<QueryPointer>(XlibFunction("XQueryPointer"));
  if (!query) return 0;
  Window root, child;
  int rootX, rootY, x, y;
  unsigned int mask = 0;
  // (False only when the pointer is on another screen: the mask holds.)
  query(display, xwindow, &root, &child, &rootX, &rootY, &x, &y, &mask);
  return ((mask & Button1Mask) ? 1u : 0u) | ((mask & Button3Mask) ? 2u : 0u) | ((mask & Button2Mask) ? 4u : 0u);
}

bool WindowManagerRuns(SDL_Window* window) {
  Display* display;
  Window xwindow;
  if (!X11Window(window, &display, &xwindow)) return true;
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  auto intern = reinterpret_cast<InternAtom>(XlibFunction("XInternAtom"));
  auto rootOf = reinterpret_cast<Window (*)(Display*, int)>(XlibFunction("XRootWindow"));
  auto screen = reinterpret_cast<int (*)(Display*)>(XlibFunction("XDefaultScreen"));
  if (!intern || !rootOf || !screen) return true;
  Atom check = intern(display, "_NET_SUPPORTING_WM_CHECK", False);
  // The window manager's own window names itself again; one left behind by
  // a window manager that has ended is gone or names nothing.
  Window wm = SupportingWindow(display, rootOf(display, screen(display)), check);
  return wm != 0 && SupportingWindow(display, wm, check) == wm;
}

bool KeyboardGrabbedAway(const SDL_SysWMmsg* msg, SDL_Window* window) {
  if (!msg || msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& e = msg->msg.x11.event;
  if (e.type != FocusOut || e.xfocus.mode != NotifyGrab) return false;
  Display* display;
  Window xwindow;
  return X11Window(window, &display, &xwindow) && e.xfocus.window == xwindow;
}

}  // namespace plat
