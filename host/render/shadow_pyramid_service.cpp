/*
 * Answers whether geometry may lie between one or more points and a light's square, by testing a
 * bounding volume against the ray scene of the world in the calling thread's ray context. The
 * answer leans one way: 0 means nothing can block, while 1 only means something might, and is also
 * given when no volume can be built. Without a world in the context the answer is 0.
 */
#include "host/render/shadow_pyramid_service.h"

#include "host/raytrace/shadow_pyramid.h"
#include "host/render/ray_context.h"
#include "host/render/render_world.h"

#include <vector>

namespace umbrafold::host {

namespace {

Vec3 pointOf(const LWDVector v) { return {v[0], v[1], v[2]}; }

} // namespace

int hostShadowPyramidMayBlock(const LWDVector origin, const LWDVector *corners,
                              int distant) {
  const RenderWorld *world = rayContext().world;
  if (!world)
    return 0; // outside rendering every ray misses
  // The scene of shadow and module rays, so objects seen only by the camera do not count.
  const RayScene &rays = world->rays();
  const Vec3 o = pointOf(origin);
  std::array<Vec3, 4> c;
  for (int k = 0; k < 4; ++k)
    c[k] = pointOf(corners[k]);
  // Only an endless pyramid needs to know where the scene ends.
  const double reach = distant ? rays.reach(o) : 0.0;
  if (distant && reach <= 0.0)
    return 0; // no triangles
  const auto pyramid =
      ShadowPyramid::make(o, c, distant != 0, RayScene::startOffset(o), reach);
  // The null test must come first: it yields 1 and keeps the dereference from running on an empty
  // result.
  return !pyramid || rays.mayHold({&o, 1}, *pyramid) ? 1 : 0;
}

// Encloses all the origins' pyramids in one body and asks once for the lot. Each origin has four
// corners in a row: origin 2 uses corners 8 to 11.
int hostShadowPyramidMayBlockAll(int count, const LWDVector *origins,
                                 const LWDVector *corners, int distant) {
  const RenderWorld *world = rayContext().world;
  if (!world || count <= 0)
    return 0; // outside rendering every ray misses
  if (count == 1)
    return hostShadowPyramidMayBlock(origins[0], corners, distant);
  const RayScene &rays = world->rays();
  // One origin is enough here, since whether the scene has triangles does not depend on the point
  // asked from.
  if (distant && rays.reach(pointOf(origins[0])) <= 0.0)
    return 0; // no triangles
  // Kept by the thread: a question per block of pixels allocates nothing.
  thread_local std::vector<Vec3> o;
  thread_local std::vector<std::array<Vec3, 4>> c;
  // Entries left from an earlier call may remain after resizing; the loop below overwrites each
  // one.
  o.resize(static_cast<size_t>(count));
  c.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < o.size(); ++i) {
    o[i] = pointOf(origins[i]);
    for (size_t k = 0; k < 4; ++k)
      c[i][k] = pointOf(corners[4 * i + k]);
  }
  const auto body = ShadowPyramid::enclosing(
      o, c, distant != 0, [&](const Vec3 &apex) { return rays.reach(apex); });
  return !body || rays.mayHold(o, *body) ? 1 : 0;
}

UmbrafoldShadowPyramid &shadowPyramidService() {
  static UmbrafoldShadowPyramid service{hostShadowPyramidMayBlock,
                                        hostShadowPyramidMayBlockAll};
  return service;
}

} // namespace umbrafold::host
