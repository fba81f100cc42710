/*
 * Keeps one atomic tick count that moves only when advanceHostTicks is called, and hands modules a
 * static table whose function reads it.
 */
#include "host/panels/tick_clock.h"

#include <atomic>

namespace umbrafold::host {

namespace {
constexpr uint32_t kStartTicks = 1000000;
std::atomic<uint32_t> ticks{kStartTicks};
unsigned int readTicks() { return ticks.load(); }
} // namespace

uint32_t hostTicks() { return ticks.load(); }

// Past 4294967295 the sum wraps round to 0.
void advanceHostTicks(uint32_t milliseconds) { ticks.fetch_add(milliseconds); }

UmbrafoldTickClock &tickClockService() {
  static UmbrafoldTickClock clock{readTicks};
  return clock;
}

} // namespace umbrafold::host
