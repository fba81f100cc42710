// A fixed workout of the load state over arbitrary bytes, in both modes, for
// fuzzers and smoke tests. It aborts when the reader breaks a promise (a
// count out of range, a value written that was not delivered, unbalanced
// depth); memory errors are left to the sanitizers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/io/block_state.h"

namespace umbrafold::host {

// Both modes, one after the other.
void exerciseLoadState(const uint8_t *data, size_t size);
// One mode.
void exerciseLoadState(IoMode mode, const uint8_t *data, size_t size);

} // namespace umbrafold::host
