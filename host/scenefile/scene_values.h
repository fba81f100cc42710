// How the scene file stores a double, so that every value reads back bit for
// bit: in binary form its eight IEEE-754 bytes, most significant first; in
// text form a plain number when a float holds it exactly (1, 0.5, 40), else
// a quoted text of its shortest exact decimal form ("0.1"). A hand-written
// plain number reads at float precision.
#pragma once

#include "hostapi/io.h"

namespace umbrafold::host {

void writeNumber(const LWSaveState *save, double value);
// True when a number was read into value.
bool readNumber(const LWLoadState *load, double &value);

} // namespace umbrafold::host
