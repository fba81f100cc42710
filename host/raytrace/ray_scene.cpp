#include "host/raytrace/ray_scene.h"

#include <embree3/rtcore.h>

#include "host/raytrace/embree_errors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace umbrafold::host {

namespace {

// Start offset relative to the magnitude of the ray's origin: some sixteen
// float steps, the precision of the triangles Embree tests against.
constexpr double kRelativeStartOffset = 1.0 / (1 << 20);
// How close to a triangle's plane an origin counts as lying on it,
// relative to the magnitudes involved.
constexpr double kRelativePlaneTolerance = 1e-9;

// What the start rule and the exact distance read of a triangle, together
// so that a hit costs one memory access.
struct Face {
  Vec3 normal;            // unit, by the winding
  Vec3 corner;            // the first corner
  double cornerMagnitude; // magnitude(corner), kept rather than redone per ray
};

struct MeshData {
  std::vector<Vec3> points;
  std::vector<std::array<uint32_t, 3>> triangles;
  std::vector<Face> faces; // per triangle
};

// One ray-tracing device for the process, made on first use: its worker
// threads and settings then exist before any frame, and every frame's
// scene shares them.
RTCDevice sharedDevice() {
  static RTCDevice device = newCheckedDevice();
  return device;
}

[[gnu::always_inline]] inline double magnitude(const Vec3 &p) {
  return std::max(std::max(std::fabs(p.x), std::fabs(p.y)), std::fabs(p.z));
}

[[gnu::always_inline]] inline double startOffsetAt(const Vec3 &origin) {
  return kRelativeStartOffset * magnitude(origin);
}

// A ray's origin or direction, read where the caller holds it (a Vec3 or
// three doubles) each time it is needed. Reading it again after Embree's
// call costs less than keeping copies in registers across it, which the
// call would make the compiler save to the stack and load back.
[[gnu::always_inline]] inline Vec3 load(const Vec3 &v) { return v; }
[[gnu::always_inline]] inline Vec3 load(const double *v) {
  return {v[0], v[1], v[2]};
}

} // namespace

class RayScene::Impl {
public:
  RTCDevice device = nullptr;
  RTCScene scene = nullptr;
  std::vector<MeshData> meshes;

  // Our context: Embree's first, so the filter can reach the origin.
  struct Context {
    RTCIntersectContext embree;
    const Impl *self;
    Vec3 origin;
  };

  const Face &face(uint32_t mesh, uint32_t triangle) const {
    return meshes[mesh].faces[triangle];
  }
  const Face &face(const RTCHit &hit) const {
    return face(hit.geomID, hit.primID);
  }

  // How far the face's plane lies from the origin, along its normal.
  static double planeOffset(const Face &f, const Vec3 &origin) {
    return dot(f.normal, f.corner - origin);
  }

  // Whether the origin lies on the face's plane, given planeOffset().
  static bool startsOn(const Vec3 &origin, const Face &f, double offset) {
    const double scale = std::max(magnitude(origin), f.cornerMagnitude);
    return std::fabs(offset) <= kRelativePlaneTolerance * scale;
  }

  // Casts a ray for its nearest allowed hit, filling rh (geomID is
  // RTC_INVALID_GEOMETRY_ID for a miss) and, for a hit, the origin's
  // planeOffset() from its face. Inlined: it runs for every ray.
  //
  // The nearest hit of all is the nearest allowed one unless its face holds
  // the origin, which only rays grazing the surface they leave meet: so a
  // ray is cast first without the start filter, whose call on every
  // candidate hit costs, and again with it only then.
  template <class Ray>
  [[gnu::always_inline]] inline bool
  castNearest(const Ray &origin, const Ray &direction, double maxDistance,
              RTCRayHit &rh, double &offset) const {
    RTCIntersectContext plain;
    rtcInitIntersectContext(&plain);
    if (!cast(plain, origin, direction, maxDistance, rh, offset))
      return false;
    if (!startsOn(load(origin), face(rh.hit), offset))
      return true;
    return castFiltered(load(origin), load(direction), maxDistance, rh, offset);
  }

