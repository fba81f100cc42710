// How a read string is handed to the caller's buffer.
#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

namespace umbrafold::host {

// Copies at most max - 1 bytes of s and a terminator into buf; returns the
// bytes stored, terminator included (0 when buf cannot hold a terminator).
inline int copyTruncated(std::string_view s, char *buf, int max) {
  if (!buf || max <= 0)
    return 0;
  size_t stored = std::min(s.size(), static_cast<size_t>(max) - 1);
  std::memcpy(buf, s.data(), stored);
  buf[stored] = '\0';
  return static_cast<int>(stored) + 1;
}

} // namespace umbrafold::host
