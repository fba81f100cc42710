#include "host/raytrace/shadow_pyramid.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
  return build(origin, corners, endless, reach, startOffset, -1.0);
}

std::optional<ShadowPyramid>
ShadowPyramid::build(const Vec3 &origin, const std::array<Vec3, 4> &corners,
                     bool endless, double reach, double startOffset,
                     double cut) {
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
  // nearer than startOffset x minCosine along the axis; half that is cut
  // (unless the caller knows where to cut).
  const double nearDistance = cut >= 0.0 ? cut : 0.5 * startOffset * minCosine;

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

std::optional<ShadowPyramid> ShadowPyramid::enclosing(
    std::span<const Vec3> origins, std::span<const std::array<Vec3, 4>> corners,
    bool endless, const std::function<double(const Vec3 &)> &reach) {
  if (origins.empty() || corners.size() != origins.size())
    return std::nullopt;
  // The axis: from the origins' centre towards the squares' (endless: along
  // the directions' mean).
  Vec3 centre{}, towards{};
  for (size_t i = 0; i < origins.size(); ++i) {
    centre = centre + origins[i];
    for (const Vec3 &c : corners[i])
      towards = towards + (endless ? normalized(c) : c);
  }
  centre = centre * (1.0 / double(origins.size()));
  if (!endless)
    towards = towards * (1.0 / (4.0 * double(origins.size()))) - centre;
  const double towardsLength = length(towards);
  if (!finite(centre) || !finite(towards) || !(towardsLength > 0))
    return std::nullopt;
  const Vec3 axis = towards * (1.0 / towardsLength);
  // Across: along the first square's edge, so that the body's sides follow
  // the squares'.
  Vec3 across = corners[0][1] - corners[0][0];
  across = across - axis * dot(across, axis);
  if (!(length(across) > 1e-9 * length(corners[0][1] - corners[0][0])))
    across = std::fabs(axis.x) < 0.9 ? cross(axis, Vec3{1, 0, 0})
                                     : cross(axis, Vec3{0, 1, 0});
  const Vec3 u = normalized(across), v = cross(axis, u);

  // Widens the slopes su, sv to what the point at d from the apex point
  // needs: its offset across the axis over its distance t along it. False
  // when it is not ahead. A slope is divided out only where the point needs
  // more than the slope so far (most points of a block need no more than
  // those before them); a point the test passes over by a rounding needs no
  // more than that rounding, far inside the body's margin.
  auto slope = [&](const Vec3 &d, double &su, double &sv, double &t) {
    t = dot(d, axis);
    if (!(t > 0))
      return false;
    const double au = std::fabs(dot(d, u)), av = std::fabs(dot(d, v));
    if (au > su * t)
      su = std::max(su, au / t);
    if (av > sv * t)
      sv = std::max(sv, av / t);
    return true;
  };
  // How widely the origins spread across the axis, how far some lie behind
  // their centre, and how steep the first square is seen from the centre
  // (the others are much the same: this only sets how far back the apex
  // goes, the sides are fitted to every point below).
  double spread = 0, behind = 0, su = 0, sv = 0;
  for (const Vec3 &o : origins) {
    const Vec3 d = o - centre;
    spread = std::max({spread, std::fabs(dot(d, u)), std::fabs(dot(d, v))});
    behind = std::max(behind, -dot(d, axis));
  }
  for (const Vec3 &c : corners[0]) {
    double t;
    if (!slope(endless ? c : c - centre, su, sv, t))
      return std::nullopt;
  }
  const double lightSlope = std::min(su, sv);
  if (!(lightSlope > 0))
    return std::nullopt;
  // Set back so far that the origins need no steeper sides than the
  // squares do; a little more so that no origin lies at the apex.
  const double setBack =
      behind + spread / lightSlope + 1e-6 * std::max(magnitude(centre), 1.0);
  const Vec3 apex = centre - axis * setBack;
  double ku = 0, kv = 0, far = 0;
  double near = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < origins.size(); ++i) {
    double t;
    if (!slope(origins[i] - apex, ku, kv, t))
      return std::nullopt;
    near = std::min(near, t);
    for (const Vec3 &c : corners[i]) {
      if (!slope(endless ? c : c - apex, ku, kv, t))
        return std::nullopt;
      far = std::max(far, t);
    }
  }
  const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  std::array<Vec3, 4> body;
  for (int k = 0; k < 4; ++k) {
    const Vec3 d = axis + u * (signs[k][0] * ku) + v * (signs[k][1] * kv);
    body[k] = endless ? d : apex + d * far;
  }
  // Cut where the nearest origin lies along the axis: the body then holds
  // little beyond the surfaces the origins lie on.
  return build(apex, body, endless, endless ? reach(apex) : 0.0, 0.0, near);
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
