// The two backends.
#pragma once

#include <memory>

#include "platform/internal/backend.h"

namespace plat {
std::unique_ptr<Backend> CreateSdlBackend();
std::unique_ptr<Backend> CreateHeadlessBackend();

// The system's requests to end (SIGTERM, SIGINT, SIGHUP) are caught from the
// platform's start on.
void CatchEndSignals();
// Called by each backend's Pump: after such a request the session ends for
// the program (its main window is destroyed without a question).
void EndSessionOnRequest(EventSink* sink);
}  // namespace plat
