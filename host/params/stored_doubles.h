// Doubles in the host's own plug-in data: each one as two U4 values, the high
// and the low half of its bits, so that values survive save and load exactly
// in both modes.
#pragma once

#include <bit>
#include <cstdint>

#include "hostapi/io.h"

namespace umbrafold::host {

inline void writeDouble(const LWSaveState *s, double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const uint32_t halves[2] = {static_cast<uint32_t>(bits >> 32),
                              static_cast<uint32_t>(bits)};
  s->writeU4(s, halves, 2);
}

// False, with value unchanged, when the state delivers fewer than two halves.
inline bool readDouble(const LWLoadState *l, double &value) {
  uint32_t halves[2] = {0, 0};
  if (l->readU4(l, halves, 2) != 2)
    return false;
  value = std::bit_cast<double>((uint64_t{halves[0]} << 32) | halves[1]);
  return true;
}

} // namespace umbrafold::host
