// The one-neighbour way of summing the NoiseReduction filter's neighbours,
// and the choice between it and the four-lane way.
#include "denoise/neighbour_sum.h"

#include "denoise/neighbour_tests.h"

#include <bit>

namespace umbrafold {

namespace {

LightSum sumNeighbourLightOne(const StInfo &st, const NeighbourCentre &c,
                              int radius, const NeighbourTolerances &tol) {
  const NeighbourTests tests(st, c, tol);
  double sumR = 0.0, sumG = 0.0, sumB = 0.0;
  int64_t count = 0;
  DiscRows rows(st, c, radius);
  for (DiscRow row; rows.next(row);) {
    for (int col = row.first; col <= row.last; ++col) {
      const int n = st.index(col, row.row);
      if (tests.accepts(n, col - c.x, row.dy)) {
        sumR += tests.lights[n].r;
        sumG += tests.lights[n].g;
        sumB += tests.lights[n].b;
        ++count;
      }
    }
  }
  return {Vec3{sumR, sumG, sumB}, count};
}

// Whether a light factor is zero or a power of two: k copies of it then add
// up to k times it exactly, and a product with it and a count below 2^29 is
// exact in doubles. Infinities, NaN and subnormals do not count.
bool zeroOrPowerOfTwo(float value) {
  constexpr uint32_t kMantissa = 0x007fffff, kExponent = 0x7f800000;
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  return (bits & kMantissa) == 0 && (bits & kExponent) != kExponent;
}

// Larger discs could hold 2^29 neighbours, past what the exact products
// above allow.
constexpr int kMaxUniformRadius = 8192;

bool discLightIsOne(const StInfo &st, const NeighbourCentre &c, int radius,
                    float value) {
  DiscRows rows(st, c, radius);
  for (DiscRow row; rows.next(row);)
    if (!allEqual(rowLights(st, row), value))
      return false;
  return true;
}

// Whether the caller asked for four lanes and this processor has them.
[[maybe_unused]] bool fourLanes(NeighbourLanes lanes) {
  return UMBRAFOLD_FOUR_LANES && lanes == NeighbourLanes::Four &&
         widestNeighbourLanes() == NeighbourLanes::Four;
}

// Whether every float of the disc's light factors equals value (either
// zero for a zero: any mix of them sums to +0.0).
bool discLightIs(const StInfo &st, const NeighbourCentre &c, int radius,
                 float value, NeighbourLanes lanes) {
#if UMBRAFOLD_FOUR_LANES
  if (fourLanes(lanes))
    return discLightIsFour(st, c, radius, value);
#endif
  return discLightIsOne(st, c, radius, value);
}

} // namespace

std::optional<LightSum>
uniformNeighbourLight(const StInfo &st, const NeighbourCentre &c, int radius,
                      const NeighbourTolerances &tol, NeighbourLanes lanes) {
  const float value = st.buff7[c.index].r;
  // Cheapest first: the disc's factors are read last.
  if (radius > kMaxUniformRadius || !zeroOrPowerOfTwo(value) ||
      !NeighbourTests(st, c, tol).accepts(c.index, 0, 0) ||
      !discLightIs(st, c, radius, value, lanes))
    return std::nullopt;
  // As the sums start: +0.0 plus a -0.0 is +0.0.
  const double v = 0.0 + double(value);
  return LightSum{Vec3{v, v, v}, 1};
}

NeighbourLanes widestNeighbourLanes() {
#if UMBRAFOLD_FOUR_LANES
  if (__builtin_cpu_supports("avx"))
    return NeighbourLanes::Four;
#endif
  return NeighbourLanes::One;
}

LightSum sumNeighbourLight(const StInfo &st, const NeighbourCentre &c,
                           int radius, const NeighbourTolerances &tol,
                           NeighbourLanes lanes) {
#if UMBRAFOLD_FOUR_LANES
  if (fourLanes(lanes) && st.width >= 4)
    return sumNeighbourLightFour(st, c, radius, tol);
#endif
  return sumNeighbourLightOne(st, c, radius, tol);
}

} // namespace umbrafold
