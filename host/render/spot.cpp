/*
 * Carries a ray's hit to the surface's shaders in three steps that must run in order. makeSpot
 * works out position, corner weights and normals from the hit; fillShaderAccess copies these and
 * the surface's values into the plain struct shaders read and write; runSurfaceShaders then lets
 * each shader change that struct. The spot only points to its object and triangle, so the world
 * must outlive it.
 */
#include "host/render/spot.h"

#include <algorithm>
#include <cstring>

#include "host/render/handles.h"
#include "host/render/ray_context.h"
#include "host/render/ray_functions.h"

namespace umbrafold::host {

namespace {

void put(Vec3 v, double out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// Writes row by row: m[1][2] lands in out[5].
void put(const Mat3 &m, double out[9]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      out[3 * r + c] = m.m[r][c];
}

Vec3 interpolate(const std::array<double, 3> &w,
                 const std::vector<Vec3> &values,
                 const std::array<int, 3> &corners) {
  return values[corners[0]] * w[0] + values[corners[1]] * w[1] +
         values[corners[2]] * w[2];
}

// The angular size of a pixel, seen from the camera.
double pixelAngle(const RenderWorld &world) {
  const double zoom = world.camera().zoom > 0 ? world.camera().zoom : 1.0;
  // A frame 640 wide at zoom 3.2 gives 2 / 2048, about 0.00098, so a spot 10 units away gets a
  // spotSize of about 0.0098.
  return 2.0 / (std::max(world.width(), 1) * zoom);
}

} // namespace

// Reads the hit's object and triangle unchecked, and a miss has null for both.
Spot makeSpot(const RenderWorld &world, const WorldHit &hit, Vec3 origin,
              Vec3 direction) {
  Spot s;
  s.object = hit.object;
  s.triangle = hit.triangle;
  s.origin = origin;
  s.direction = direction;
  s.distance = hit.ray.distance;
  s.position = origin + direction * hit.ray.distance;
  // u and v weigh the second and third corners and the first takes the rest: u 0.2 and v 0.3 give
  // 0.5, 0.2, 0.3.
  s.weights = {1.0 - hit.ray.u - hit.ray.v, hit.ray.u, hit.ray.v};
  s.objectPosition =
      interpolate(s.weights, s.object->objectPoints, s.triangle->points);

  Vec3 geometric = world.geometricNormal(hit);
  Vec3 normal = geometric;
  if (s.triangle->meshNormals || s.triangle->surface->smoothing) {
    const Vec3 smooth = normalized(
        interpolate(s.weights, s.object->pointNormals, s.triangle->points));
    // Corner normals that cancel out have no direction; the test then fails and the geometric
    // normal stays.
    if (dot(smooth, smooth) > 0)
      normal = smooth;
  }
  // The side is decided by the geometric normal alone, and both normals flip together. An edge-on
  // ray, with a dot of 0, counts as front.
  s.frontFacing = dot(geometric, direction) <= 0;
  if (!s.frontFacing) {
    geometric = -geometric;
    normal = -normal;
  }
  s.geometricNormal = geometric;
  s.normal = normal;
  return s;
}

void fillShaderAccess(const RenderWorld &world, const Spot &spot, int bounces,
                      int sx, int sy, LWShaderAccess &a) {
  // Clears what an earlier use left behind, so it has to come before all the assignments and the
  // binding of the ray functions.
  std::memset(&a, 0, sizeof a);
  a.sx = sx;
  a.sy = sy;
  put(spot.objectPosition, a.oPos);
  put(spot.position, a.wPos);
  put(spot.geometricNormal, a.gNorm);
  put(spot.origin, a.raySource);
  a.rayLength = spot.distance;
  a.spotSize = spot.distance * pixelAngle(world);
  put(spot.object->toWorld, a.oXfrm);
  put(spot.object->toObject, a.wXfrm);
  a.objID = spot.object->id;
  a.polNum = spot.triangle->polygon;
  a.polygon = polygonHandle(spot.triangle->polygon);
  for (int k = 0; k < 3; ++k) {
    const int point = spot.triangle->points[k];
    a.verts[k] = pointHandle(point);
    a.weights[k] = float(spot.weights[k]);
    const Vec3 &p = spot.object->worldPoints[point];
    a.vertsWPos[k][0] = float(p.x);
    a.vertsWPos[k][1] = float(p.y);
    a.vertsWPos[k][2] = float(p.z);
  }
  put(spot.normal, a.wNorm);
  put(spot.normal, a.wNorm0); // no bump mapping: both are the same
  // An interpolated normal can still lean away from the ray near a silhouette, which would make
  // this negative.
  a.cosine = std::max(0.0, -dot(spot.direction, spot.normal));

  const Surface &s = spot.surface();
  put(s.color, a.color);
  a.luminous = s.luminosity;
  a.diffuse = s.diffuse;
  a.specular = s.specular;
  a.mirror = s.mirror;
  a.transparency = s.transparency;
  a.eta = s.refractiveIndex;
  a.roughness = 1.0 - s.glossiness;
  a.colorHL = s.colorHighlights;
  a.colorFL = s.colorFilter;
  a.bounces = bounces;
  a.surface = surfaceHandle(s);
  bindRayFunctions(a);
}

void runSurfaceShaders(const Surface &surface, LWShaderAccess &access) {
  if (surface.shaders.empty())
    return;
  // Works on a copy, so the pixel and the other context values carry over and only the bounce
  // depth differs.
  RayContext context = rayContext();
  context.bounces = access.bounces;
  ScopedRayContext scope(context);
  // All shaders share one access, so each sees the changes of those before it; an entry without a
  // handler or evaluate function is skipped.
  for (const SurfaceShader &shader : surface.shaders)
    if (shader.handler && shader.handler->evaluate)
      shader.handler->evaluate(shader.instance, &access);
}

} // namespace umbrafold::host
