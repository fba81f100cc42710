// Four doubles side by side in one AVX register, one per neighbour of a
// group of four, for the NoiseReduction filter's neighbour tests. Each lane
// does the same IEEE operations in the same order as the one-neighbour code
// (AVX has no fused multiply-add, so none can creep in), hence the same
// verdicts. Every function here is built for AVX and may only run where the
// processor has it (widestNeighbourLanes()).
#pragma once

#include "denoise/neighbour_tests.h"

#if UMBRAFOLD_FOUR_LANES
#include <immintrin.h>

// Builds a function for AVX, whatever the rest of the module targets; the
// second form also inlines it wherever it is called, for the small steps
// of the inner loops.
#define UMBRAFOLD_AVX [[gnu::target("avx")]]
#define UMBRAFOLD_AVX_INLINE [[gnu::target("avx"), gnu::always_inline]] inline

namespace umbrafold {

// The x, y and z of four vectors, one vector per lane.
struct Lanes4 {
  __m256d x, y, z;
};

// Two doubles at lo in the low half, two at hi in the high half.
UMBRAFOLD_AVX_INLINE __m256d halvesAt(const double *lo, const double *hi) {
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(lo)),
                              _mm_loadu_pd(hi), 1);
}

// The vectors at v[0] .. v[3], one per lane: six 16-byte loads, regrouped by
// component.
UMBRAFOLD_AVX_INLINE Lanes4 quadAt(const Vec3 *v) {
  const double *d = &v->x;
  const __m256d xy = halvesAt(d, d + 6);      // x0 y0 | x2 y2
  const __m256d zx = halvesAt(d + 2, d + 8);  // z0 x1 | z2 x3
  const __m256d yz = halvesAt(d + 4, d + 10); // y1 z1 | y3 z3
  return {_mm256_shuffle_pd(xy, zx, 0b1010), _mm256_shuffle_pd(xy, yz, 0b0101),
          _mm256_shuffle_pd(zx, yz, 0b1010)};
}

// One vector in all four lanes.
UMBRAFOLD_AVX_INLINE Lanes4 allLanes(const Vec3 &v) {
  return {_mm256_set1_pd(v.x), _mm256_set1_pd(v.y), _mm256_set1_pd(v.z)};
}

UMBRAFOLD_AVX_INLINE Lanes4 operator-(const Lanes4 &a, const Lanes4 &b) {
  return {_mm256_sub_pd(a.x, b.x), _mm256_sub_pd(a.y, b.y),
          _mm256_sub_pd(a.z, b.z)};
}

// dot(), lane by lane, summed in the same order.
UMBRAFOLD_AVX_INLINE __m256d dotLanes(const Lanes4 &a, const Lanes4 &b) {
  return _mm256_add_pd(
      _mm256_add_pd(_mm256_mul_pd(a.x, b.x), _mm256_mul_pd(a.y, b.y)),
      _mm256_mul_pd(a.z, b.z));
}

// Four floats at f[0] .. f[3], widened to doubles.
UMBRAFOLD_AVX_INLINE __m256d widenedQuad(const float *f) {
  return _mm256_cvtps_pd(_mm_loadu_ps(f));
}

// All ones in the lanes where a <= b, and where a >= b; none where either is
// not a number, as in the scalar comparisons.
UMBRAFOLD_AVX_INLINE __m256d lanesAtMost(__m256d a, __m256d b) {
  return _mm256_cmp_pd(a, b, _CMP_LE_OQ);
}
UMBRAFOLD_AVX_INLINE __m256d lanesAtLeast(__m256d a, __m256d b) {
  return _mm256_cmp_pd(a, b, _CMP_GE_OQ);
}
// The lanes a mask holds, as bits: bit 0 for the first lane.
UMBRAFOLD_AVX_INLINE int laneBits(__m256d mask) {
  return _mm256_movemask_pd(mask);
}

} // namespace umbrafold
#endif
