// Big-endian byte order of the binary block format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace umbrafold::host {

// Appends the low `bytes` bytes of value, most significant first.
inline void appendBigEndian(std::vector<uint8_t> &out, uint32_t value,
                            int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
    out.push_back(static_cast<uint8_t>(value >> shift));
}

inline void storeBigEndian32(uint8_t *at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

inline uint32_t loadBigEndian(const uint8_t *at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value = (value << 8) | at[i];
  return value;
}

} // namespace umbrafold::host