  // castNearest() with the start filter on every candidate hit.
  [[gnu::noinline]] bool castFiltered(const Vec3 &origin, const Vec3 &direction,
                                      double maxDistance, RTCRayHit &rh,
                                      double &offset) const {
    Context context;
    rtcInitIntersectContext(&context.embree);
    context.embree.filter = filter;
    context.self = this;
    context.origin = origin;
    return cast(context.embree, origin, direction, maxDistance, rh, offset);
  }

  // One cast in the given context; for a hit, also the origin's
  // planeOffset() from its face.
  template <class Ray>
  [[gnu::always_inline]] inline bool
  cast(RTCIntersectContext &context, const Ray &origin, const Ray &direction,
       double maxDistance, RTCRayHit &rh, double &offset) const {
    setRay(load(origin), load(direction), maxDistance, rh);
    rtcIntersect1(scene, &context, &rh);
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID)
      return false;
    offset = planeOffset(face(rh.hit), load(origin));
    return true;
  }

  // Only the fields Embree reads are set.
  [[gnu::always_inline]] static inline void setRay(const Vec3 &origin,
                                                   const Vec3 &direction,
                                                   double maxDistance,
                                                   RTCRayHit &rh) {
    rh.ray.org_x = float(origin.x);
    rh.ray.org_y = float(origin.y);
    rh.ray.org_z = float(origin.z);
    rh.ray.dir_x = float(direction.x);
    rh.ray.dir_y = float(direction.y);
    rh.ray.dir_z = float(direction.z);
    rh.ray.tnear = float(startOffsetAt(origin));
    rh.ray.tfar = maxDistance < 0 ? std::numeric_limits<float>::infinity()
                                  : float(maxDistance);
    rh.ray.time = 0.0f;
    rh.ray.mask = ~0u;
    rh.ray.id = 0;
    rh.ray.flags = 0;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
  }

  // The distance of a hit from the double-precision triangle, given the
  // origin's planeOffset() from it, so that a spot built from it lies on the
  // surface as exactly as doubles allow.
  template <class Ray>
  [[gnu::always_inline]] inline double
  exactDistance(const RTCRayHit &rh, double offset,
                const Ray &direction) const {
    const double along = dot(face(rh.hit).normal, load(direction));
    const double distance = along != 0.0 ? offset / along : rh.ray.tfar;
    return distance >= 0.0 ? distance : rh.ray.tfar;
  }

  // The distance of the nearest allowed hit, -1 for a miss.
  template <class Ray>
  [[gnu::always_inline]] inline double
  nearestDistance(const Ray &origin, const Ray &direction,
                  double maxDistance) const {
    RTCRayHit rh;
    double offset;
    if (!castNearest(origin, direction, maxDistance, rh, offset))
      return -1.0;
    return exactDistance(rh, offset, direction);
  }

  static void filter(const RTCFilterFunctionNArguments *args) {
    const auto *c = reinterpret_cast<const Context *>(args->context);
    for (unsigned i = 0; i < args->N; ++i) {
      if (!args->valid[i])
        continue;
      uint32_t geom = RTCHitN_geomID(args->hit, args->N, i);
      uint32_t prim = RTCHitN_primID(args->hit, args->N, i);
      const Face &f = c->self->face(geom, prim);
      if (startsOn(c->origin, f, planeOffset(f, c->origin)))
        args->valid[i] = 0;
    }
  }
};

RayScene::RayScene() : impl_(std::make_unique<Impl>()) {
  impl_->device = sharedDevice();
  impl_->scene = rtcNewScene(impl_->device);
  checkDevice(impl_->device, "make a scene");
  // Robust: watertight triangle tests, so that no ray slips between the
  // triangles of a surface. Without it the images change.
  rtcSetSceneFlags(impl_->scene, RTC_SCENE_FLAG_CONTEXT_FILTER_FUNCTION |
                                     RTC_SCENE_FLAG_ROBUST);
  rtcSetSceneBuildQuality(impl_->scene, RTC_BUILD_QUALITY_HIGH);
  checkDevice(impl_->device, "set up a scene");
}

