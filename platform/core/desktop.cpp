/*
 * Holds one DesktopInfo under a mutex and hands it out by value, so no reader sees it half
 * replaced.
 */
#include "platform/internal/desktop.h"

#include <mutex>

namespace plat {
namespace {
std::mutex g_mutex;
DesktopInfo g_info;
}  // namespace

DesktopInfo GetDesktopInfo() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_info;
}

void SetDesktopInfo(const DesktopInfo& info) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_info = info;
}

}  // namespace plat
