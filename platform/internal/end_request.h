// The system's requests to end the program (SIGTERM, SIGINT, SIGHUP, or the
// display gone): noted where they come from, served by the backend's next
// pump, and seen by the waits of the platform that must not outlast them.
#pragma once

namespace plat {

// Notes a request; safe in a signal handler.
void NoteEndRequest();
// Whether a request waits to be served, and the pump's note that it was.
bool EndRequestPending();
void EndRequestServed();
// How many requests were made since the start.
unsigned EndRequestsMade();

}  // namespace plat
