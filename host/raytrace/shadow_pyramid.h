// The region a point's shadow rays towards a light's square can find a
// surface in: the pyramid from the point to the square, cut just short of
// the point where rays ignore hits, as a convex body of eight corners. A
// triangle that provably misses it cannot block any of those rays.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>

#include "host/scene/vec_math.h"

namespace umbrafold::host {

class ShadowPyramid {
public:
  // origin: the rays' start; corners: the square's corners in order around
  // it, or with endless the directions towards them (the pyramid then
  // reaches reach from origin, beyond which no surface lies; reach is read
  // only then). Rays report
  // no hit nearer than startOffset. Empty when no body holding every ray
  // can be made (corners behind the origin, or not numbers).
  static std::optional<ShadowPyramid> make(const Vec3 &origin,
                                           const std::array<Vec3, 4> &corners,
                                           bool endless, double startOffset,
                                           double reach);

  // A body holding every pyramid from origins[i] to its square corners[i]
  // (with endless, the directions towards it; the body then reaches reach
  // from its apex): a pyramid from an apex set back behind the origins
  // along the way to the light, its sides as wide as the widest origin or
  // corner needs, cut square to its axis where the nearest origin lies.
  // For points close together (a block of neighbouring pixels) it is
  // little wider than one of them. It holds the origins themselves, so
  // surfaces they lie on must be passed over by the caller.
  // Empty when none can be made.
  static std::optional<ShadowPyramid>
  enclosing(std::span<const Vec3> origins,
            std::span<const std::array<Vec3, 4>> corners, bool endless,
            const std::function<double(const Vec3 &apex)> &reach);

  // False only when the triangle lies clearly outside the body (by a margin
  // above the rounding of the ray tracer's single-precision geometry).
  bool mayOverlap(const Vec3 &a, const Vec3 &b, const Vec3 &c) const;

  // False only when the box lo .. hi lies clearly outside the body (by one
  // of its faces alone: a quick, looser test).
  bool mayOverlapBox(const Vec3 &lo, const Vec3 &hi) const;

private:
  // make's body, cut at cut along the axis (negative: as make cuts it).
  static std::optional<ShadowPyramid> build(const Vec3 &origin,
                                            const std::array<Vec3, 4> &corners,
                                            bool endless, double reach,
                                            double startOffset, double cut);

  std::array<Vec3, 8> points_{};      // near ring 0..3, far ring 4..7
  std::array<Vec3, 6> faces_{};       // outward normals: four sides, near, far
  std::array<double, 6> faceReach_{}; // the body's farthest along each
  std::array<Vec3, 8> edges_{};       // four lateral, four of the rings
  double margin_ = 0;
};

} // namespace umbrafold::host
