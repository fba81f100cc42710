// A shaded spot: where a ray met a surface, and the shader access that
// describes it to the surface's shaders.
#pragma once

#include <array>

#include "host/render/render_world.h"
#include "hostapi/access.h"

namespace umbrafold::host {

struct Spot {
  const RenderObject *object = nullptr;
  const RenderTriangle *triangle = nullptr;
  Vec3 origin, direction; // the ray that reached the spot
  double distance = 0;
  Vec3 position, objectPosition;
  // Both face the ray's origin.
  Vec3 geometricNormal;
  Vec3 normal; // interpolated from mesh normals or on smoothing surfaces,
               // else geometric
  // Whether the ray met the side its winding's normal points to.
  bool frontFacing = true;
  std::array<double, 3> weights{}; // of the triangle's corners

  const Surface &surface() const { return *triangle->surface; }
};

// The spot of a hit. hit must be a hit of world.
Spot makeSpot(const RenderWorld &world, const WorldHit &hit, Vec3 origin,
              Vec3 direction);

// Fills every field of access for the spot, seen at bounce depth bounces
// while pixel (sx, sy) renders, with the surface's values and the ray
// functions.
void fillShaderAccess(const RenderWorld &world, const Spot &spot, int bounces,
                      int sx, int sy, LWShaderAccess &access);

// Runs the surface's shaders in order on the calling thread; while they run
// the thread's bounce depth is the access's, so that rays they shade land
// one bounce deeper.
void runSurfaceShaders(const Surface &surface, LWShaderAccess &access);

} // namespace umbrafold::host
