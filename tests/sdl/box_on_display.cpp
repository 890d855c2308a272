/*
 * Polls the X display until a message box can be seen on it. Each pass walks the root's direct
 * children, takes the viewable ones with the wanted title and counts pixels of the caption strip's
 * blue in their image. The title alone is not enough, as a window can be up before it is drawn.
 */
#include "sdl/box_on_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

bool Titled(Display* display, Window w, const char* caption) {
  // (The title is UTF-8, which an ASCII caption is too.)
  XTextProperty name{};
  const bool titled = XGetWMName(display, w, &name) && name.value && name.format == 8 &&
                      name.nitems == strlen(caption) && memcmp(name.value, caption, name.nitems) == 0;
  if (name.value) XFree(name.value);
  return titled;
}

bool BoxShown(Display* display, const char* caption) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return false;
  bool shown = false;
  for (unsigned i = 0; i < count && !shown; i++) {
    XWindowAttributes a{};
    // XGetImage fails with an X error on a window that is not viewable, so those are passed over
    // first.
    if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) continue;
    if (!Titled(display, children[i], caption)) continue;
    XImage* image = XGetImage(display, children[i], 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) continue;
    int blue = 0;
    for (int y = 0; y < a.height; y++)
      for (int x = 0; x < a.width; x++) blue += XGetPixel(image, x, y) == 0x3C5A96 ? 1 : 0;
    XDestroyImage(image);
    shown = blue > 2000;
  }
  if (children) XFree(children);
  return shown;
}

}  // namespace

// Looks at least once, even with 0 seconds, then every 50 ms. Also false when no display opens.
bool WaitForBoxOnTheDisplay(const char* caption, int seconds) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool shown = false;
  while (!(shown = BoxShown(display, caption)) && std::chrono::steady_clock::now() < end) usleep(50000);
  XCloseDisplay(display);
  return shown;
}
