// The ray functions modules call from shaders and pixel filters.
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "host/render/frame_renderer.h"
#include "host/render/handles.h"
#include "host/render/ray_context.h"
#include "host/render/ray_functions.h"
#include "host/render/ray_statistics.h"
#include "render_fake_shader.h"
#include "render_test_scene.h"

namespace umbrafold::host {
namespace {

using testing::FakeShader;

// What a shaded probe saw, checked on the main thread afterwards.
struct Probe {
  double distance;
  LWShaderAccess filled;
  bool missUntouched;
  bool nestedRanInside;
};

// The pixel whose front-wall shader is inside a rayShade call on this
// thread, if any.
thread_local std::optional<std::pair<int, int>> shadingPixel;

// A wall 5 m ahead (its shader probes backwards) and one 5 m behind the
// camera (its shader probes forwards again): rayShade runs each hit's
// shaders on the calling thread, inside the call, one bounce deeper.
TEST(RayShade, RunsTheHitsShadersInsideTheCallOneBounceDeeper) {
  Scene scene;
  testing::prepareView(scene, 12, 10);
  testing::addWall(scene, "Front", 5, 20, "Front");
  const Object &behind = testing::addWall(scene, "Behind", -5, 20, "Behind");
  FakeShader front, back;
  front.applyTo(*scene.surface("Front"));
  back.applyTo(*scene.surface("Behind"));

  std::mutex mutex;
  std::vector<Probe> probes;
  std::vector<bool> nestedInside;
  front.hook = [&](LWShaderAccess &sa) {
    if (sa.bounces != 0)
      return;
    Probe p{};
    shadingPixel = {sa.sx, sa.sy};
    const double backwards[3] = {0, 0, -1};
    p.distance = sa.rayShade(sa.wPos, backwards, &p.filled);
    shadingPixel.reset();
    LWShaderAccess untouched, pattern;
    std::memset(&untouched, 0x5A, sizeof untouched);
    std::memcpy(&pattern, &untouched, sizeof pattern);
    const double onwards[3] = {0, 0, 1};
    const double miss = sa.rayShade(sa.wPos, onwards, &untouched);
    p.missUntouched =
        miss < 0 && !std::memcmp(&untouched, &pattern, sizeof pattern);
    std::lock_guard lock(mutex);
    probes.push_back(p);
  };
  back.hook = [&](LWShaderAccess &sa) {
    const bool inside = shadingPixel == std::optional(std::pair{sa.sx, sa.sy});
    {
      std::lock_guard lock(mutex);
      nestedInside.push_back(inside);
    }
    if (sa.bounces != 1)
      return;
    LWShaderAccess again;
    const double forwards[3] = {0, 0, 1};
    sa.rayShade(sa.wPos, forwards, &again);
  };

  const RenderWorld world(scene, 0);
  renderFrame(world, {.threads = 2, .tileSize = 3});

  ASSERT_EQ(probes.size(), 120u);
  for (const Probe &p : probes) {
    EXPECT_NEAR(p.distance, 10.0, 1e-9);
    EXPECT_EQ(p.filled.bounces, 1);
    EXPECT_EQ(p.filled.objID, behind.id);
    EXPECT_EQ(p.filled.surface, surfaceHandle(*scene.surface("Behind")));
    EXPECT_NEAR(p.filled.wPos[2], -5.0, 1e-9);
    EXPECT_NEAR(p.filled.raySource[2], 5.0, 1e-9);
    EXPECT_TRUE(p.missUntouched);
  }
  EXPECT_EQ(nestedInside, std::vector<bool>(120, true));
  std::vector<int> frontDepths(3, 0);
  for (const auto &call : front.calls())
    ++frontDepths.at(call.access.bounces);
  for (const auto &call : back.calls())
    EXPECT_EQ(call.access.bounces, 1);
  // Camera spots, and the probes of the wall behind, two bounces deep.
  EXPECT_EQ(frontDepths, (std::vector<int>{120, 0, 120}));
}

// Spots on a floor far from the origin: rays leaving it find the lid above
// or nothing, never the floor itself.
TEST(RayCast, NeverReportsTheSurfaceARayStartsOn) {
  const Vec3 centre{5000, 1000, -3000};
  Scene scene;
  testing::addFloor(scene, "Floor", centre, 100, "Grey");
  testing::addFloor(scene, "Lid", centre + Vec3{0, 2, 0}, 1, "Grey");
  const RenderWorld world(scene, 0);
  ScopedRayContext scope({&world, 0, 0, 0});

  for (double dx : {-50.0, -0.3, 0.0, 0.7, 33.3})
    for (double dz : {-71.1, 0.0, 0.5}) {
      const double spot[3] = {centre.x + dx, centre.y, centre.z + dz};
      for (Vec3 d : {Vec3{0, 1, 0}, Vec3{1, 0.001, 0}, Vec3{0.3, -1, 0.2},
                     Vec3{-0.2, 0.5, 0.1}}) {
        d = normalized(d);
        const double dir[3] = {d.x, d.y, d.z};
        const double t = hostRayCast(spot, dir);
        if (t >= 0) { // only the lid, 2 m up
          EXPECT_NEAR(spot[1] + t * d.y, centre.y + 2, 1e-6) << dx << dz;
        }
        if (d.y <= 0.001) {
          EXPECT_LT(t, 0) << dx << "," << dz;
        }
      }
    }
  const double up[3] = {0, 1, 0};
  const double middle[3] = {centre.x, centre.y, centre.z};
  EXPECT_NEAR(hostRayCast(middle, up), 2.0, 1e-9);
}

// Every cast is counted, whether the thread's context was set in a scope
// (which brings the thread's counter along) or by hand; the counts reach
// the total when the thread ends.
TEST(RayCast, CountsEveryCastInAScopeOrNot) {
  Scene scene;
  testing::addFloor(scene, "Floor", Vec3{}, 10, "Grey");
  const RenderWorld world(scene, 0);
  const uint64_t before = moduleRaysOfEndedThreads();
  std::thread([&] {
    const double above[3] = {0, 1, 0}, down[3] = {0, -1, 0};
    {
      ScopedRayContext scope({&world, 0, 0, 0});
      EXPECT_DOUBLE_EQ(hostRayCast(above, down), 1.0);
    }
    rayContext() = {&world, 0, 0, 0};
    EXPECT_DOUBLE_EQ(hostRayCast(above, down), 1.0);
    rayContext() = {};
    EXPECT_LT(hostRayCast(above, down), 0.0);
  }).join();
  EXPECT_EQ(moduleRaysOfEndedThreads() - before, 3u);
}

TEST(RayTrace, ReturnsTheShadedColourOneBounceDeeper) {
  Scene scene;
  testing::prepareView(scene, 4, 4);
  testing::addWall(scene, "Wall", 5, 1, "Glow");
  Surface &glow = *scene.surface("Glow");
  glow.color = {0.1, 0.2, 0.3};
  glow.luminosity = 1;
  glow.diffuse = 0;
  FakeShader shader;
  shader.applyTo(glow);
  const RenderWorld world(scene, 0);
  ScopedRayContext scope({&world, 2, 3, 1});

  const double origin[3] = {0, 0, 0}, ahead[3] = {0, 0, 1},
               aside[3] = {1, 0, 0};
  double color[3] = {9, 9, 9};
  EXPECT_NEAR(hostRayTrace(origin, ahead, color), 5.0, 1e-12);
  EXPECT_NEAR(color[0], 0.1, 1e-12);
  EXPECT_NEAR(color[1], 0.2, 1e-12);
  EXPECT_NEAR(color[2], 0.3, 1e-12);
  ASSERT_EQ(shader.calls().size(), 1u);
  EXPECT_EQ(shader.calls()[0].access.bounces, 3);
  EXPECT_EQ(shader.calls()[0].access.sx, 3);
  EXPECT_EQ(shader.calls()[0].access.sy, 1);

  EXPECT_LT(hostRayTrace(origin, aside, color), 0);
  EXPECT_EQ(color[0] + color[1] + color[2], 0.0);
}

TEST(Illuminate, GivesTheLightsDirectionAndColourWithoutShadows) {
  Scene scene;
  testing::addWall(scene, "Wall", 2, 10, "Grey"); // between, casts nothing
  Light &lamp = scene.addLight("Lamp", LWLIGHT_SPOT);
  lamp.color = {1, 0.5, 0.25};
  lamp.intensity = 2;
  const RenderWorld world(scene, 0);
  ScopedRayContext scope({&world, 0, 0, 0});

  const double point[3] = {0, 0, 4}, away[3] = {0, 0, -4};
  double dir[3], color[3];
  ASSERT_EQ(hostIlluminate(lamp.id, point, dir, color), 1);
  EXPECT_NEAR(dir[2], 1.0, 1e-12);
  EXPECT_NEAR(color[0], 2.0, 1e-12);
  EXPECT_NEAR(color[2], 0.5, 1e-12);
  // Outside the spot's cone, and an unknown light.
  EXPECT_EQ(hostIlluminate(lamp.id, away, dir, color), 0);
  EXPECT_EQ(color[0] + color[1] + color[2], 0.0);
  EXPECT_EQ(hostIlluminate(LWITEM_NULL, point, dir, color), 0);
}

// A thread that renders nothing gets misses, and no zero direction hits.
TEST(RayFunctions, MissWithoutAFrameOrADirection) {
  Scene scene;
  testing::addWall(scene, "Wall", 5, 10, "Grey");
  const RenderWorld world(scene, 0);
  const double origin[3] = {0, 0, 0}, ahead[3] = {0, 0, 1}, none[3] = {0, 0, 0};
  LWShaderAccess sa;
  EXPECT_LT(hostRayCast(origin, ahead), 0);
  EXPECT_LT(hostRayShade(origin, ahead, &sa), 0);
  ScopedRayContext scope({&world, 0, 0, 0});
  EXPECT_NEAR(hostRayCast(origin, ahead), 5.0, 1e-12);
  EXPECT_LT(hostRayShade(origin, none, &sa), 0);
}

// Unit directions go to the ray scene as they are; any other length is
// cast along its unit direction, and one without a direction misses.
TEST(RayCast, CastsADirectionOfAnyLengthAsItsUnitDirection) {
  Scene scene;
  testing::addWall(scene, "Wall", 5, 10, "Grey");
  const RenderWorld world(scene, 0);
  ScopedRayContext scope({&world, 0, 0, 0});
  const double origin[3] = {0, 0, 0};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double direction[3];
    double distance; // < 0: a miss
  } cases[] = {{{0, 0, 1}, 5.0},     {{0, 0, 3}, 5.0},  {{0, 0, 1e-3}, 5.0},
               {{0, 0, -2}, -1.0},   {{0, 0, 0}, -1.0}, {{0, nan, 1}, -1.0},
               {{0.6, 0, 0.8}, 6.25}};
  for (const auto &c : cases) {
    const double t = hostRayCast(origin, c.direction);
    if (c.distance < 0)
      EXPECT_LT(t, 0) << c.direction[0] << " " << c.direction[2];
    else
      EXPECT_NEAR(t, c.distance, 1e-12)
          << c.direction[0] << " " << c.direction[2];
  }
}

} // namespace
} // namespace umbrafold::host