RayScene::~RayScene() { rtcReleaseScene(impl_->scene); }

uint32_t RayScene::addMesh(std::vector<Vec3> points,
                           const std::vector<std::array<int, 3>> &triangles) {
  MeshData m;
  m.points = std::move(points);
  const int n = int(m.points.size());
  for (const auto &t : triangles) {
    if (std::any_of(t.begin(), t.end(), [n](int i) { return i < 0 || i >= n; }))
      continue;
    const Vec3 &a = m.points[t[0]], &b = m.points[t[1]], &c = m.points[t[2]];
    m.triangles.push_back({uint32_t(t[0]), uint32_t(t[1]), uint32_t(t[2])});
    m.faces.push_back({normalized(cross(b - a, c - a)), a, magnitude(a)});
  }

  RTCDevice device = impl_->device;
  RTCGeometry geom = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  checkDevice(device, "make a mesh");
  // Released however this ends; the scene keeps its own reference.
  std::unique_ptr<RTCGeometryTy, void (*)(RTCGeometry)> owner(
      geom, rtcReleaseGeometry);
  auto *vertices = static_cast<float *>(rtcSetNewGeometryBuffer(
      geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float),
      std::max<size_t>(m.points.size(), 1)));
  checkDevice(device, "make a buffer of " + std::to_string(m.points.size()) +
                          " mesh points");
  for (size_t i = 0; i < m.points.size(); ++i) {
    vertices[3 * i] = float(m.points[i].x);
    vertices[3 * i + 1] = float(m.points[i].y);
    vertices[3 * i + 2] = float(m.points[i].z);
  }
  auto *indices = static_cast<unsigned *>(
      rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                              3 * sizeof(unsigned), m.triangles.size()));
  checkDevice(device, "make a buffer of " + std::to_string(m.triangles.size()) +
                          " triangles");
  for (size_t i = 0; i < m.triangles.size(); ++i)
    for (int k = 0; k < 3; ++k)
      indices[3 * i + k] = m.triangles[i][k];
  rtcCommitGeometry(geom);
  checkDevice(device, "build a mesh");
  const uint32_t id = uint32_t(impl_->meshes.size());
  rtcAttachGeometryByID(impl_->scene, geom, id);
  checkDevice(device, "add a mesh to the scene");
  impl_->meshes.push_back(std::move(m));
  return id;
}

void RayScene::commit() {
  rtcCommitScene(impl_->scene);
  checkDevice(impl_->device, "build the scene's acceleration structure");
}

RayHit RayScene::intersect(const Vec3 &origin, const Vec3 &direction,
                           double maxDistance) const {
  RTCRayHit rh;
  double offset;
  RayHit hit;
  if (!impl_->castNearest(origin, direction, maxDistance, rh, offset))
    return hit;
  hit.mesh = rh.hit.geomID;
  hit.triangle = rh.hit.primID;
  hit.u = rh.hit.u;
  hit.v = rh.hit.v;
  hit.distance = impl_->exactDistance(rh, offset, direction);
  return hit;
}

double RayScene::distance(const Vec3 &origin, const Vec3 &direction,
                          double maxDistance) const {
  return impl_->nearestDistance(origin, direction, maxDistance);
}

double RayScene::distance(const double origin[3], const double direction[3],
                          double maxDistance) const {
  return impl_->nearestDistance(origin, direction, maxDistance);
}

Vec3 RayScene::normal(const RayHit &hit) const {
  return impl_->meshes[hit.mesh].faces[hit.triangle].normal;
}

const std::array<uint32_t, 3> &RayScene::corners(const RayHit &hit) const {
  return impl_->meshes[hit.mesh].triangles[hit.triangle];
}

RTCScene RayScene::embreeScene() const { return impl_->scene; }

double RayScene::startOffset(const Vec3 &origin) {
  return startOffsetAt(origin);
}

const std::vector<Vec3> &RayScene::points(uint32_t mesh) const {
  return impl_->meshes[mesh].points;
}

} // namespace umbrafold::host
