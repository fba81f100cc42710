/*
 * Counts rays in a plain per-thread variable and adds it to an atomic total as the thread ends.
 */
#include "host/render/ray_statistics.h"

#include <atomic>

namespace umbrafold::host {
namespace {

std::atomic<uint64_t> endedThreadRays{0};

struct ThreadRays {
  uint64_t count = 0;
  ~ThreadRays() { endedThreadRays.fetch_add(count, std::memory_order_relaxed); }
};

thread_local ThreadRays threadRays;

} // namespace

void countModuleRay() { ++threadRays.count; }

uint64_t &threadModuleRays() { return threadRays.count; }

// Rays of threads still running, the caller's included, are not in this total.
uint64_t moduleRaysOfEndedThreads() {
  return endedThreadRays.load(std::memory_order_relaxed);
}

} // namespace umbrafold::host
