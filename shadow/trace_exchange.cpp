/*
 * Holds one colour per recursion level, with the bounds checked here so that callers may pass a
 * level such as -1.
 */
#include "shadow/trace_exchange.h"

#include <algorithm>

namespace umbrafold {

// The clamped member sizes the array: a count of 2000 gives levels 0 to 1023.
TraceExchange::TraceExchange(int count)
    : levelCount(std::clamp(count, 0, kMaxLevelCount)) {
  // make_unique value-initialises: every colour starts at (0, 0, 0).
  levelColours = std::make_unique<Vec3[]>(static_cast<size_t>(levelCount));
  std::fill(std::begin(groupEtas), std::end(groupEtas), 1.0);
}

bool TraceExchange::writeLevel(int level, const Vec3 &colour) {
  if (level < 0 || level >= levelCount)
    return false;
  levelColours[level] = colour;
  return true;
}

Vec3 TraceExchange::readLevel(int level) const {
  // Black makes a transmission product fully opaque.
  if (level < 0 || level >= levelCount)
    return Vec3{};
  return levelColours[level];
}

} // namespace umbrafold
