// The ray functions the renderer offers modules in shader and pixel
// accesses. They answer for the calling thread's context (ray_context.h):
// without a frame being rendered on the thread, every ray misses.
#pragma once

#include "hostapi/access.h"

namespace umbrafold::host {

// Distance to the nearest surface, never the one the ray starts on; -1 for a
// miss. Nothing is shaded.
double hostRayCast(const LWDVector position, const LWDVector direction);

// Like a cast; on a hit it describes the spot in *sa, with bounces one above
// the calling spot's, and runs the hit surface's shaders on this thread
// before returning. *sa is left alone on a miss.
double hostRayShade(const LWDVector position, const LWDVector direction,
                    LWShaderAccess *sa);

// Shades the hit fully, one bounce above the calling spot, and returns its
// distance with its colour in color; -1 and black for a miss.
double hostRayTrace(const LWDVector position, const LWDVector direction,
                    LWDVector color);

// The light's unit direction (from the light towards position) and colour
// there, shadows ignored; returns 0 with both zero when the light does not
// reach the point.
int hostIlluminate(LWItemID light, const LWDVector position,
                   LWDVector direction, LWDVector color);

template <class Access> void bindRayFunctions(Access &access) {
  access.illuminate = hostIlluminate;
  access.rayTrace = hostRayTrace;
  access.rayCast = hostRayCast;
  access.rayShade = hostRayShade;
}

} // namespace umbrafold::host
