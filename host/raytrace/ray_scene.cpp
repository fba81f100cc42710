#include "host/raytrace/ray_scene.h"

#include <embree3/rtcore.h>

#include "host/raytrace/embree_errors.h"
#include "host/raytrace/triangle_tree.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

namespace umbrafold::host {

namespace {

// Start offset relative to the magnitude of the ray's origin: some sixteen
// float steps, the precision of the triangles Embree tests against.
constexpr double kRelativeStartOffset = 1.0 / (1 << 20);
// How close to a triangle's plane an origin counts as lying on it,
// relative to the magnitudes involved.
constexpr double kRelativePlaneTolerance = 1e-9;

// Near an edge of a triangle (by the barycentric weights) Embree's packet
// kernels and its single-ray kernel may settle a ray differently: one may
// find a hit that the other does not (seen with rtcOccluded16 just past a
// cube's edge), or report the triangle beyond a shared edge, which lies at
// the same distance. A packet's hit this near an edge leaves its ray to be
// cast again alone.
constexpr float kEdgeMargin = 1e-4f;
// Embree's float distance to a hit and the exact one agree far within this
// share of the distance, except for rays within some 0.06 degrees of the
// surface's plane. An occlusion test stops at a hit only this far inside
// the ray's end; a hit nearer the end than that leaves the ray to be cast
// alone, where the exact distance decides.
constexpr double kEndBand = 1e-4;

// Rays of packets cast again alone, for statistics; rare, so one shared
// counter costs nothing.
std::atomic<uint64_t> castAgainAlone{0};

// Embree's packet records of K rays.
template <int K> struct PacketTypes;
template <> struct PacketTypes<4> {
  using Ray = RTCRay4;
  using RayHit = RTCRayHit4;
};
template <> struct PacketTypes<8> {
  using Ray = RTCRay8;
  using RayHit = RTCRayHit8;
};
template <> struct PacketTypes<16> {
  using Ray = RTCRay16;
  using RayHit = RTCRayHit16;
};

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
  // The committed scene's bounds (empty before): read by every question
  // about a distant light's pyramid, so kept rather than asked for.
  RTCBounds bounds{std::numeric_limits<float>::infinity(),
                   std::numeric_limits<float>::infinity(),
                   std::numeric_limits<float>::infinity(),
                   0.0f,
                   -std::numeric_limits<float>::infinity(),
                   -std::numeric_limits<float>::infinity(),
                   -std::numeric_limits<float>::infinity(),
                   0.0f};
  // For region searches, built on the first: a render that makes none
  // pays nothing for it.
  mutable TriangleTree tree;
  mutable std::once_flag treeBuilt;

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
  // surface as exactly as doubles allow; Embree's own distance where the
  // plane gives none.
  template <class Ray>
  [[gnu::always_inline]] static inline double
  exactDistance(const Face &f, double offset, const Ray &direction,
                float embreeDistance) {
    const double along = dot(f.normal, load(direction));
    const double distance = along != 0.0 ? offset / along : embreeDistance;
    return distance >= 0.0 ? distance : embreeDistance;
  }
  template <class Ray>
  [[gnu::always_inline]] inline double
  exactDistance(const RTCRayHit &rh, double offset,
                const Ray &direction) const {
    return exactDistance(face(rh.hit), offset, direction, rh.ray.tfar);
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

  // ---- Packets ----

  // What a lane takes of its origin: worked out once where the rays of a
  // batch share it.
  struct LaneOrigin {
    float x, y, z, tnear;
    explicit LaneOrigin(const Vec3 &o)
        : x(float(o.x)), y(float(o.y)), z(float(o.z)),
          tnear(float(startOffsetAt(o))) {}
  };

  // Lane k of a packet: the ray as setRay() sets it alone, with its lane
  // as its id.
  template <class PacketRay>
  static void setLane(PacketRay &r, int k, const LaneOrigin &origin,
                      const Vec3 &direction, double maxDistance) {
    r.org_x[k] = origin.x;
    r.org_y[k] = origin.y;
    r.org_z[k] = origin.z;
    r.dir_x[k] = float(direction.x);
    r.dir_y[k] = float(direction.y);
    r.dir_z[k] = float(direction.z);
    r.tnear[k] = origin.tnear;
    r.tfar[k] = maxDistance < 0 ? std::numeric_limits<float>::infinity()
                                : float(maxDistance);
    r.time[k] = 0.0f;
    r.mask[k] = ~0u;
    r.id[k] = unsigned(k);
    r.flags[k] = 0;
  }
  template <class PacketRay>
  static void setLane(PacketRay &r, int k, const Vec3 &origin,
                      const Vec3 &direction, double maxDistance) {
    setLane(r, k, LaneOrigin(origin), direction, maxDistance);
  }

  // The lanes of a packet of K in use: the first count.
  template <int K> static void setValid(int *valid, int count) {
    for (int k = 0; k < K; ++k)
      valid[k] = k < count ? -1 : 0;
  }

  static RTCIntersectContext coherentContext() {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    context.flags = RTC_INTERSECT_CONTEXT_FLAG_COHERENT;
    return context;
  }

  // Whether a hit with these barycentric weights lies within kEdgeMargin of
  // an edge of its triangle.
  static bool nearEdge(float u, float v) {
    return std::min({u, v, 1.0f - u - v}) < kEdgeMargin;
  }

  // Calls f.template operator()<K>(lanes) for the packets a run of count
  // rays is cast in: 16 at a time, and the last few in the narrowest packet
  // that holds them, so that few lanes go unused (36 rays: 16, 16 and 4).
  template <class F> static void inPackets(size_t count, F &&f) {
    for (size_t first = 0; first < count;) {
      const size_t left = count - first;
      if (left > 8)
        f.template operator()<16>(first, int(std::min<size_t>(16, left)));
      else if (left > 4)
        f.template operator()<8>(first, int(left));
      else
        f.template operator()<4>(first, int(left));
      first += std::min<size_t>(16, left);
    }
  }

  // Lane k's answer after a packet's closest-hit cast, as nearestDistance()
  // gives it. The packet found the ray's nearest hit of all; where that
  // hit's face holds the origin, or the hit lies on an edge the packet and
  // a single ray may settle differently, the ray is cast alone.
  template <class PacketRayHit>
  double laneDistance(const PacketRayHit &p, int k, const Vec3 &origin,
                      const Vec3 &direction) const {
    if (p.hit.geomID[k] == RTC_INVALID_GEOMETRY_ID)
      return -1.0;
    const Face &f = face(p.hit.geomID[k], p.hit.primID[k]);
    const double offset = planeOffset(f, origin);
    if (startsOn(origin, f, offset) || nearEdge(p.hit.u[k], p.hit.v[k])) {
      castAgainAlone.fetch_add(1, std::memory_order_relaxed);
      return nearestDistance(origin, direction, -1.0);
    }
    return exactDistance(f, offset, direction, p.ray.tfar[k]);
  }

  template <int K>
  static void intersectPacket(const int *valid, RTCScene scene,
                              RTCIntersectContext *context, void *packet) {
    if constexpr (K == 16)
      rtcIntersect16(valid, scene, context, static_cast<RTCRayHit16 *>(packet));
    else if constexpr (K == 8)
      rtcIntersect8(valid, scene, context, static_cast<RTCRayHit8 *>(packet));
    else
      rtcIntersect4(valid, scene, context, static_cast<RTCRayHit4 *>(packet));
  }
  template <int K>
  static void occludedPacket(const int *valid, RTCScene scene,
                             RTCIntersectContext *context, void *packet) {
    if constexpr (K == 16)
      rtcOccluded16(valid, scene, context, static_cast<RTCRay16 *>(packet));
    else if constexpr (K == 8)
      rtcOccluded8(valid, scene, context, static_cast<RTCRay8 *>(packet));
    else
      rtcOccluded4(valid, scene, context, static_cast<RTCRay4 *>(packet));
  }
  void distances(const Vec3 *origins, size_t originStep, const Vec3 *directions,
                 size_t count, double *out) const {
    RTCIntersectContext context = coherentContext();
    inPackets(count, [&]<int K>(size_t first, int lanes) {
      alignas(64) int valid[K];
      setValid<K>(valid, lanes);
      typename PacketTypes<K>::RayHit p;
      for (int k = 0; k < lanes; ++k) {
        setLane(p.ray, k, origins[(first + k) * originStep],
                directions[first + k], -1.0);
        p.hit.geomID[k] = RTC_INVALID_GEOMETRY_ID;
        p.hit.instID[0][k] = RTC_INVALID_GEOMETRY_ID;
      }
      intersectPacket<K>(valid, scene, &context, &p);
      for (int k = 0; k < lanes; ++k)
        out[first + k] = laneDistance(p, k, origins[(first + k) * originStep],
                                      directions[first + k]);
    });
  }

  // The occlusion test's context: Embree's first, then one packet's rays,
  // given as Vec3 or as x, y, z arrays (Point).
  template <class Point> struct OcclusionContext {
    RTCIntersectContext embree;
    const Impl *self;
    const Point *origins; // lane k's at origins[k * originStep]
    size_t originStep;
    const double *limits; // by lane
    bool *undecided;      // by lane: a hit near the end was passed over
  };

  // Accepts an occlusion test's candidate hit only where it decides the
  // ray as nearestDistance() would: not on the face holding the origin,
  // not near an edge of its triangle (where the test may see a hit that a
  // single ray does not: such a ray is cast alone), and, for a ray with an
  // end, clearly inside it (kEndBand).
  template <class Point>
  static void occlusionFilter(const RTCFilterFunctionNArguments *args) {
    const auto *c =
        reinterpret_cast<const OcclusionContext<Point> *>(args->context);
    for (unsigned i = 0; i < args->N; ++i) {
      if (!args->valid[i])
        continue;
      const unsigned k = RTCRayN_id(args->ray, args->N, i);
      const Vec3 origin = load(c->origins[k * c->originStep]);
      const Face &f = c->self->face(RTCHitN_geomID(args->hit, args->N, i),
                                    RTCHitN_primID(args->hit, args->N, i));
      if (startsOn(origin, f, planeOffset(f, origin))) {
        args->valid[i] = 0;
        continue;
      }
      const double limit = c->limits[k];
      const double t = RTCRayN_tfar(args->ray, args->N, i);
      if (!nearEdge(RTCHitN_u(args->hit, args->N, i),
                    RTCHitN_v(args->hit, args->N, i)) &&
          (limit < 0.0 || t * (1.0 + kEndBand) < limit))
        continue;
      c->undecided[k] = true;
      args->valid[i] = 0;
    }
  }

  // Every allowed hit of a ray within its end widened by kEndBand is seen
  // by the filter: one clearly inside decides "blocked" (the nearest hit
  // is no farther); none at all, "not blocked" (the nearest lies beyond
  // the end); only ones near the end leave the ray to its exact distance.
  // Rays given as Vec3 or as x, y, z arrays (Point); answers as bool or
  // int (Answer). An origin shared by every ray is converted once.
  template <class Point, class Answer>
  void blocked(const Point *origins, size_t originStep, const Point *directions,
               const double *limits, size_t count, Answer *out) const {
    if (count == 0)
      return;
    OcclusionContext<Point> context;
    context.embree = coherentContext();
    context.embree.filter = occlusionFilter<Point>;
    context.self = this;
    context.originStep = originStep;
    const LaneOrigin shared(load(origins[0]));
    inPackets(count, [&]<int K>(size_t first, int lanes) {
      alignas(64) int valid[K];
      setValid<K>(valid, lanes);
      bool undecided[K] = {};
      context.origins = origins + first * originStep;
      context.limits = limits + first;
      context.undecided = undecided;
      typename PacketTypes<K>::Ray r;
      for (int k = 0; k < lanes; ++k) {
        const double limit = limits[first + k];
        const double end = limit < 0.0 ? -1.0 : limit * (1.0 + kEndBand);
        const Vec3 direction = load(directions[first + k]);
        if (originStep == 0)
          setLane(r, k, shared, direction, end);
        else
          setLane(r, k, load(origins[(first + k) * originStep]), direction,
                  end);
      }
      occludedPacket<K>(valid, scene, &context.embree, &r);
      for (int k = 0; k < lanes; ++k) {
        if (r.tfar[k] == -std::numeric_limits<float>::infinity()) {
          out[first + k] = true;
        } else if (undecided[k]) {
          castAgainAlone.fetch_add(1, std::memory_order_relaxed);
          const double d =
              nearestDistance(load(origins[(first + k) * originStep]),
                              load(directions[first + k]), -1.0);
          const double limit = limits[first + k];
          out[first + k] = d >= 0.0 && (limit < 0.0 || d < limit);
        } else {
          out[first + k] = false;
        }
      }
    });
  }

  // Whether a triangle that a ray from one of the origins could report may
  // lie inside the body: the tree's boxes first, then each triangle itself,
  // those whose plane holds every origin passed over as the start rule
  // passes them.
  bool mayHold(std::span<const Vec3> origins,
               const ShadowPyramid &pyramid) const {
    std::call_once(treeBuilt, [this] { buildTree(); });
    return tree.any(
        [&](const Vec3 &lo, const Vec3 &hi) {
          return pyramid.mayOverlapBox(lo, hi);
        },
        [&](const TriangleTree::Triangle &t) {
          const MeshData &m = meshes[t.mesh];
          const Face &f = m.faces[t.index];
          if (std::all_of(origins.begin(), origins.end(), [&](const Vec3 &o) {
                return startsOn(o, f, planeOffset(f, o));
              }))
            return false;
          const auto &c = m.triangles[t.index];
          return pyramid.mayOverlap(m.points[c[0]], m.points[c[1]],
                                    m.points[c[2]]);
        });
  }

  void buildTree() const {
    std::vector<TriangleTree::Triangle> all;
    for (uint32_t mesh = 0; mesh < meshes.size(); ++mesh) {
      const MeshData &m = meshes[mesh];
      for (uint32_t i = 0; i < m.triangles.size(); ++i) {
        const auto &c = m.triangles[i];
        const Vec3 &a = m.points[c[0]], &b = m.points[c[1]],
                   &d = m.points[c[2]];
        all.push_back({mesh,
                       i,
                       {std::min({a.x, b.x, d.x}), std::min({a.y, b.y, d.y}),
                        std::min({a.z, b.z, d.z})},
                       {std::max({a.x, b.x, d.x}), std::max({a.y, b.y, d.y}),
                        std::max({a.z, b.z, d.z})}});
      }
    }
    tree.build(std::move(all));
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
  rtcGetSceneBounds(impl_->scene, &impl_->bounds);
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

void RayScene::distances(const Vec3 *origins, size_t originStep,
                         const Vec3 *directions, size_t count,
                         double *out) const {
  impl_->distances(origins, originStep, directions, count, out);
}

void RayScene::blocked(const Vec3 *origins, size_t originStep,
                       const Vec3 *directions, const double *limits,
                       size_t count, bool *out) const {
  impl_->blocked(origins, originStep, directions, limits, count, out);
}

void RayScene::blocked(const double (*origins)[3], size_t originStep,
                       const double (*directions)[3], const double *limits,
                       size_t count, int *out) const {
  impl_->blocked(origins, originStep, directions, limits, count, out);
}

Vec3 RayScene::normal(const RayHit &hit) const {
  return impl_->meshes[hit.mesh].faces[hit.triangle].normal;
}

const std::array<uint32_t, 3> &RayScene::corners(const RayHit &hit) const {
  return impl_->meshes[hit.mesh].triangles[hit.triangle];
}

RTCScene RayScene::embreeScene() const { return impl_->scene; }

uint64_t RayScene::raysCastAgainAlone() {
  return castAgainAlone.load(std::memory_order_relaxed);
}

double RayScene::startOffset(const Vec3 &origin) {
  return startOffsetAt(origin);
}

bool RayScene::mayHold(std::span<const Vec3> origins,
                       const ShadowPyramid &pyramid) const {
  return impl_->mayHold(origins, pyramid);
}

double RayScene::reach(const Vec3 &origin) const {
  const RTCBounds &b = impl_->bounds;
  if (!(b.lower_x <= b.upper_x))
    return 0.0; // no triangles
  double farthest = 0;
  for (int k = 0; k < 8; ++k) {
    const Vec3 corner{k & 1 ? b.upper_x : b.lower_x,
                      k & 2 ? b.upper_y : b.lower_y,
                      k & 4 ? b.upper_z : b.lower_z};
    farthest = std::max(farthest, length(corner - origin));
  }
  return farthest * (1.0 + 1e-5) + 1e-5;
}

const std::vector<Vec3> &RayScene::points(uint32_t mesh) const {
  return impl_->meshes[mesh].points;
}

} // namespace umbrafold::host
