/*
 * Supplies a 32-bit millisecond count, from a clock looked up once at construction if that has a
 * ticks function, otherwise from the steady clock's low 32 bits.
 */
#include "panels/tick_count.h"

#include <chrono>

namespace umbrafold {

TickSource::TickSource(GlobalFunc *global) {
  if (global)
    hostClock_ = static_cast<const UmbrafoldTickClock *>(
        global(UMBRAFOLD_TICKCLOCK_GLOBAL, GFUSE_TRANSIENT));
}

uint32_t TickSource::now() const {
  if (hostClock_ && hostClock_->ticks)
    return hostClock_->ticks();
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return uint32_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

} // namespace umbrafold
