// The NoiseReduction filter's sum over a centre's neighbours: the light
// factor of every recorded neighbour inside the disc around the centre that
// lies on the centre's surface (a similar shadow strength, a similar normal,
// close to the centre's tangent plane). It has two ways that give the same
// sums bit for bit: one neighbour at a time, and four at a time in the lanes
// of an AVX register, for processors that have them.
#pragma once

#include <cstdint>
#include <optional>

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

// A sum that stands for sumNeighbourLight()'s wherever the filter divides
// by the count, found without testing a neighbour: when every light factor
// in the disc is the same (v, v, v), v zero or a power of two (open ground
// is 1, full shadow 0), and the centre passes its own tests. Then the sum
// of any k accepted neighbours is exactly k v, the count k is at least 1,
// and any colour times k v over k is the colour times v exactly, whichever
// neighbours pass: the result has the sum (v, v, v) and the count 1. None
// where the disc's factors differ, or the centre is not accepted. Four
// compares eight factors at a time, and falls back to One as above.
std::optional<LightSum>
uniformNeighbourLight(const StInfo &st, const NeighbourCentre &c, int radius,
                      const NeighbourTolerances &tol, NeighbourLanes lanes);

} // namespace umbrafold
