// A small study of one soft shadow: a box floating above a ground plane,
// lit by a point light whose own shadows are off, so that the module's area
// shadows are the only shadows. Tests, benchmarks and tools share it.
#pragma once

#include "host/scene/scene.h"

namespace umbrafold::host {

struct ShadowStudy {
  LWItemID ground = LWITEM_NULL;
  LWItemID box = LWITEM_NULL;
  LWItemID light = LWITEM_NULL;
  LWItemID camera = LWITEM_NULL;
  // The ground is the plane y = 0; the box spans these heights, centred on
  // the Y axis, one metre wide; the light hangs at lightHeight above the
  // origin.
  static constexpr double kBoxBottom = 1.0, kBoxTop = 2.0, kBoxWidth = 1.0;
  static constexpr double kLightHeight = 4.0;
};

// Where the study stands: every length multiplied by scale, and the whole
// study moved by offset.
struct StudyPlacement {
  double scale = 1.0;
  Vec3 offset{};
};

// Adds the study's items and surfaces ("Ground", "Box") to the scene and
// sets the frame size.
ShadowStudy buildShadowStudy(Scene &scene, int width, int height,
                             StudyPlacement placement = {});

} // namespace umbrafold::host
