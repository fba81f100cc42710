// The shadow pyramid search: whether anything a ray could report lies
// between a point and a light's square.
#include <random>

#include <gtest/gtest.h>

#include "host/raytrace/ray_scene.h"
#include "host/raytrace/shadow_pyramid.h"

namespace umbrafold::host {
namespace {

// A thin bar along x at height y over z, side thick.
void addBar(RayScene &scene, double y, double z, double thick) {
  const double h = thick / 2, l = 5;
  scene.addMesh({{-l, y - h, z - h},
                 {l, y - h, z - h},
                 {l, y + h, z - h},
                 {-l, y + h, z - h},
                 {-l, y - h, z + h},
                 {l, y - h, z + h},
                 {l, y + h, z + h},
                 {-l, y + h, z + h}},
                {{0, 1, 2},
                 {0, 2, 3},
                 {4, 6, 5},
                 {4, 7, 6},
                 {0, 4, 5},
                 {0, 5, 1},
                 {3, 2, 6},
                 {3, 6, 7}});
}

void addFloor(RayScene &scene) {
  scene.addMesh({{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}, {-20, 0, 20}},
                {{0, 2, 1}, {0, 3, 2}});
}

// The square of a 1 m light 4 m up, or (distant) the directions towards a
// square one unit up from the origin.
std::array<Vec3, 4> square(const Vec3 &centre, double half) {
  return {centre + Vec3{-half, 0, -half}, centre + Vec3{half, 0, -half},
          centre + Vec3{half, 0, half}, centre + Vec3{-half, 0, half}};
}

bool mayHold(const RayScene &scene, const Vec3 &origin,
             const std::array<Vec3, 4> &corners, bool endless = false) {
  const auto p =
      ShadowPyramid::make(origin, corners, endless,
                          RayScene::startOffset(origin), scene.reach(origin));
  return !p || scene.mayHold({&origin, 1}, *p);
}

struct PyramidCase {
  const char *what;
  Vec3 origin;
  double barHeight, barZ, barThick;
  bool distant;
  bool expected;
};

class PyramidCases : public ::testing::TestWithParam<PyramidCase> {};

TEST_P(PyramidCases, FindWhatLiesInside) {
  const PyramidCase &c = GetParam();
  RayScene scene;
  addFloor(scene);
  if (c.barThick > 0)
    addBar(scene, c.barHeight, c.barZ, c.barThick);
  scene.commit();
  const auto corners =
      c.distant ? square({0, 1, 0}, 0.1) : square({0, 4, 0}, 0.5);
  EXPECT_EQ(mayHold(scene, c.origin, corners, c.distant), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Known, PyramidCases,
    ::testing::Values(
        PyramidCase{"the floor alone", {0, 0, 0}, 0, 0, 0, false, false},
        PyramidCase{"a wire overhead", {0, 0, 0}, 2, 0, 0.005, false, true},
        // At 2 m the pyramid from z = 3 spans z 1.25 .. 1.75.
        PyramidCase{"a wire beside", {0, 0, 3}, 2, 0, 0.005, false, false},
        PyramidCase{
            "a pole at its edge", {0, 0, 3}, 2, 1.26, 0.05, false, true},
        PyramidCase{
            "a pole just past it", {0, 0, 3}, 2, 1.15, 0.05, false, false},
        PyramidCase{
            "a bar above the light", {0, 0, 0}, 5, 0, 0.05, false, false},
        PyramidCase{
            "a bar below the floor", {0, 0, 0}, -1, 0, 0.05, false, false},
        PyramidCase{
            "a distant light over a wire", {0, 0, 0}, 30, 0, 0.005, true, true},
        PyramidCase{"a distant light beside a wire",
                    {0, 0, 0},
                    3,
                    1,
                    0.005,
                    true,
                    false}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

// Random small triangles over a floor, and spots on the floor: wherever the
// search finds nothing, no ray from the spot to a point of the square is
// blocked before it.
TEST(ShadowPyramid, NothingFoundMeansEveryRayMisses) {
  std::mt19937 random(23);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  RayScene scene;
  addFloor(scene);
  for (int t = 0; t < 200; ++t) {
    const Vec3 at{2.5 * u(random), 2.0 + 1.5 * u(random), 2.5 * u(random)};
    const double s = 0.01 + 0.1 * (u(random) + 1);
    scene.addMesh({at, at + Vec3{s * u(random), s * u(random), s * u(random)},
                   at + Vec3{s * u(random), s * u(random), s * u(random)}},
                  {{0, 1, 2}});
  }
  scene.commit();
  const Vec3 light{0, 4, 0};
  int empty = 0, found = 0;
  for (int i = 0; i < 400; ++i) {
    const Vec3 spot{4 * u(random), 0, 4 * u(random)};
    const auto corners = square(light, 0.5);
    if (mayHold(scene, spot, corners)) {
      ++found;
      continue;
    }
    ++empty;
    for (int r = 0; r < 256; ++r) {
      const Vec3 target = light + Vec3{0.5 * u(random), 0, 0.5 * u(random)};
      const double reach = length(target - spot);
      const double hit = scene.distance(spot, normalized(target - spot));
      EXPECT_TRUE(hit < 0 || hit >= reach) << i << " " << r;
    }
  }
  EXPECT_GT(empty, 20);
  EXPECT_GT(found, 20);
}

} // namespace
} // namespace umbrafold::host
