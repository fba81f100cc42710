// The millisecond tick count that panels time double clicks with: the
// host's own clock when it offers one, else the system's steady clock.
#pragma once

#include <cstdint>

#include "hostapi/panels.h"

namespace umbrafold {

class TickSource {
public:
  // Looks the host's clock up through global (which may be null).
  explicit TickSource(GlobalFunc *global);
  // Milliseconds; wraps around like any 32-bit tick count.
  uint32_t now() const;

private:
  const UmbrafoldTickClock *hostClock_ = nullptr;
};

} // namespace umbrafold
