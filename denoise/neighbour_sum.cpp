// The one-neighbour way of summing the NoiseReduction filter's neighbours,
// and the choice between it and the four-lane way.
#include "denoise/neighbour_sum.h"

#include "denoise/neighbour_tests.h"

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

} // namespace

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
  if (lanes == NeighbourLanes::Four && st.width >= 4 &&
      widestNeighbourLanes() == NeighbourLanes::Four)
    return sumNeighbourLightFour(st, c, radius, tol);
#else
  (void)lanes;
#endif
  return sumNeighbourLightOne(st, c, radius, tol);
}

} // namespace umbrafold
