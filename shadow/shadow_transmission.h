// How much light the surfaces along a shadow ray let through. The ray is
// followed in a straight line through every surface it meets (refraction plays
// no part in shadows); each surface's transmission colour comes from the
// module's shader, which the host runs on this thread for every hit of
// rayShade, through a TraceExchange published in the thread's
// "Mav_Umbrafold:RayShadeFlag" chunk.
#pragma once

#include "hostapi/access.h"
#include "module/vec3.h"

namespace umbrafold {

// Most surfaces a single probe records; the ones beyond are ignored.
inline constexpr int kMaxRecordedSurfaces = 128;

// Probes from start along the unit direction and returns the product of the
// transmission colours of the surfaces passed, per channel; (1, 1, 1) when
// none was recorded. A surface whose shader wrote nothing counts as opaque.
//
// level: the caller's ray recursion level; the host shades the hits one level
//   above it, and the probe ends when the scene's recursion depth is used up.
// maxDistance: the length of the ray; 0 or less for a ray without end.
//   Surfaces at or beyond the end are not recorded.
// hit: the distance from start to the first surface, exactly as rayShade
//   returned it; -1.0 when nothing was hit.
// traceSlot: the calling thread's "Mav_Umbrafold:RayShadeFlag" chunk, one
//   address in size. It holds the exchange record during the probe and null
//   after it, on every path out. A null slot gives the shader no record, so
//   every surface counts as opaque.
//
// Without rayShade nothing can be hit: (1, 1, 1) and hit -1.0.
Vec3 traceShadowTransmission(int level, LWRayShadeFunc *rayShade,
                             const Vec3 &start, const Vec3 &direction,
                             double maxDistance, double &hit, void *traceSlot);

} // namespace umbrafold
