// The host's own shading model: ambient, luminosity, Lambert diffuse and
// Phong specular per light, shadows for ray-traced shadow lights, mirror
// reflection and refraction traced down to the scene's recursion depth.
// Every spot it shades runs its surface's shaders first, and is shaded with
// the surface values they leave in the access.
#pragma once

#include "host/render/render_world.h"
#include "host/render/spot.h"

namespace umbrafold::host {

struct TraceResult {
  double distance = -1.0; // negative for a miss
  Vec3 color;             // black for a miss (the backdrop)
  double alpha = 0.0;     // 1 for a hit
  Vec3 position;          // of the hit
  bool hit() const { return distance >= 0.0; }
};

// Traces a ray and shades what it meets as a spot of bounce depth depth,
// for the pixel of the calling thread's context. weight is how much the
// result counts in the pixel; reflections and refractions that would count
// for almost nothing are not traced.
TraceResult traceRay(const RenderWorld &world, Vec3 origin, Vec3 direction,
                     int depth, double weight = 1.0);

// The colour of a spot from the surface values in access (after the
// shaders ran), at bounce depth depth.
Vec3 shadeSpot(const RenderWorld &world, const Spot &spot,
               const LWShaderAccess &access, int depth, double weight = 1.0);

// The direction of a ray leaving a surface with unit normal n (facing the
// incoming ray d) into a medium: ratio is the index of the medium left over
// that of the medium entered. Total internal reflection reflects.
Vec3 reflectDirection(Vec3 d, Vec3 n);
Vec3 refractDirection(Vec3 d, Vec3 n, double ratio);

} // namespace umbrafold::host
