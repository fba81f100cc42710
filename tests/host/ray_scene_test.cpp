// Ray queries, above all for rays that start on a surface.
#include <cmath>

#include <gtest/gtest.h>

#include "host/raytrace/ray_scene.h"

namespace umbrafold::host {
namespace {

// A square of side 2 * half in the plane y = height, centred at (cx, _, cz).
void addFloor(RayScene &scene, double cx, double cz, double height,
              double half) {
  scene.addMesh({{cx - half, height, cz - half},
                 {cx + half, height, cz - half},
                 {cx + half, height, cz + half},
                 {cx - half, height, cz + half}},
                {{0, 2, 1}, {0, 3, 2}});
}

struct Placement {
  double scale;  // size of the scene
  double offset; // distance of the scene from the origin
};

// The distance query for a ray given as x, y, z arrays, as the module's ray
// functions pass it.
double distanceOfArrays(const RayScene &scene, const Vec3 &o, const Vec3 &d) {
  const double origin[3] = {o.x, o.y, o.z}, direction[3] = {d.x, d.y, d.z};
  return scene.distance(origin, direction);
}

class RaysFromASurface : public ::testing::TestWithParam<Placement> {};

TEST_P(RaysFromASurface, NeverFindTheirOwnSurface) {
  const auto [s, off] = GetParam();
  RayScene scene;
  addFloor(scene, off, -off, off, 10 * s);          // the floor
  addFloor(scene, off, -off, off + 2 * s, 0.5 * s); // a lid above its centre
  scene.commit();

  int checked = 0;
  for (int i = -9; i <= 9; i += 3) {
    for (int k = -9; k <= 9; k += 3) {
      // Spots on the floor, on the diagonal seam between its triangles too.
      const Vec3 spot{off + i * s * 0.97, off, -off + k * s * 0.97};
      for (Vec3 dir : {Vec3{0.3, 1, 0.2}, Vec3{0.999, 0.001, 0},
                       Vec3{-0.7, 0.7, 0.1}, Vec3{0, -1, 0}, Vec3{1, 0, 0}}) {
        dir = normalized(dir);
        RayHit hit = scene.intersect(spot, dir);
        // The distance-only query answers exactly as the full one, for a
        // ray given as vectors and as the module's x, y, z arrays alike.
        EXPECT_EQ(scene.distance(spot, dir), hit.distance);
        EXPECT_EQ(distanceOfArrays(scene, spot, dir), hit.distance);
        if (hit.hit()) {
          // Only the lid can be hit, and only from below it.
          EXPECT_EQ(hit.mesh, 1u) << i << "," << k;
          EXPECT_NEAR(spot.y + hit.distance * dir.y, off + 2 * s, 1e-9 * s);
        }
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0);

  const Vec3 centre{off, off, -off};
  RayHit up = scene.intersect(centre, Vec3{0, 1, 0});
  ASSERT_TRUE(up.hit());
  EXPECT_EQ(distanceOfArrays(scene, centre, Vec3{0, 1, 0}), up.distance);
  EXPECT_NEAR(up.distance, 2 * s, 1e-9 * std::max(s, std::fabs(off)));
  // From the lid back down to the floor: the floor is found, the lid not.
  RayHit down = scene.intersect(centre + Vec3{0, 2 * s, 0}, Vec3{0, -1, 0});
  ASSERT_TRUE(down.hit());
  EXPECT_EQ(distanceOfArrays(scene, centre + Vec3{0, 2 * s, 0}, Vec3{0, -1, 0}),
            down.distance);
  EXPECT_EQ(down.mesh, 0u);
  EXPECT_NEAR(down.distance, 2 * s, 1e-9 * std::max(s, std::fabs(off)));
}

INSTANTIATE_TEST_SUITE_P(ScalesAndOffsets, RaysFromASurface,
                         ::testing::Values(Placement{1, 0}, Placement{1e-3, 0},
                                           Placement{1e3, 0}, Placement{1, 1e4},
                                           Placement{1e-2, 1e3},
                                           Placement{1e2, -1e5}));

TEST(RayScene, MaxDistanceAndMisses) {
  RayScene scene;
  addFloor(scene, 0, 0, 0, 1);
  scene.commit();
  const Vec3 above{0, 3, 0}, down{0, -1, 0};
  EXPECT_NEAR(scene.intersect(above, down).distance, 3.0, 1e-12);
  EXPECT_FALSE(scene.intersect(above, down, 2.5).hit());
  EXPECT_EQ(scene.distance(above, down, 2.5), -1.0);
  EXPECT_FALSE(scene.intersect(above, Vec3{0, 1, 0}).hit());
  EXPECT_FALSE(scene.intersect(Vec3{5, 3, 0}, down).hit());
}

TEST(RayScene, DropsTrianglesWithBadIndices) {
  RayScene scene;
  scene.addMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 7}, {0, 2, 1}});
  scene.commit();
  RayHit hit = scene.intersect(Vec3{0.2, 1, 0.2}, Vec3{0, -1, 0});
  ASSERT_TRUE(hit.hit());
  EXPECT_EQ(hit.triangle, 0u);
}

} // namespace
} // namespace umbrafold::host
