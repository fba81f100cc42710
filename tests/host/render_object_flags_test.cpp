// Objects unseen by camera or by rays: which rays pass them.
#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "host/render/ray_context.h"
#include "host/render/shading.h"
#include "render_test_scene.h"

namespace umbrafold::host {
namespace {

struct FlagsCase {
  const char *name;
  unsigned flags;           // the blocker's
  double cameraDistance;    // a camera ray straight down from 8 m
  double secondDistance;    // a mirror or refraction ray along the same line
  double floorGrey;         // a floor spot under blocker and light
  double moduleRayDistance; // a ray cast straight up from 1 m
  friend void PrintTo(const FlagsCase &c, std::ostream *os) { *os << c.name; }
};

class ObjectFlags : public ::testing::TestWithParam<FlagsCase> {};

TraceResult trace(const RenderWorld &world, Vec3 origin, Vec3 direction,
                  int depth) {
  ScopedRayContext scope({&world, depth, 0, 0});
  return traceRay(world, origin, normalized(direction), depth);
}

// A grey floor at y = 0, a small square blocker 5 m above it and a point
// light with ray-traced shadows 10 m up. Lit, a floor spot is
// 0.8 x (0.25 + 1) = 1; in the blocker's shadow 0.8 x 0.25 = 0.2.
TEST_P(ObjectFlags, CameraAndOtherRaysPassWhatTheyDoNotSee) {
  const FlagsCase c = GetParam();
  Scene scene;
  testing::prepareView(scene, 4, 4);
  testing::addFloor(scene, "Floor", {0, 0, 0}, 20, "Grey");
  testing::addFloor(scene, "Blocker", {0, 5, 0}, 1, "Grey").flags = c.flags;
  Light &light = scene.addLight("Lamp", LWLIGHT_POINT);
  light.shadowType = LWLSHAD_RAYTRACE;
  light.motion.setKey({.position = {0, 10, 0}});
  const RenderWorld world(scene, 0);

  EXPECT_NEAR(trace(world, {0, 8, 0}, {0, -1, 0}, 0).distance, c.cameraDistance,
              1e-9);
  EXPECT_NEAR(trace(world, {0, 8, 0}, {0, -1, 0}, 1).distance, c.secondDistance,
              1e-9);
  const TraceResult floor = trace(world, {3, 1, 0}, {-3, -1, 0}, 0);
  ASSERT_TRUE(floor.hit());
  EXPECT_NEAR(floor.position.x, 0.0, 1e-9);
  EXPECT_NEAR(floor.color.x, c.floorGrey, 1e-9);
  // The module's shadow rays are cast through distance().
  EXPECT_NEAR(world.distance(Vec3{0, 1, 0}, Vec3{0, 1, 0}), c.moduleRayDistance,
              1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Render, ObjectFlags,
    ::testing::Values(
        FlagsCase{"Seen", 0, 3, 3, 0.2, 4},
        FlagsCase{"UnseenByCamera", LWOBJF_UNSEEN_BY_CAMERA, 8, 3, 0.2, 4},
        FlagsCase{"UnseenByRays", LWOBJF_UNSEEN_BY_RAYS, 3, 8, 1.0, -1},
        FlagsCase{"UnseenByBoth",
                  LWOBJF_UNSEEN_BY_CAMERA | LWOBJF_UNSEEN_BY_RAYS, 8, 8, 1.0,
                  -1}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace umbrafold::host
