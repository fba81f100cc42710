#include "host/render/shadow_pyramid_service.h"

#include "host/raytrace/shadow_pyramid.h"
#include "host/render/ray_context.h"
#include "host/render/render_world.h"

namespace umbrafold::host {

int hostShadowPyramidMayBlock(const LWDVector origin, const LWDVector *corners,
                              int distant) {
  const RenderWorld *world = rayContext().world;
  if (!world)
    return 0; // outside rendering every ray misses
  const RayScene &rays = world->rays();
  const Vec3 o{origin[0], origin[1], origin[2]};
  std::array<Vec3, 4> c;
  for (int k = 0; k < 4; ++k)
    c[k] = {corners[k][0], corners[k][1], corners[k][2]};
  // Only an endless pyramid needs to know where the scene ends.
  const double reach = distant ? rays.reach(o) : 0.0;
  if (distant && reach <= 0.0)
    return 0; // no triangles
  const auto pyramid =
      ShadowPyramid::make(o, c, distant != 0, RayScene::startOffset(o), reach);
  return !pyramid || rays.mayHold(o, *pyramid) ? 1 : 0;
}

UmbrafoldShadowPyramid &shadowPyramidService() {
  static UmbrafoldShadowPyramid service{hostShadowPyramidMayBlock};
  return service;
}

} // namespace umbrafold::host
