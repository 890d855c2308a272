/*
 * Writes event lines to one log file that all threads share under g_logMutex, opened at first use
 * with the name from Settings() unless OpenLog chose one before.
 */
#include "platform/internal/log.h"

#include <cstdio>
#include <mutex>

#include "platform/internal/env.h"

namespace plat {
namespace {

std::mutex g_logMutex;
FILE* g_log = nullptr;
bool g_logOpened = false;

void OpenLocked(const std::string& name) {
  if (g_log) fclose(g_log);
  g_log = name.empty() ? nullptr : fopen(name.c_str(), "w");
  // Set even when the name is empty or fopen fails, so later events do not try to open it again.
  g_logOpened = true;
}

}  // namespace

void OpenLog(const std::string& fileName) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  OpenLocked(fileName);
}

void LogEvent(std::string_view line) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (!g_logOpened) OpenLocked(Settings().logFile);
  if (!g_log) return;
  fwrite(line.data(), 1, line.size(), g_log);
  fputc('\n', g_log);
  fflush(g_log);
}

bool LogEnabled() {
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (!g_logOpened) OpenLocked(Settings().logFile);
  return g_log != nullptr;
}

std::string EscapeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\r') {
      out += "\\n";
      // CR LF counts as one break, so the pair yields a single escaped line break.
      if (i + 1 < text.size() && text[i + 1] == '\n') i++;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace plat
