// How the module's ray functions take a ray's direction: a unit direction
// as it is, any other normalised, and one without a direction (zero, or
// not finite) refused.
#pragma once

#include <cmath>

#include "host/scene/vec_math.h"
#include "hostapi/types.h"

namespace umbrafold::host {

// Whether a direction is unit length already, as callers mostly pass them:
// those are cast as they are, saving a square root and a division on every
// shadow ray.
[[gnu::always_inline]] inline bool isUnit(const Vec3 &v) {
  return std::fabs(dot(v, v) - 1.0) <= 1e-12;
}

// The unit direction of a request, into dir; false when it has none (zero,
// or not finite). A unit direction takes one test.
[[gnu::always_inline]] inline bool unitDirection(const LWDVector direction,
                                                 Vec3 &dir) {
  dir = {direction[0], direction[1], direction[2]};
  if (isUnit(dir))
    return true;
  dir = normalized(dir);
  return std::isfinite(dir.x + dir.y + dir.z) && dot(dir, dir) > 0;
}

} // namespace umbrafold::host
