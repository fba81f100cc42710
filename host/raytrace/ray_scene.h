// World-space triangles in an Embree scene, and the ray queries the renderer
// and the module's ray functions are built on.
//
// Rays may start exactly on a surface: a hit on a triangle whose plane
// passes through the ray's origin (tested in double precision) is never
// reported, nor is a hit nearer than a start offset scaled to the origin's
// magnitude, so a ray leaving a surface does not find that surface again,
// whatever the scene's scale or its distance from the origin.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "host/raytrace/shadow_pyramid.h"
#include "host/scene/vec_math.h"

// Embree's scene handle, as its header declares it.
typedef struct RTCSceneTy *RTCScene;

namespace umbrafold::host {

struct RayHit {
  // Along the unit direction, measured to the double-precision triangle, so
  // origin + distance * direction lies on the surface as exactly as doubles
  // allow. Negative for a miss.
  double distance = -1.0;
  uint32_t mesh = 0;     // index of the mesh in order of adding
  uint32_t triangle = 0; // index of the triangle within its mesh
  double u = 0, v = 0;   // barycentric weights of the triangle's 2nd and 3rd
                         // corners
  bool hit() const { return distance >= 0.0; }
};

// Building a scene throws RayTracerError (host/raytrace/embree_errors.h)
// naming the step that Embree refused.
class RayScene {
public:
  RayScene();
  ~RayScene();
  RayScene(const RayScene &) = delete;
  RayScene &operator=(const RayScene &) = delete;

  // Adds a mesh of world-space points and triangles (indices into points);
  // returns its index. Triangles with an index out of range are dropped.
  uint32_t addMesh(std::vector<Vec3> points,
                   const std::vector<std::array<int, 3>> &triangles);
  // Builds the acceleration structure; call after the last addMesh.
  void commit();

  // The nearest surface along a unit direction, no farther than maxDistance
  // (negative: no limit). Safe to call from many threads after commit.
  RayHit intersect(const Vec3 &origin, const Vec3 &direction,
                   double maxDistance = -1.0) const;
  // The same hit's distance alone, -1 for a miss: the shadow rays' query.
  double distance(const Vec3 &origin, const Vec3 &direction,
                  double maxDistance = -1.0) const;
  // The same for a ray given as x, y, z arrays, as the module's ray functions
  // receive it: read where it lies rather than copied first, which would
  // put a store and a reload before every cast.
  double distance(const double origin[3], const double direction[3],
                  double maxDistance = -1.0) const;

  // Many rays at once, traced in packets, each answered exactly as
  // distance() answers it alone: the same hit or miss, the same distance to
  // the bit. Ray i starts at origins[i * originStep] (a step of 0: all at
  // origins[0]) and runs along the unit directions[i].
  void distances(const Vec3 *origins, size_t originStep, const Vec3 *directions,
                 size_t count, double *out) const;
  // For each such ray, whether distance() would answer a hit nearer than
  // limits[i] (any hit where limits[i] is negative). Stops at the first hit
  // that decides it, so it costs less than distances().
  void blocked(const Vec3 *origins, size_t originStep, const Vec3 *directions,
               const double *limits, size_t count, bool *out) const;
  // The same for rays given as x, y, z arrays, as the module's ray batches
  // hold them (directions unit already), answered 1 or 0: read where they
  // lie rather than copied first.
  void blocked(const double (*origins)[3], size_t originStep,
               const double (*directions)[3], const double *limits,
               size_t count, int *out) const;

  // How many rays of distances() and blocked() calls were cast again alone
  // since the process started (their packet's answer could differ from the
  // single ray's: the start rule, a hit near an edge or near the ray's
  // end): what the exact rules cost in packets.
  static uint64_t raysCastAgainAlone();

  // Whether some triangle that a ray from one of the origins could report
  // may lie inside the body; false only when none does, so that every ray
  // from an origin within the body misses. Triangles whose plane holds
  // every origin are passed over, as the start rule passes over them.
  bool mayHold(std::span<const Vec3> origins,
               const ShadowPyramid &pyramid) const;
  // A distance from origin beyond which no triangle lies.
  double reach(const Vec3 &origin) const;

  // The unit geometric normal of a hit's triangle (winding order).
  Vec3 normal(const RayHit &hit) const;
  // The triangle's corners, as indices into its mesh's points.
  const std::array<uint32_t, 3> &corners(const RayHit &hit) const;
  const std::vector<Vec3> &points(uint32_t mesh) const;

  // For benchmarks: the Embree scene rays are cast in, and the start offset
  // a ray from origin is given.
  RTCScene embreeScene() const;
  static double startOffset(const Vec3 &origin);

  class Impl;

private:
  std::unique_ptr<Impl> impl_;
};

} // namespace umbrafold::host
