/*
 * Turns rays into colours through two functions that call each other. traceRay finds the nearest
 * hit, makes a spot of it, fills the shader access, runs the surface's shaders on it and hands the
 * result to shadeSpot. That adds the local light to what mirrored and refracted rays bring back
 * through traceRay, one depth deeper and with a smaller weight. The recursion ends at a miss, at
 * the world's depth limit or when a branch weighs too little.
 */
#include "host/render/shading.h"

#include <algorithm>
#include <cmath>

#include "host/render/lighting.h"
#include "host/render/ray_context.h"

namespace umbrafold::host {

namespace {

// Contributions below this share of the pixel are not traced.
constexpr double kMinimumWeight = 1.0 / 512;

Vec3 vec(const double v[3]) { return {v[0], v[1], v[2]}; }

// White blended towards the surface colour by amount.
Vec3 tint(Vec3 color, double amount) {
  return lerp(Vec3{1, 1, 1}, color, amount);
}

Vec3 directLight(const RenderWorld &world, const Spot &spot,
                 const LWShaderAccess &a) {
  const Vec3 color = vec(a.color);
  const Vec3 n = normalized(vec(a.wNorm));
  const Vec3 toViewer = -spot.direction;
  // Maps roughness to a Phong exponent: 0 gives 2^12 = 4096, a tight highlight, 0.6 gives 2^6 = 64
  // and 1 gives 2^2 = 4.
  const double exponent = std::pow(2.0, 10.0 * (1.0 - a.roughness) + 2.0);
  Vec3 sum;
  for (const RenderLight &light : world.lights()) {
    if (spot.object->excludes(light.id))
      continue;
    const LightAtPoint in = lightAtPoint(light, spot.position);
    if (!in.reaches())
      continue;
    const Vec3 toLight = -in.direction;
    // A light behind the shading normal gives neither diffuse nor highlight, and dropping it here
    // saves the shadow ray below.
    const double lambert = dot(n, toLight);
    if (lambert <= 0)
      continue;
    if (light.shadowType == LWLSHAD_RAYTRACE &&
        shadowed(world, in, spot.position))
      continue;
    if (!(light.flags & LWLFL_NO_DIFFUSE))
      sum = sum + mulComponents(color, in.color) * (a.diffuse * lambert);
    if (a.specular > 0 && !(light.flags & LWLFL_NO_SPECULAR)) {
      const Vec3 mirrored = n * (2.0 * lambert) - toLight;
      // The clamp keeps the base from going negative, where pow with a fractional exponent yields
      // NaN.
      const double highlight =
          std::pow(std::max(0.0, dot(mirrored, toViewer)), exponent);
      sum = sum + mulComponents(tint(color, a.colorHL), in.color) *
                      (a.specular * highlight);
    }
  }
  return sum;
}

} // namespace

Vec3 reflectDirection(Vec3 d, Vec3 n) { return d - n * (2.0 * dot(d, n)); }

Vec3 refractDirection(Vec3 d, Vec3 n, double ratio) {
  const double cosIn = -dot(d, n);
  // The squared cosine of the refracted angle; negative means no refracted ray exists. With ratio
  // 1.5 and cosIn 0.6 it is 1 - 2.25 * 0.64 = -0.44, so the ray reflects.
  const double k = 1.0 - ratio * ratio * (1.0 - cosIn * cosIn);
  if (k < 0)
    return reflectDirection(d, n);
  return normalized(d * ratio + n * (ratio * cosIn - std::sqrt(k)));
}

Vec3 shadeSpot(const RenderWorld &world, const Spot &spot,
               const LWShaderAccess &a, int depth, double weight) {
  const Vec3 color = vec(a.color);
  const Vec3 local = mulComponents(world.ambient(), color) * a.diffuse +
                     color * a.luminous + directLight(world, spot, a);
  const double mirror = std::clamp(a.mirror, 0.0, 1.0);
  // Mirror takes its share first, so the three shares sum to 1: mirror 0.7 and transparency 0.6
  // become 0.7 and 0.3, leaving 0 for local.
  const double transparency = std::clamp(a.transparency, 0.0, 1.0 - mirror);
  Vec3 result = local * (1.0 - mirror - transparency);
  // At the limit the mirror and transparency shares stay black; they are not given back to local.
  if (depth >= world.recursionDepth())
    return result;

  const Vec3 n = normalized(vec(a.wNorm));
  // The weight shrinks with each bounce: between mirrors of 0.1 it goes 0.1, 0.01, 0.001, and the
  // third falls below 1/512 and is not traced.
  if (mirror * weight > kMinimumWeight) {
    const Vec3 dir = normalized(reflectDirection(spot.direction, n));
    const TraceResult r =
        traceRay(world, spot.position, dir, depth + 1, weight * mirror);
    result = result + mulComponents(tint(color, a.colorHL), r.color) * mirror;
  }
  if (transparency * weight > kMinimumWeight) {
    const double eta = a.eta > 0 ? a.eta : 1.0;
    // Index left over index entered: for eta 1.5, entering by the front gives 0.667 and leaving by
    // the back gives 1.5.
    const double ratio = spot.frontFacing ? 1.0 / eta : eta;
    const Vec3 dir = refractDirection(spot.direction, n, ratio);
    const TraceResult r =
        traceRay(world, spot.position, dir, depth + 1, weight * transparency);
    result =
        result + mulComponents(tint(color, a.colorFL), r.color) * transparency;
  }
  return result;
}

TraceResult traceRay(const RenderWorld &world, Vec3 origin, Vec3 direction,
                     int depth, double weight) {
  TraceResult result;
  // Depth 0 is the camera's ray.
  const WorldHit hit = world.intersect(origin, direction, -1.0, depth == 0);
  if (!hit.hit())
    return result;
  const Spot spot = makeSpot(world, hit, origin, direction);
  const RayContext &context = rayContext();
  LWShaderAccess access;
  fillShaderAccess(world, spot, depth, context.sx, context.sy, access);
  runSurfaceShaders(spot.surface(), access);
  result.distance = spot.distance;
  result.position = spot.position;
  result.color = shadeSpot(world, spot, access, depth, weight);
  result.alpha = 1.0;
  return result;
}

} // namespace umbrafold::host
