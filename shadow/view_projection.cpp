#include "shadow/view_projection.h"

#include "module/host_services.h"
#include "module/thread_instance.h"
#include "shadow/item_param_cache.h"

namespace umbrafold {

ViewProjection buildViewProjection(LWItemID item, double focal) {
  // An item missing from the cache reads as zero vectors.
  static constexpr int kinds[] = {LWIP_RIGHT, LWIP_UP, LWIP_FORWARD,
                                  LWIP_W_POSITION};
  Vec3 axes[4];
  getItemParams(item, kinds, axes);
  const auto &[r, u, f, p] = axes;
  return ViewProjection{{
      {r.x, u.x, f.x, f.x / focal},
      {r.y, u.y, f.y, f.y / focal},
      {r.z, u.z, f.z, f.z / focal},
      {-dot(p, r), -dot(p, u), -focal - dot(p, f), -dot(p, f) / focal},
  }};
}

namespace {

// Column c of the point (x, y, z, 1) times the matrix.
double column(const Vec3 &point, const ViewProjection &m, int c) {
  return point.x * m.m[0][c] + point.y * m.m[1][c] + point.z * m.m[2][c] +
         m.m[3][c];
}

// A projected coordinate divided by the weight, unless the weight is zero.
double divided(double coordinate, double w) {
  return w != 0.0 ? coordinate / w : coordinate;
}

} // namespace

ProjectedPoint projectPoint(const Vec3 &point, const ViewProjection &m) {
  const double w = column(point, m, 3);
  return {Vec3{divided(column(point, m, 0), w), divided(column(point, m, 1), w),
               divided(column(point, m, 2), w)},
          w};
}

double cameraDepth(LWItemID camera, const Vec3 &point) {
  const HostServices &host = hostServices();
  if (!host.itemInfo || !host.cameraInfo || !host.cameraInfo->zoomFactor)
    return 0.0;
  // Asked for every pixel of a pass: each thread keeps the projection of the
  // camera it was last asked about, until the time or the cached item
  // values change.
  struct Projection {
    uint64_t generation = 0;
    LWItemID camera = LWITEM_NULL;
    LWTime time = 0.0;
    double focal = 0.0;
    ViewProjection m{};
  };
  Projection &last = threadInstance<Projection>();
  const LWTime time = currentRenderTime();
  const uint64_t generation = itemParamGeneration();
  if (last.generation != generation || last.camera != camera ||
      last.time != time) {
    last.focal = host.cameraInfo->zoomFactor(camera, time);
    last.m = buildViewProjection(camera, last.focal);
    last.camera = camera;
    last.time = time;
    last.generation = generation;
  }
  // W * Z + f, with Z as projectPoint() divides it: only Z and W are needed,
  // and this runs for every pixel of both pixel filters.
  const double w = column(point, last.m, 3);
  return w * divided(column(point, last.m, 2), w) + last.focal;
}

} // namespace umbrafold
