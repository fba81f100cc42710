// The NoiseReduction filter's sum over a centre's neighbours: the light
// factor of every recorded neighbour inside the disc around the centre that
// lies on the centre's surface (a similar shadow strength, a similar normal,
// close to the centre's tangent plane). It has two ways that give the same
// sums bit for bit: one neighbour at a time, and four at a time in the lanes
// of an AVX register, for processors that have them.
#pragma once

#include <cstdint>

#include "module/render_memory.h"
#include "module/vec3.h"

namespace umbrafold {

// What the neighbours are compared with.
struct NeighbourCentre {
  int x, y, index;
  Vec3 position;
  Vec3 normal; // as stored, not normalised
  float strength;
};

struct NeighbourTolerances {
  double normal;
  double slope;
};

struct LightSum {
  Vec3 sum;
  int64_t count = 0;
};

// How many neighbours are tested at once.
enum class NeighbourLanes { One, Four };

// Four where this build and this processor can test four at once, else One.
NeighbourLanes widestNeighbourLanes();

// Sums the light factor of every accepted neighbour within radius (at least
// 1) of the centre, the window cut to the record, in row order. Reads the
// buffers only. Four falls back to One where it cannot be had.
LightSum sumNeighbourLight(const StInfo &st, const NeighbourCentre &c,
                           int radius, const NeighbourTolerances &tol,
                           NeighbourLanes lanes);

} // namespace umbrafold
