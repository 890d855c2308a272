// Starting and stopping the layer: the driver's settings, the clock, the
// event log and the backend.
#include <cstdio>

#include "platform/backend/backends.h"
#include "platform/internal/clock.h"
#include "platform/internal/env.h"
#include "platform/internal/log.h"
#include "platform/user/user_internal.h"

namespace plat {
namespace user {
EventSink* TheSink();
void RegisterBuiltInClasses();
void MarkGuiThread();
}  // namespace user

namespace {
std::unique_ptr<Backend> g_backend;
bool g_started = false;
}  // namespace

Backend& GetBackend() { return *g_backend; }
bool HasBackend() { return g_backend != nullptr; }

bool StartPlatform() {
  if (g_started) return true;
  const DriverSettings& s = Settings();
  clock::UseVirtual(s.driver == Driver::Headless && s.virtualClock);
  clock::MarkMainThread();
  user::MarkGuiThread();
  OpenLog(s.logFile);
  const EndSignals noted = NoteEndSignals();
  g_backend = s.driver == Driver::Headless ? CreateHeadlessBackend() : CreateSdlBackend();
  if (!g_backend->Start(user::TheSink())) {
    g_backend.reset();
    return false;
  }
  // After the backend's start, so that its library's own handlers (which
  // would make them a click on the close box) are replaced.
  CatchEndSignals(noted);
  user::RegisterBuiltInClasses();
  g_started = true;
  return true;
}

void StopPlatform(int exitCode) {
  LogEvent("exit " + std::to_string(exitCode));
  if (g_backend) g_backend->Stop();
  g_backend.reset();
  g_started = false;
}

}  // namespace plat
