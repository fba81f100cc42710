/*
 * Answers the ray and light queries that modules make, using the frame, bounce depth and pixel
 * held in the calling thread's context. A ray is counted, its direction is brought to unit length
 * or refused, and it goes to the world; shade and trace requests then go on to shading one bounce
 * deeper. Illumination casts no ray and is not counted.
 */
#include "host/render/ray_functions.h"

#include <cmath>

#include "host/render/lighting.h"
#include "host/render/ray_context.h"
#include "host/render/ray_direction.h"
#include "host/render/ray_statistics.h"
#include "host/render/render_world.h"
#include "host/render/shading.h"
#include "host/render/spot.h"

namespace umbrafold::host {

namespace {

Vec3 vec(const double v[3]) { return {v[0], v[1], v[2]}; }

void put(Vec3 v, double out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// hostRayCast() the slower way: counted without the context's counter, or
// with a direction that is not unit length already. Out of line, so that
// the common case needs no stack frame.
[[gnu::noinline]] double castTheSlowerWay(const RayContext &context,
                                          const LWDVector position,
                                          const LWDVector direction) {
  if (context.rays)
    ++*context.rays;
  else
    countModuleRay();
  Vec3 dir;
  // The ray is already counted here, so a refused direction or a missing world still adds one.
  if (!context.world || !unitDirection(direction, dir))
    return -1.0;
  return context.world->distance(vec(position), dir);
}

} // namespace

RayContext &rayContext() {
  thread_local RayContext context;
  return context;
}

double hostRayCast(const LWDVector position, const LWDVector direction) {
  const RayContext &context = rayContext();
  // All three conditions are tested before counting, since the slower way does its own count;
  // counting here first would add the ray twice.
  if (!context.rays || !context.world || !isUnit(vec(direction)))
    return castTheSlowerWay(context, position, direction);
  ++*context.rays;
  // The module's own arrays are passed on as they are: a copy would put a
  // store and a reload before every cast.
  return context.world->distance(position, direction);
}

double hostRayShade(const LWDVector position, const LWDVector direction,
                    LWShaderAccess *sa) {
  countModuleRay();
  const RayContext context = rayContext();
  Vec3 dir;
  if (!context.world || !unitDirection(direction, dir))
    return -1.0;
  const WorldHit hit = context.world->intersect(vec(position), dir);
  if (!hit.hit())
    return -1.0;
  const Spot spot = makeSpot(*context.world, hit, vec(position), dir);
  // Without a record from the caller the shaders still run, and their results are dropped.
  LWShaderAccess scratch;
  LWShaderAccess &access = sa ? *sa : scratch;
  fillShaderAccess(*context.world, spot, context.bounces + 1, context.sx,
                   context.sy, access);
  runSurfaceShaders(spot.surface(), access);
  return spot.distance;
}

double hostRayTrace(const LWDVector position, const LWDVector direction,
                    LWDVector color) {
  countModuleRay();
  // Cleared before any early return, so a refused ray or one outside rendering leaves black.
  // position and direction are read later and must not share storage with color.
  put(Vec3{}, color);
  const RayContext context = rayContext();
  Vec3 dir;
  if (!context.world || !unitDirection(direction, dir))
    return -1.0;
  const TraceResult r =
      traceRay(*context.world, vec(position), dir, context.bounces + 1);
  put(r.color, color);
  return r.hit() ? r.distance : -1.0;
}

int hostIlluminate(LWItemID light, const LWDVector position,
                   LWDVector direction, LWDVector color) {
  // Both outputs are zero on each path that returns 0: no world, an unknown light, or a light that
  // does not reach the point.
  put(Vec3{}, direction);
  put(Vec3{}, color);
  const RenderWorld *world = rayContext().world;
  const RenderLight *l = world ? world->light(light) : nullptr;
  if (!l)
    return 0;
  const LightAtPoint in = lightAtPoint(*l, vec(position));
  if (!in.reaches())
    return 0;
  put(in.direction, direction);
  put(in.color, color);
  return 1;
}

} // namespace umbrafold::host
