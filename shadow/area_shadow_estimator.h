// The light factor of one spot under the area shadows of all lights set to
// cast them.
#pragma once

#include "hostapi/access.h"
#include "module/vec3.h"

namespace umbrafold {

class RenderFilter;
struct StInfo;

// A spot's normal: unit as given, or as the shader recorded it, made unit
// only where a shadow ray needs it (a spot that casts none never reads it).
struct SpotNormal {
  SpotNormal(const Vec3 &unit) : given(unit) {}
  // A normal as the shader recorded it, of any length.
  static SpotNormal recordedAs(const Vec3 &normal) {
    SpotNormal n(normal);
    n.recorded = true;
    return n;
  }
  Vec3 unit() const { return recorded ? normalized(given) : given; }

  const Vec3 &given;
  bool recorded = false;
};

struct AreaShadowEstimator {
  // A per-channel factor in [0, 1]; (1, 1, 1) means no area shadow.
  // traceSlot is the calling thread's "Mav_Umbrafold:RayShadeFlag" chunk.
  // With adaptive sampling, record (when given) is the record (px, py) and
  // position come from: the spots of its neighbouring pixels are then asked
  // about a block at a time.
  static Vec3 estimate(int level, RenderFilter &filter, LWRayCastFunc *rayCast,
                       LWRayShadeFunc *rayShade, LWItemID object, int px,
                       int py, const Vec3 &position, SpotNormal normal,
                       double strength, const Vec3 &tint, void *traceSlot,
                       const StInfo *record = nullptr);
};

} // namespace umbrafold
