#include "host/raytrace/shadow_pyramid.h"

#include <algorithm>
#include <cmath>

namespace umbrafold::host {

namespace {

// The body is widened by this share of the magnitudes involved: well above
// the rounding of single-precision triangles and rays (some 6e-8), so that
// no hit the ray tracer reports can lie outside it.
constexpr double kRelativeMargin = 1e-5;

double magnitude(const Vec3 &p) {
  return std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
}

bool finite(const Vec3 &p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The interval of the points' projections onto axis.
template <size_t N>
void project(const std::array<Vec3, N> &points, const Vec3 &axis, double &lo,
             double &hi) {
  lo = hi = dot(points[0], axis);
  for (size_t i = 1; i < N; ++i) {
    const double d = dot(points[i], axis);
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
}

} // namespace

std::optional<ShadowPyramid>
ShadowPyramid::make(const Vec3 &origin, const std::array<Vec3, 4> &corners,
                    bool endless, double startOffset, double reach) {
  std::array<Vec3, 4> dirs;
  Vec3 sum{};
  for (int k = 0; k < 4; ++k) {
    dirs[k] = endless ? corners[k] : corners[k] - origin;
    if (!finite(dirs[k]))
      return std::nullopt;
    sum = sum + dirs[k];
  }
  const double sumLength = length(sum);
  if (!(sumLength > 0))
    return std::nullopt;
  const Vec3 axis = sum * (1.0 / sumLength);
  // Every ray's direction is a mix of the corners' directions, so its angle
  // to the axis is at most the widest corner's.
  double minCosine = 1.0, far = 0.0;
  std::array<double, 4> along{};
  for (int k = 0; k < 4; ++k) {
    const double l = length(dirs[k]);
    along[k] = dot(dirs[k], axis);
    if (!(l > 0) || !(along[k] > 1e-9 * l))
      return std::nullopt; // a corner beside or behind the origin
    minCosine = std::min(minCosine, along[k] / l);
    far = std::max(far, along[k]);
  }
  // A square's corners lie in one plane square to the axis; the far face
  // is where the farthest of them lies (endless: where no surface is left).
  const double farDistance = endless ? reach : far;
  if (!(farDistance > 0) || !std::isfinite(farDistance))
    return std::nullopt;
  // Rays ignore hits nearer than startOffset, so nothing they report lies
  // nearer than startOffset x minCosine along the axis; half that is cut.
  const double nearDistance = 0.5 * startOffset * minCosine;

  ShadowPyramid p;
  double scale = std::max(magnitude(origin), 1.0);
  for (int k = 0; k < 4; ++k) {
    p.points_[k] = origin + dirs[k] * (nearDistance / along[k]);
    p.points_[4 + k] = origin + dirs[k] * (farDistance / along[k]);
    scale = std::max(scale, magnitude(p.points_[4 + k]));
  }
  p.margin_ = kRelativeMargin * scale;
  for (int k = 0; k < 4; ++k) {
    const Vec3 &next = dirs[(k + 1) % 4];
    Vec3 side = cross(dirs[k], next);
    // Outward: away from the opposite corners.
    if (dot(side, dirs[(k + 2) % 4]) > 0)
      side = -side;
    p.faces_[k] = side;
    p.edges_[k] = dirs[k];
    p.edges_[4 + k] = p.points_[4 + (k + 1) % 4] - p.points_[4 + k];
  }
  p.faces_[4] = -axis;
  p.faces_[5] = axis;
  // The sides hold the origin, the near and far faces their rings.
  const double originAlong = dot(origin, axis);
  for (int f = 0; f < 4; ++f)
    p.faceReach_[f] =
        dot(origin, p.faces_[f]) + p.margin_ * length(p.faces_[f]);
  p.faceReach_[4] = -(originAlong + nearDistance) + p.margin_;
  p.faceReach_[5] = originAlong + farDistance + p.margin_;
  return p;
}

bool ShadowPyramid::mayOverlapBox(const Vec3 &lo, const Vec3 &hi) const {
  for (int f = 0; f < 6; ++f) {
    const Vec3 &n = faces_[f];
    // The box's corner least far along the face's normal.
    const double nearest = (n.x > 0 ? lo.x : hi.x) * n.x +
                           (n.y > 0 ? lo.y : hi.y) * n.y +
                           (n.z > 0 ? lo.z : hi.z) * n.z;
    if (nearest > faceReach_[f])
      return false;
  }
  return true;
}

// Separating axes: the body's faces, the triangle's plane and every pair of
// an edge of each, cheapest and likeliest first. An axis too short to trust
// is passed over, which can only keep a triangle that a full test would
// drop.
bool ShadowPyramid::mayOverlap(const Vec3 &a, const Vec3 &b,
                               const Vec3 &c) const {
  for (int f = 0; f < 6; ++f) {
    const Vec3 &n = faces_[f];
    if (dot(a, n) > faceReach_[f] && dot(b, n) > faceReach_[f] &&
        dot(c, n) > faceReach_[f])
      return false;
  }
  const std::array<Vec3, 3> tri{a, b, c};
  auto separates = [&](const Vec3 &axis) {
    const double l = length(axis);
    if (!(l > 1e-300))
      return false;
    double blo, bhi, tlo, thi;
    project(points_, axis, blo, bhi);
    project(tri, axis, tlo, thi);
    const double m = margin_ * l;
    return thi < blo - m || tlo > bhi + m;
  };
  const std::array<Vec3, 3> triEdges{b - a, c - b, a - c};
  if (separates(cross(triEdges[0], triEdges[1])))
    return false;
  for (const Vec3 &e : triEdges)
    for (const Vec3 &f : edges_)
      if (separates(cross(e, f)))
        return false;
  return true;
}

} // namespace umbrafold::host
