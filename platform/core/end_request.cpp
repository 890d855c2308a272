/*
 * Keeps a running count of end requests and one pending mark, which repeated requests share until
 * served.
 */
#include "platform/internal/end_request.h"

#include <atomic>

namespace plat {
namespace {

std::atomic<int> g_pending{0};
std::atomic<unsigned> g_made{0};
// Without locks, these can be touched even inside a signal handler, where waiting could deadlock.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free);

}  // namespace

void NoteEndRequest() {
  g_made.fetch_add(1, std::memory_order_relaxed);
  g_pending.store(1, std::memory_order_relaxed);
}

bool EndRequestPending() { return g_pending.load(std::memory_order_relaxed) != 0; }

void EndRequestServed() { g_pending.store(0, std::memory_order_relaxed); }

unsigned EndRequestsMade() { return g_made.load(std::memory_order_relaxed); }

}  // namespace plat
