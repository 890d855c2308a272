// The two backends.
#pragma once

#include <signal.h>

#include <memory>
#include <vector>

#include "platform/internal/backend.h"

struct SDL_Surface;

namespace plat {
std::unique_ptr<Backend> CreateSdlBackend();
std::unique_ptr<Backend> CreateHeadlessBackend();

// The system's requests to end (SIGTERM, SIGINT, SIGHUP) are caught from the
// platform's start on; one the process already handles itself (a fuzzer or
// another host the platform runs inside) is given back to its handler, and
// one it ignores (started under "nohup") stays ignored, also after a library
// changed it.
struct EndSignals {
  struct sigaction before[3];
};
EndSignals NoteEndSignals();
void CatchEndSignals(const EndSignals& noted);
// Called by each backend's Pump: after such a request the session ends for
// the program (its main window is destroyed without a question).
void EndSessionOnRequest(EventSink* sink);
// The same request made by the backend itself (the display went away).
void RequestSessionEnd();

// StretchPicture onto a surface of SDL's, in its own pixel format.
void StretchOnto(const Surface& picture, SDL_Surface* out, const RECT& to, bool linear);

// A display mode that the display cannot take itself, shown as a monitor set
// to it shows it: the mode's whole picture scaled to fill the display with
// its aspect kept, centred between black bars. Points go both ways: a point
// of the display into the mode (held inside its pixels, as a pointer cannot
// leave a monitor's picture), a point of the mode out to the display pixel
// under its middle, so that a point taken out comes in again the same.
struct ScaledMode {
  int width = 0, height = 0;  // the mode; 0 when none is scaled
  RECT place{};               // where its picture lies on the display
  static ScaledMode Fit(int width, int height, int displayWidth, int displayHeight);
  bool Active() const { return width > 0 && height > 0; }
  POINT In(int x, int y) const;
  POINT Out(int x, int y) const;
  RECT Out(const RECT& r) const;  // the display pixels that show all of r
};
// Whether a mode of that size is offered scaled on a display of that size,
// and the modes offered so added to what the display lists (each once, at
// the given depth and refresh rate).
bool OffersScaled(int width, int height, int displayWidth, int displayHeight);
void AddScaledModes(std::vector<Backend::Mode>* modes, int displayWidth, int displayHeight, int bits, int refresh);
}  // namespace plat
