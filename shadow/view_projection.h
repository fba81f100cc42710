// Perspective projection through an item's eyes: used to place a point in a
// spot light's projection image and to measure a point's depth as the render
// camera sees it, which the pixel filters compare with the host's depth
// buffer.
#pragma once

#include "hostapi/types.h"
#include "module/vec3.h"

namespace umbrafold {

// A 4 x 4 matrix in row-vector form: a point (x, y, z, 1) is multiplied from
// the left, so rows 0 to 2 are weighted by x, y and z and row 3 is added.
// m[row][column].
struct ViewProjection {
  double m[4][4];
};

// Builds the projection of an item from its cached right (R), up (U),
// forward (F) axes and world position (P), with focal factor f:
//
//   | R.x      U.x      F.x          F.x / f    |
//   | R.y      U.y      F.y          F.y / f    |
//   | R.z      U.z      F.z          F.z / f    |
//   | -(P.R)   -(P.U)   -f - (P.F)   -(P.F) / f |
//
// The axes are used as the cache holds them, not normalised. An item missing
// from the cache reads as zero axes at the origin.
ViewProjection buildViewProjection(LWItemID item, double focal);

// A projected point and its weight. With q = point - P, before the division
// X = q.R, Y = q.U, Z = q.F - f and W = (q.F) / f.
struct ProjectedPoint {
  Vec3 point;
  double w;
};

// Multiplies the point by the matrix and divides X, Y and Z by W, unless W is
// zero, in which case they are left undivided.
ProjectedPoint projectPoint(const Vec3 &point, const ViewProjection &m);

// The distance of a world point along the camera's forward axis, computed
// through the camera's projection with its zoom factor at the current render
// time (W * Z + f). A point in the camera's own plane gives f. Returns 0
// when the item info or camera info service is missing.
double cameraDepth(LWItemID camera, const Vec3 &point);

} // namespace umbrafold
