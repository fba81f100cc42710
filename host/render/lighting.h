// How much of a light reaches a point: distance falloff, spot cone, and
// the host's own ray-traced shadows.
#pragma once

#include "host/render/render_world.h"

namespace umbrafold::host {

struct LightAtPoint {
  Vec3 direction; // unit, from the light towards the point
  // From the point to the light; negative for a distant light.
  double distance = -1.0;
  Vec3 color; // zero where the light does not reach
  bool reaches() const { return color.x > 0 || color.y > 0 || color.z > 0; }
};

// Linear, area and other lights shine from their position like point
// lights.
LightAtPoint lightAtPoint(const RenderLight &light, Vec3 point);

// Whether a surface lies between the point and the light (for a distant
// light: anywhere towards it).
bool shadowed(const RenderWorld &world, const LightAtPoint &light, Vec3 point);

} // namespace umbrafold::host
