// The host's ray batches ("Umbrafold Ray Batch") against rayCast, ray by
// ray: every answer of a batch must be the one rayCast gives the same ray.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/render/ray_batch.h"
#include "host/render/ray_context.h"
#include "host/render/ray_functions.h"
#include "host/render/render_world.h"
#include "host/scene/primitives.h"
#include "render_test_scene.h"

namespace umbrafold::host {
namespace {

struct Ray {
  Vec3 origin, direction; // the direction as the caller passes it
};

// A unit cube standing on a 10 x 10 floor (its bottom face lies in the
// floor's plane), centred on the origin above the floor at y = -0.5.
Scene &cubeOnFloor(Scene &scene) {
  testing::prepareView(scene, 4, 4);
  testing::addFloor(scene, "Floor", {0, -0.5, 0}, 5, "Floor");
  addBox(scene.addObject("Cube"), {1, 1, 1}, "Cube", &scene);
  return scene;
}

std::vector<Ray> grazingRays() {
  std::vector<Ray> rays;
  // From the floor towards the cube and past its top edge, ever flatter.
  for (double tilt : {1e-2, 1e-4, 1e-6, 1e-8, 0.0, -1e-8})
    for (double x : {-3.0, -1.7, 2.25})
      rays.push_back({{x, -0.5, 0.1}, {-x, tilt, 0.01}});
  // Just over the top face and just past a side face.
  for (double eps : {1e-3, 1e-7, 0.0, -1e-7})
    rays.push_back({{-2, 0.5 + eps, 0.2}, {1, 0, 0}});
  for (double eps : {1e-3, 1e-7, 0.0, -1e-7})
    rays.push_back({{0.5 + eps, 0, -2}, {0, 0, 1}});
  return rays;
}

std::vector<Ray> raysFromAPlane() {
  std::vector<Ray> rays;
  // Spots on the floor (its diagonal seam too), the cube's top and a side.
  const Vec3 spots[] = {{-2, -0.5, -2},    {1.5, -0.5, 1.5}, {0.9, -0.5, 0.3},
                        {0.2, 0.5, -0.3},  {0, 0.5, 0},      {0.5, 0.1, 0.2},
                        {-0.5, -0.4, 0.45}};
  const Vec3 directions[] = {{0.3, 1, 0.2}, {1, 0, 0},    {-0.7, 0.7, 0.1},
                             {0, -1, 0},    {1, 1e-9, 0}, {0.2, 0.3, -1}};
  for (const Vec3 &s : spots)
    for (const Vec3 &d : directions)
      rays.push_back({s, normalized(d)});
  return rays;
}

std::vector<Ray> raysAlongEdges() {
  std::vector<Ray> rays;
  // Along the cube's vertical edge, its top edges and the floor's seam.
  rays.push_back({{0.5, -2, 0.5}, {0, 1, 0}});
  rays.push_back({{0.5, -0.5, 0.5}, {0, 1, 0}});
  rays.push_back({{-2, 0.5, 0.5}, {1, 0, 0}});
  rays.push_back({{0.5, 0.5, -2}, {0, 0, 1}});
  rays.push_back({{-4, -0.5, -4}, normalized(Vec3{1, 0, 1})});
  rays.push_back({{4, -0.5, 4}, normalized(Vec3{-1, 0, -1})});
  // Through the cube's corner and across its faces' diagonals.
  rays.push_back({{-1, 1.5, -1}, normalized(Vec3{1.5, -1, 1.5})});
  rays.push_back({{2, 2, 2}, normalized(Vec3{-1, -1, -1})});
  rays.push_back({{-0.5, 2, -0.5}, normalized(Vec3{1, -1.5, 1})});
  return rays;
}

std::vector<Ray> raysWithoutUnitDirections() {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<Ray> rays;
  for (const Vec3 &d : {Vec3{0, 0, 0}, Vec3{0, 3, 0}, Vec3{1e-3, -2e-3, 0},
                        Vec3{1e-200, 0, 0}, Vec3{inf, 0, 0}, Vec3{nan, 1, 0},
                        Vec3{1e200, 1e200, 0}, Vec3{0, 1 + 1e-13, 0}})
    rays.push_back({{0.1, 2, 0.2}, d});
  return rays;
}

// Rays from random points around the cube towards random points of a
// square light above it, and a few from inside the cube.
std::vector<Ray> scatteredRays(int count) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<Ray> rays;
  for (int i = 0; i < count; ++i) {
    const Vec3 spot = i % 10 == 0 ? Vec3{0.4 * u(random), 0.4 * u(random), 0}
                                  : Vec3{3 * u(random), -0.5, 3 * u(random)};
    const Vec3 light{0.5 * u(random), 3, 0.5 * u(random)};
    rays.push_back({spot, normalized(light - spot)});
  }
  return rays;
}

std::vector<Ray> everyKind() {
  std::vector<Ray> all;
  for (const auto &kind : {grazingRays(), raysFromAPlane(), raysAlongEdges(),
                           raysWithoutUnitDirections(), scatteredRays(400)})
    all.insert(all.end(), kind.begin(), kind.end());
  return all;
}

double castAlone(const Ray &r) {
  const double o[3] = {r.origin.x, r.origin.y, r.origin.z};
  const double d[3] = {r.direction.x, r.direction.y, r.direction.z};
  return hostRayCast(o, d);
}

// The batch's arrays for rays first to first + count of a pool, cycling.
struct Batch {
  std::vector<std::array<double, 3>> origins, directions;
  std::vector<Ray> rays;
  Batch(const std::vector<Ray> &pool, size_t first, int count) {
    for (int i = 0; i < count; ++i) {
      const Ray &r = pool[(first + size_t(i)) % pool.size()];
      rays.push_back(r);
      origins.push_back({r.origin.x, r.origin.y, r.origin.z});
      directions.push_back({r.direction.x, r.direction.y, r.direction.z});
    }
  }
  const LWDVector *o() const {
    return reinterpret_cast<const LWDVector *>(origins.data());
  }
  const LWDVector *d() const {
    return reinterpret_cast<const LWDVector *>(directions.data());
  }
};

// Limits that put a ray's end before, at and just around its hit, or give
// it none.
double limitFor(double hit, size_t i) {
  switch (i % 6) {
  case 0:
    return -1.0;
  case 1:
    return hit >= 0 ? hit : 1.0;
  case 2:
    return hit >= 0 ? std::nextafter(hit, 10.0) : 0.5;
  case 3:
    return hit >= 0 ? hit * (1 + 5e-5) : 100.0;
  case 4:
    return hit >= 0 ? hit * (1 - 5e-5) : 0.0;
  default:
    return 2.0;
  }
}

class RayBatchSizes : public ::testing::TestWithParam<int> {
protected:
  Scene scene_;
  RenderWorld world_{cubeOnFloor(scene_), 0};
  ScopedRayContext scope_{{&world_, 0, 0, 0}};
  std::vector<Ray> pool_ = everyKind();
};

TEST_P(RayBatchSizes, CastAnswersEveryRayAsRayCast) {
  const int size = GetParam();
  for (size_t first = 0; first < pool_.size(); first += size_t(size)) {
    const Batch b(pool_, first, size);
    std::vector<double> distances(size_t(size), 123.0);
    rayBatchService().cast(size, b.o(), 1, b.d(), distances.data());
    for (int i = 0; i < size; ++i) {
      const Ray &r = b.rays[size_t(i)];
      // Bit for bit: EXPECT_EQ on doubles compares exactly.
      EXPECT_EQ(distances[size_t(i)], castAlone(r))
          << "ray " << first + size_t(i) << " from (" << r.origin.x << ", "
          << r.origin.y << ", " << r.origin.z << ") along (" << r.direction.x
          << ", " << r.direction.y << ", " << r.direction.z << ")";
    }
  }
}

TEST_P(RayBatchSizes, OccludedAnswersEveryRayAsRayCastsHitWithinTheLimit) {
  const int size = GetParam();
  for (size_t first = 0; first < pool_.size(); first += size_t(size)) {
    const Batch b(pool_, first, size);
    std::vector<double> limits;
    for (int i = 0; i < size; ++i)
      limits.push_back(limitFor(castAlone(b.rays[size_t(i)]), first + i));
    std::vector<int> blocked(size_t(size), 7);
    rayBatchService().occluded(size, b.o(), 1, b.d(), limits.data(),
                               blocked.data());
    for (int i = 0; i < size; ++i) {
      const double hit = castAlone(b.rays[size_t(i)]);
      const double limit = limits[size_t(i)];
      const int expected = hit >= 0 && (limit < 0 || hit < limit) ? 1 : 0;
      EXPECT_EQ(blocked[size_t(i)], expected)
          << "ray " << first + size_t(i) << ", hit " << hit << ", limit "
          << limit;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OneToAThousand, RayBatchSizes,
                         ::testing::Values(1, 15, 16, 17, 1000));

class RayBatch : public ::testing::Test {
protected:
  Scene scene_;
  RenderWorld world_{cubeOnFloor(scene_), 0};
};

// One origin for all: originStep 0, as a pixel's shadow rays come.
TEST_F(RayBatch, RaysOfOneOriginReadItOnce) {
  ScopedRayContext scope({&world_, 0, 0, 0});
  const double spot[3] = {-1.2, -0.5, 0.3};
  std::vector<Ray> rays = scatteredRays(37);
  for (Ray &r : rays)
    r.origin = {spot[0], spot[1], spot[2]};
  const Batch b(rays, 0, int(rays.size()));
  std::vector<double> distances(rays.size());
  rayBatchService().cast(int(rays.size()),
                         reinterpret_cast<const LWDVector *>(spot), 0, b.d(),
                         distances.data());
  for (size_t i = 0; i < rays.size(); ++i)
    EXPECT_EQ(distances[i], castAlone(rays[i])) << i;
  // Straight up from the floor under the cube's centre: its bottom face,
  // in the floor's plane, is never found; straight down from above, the
  // top face at exactly 1.5.
  const double under[3] = {0, -0.5, 0}, above[3] = {0, 2, 0};
  const double up[1][3] = {{0, 1, 0}}, down[1][3] = {{0, -1, 0}};
  double d = 0;
  rayBatchService().cast(1, reinterpret_cast<const LWDVector *>(above), 0, down,
                         &d);
  EXPECT_EQ(d, 1.5);
  rayBatchService().cast(1, reinterpret_cast<const LWDVector *>(under), 0, up,
                         &d);
  EXPECT_EQ(d, castAlone({{0, -0.5, 0}, {0, 1, 0}}));
}

// Each ray of a batch counts as one rayCast, refused ones included, with
// or without the thread's counter in its context.
TEST_F(RayBatch, CountsEveryRayAsOneRayCast) {
  const std::vector<Ray> rays = everyKind();
  const Batch b(rays, 0, int(rays.size()));
  const int n = int(rays.size());
  std::vector<double> distances(rays.size());
  std::vector<double> limits(rays.size(), 1.0);
  std::vector<int> blocked(rays.size());
  for (bool counter : {true, false}) {
    ScopedRayContext scope({&world_, 0, 0, 0});
    if (!counter)
      rayContext().rays = nullptr;
    const uint64_t before = threadModuleRays();
    for (const Ray &r : rays)
      castAlone(r);
    const uint64_t alone = threadModuleRays() - before;
    rayBatchService().cast(n, b.o(), 1, b.d(), distances.data());
    rayBatchService().occluded(n, b.o(), 1, b.d(), limits.data(),
                               blocked.data());
    EXPECT_EQ(alone, rays.size());
    EXPECT_EQ(threadModuleRays() - before, 3 * rays.size()) << counter;
  }
}

// Outside rendering every ray misses, as rayCast answers there.
TEST_F(RayBatch, OutsideRenderingEveryRayMisses) {
  const Batch b(raysFromAPlane(), 0, 20);
  std::vector<double> distances(20, 5.0);
  std::vector<double> limits(20, -1.0);
  std::vector<int> blocked(20, 1);
  rayBatchService().cast(20, b.o(), 1, b.d(), distances.data());
  rayBatchService().occluded(20, b.o(), 1, b.d(), limits.data(),
                             blocked.data());
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(distances[size_t(i)], -1.0);
    EXPECT_EQ(blocked[size_t(i)], 0);
    EXPECT_EQ(castAlone(b.rays[size_t(i)]), -1.0);
  }
}

} // namespace
} // namespace umbrafold::host
