/*
 * Estimates occlusion by casting one jittered ray through each cell of a ring and sector grid over
 * the hemisphere, then dividing the hits by the cells. The jitter comes from a single generator
 * state shared by all threads.
 */
#include "params/occlusion.h"

#include <atomic>
#include <cmath>

namespace umbrafold {

namespace {

constexpr uint32_t kRandomMultiplier = 1566083941u;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kTwoTo32 = 4294967296.0;

std::atomic<uint32_t> randomState{1};

} // namespace

double nextRandom() {
  // Unsigned arithmetic wraps at 2^32; from state 1 the next state is 1566083942, returned as
  // about 0.3646.
  const uint32_t state =
      randomState.load(std::memory_order_relaxed) * kRandomMultiplier + 1u;
  randomState.exchange(state, std::memory_order_relaxed);
  return double(state) / kTwoTo32;
}

void seedRandom(uint32_t state) { randomState.store(state); }

double sampleOcclusion(const LWMicropol &mp, const Vec3 &P, const Vec3 &N,
                       int rings, int sectors, bool half) {
  if (!mp.rayCast || rings <= 0 || sectors <= 0)
    return 0.0;
  const Vec3 n = normalized(N);
  const Vec3 up{0, 1, 0}, side{1, 0, 0};
  // Takes the axis less aligned with n, since a parallel one would make the cross product zero.
  const Vec3 a = std::fabs(dot(up, n)) < std::fabs(dot(side, n)) ? up : side;
  const Vec3 t = normalized(cross(n, a));
  const Vec3 s = normalized(cross(n, t));
  LWDVector origin;
  P.store(origin);
  int hits = 0;
  for (int i = 0; i < rings; ++i) {
    // Equal steps in cosine give rings of equal solid angle: two rings meet at 60 degrees, not 45.
    const double theta0 = std::acos(1.0 - double(i) / rings);
    const double theta1 = std::acos(1.0 - double(i + 1) / rings);
    for (int j = 0; j < sectors; ++j) {
      const double theta = theta1 - nextRandom() * (theta1 - theta0);
      const double phi = (j + nextRandom()) * kTwoPi / sectors;
      const Vec3 dir =
          n * std::cos(theta) +
          std::sin(theta) * (t * std::cos(phi) + s * std::sin(phi));
      if (half && dir.y < 0) {
        ++hits;
        continue;
      }
      LWDVector direction;
      dir.store(direction);
      if (mp.rayCast(origin, direction) > 0)
        ++hits;
    }
  }
  return double(hits) / (double(rings) * sectors);
}

} // namespace umbrafold
