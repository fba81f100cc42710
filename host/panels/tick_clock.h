// The host's millisecond clock, offered to modules as "Umbrafold Tick
// Clock". Scripted panel sessions run at once, so time passes on it only
// when a script waits: two scripted clicks without a wait between them are
// 0 ms apart, and "wait 500" puts 500 ms between them.
#pragma once

#include <cstdint>

#include "hostapi/panels.h"

namespace umbrafold::host {

// The clock's time, milliseconds. It starts far from 0, as a machine's
// tick count does, so no first click can pair with a click at time 0.
uint32_t hostTicks();
void advanceHostTicks(uint32_t milliseconds);

UmbrafoldTickClock &tickClockService();

} // namespace umbrafold::host
