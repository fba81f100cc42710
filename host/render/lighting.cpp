/*
 * Gives the direction, distance and colour of a light at a point, and tests separately whether a
 * surface blocks it. shadowed casts along the direction and distance that lightAtPoint filled in,
 * so it needs that result first.
 */
#include "host/render/lighting.h"

#include <cmath>

namespace umbrafold::host {

namespace {

double falloff(const RenderLight &light, double distance) {
  const double range = light.range;
  switch (light.falloff) {
  case LWLFALL_LINEAR:
    // With range 10, distance 4 gives 0.6; beyond the range, or with no range, the light gives
    // nothing.
    return distance <= range && range > 0 ? 1.0 - distance / range : 0.0;
  case LWLFALL_INV_DIST:
    return range / distance;
  case LWLFALL_INV_DIST_2:
    return (range * range) / (distance * distance);
  default:
    return 1.0;
  }
}

// Full inside the cone less its soft edge, nothing outside it, a smooth
// step between.
double coneFactor(const RenderLight &light, Vec3 direction) {
  const double c = dot(direction, light.forward);
  // Cosines fall as angles grow: a cone of 30 degrees with an edge of 5 is full within 25.
  const double cosInner = std::cos(light.coneAngle - light.edgeAngle);
  if (c >= cosInner)
    return 1.0;
  const double cosOuter = std::cos(light.coneAngle);
  if (c <= cosOuter)
    return 0.0;
  const double t = (c - cosOuter) / (cosInner - cosOuter);
  return t * t * (3.0 - 2.0 * t);
}

} // namespace

LightAtPoint lightAtPoint(const RenderLight &light, Vec3 point) {
  LightAtPoint result;
  if (light.type == LWLIGHT_DISTANT) {
    result.direction = light.forward;
    result.color = light.color;
    return result;
  }
  const Vec3 offset = point - light.position;
  result.distance = length(offset);
  if (!(result.distance > 0))
    return result; // the point is the light: no direction to shine from
  result.direction = offset * (1.0 / result.distance);
  double factor = falloff(light, result.distance);
  if (light.type == LWLIGHT_SPOT)
    factor *= coneFactor(light, result.direction);
  if (factor > 0 && std::isfinite(factor))
    result.color = light.color * factor;
  return result;
}

bool shadowed(const RenderWorld &world, const LightAtPoint &light, Vec3 point) {
  // Cast back towards the light and limited to its distance, so that surfaces behind it do not
  // count.
  return world.intersect(point, -light.direction, light.distance).hit();
}

} // namespace umbrafold::host
