// Ambient and half occlusion at a spot: how much of the hemisphere around
// the normal is closed, sampled with rays in rings of equal solid angle.
#pragma once

#include <cstdint>

#include "hostapi/access.h"
#include "module/vec3.h"

namespace umbrafold {

// The next number of the module-wide generator, in [0, 1): state = state x
// 1566083941 + 1 (mod 2^32), stored back with an atomic exchange. Threads
// share the state; two of them may draw the same number.
double nextRandom();
// Sets the generator's state (tests and benchmarks, never during a frame).
void seedRandom(uint32_t state);

// The occluded fraction of the hemisphere around N at P, from 0 (open) to
// 1 (closed): rings x sectors rays, one per cell, jittered inside it; a ray
// that hits anything at a positive distance counts. With half set, every
// direction below the world's horizontal plane through P counts as closed
// without a ray. 0 without mp's rayCast, or for no cells.
double sampleOcclusion(const LWMicropol &mp, const Vec3 &P, const Vec3 &N,
                       int rings, int sectors, bool half);

} // namespace umbrafold
