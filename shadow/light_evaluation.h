// The light that one light brings to a world point, following the host's own
// light settings: colour, distance falloff, and for a spot light its cone or
// its projection image. The shadow estimator weighs every blocked sample ray
// by this colour.
#pragma once

#include "hostapi/types.h"
#include "module/vec3.h"

namespace umbrafold {

struct LightAtPoint {
  // Point or spot light: the point minus the light's world position.
  // Distant light: the light's forward axis, normalised.
  Vec3 toPoint;
  // The light's colour after falloff and cone or image; (0, 0, 0) where the
  // light does not reach.
  Vec3 colour;
};

// Where a light is at the current render time, and so where it lies seen
// from any point: without the light info service it lies nowhere.
struct LightPlacement {
  bool known = false;
  bool distant = false;
  Vec3 position; // world position (zero for a light missing from the cache)
  Vec3 forward;  // unit forward axis
  // LightAtPoint::toPoint at the point: the same bits.
  Vec3 toPoint(const Vec3 &point) const;
};
LightPlacement lightPlacement(LWItemID light);

// Evaluates a distant, point or spot light at a world point, at the current
// render time. Without the light info service the light reaches nothing and
// both vectors are zero.
LightAtPoint evaluateLightAtPoint(LWItemID light, const Vec3 &point);

// Where a point falls in a spot light's projection image. The image covers
// the square pyramid whose half-angle across the light's right and up axes is
// the cone radius. Accepts only points farther along the light's forward axis
// than cot(radius) and inside that pyramid; u grows towards the right axis, v
// shrinks towards the up axis, both in [0, 1]. Rejects (u = v = 0) without
// the item info or light info service and for a radius of pi/2 or more.
bool projectIntoSpotImage(LWItemID light, const Vec3 &point, double &u,
                          double &v);

// The image's colour at (u, v), sampled over one pixel of its larger side.
// (0, 0, 0) without the image list service or for an image without pixels.
Vec3 sampleImageColour(LWImageID image, double u, double v);

// Tells the host that every spot light's projection image will be sampled
// with antialiasing. Called once per render by the inits of the shader and
// the Render filter. Does nothing when a service it needs is missing.
void prepareLightImages();

} // namespace umbrafold
