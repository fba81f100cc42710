// The host micropolygon built from a shaded spot, so that a parameter's
// texture can be evaluated there as at a spot the host prepared itself.
#pragma once

#include "hostapi/access.h"
#include "hostapi/mesh.h"
#include "module/vec3.h"

namespace umbrafold {

// Fills mp from the spot: positions, normals, the ray (from its source to the
// spot, not normalised), the spot's transforms, vertices and ray functions,
// the surface, and the dominant axes of the geometric normal in world and
// object space.
void fillMicropol(LWMicropol *mp, const LWShaderAccess *sa,
                  LWSurfaceID surface);

// The normal of a polygon from the base positions of its first, second and
// last vertex: cross(normalized(p1 - p0), normalized(pLast - p0)), not
// normalised again. False, leaving normal alone, for fewer than 3 vertices
// or a mesh without the functions needed.
bool polygonNormal(LWMeshInfo *mesh, LWPolID polygon, Vec3 &normal);

// Index of the largest absolute component (0 x, 1 y, 2 z). z wins only when
// strictly larger than both others, then y only when strictly larger than
// x; otherwise x.
int dominantAxis(const Vec3 &v);

} // namespace umbrafold
