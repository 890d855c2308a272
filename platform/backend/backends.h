// The two backends.
#pragma once

#include <signal.h>

#include <memory>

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
}  // namespace plat
