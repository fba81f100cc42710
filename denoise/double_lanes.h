// Two doubles side by side in one SSE2 register, one per neighbour of a
// pair, for the NoiseReduction filter's neighbour tests. Each lane does the
// same IEEE operations in the same order as the one-neighbour code, so the
// tests give the same verdicts. UMBRAFOLD_DOUBLE_LANES is 0 where SSE2 is
// not there; the filter then tests one neighbour at a time.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#define UMBRAFOLD_DOUBLE_LANES 1
#else
#define UMBRAFOLD_DOUBLE_LANES 0
#endif

#include "module/vec3.h"

#if UMBRAFOLD_DOUBLE_LANES
namespace umbrafold {

// The x, y and z of two vectors, one vector per lane.
struct Lanes3 {
  __m128d x, y, z;
};

// The vectors at v[0] and v[1], one per lane, read as three loads and
// regrouped by component.
inline Lanes3 pairAt(const Vec3 *v) {
  const double *d = &v->x;
  const __m128d first = _mm_loadu_pd(d);      // v0.x v0.y
  const __m128d middle = _mm_loadu_pd(d + 2); // v0.z v1.x
  const __m128d last = _mm_loadu_pd(d + 4);   // v1.y v1.z
  return {_mm_shuffle_pd(first, middle, 0b10),
          _mm_shuffle_pd(first, last, 0b01),
          _mm_shuffle_pd(middle, last, 0b10)};
}

// One vector in both lanes.
inline Lanes3 bothLanes(const Vec3 &v) {
  return {_mm_set1_pd(v.x), _mm_set1_pd(v.y), _mm_set1_pd(v.z)};
}

inline Lanes3 operator-(const Lanes3 &a, const Lanes3 &b) {
  return {_mm_sub_pd(a.x, b.x), _mm_sub_pd(a.y, b.y), _mm_sub_pd(a.z, b.z)};
}

// dot(), lane by lane, summed in the same order.
inline __m128d dotLanes(const Lanes3 &a, const Lanes3 &b) {
  return _mm_add_pd(_mm_add_pd(_mm_mul_pd(a.x, b.x), _mm_mul_pd(a.y, b.y)),
                    _mm_mul_pd(a.z, b.z));
}

// Two floats at f[0] and f[1], widened to doubles.
inline __m128d widenedPair(const float *f) {
  return _mm_cvtps_pd(
      _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(f))));
}

} // namespace umbrafold
#endif
