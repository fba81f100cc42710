// Frames rendered on worker threads: the same image whatever the thread
// count, and a depth buffer that agrees with the spots shaders saw last.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host/render/camera_rays.h"
#include "host/render/frame_renderer.h"
#include "render_fake_shader.h"
#include "render_test_scene.h"

namespace umbrafold::host {
namespace {

using testing::FakeShader;

// A lit, shadowed and mirrored scene: a tilted mirror floor, a box-like
// blocker and a wall, one spot light with ray-traced shadows, one distant
// light.
void buildBusyScene(Scene &scene) {
  testing::prepareView(scene, 23, 17);
  scene.recursionDepth = 3;
  Object &floor = testing::addFloor(scene, "Floor", {0, -1, 0}, 30, "Floor");
  floor.motion.setKey({.rotation = {0, 0.05, 0}});
  testing::addFloor(scene, "Blocker", {0.5, 0.5, 4}, 0.6, "Red");
  testing::addWall(scene, "Wall", 9, 30, "Grey");
  scene.surface("Floor")->mirror = 0.4;
  scene.surface("Floor")->specular = 0.5;
  scene.surface("Red")->color = {0.9, 0.1, 0.1};
  scene.surface("Red")->smoothing = true;
  Light &spot = scene.addLight("Spot", LWLIGHT_SPOT);
  spot.motion.setKey({.position = {-1, 4, 2}, .rotation = {0.3, 1.0, 0}});
  spot.coneAngle = 0.8;
  Light &sun = scene.addLight("Sun", LWLIGHT_DISTANT);
  sun.motion.setKey({.rotation = {-0.5, 0.7, 0}});
  sun.intensity = 0.5;
}

TEST(FrameRenderer, ConcurrentRenderMatchesSingleThreaded) {
  Scene scene;
  buildBusyScene(scene);
  FakeShader shader;
  shader.applyTo(*scene.surface("Red"));
  const RenderWorld world(scene, 0);
  const Frame one = renderFrame(world, {.threads = 1, .antialiasing = 3});
  const Frame two =
      renderFrame(world, {.threads = 2, .antialiasing = 3, .tileSize = 4});
  EXPECT_EQ(one.rgba, two.rgba);
  EXPECT_EQ(one.depth, two.depth);
  // Something was lit, something shadowed, something missed.
  EXPECT_GT(*std::max_element(one.rgba.begin(), one.rgba.end()), 0.5f);
  EXPECT_FALSE(shader.calls().empty());
}

// With several samples per pixel a shader records each sample's spot; the
// last one is what the depth buffer holds.
TEST(FrameRenderer, AntialiasedDepthIsTheLastSamplesDepth) {
  Scene scene;
  testing::prepareView(scene, 9, 7);
  // Tilted across the view, so that the samples of a pixel differ in depth.
  Object &plane = testing::addWall(scene, "Plane", 0, 50, "Grey");
  plane.motion.setKey({.position = {0, 0, 6}, .rotation = {0.5, -0.4, 0}});
  FakeShader shader;
  shader.applyTo(*scene.surface("Grey"));
  const int samples = 5;
  const RenderWorld world(scene, 0);
  const Frame frame =
      renderFrame(world, {.threads = 2, .antialiasing = samples});

  std::map<std::pair<int, int>, std::vector<Vec3>> spots;
  for (const auto &call : shader.calls()) {
    ASSERT_EQ(call.access.bounces, 0);
    const double *p = call.access.wPos;
    spots[{call.access.sx, call.access.sy}].push_back({p[0], p[1], p[2]});
  }
  ASSERT_EQ(spots.size(), size_t(frame.width * frame.height));
  double spread = 0;
  for (const auto &[pixel, seen] : spots) {
    ASSERT_EQ(seen.size(), size_t(samples));
    const float depth = frame.depth[frame.index(pixel.first, pixel.second)];
    EXPECT_NEAR(cameraDepth(world.camera(), seen.back()), depth, 0.001);
    spread = std::max(
        spread, std::fabs(cameraDepth(world.camera(), seen.front()) - depth));
  }
  EXPECT_GT(spread, 0.001); // the samples see different depths
}

TEST(FrameRenderer, SamplePatternIsFixedAndInsideThePixel) {
  EXPECT_EQ(samplePattern(1), (std::vector<std::array<double, 2>>{{0.5, 0.5}}));
  const auto eight = samplePattern(8);
  EXPECT_EQ(eight, samplePattern(8));
  ASSERT_EQ(eight.size(), 8u);
  // One sample in each column and each row of an 8 x 8 grid.
  std::vector<int> columns(8), rows(8);
  for (const auto &s : eight) {
    ASSERT_GE(s[0], 0.0);
    ASSERT_LT(s[0], 1.0);
    ASSERT_GE(s[1], 0.0);
    ASSERT_LT(s[1], 1.0);
    ++columns[int(s[0] * 8)];
    ++rows[int(s[1] * 8)];
  }
  EXPECT_EQ(columns, std::vector<int>(8, 1));
  EXPECT_EQ(rows, std::vector<int>(8, 1));
}

} // namespace
} // namespace umbrafold::host

namespace umbrafold::host {
namespace {

TEST(PixelWork, ConcurrentProgressRisesToOne) {
  std::vector<double> reports;
  RenderSettings settings;
  settings.threads = 2;
  settings.tileSize = 8;
  settings.progress = [&reports](double done) { reports.push_back(done); };
  std::atomic<int> pixels{0};
  forEachPixel(50, 30, settings, [&pixels](int, int) { ++pixels; });
  EXPECT_EQ(pixels, 50 * 30);
  ASSERT_EQ(reports.size(), 7u * 4u); // tiles of 8 x 8
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_EQ(reports.back(), 1.0);
}

TEST(ForEachPixel, VisitsARegionCutToTheFrameOnly) {
  struct Case {
    PixelRegion region;
    int x0, y0, x1, y1; // what is visited
  };
  const Case cases[] = {
      {{10, 5, 30, 12}, 10, 5, 30, 12},
      {{-4, -2, 3, 2}, 0, 0, 3, 2},
      {{45, 25, 99, 99}, 45, 25, 50, 30},
      {{20, 10, 20, 15}, 0, 0, 0, 0}, // empty
      {{60, 0, 70, 30}, 0, 0, 0, 0},  // outside
  };
  for (const Case &c : cases) {
    RenderSettings settings;
    settings.threads = 2;
    settings.tileSize = 4;
    settings.region = c.region;
    std::mutex lock;
    std::vector<std::pair<int, int>> seen;
    forEachPixel(50, 30, settings, [&](int x, int y) {
      std::lock_guard guard(lock);
      seen.emplace_back(x, y);
    });
    std::vector<std::pair<int, int>> expected;
    for (int y = c.y0; y < c.y1; ++y)
      for (int x = c.x0; x < c.x1; ++x)
        expected.emplace_back(x, y);
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected) << "region " << c.region.x0 << ", " << c.region.y0
                              << " to " << c.region.x1 << ", " << c.region.y1;
  }
}

} // namespace
} // namespace umbrafold::host
