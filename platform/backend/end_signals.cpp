// The system's requests to end the program: SIGTERM (a logout, a shutdown,
// "kill"), SIGINT (Ctrl+C in the terminal) and SIGHUP (the terminal closed).
// The handler only notes the request; the backend's next pump ends the
// session for the program as the desktop's session end does, so that the
// shutdown runs and writes its files before the system's patience ends.
#include <signal.h>

#include "platform/backend/backends.h"
#include "platform/internal/end_request.h"
#include "platform/internal/log.h"

namespace plat {
namespace {

void OnEndSignal(int) { RequestSessionEnd(); }

constexpr int kEndSignals[3] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

EndSignals NoteEndSignals() {
  EndSignals noted{};
  for (int i = 0; i < 3; i++) sigaction(kEndSignals[i], nullptr, &noted.before[i]);
  return noted;
}

void CatchEndSignals(const EndSignals& noted) {
  struct sigaction sa {};
  sa.sa_handler = OnEndSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; i++) {
    // A signal the process was started with ignored ("nohup") stays ignored.
    const struct sigaction& before = noted.before[i];
    const bool own = !(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_DFL;
    sigaction(kEndSignals[i], own ? &sa : &before, nullptr);
  }
}

void RequestSessionEnd() { NoteEndRequest(); }

void EndSessionOnRequest(EventSink* sink) {
  if (!EndRequestPending()) return;
  // Before the main window exists (or after it is gone) the request waits.
  if (!sink->OnSessionEnd()) return;
  EndRequestServed();
  LogEvent("session end");
}

}  // namespace plat
