// The host's own shading model: light, shadows, reflection and refraction.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "host/render/lighting.h"
#include "host/render/ray_context.h"
#include "host/render/shading.h"
#include "render_test_scene.h"

namespace umbrafold::host {
namespace {

void expectGrey(Vec3 c, double value) {
  EXPECT_NEAR(c.x, value, 1e-9);
  EXPECT_NEAR(c.y, value, 1e-9);
  EXPECT_NEAR(c.z, value, 1e-9);
}

TraceResult trace(const RenderWorld &world, Vec3 origin, Vec3 direction) {
  ScopedRayContext scope({&world, 0, 0, 0});
  return traceRay(world, origin, normalized(direction), 0);
}

struct FacingCase {
  Vec3 light;
  double expected; // grey level of the spot
};

class LitWall : public ::testing::TestWithParam<FacingCase> {};

// A grey (0.8) wall at z = 5 seen straight on, ambient 0.25, one point
// light: ambient 0.8 x 0.25 plus Lambert 0.8 x cos(angle to the light).
TEST_P(LitWall, IsBrighterTheMoreItFacesTheLight) {
  Scene scene;
  testing::prepareView(scene, 4, 4);
  testing::addWall(scene, "Wall", 5, 10, "Grey");
  scene.addLight("Lamp").motion.setKey({.position = GetParam().light});
  const RenderWorld world(scene, 0);
  const TraceResult r = trace(world, {0, 0, 0}, {0, 0, 1});
  ASSERT_TRUE(r.hit());
  EXPECT_NEAR(r.distance, 5.0, 1e-12);
  EXPECT_EQ(r.alpha, 1.0);
  expectGrey(r.color, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Render, LitWall,
    ::testing::Values(FacingCase{{0, 0, 1}, 1.0},     // straight on
                      FacingCase{{0, 3, 1}, 0.84},    // cos = 4/5
                      FacingCase{{0, 0, 9}, 0.2},     // behind the wall
                      FacingCase{{0, 100, 5}, 0.2})); // grazing its plane

struct ShadowCase {
  const char *name;
  int lightType;
  int shadowType;
  double blockerHeight; // a small square above the lit spot
  bool lit;
  friend void PrintTo(const ShadowCase &c, std::ostream *os) { *os << c.name; }
};

class ShadowRays : public ::testing::TestWithParam<ShadowCase> {};

// A floor spot under a light 10 m up (a distant light shines straight
// down): lit, it is 0.8 x (0.25 + 1); in shadow only ambient 0.2 is left.
TEST_P(ShadowRays, OnlyRayTracedShadowLightsAreBlocked) {
  const ShadowCase c = GetParam();
  Scene scene;
  testing::prepareView(scene, 4, 4);
  testing::addFloor(scene, "Floor", {0, 0, 0}, 20, "Grey");
  testing::addFloor(scene, "Blocker", {0, c.blockerHeight, 0}, 1, "Grey");
  Light &light = scene.addLight("Lamp", c.lightType);
  light.shadowType = c.shadowType;
  light.motion.setKey(
      {.position = {0, 10, 0}, .rotation = {0, std::numbers::pi / 2, 0}});
  const RenderWorld world(scene, 0);
  const TraceResult r = trace(world, {3, 1, 0}, {-3, -1, 0});
  ASSERT_TRUE(r.hit());
  EXPECT_NEAR(r.position.x, 0.0, 1e-9);
  expectGrey(r.color, c.lit ? 1.0 : 0.2);
}

INSTANTIATE_TEST_SUITE_P(
    Render, ShadowRays,
    ::testing::Values(
        ShadowCase{"PointBlocked", LWLIGHT_POINT, LWLSHAD_RAYTRACE, 5, false},
        ShadowCase{"PointNoShadows", LWLIGHT_POINT, LWLSHAD_OFF, 5, true},
        ShadowCase{"PointBlockerBeyond", LWLIGHT_POINT, LWLSHAD_RAYTRACE, 20,
                   true},
        ShadowCase{"DistantBlockedFarAway", LWLIGHT_DISTANT, LWLSHAD_RAYTRACE,
                   1000, false},
        ShadowCase{"DistantNoShadows", LWLIGHT_DISTANT, LWLSHAD_OFF, 1000,
                   true}),
    [](const auto &info) { return std::string(info.param.name); });

struct FalloffCase {
  int type;
  int falloff;
  Vec3 point;
  double expected; // share of the light's colour
};

class LightReach : public ::testing::TestWithParam<FalloffCase> {};

// A white light at the origin looking along +Z, range 10, cone 30 degrees
// with a 10 degree soft edge.
TEST_P(LightReach, FollowsFalloffAndCone) {
  const FalloffCase c = GetParam();
  RenderLight light;
  light.type = c.type;
  light.color = {1, 1, 1};
  light.falloff = c.falloff;
  light.range = 10;
  light.coneAngle = 30 * std::numbers::pi / 180;
  light.edgeAngle = 10 * std::numbers::pi / 180;
  const LightAtPoint in = lightAtPoint(light, c.point);
  expectGrey(in.color, c.expected);
  if (c.type != LWLIGHT_DISTANT) {
    EXPECT_NEAR(in.distance, length(c.point), 1e-12);
    EXPECT_NEAR(length(in.direction - normalized(c.point)), 0, 1e-12);
  }
}

const double kMidCone = [] {
  // Halfway in cosine between the inner (20 deg) and outer (30 deg) cone.
  const double c = (std::cos(20 * std::numbers::pi / 180) +
                    std::cos(30 * std::numbers::pi / 180)) /
                   2;
  return std::acos(c);
}();

INSTANTIATE_TEST_SUITE_P(
    Render, LightReach,
    ::testing::Values(
        FalloffCase{LWLIGHT_POINT, LWLFALL_OFF, {0, 30, 40}, 1.0},
        FalloffCase{LWLIGHT_POINT, LWLFALL_LINEAR, {0, 3, 4}, 0.5},
        FalloffCase{LWLIGHT_POINT, LWLFALL_LINEAR, {0, 0, 12}, 0.0},
        FalloffCase{LWLIGHT_POINT, LWLFALL_INV_DIST, {0, 0, 5}, 2.0},
        FalloffCase{LWLIGHT_POINT, LWLFALL_INV_DIST_2, {0, 0, 5}, 4.0},
        FalloffCase{LWLIGHT_DISTANT, LWLFALL_LINEAR, {0, 0, 500}, 1.0},
        FalloffCase{LWLIGHT_SPOT, LWLFALL_OFF, {0, 1, 10}, 1.0},
        FalloffCase{LWLIGHT_SPOT, LWLFALL_OFF, {0, 10, 10}, 0.0},
        FalloffCase{LWLIGHT_SPOT,
                    LWLFALL_OFF,
                    {0, std::sin(kMidCone), std::cos(kMidCone)},
                    0.5}));

// A mirror floor shows the luminous ceiling above it, as deep as the
// scene's recursion allows; a clear pane shows the luminous wall behind it.
TEST(SecondaryRays, ReflectAndRefractDownToTheRecursionDepth) {
  for (int depth : {0, 1}) {
    Scene scene;
    testing::prepareView(scene, 4, 4);
    scene.recursionDepth = depth;
    testing::addFloor(scene, "Floor", {0, 0, 0}, 50, "Mirror");
    testing::addFloor(scene, "Ceiling", {0, 5, 0}, 50, "Glow");
    testing::addWall(scene, "Pane", 2, 1, "Glass");
    testing::addWall(scene, "Back", 10, 50, "Glow");
    Surface &mirror = *scene.surface("Mirror");
    mirror.mirror = 1;
    Surface &glow = *scene.surface("Glow");
    glow.color = {0.2, 0.4, 0.6};
    glow.luminosity = 1;
    glow.diffuse = 0;
    Surface &glass = *scene.surface("Glass");
    glass.transparency = 1;
    glass.refractiveIndex = 1.5;
    const RenderWorld world(scene, 0);

    const Vec3 reflected = trace(world, {0, 1, -1}, {0, -1, 1}).color;
    const Vec3 refracted = trace(world, {0, 0.5, 0}, {0, 0, 1}).color;
    const Vec3 expected = depth > 0 ? glow.color : Vec3{};
    for (Vec3 c : {reflected, refracted}) {
      EXPECT_NEAR(c.x, expected.x, 1e-9) << depth;
      EXPECT_NEAR(c.y, expected.y, 1e-9) << depth;
      EXPECT_NEAR(c.z, expected.z, 1e-9) << depth;
    }
  }
}

TEST(SecondaryRays, RefractionFollowsSnellsLawAndReflectsBeyondIt) {
  const Vec3 n{0, 1, 0};
  const Vec3 in = normalized(Vec3{1, -1, 0}); // 45 degrees
  const Vec3 entering = refractDirection(in, n, 1 / 1.5);
  EXPECT_NEAR(length(entering), 1.0, 1e-12);
  EXPECT_LT(entering.y, 0);
  EXPECT_NEAR(entering.x, std::sqrt(0.5) / 1.5, 1e-12); // sine of the angle
  // Leaving glass at 45 degrees: total internal reflection.
  const Vec3 trapped = refractDirection(in, n, 1.5);
  EXPECT_NEAR(length(trapped - normalized(Vec3{1, 1, 0})), 0, 1e-12);
}

} // namespace
} // namespace umbrafold::host
