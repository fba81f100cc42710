// The host's global function, as handed to modules.
#pragma once

#include "hostapi/module.h"

namespace umbrafold::host {

// GlobalFunc is a plain C function without context, so there is one for the
// whole process: it answers for the active host (Host::activate), and gives
// null for every name while no host is active. The use flags are ignored.
GlobalFunc *globalFunction();

} // namespace umbrafold::host
