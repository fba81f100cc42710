// The shadow pyramid search: whether anything a ray could report lies
// between a point and a light's square.
#include <ostream>
#include <random>
#include <vector>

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

// 200 random small triangles over a floor, at heights height +- spread.
void addScattered(RayScene &scene, std::mt19937 &random, double height,
                  double spread) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  addFloor(scene);
  for (int t = 0; t < 200; ++t) {
    const Vec3 at{2.5 * u(random), height + spread * u(random),
                  2.5 * u(random)};
    const double s = 0.01 + 0.1 * (u(random) + 1);
    scene.addMesh({at, at + Vec3{s * u(random), s * u(random), s * u(random)},
                   at + Vec3{s * u(random), s * u(random), s * u(random)}},
                  {{0, 1, 2}});
  }
  scene.commit();
}

// Rays from the spot to random points of the 1 m square around light: none
// is blocked before its end.
void expectEveryRayMisses(const RayScene &scene, const Vec3 &spot,
                          const Vec3 &light, std::mt19937 &random, int rays,
                          int what) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int r = 0; r < rays; ++r) {
    const Vec3 target = light + Vec3{0.5 * u(random), 0, 0.5 * u(random)};
    const double reach = length(target - spot);
    const double hit = scene.distance(spot, normalized(target - spot));
    EXPECT_TRUE(hit < 0 || hit >= reach) << what << " " << r;
  }
}

// Random small triangles over a floor, and spots on the floor: wherever the
// search finds nothing, no ray from the spot to a point of the square is
// blocked before it.
TEST(ShadowPyramid, NothingFoundMeansEveryRayMisses) {
  std::mt19937 random(23);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  RayScene scene;
  addScattered(scene, random, 2.0, 1.5);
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
    expectEveryRayMisses(scene, spot, light, random, 256, i);
  }
  EXPECT_GT(empty, 20);
  EXPECT_GT(found, 20);
}

// ---- Blocks of spots -------------------------------------------------------

// A side x side grid of spots step apart at height y, its first at (x, y,
// z).
std::vector<Vec3> grid(double x, double z, double step, int side = 4,
                       double y = 0) {
  std::vector<Vec3> spots;
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j)
      spots.push_back({x + j * step, y, z + i * step});
  return spots;
}

std::vector<Vec3> joined(std::vector<Vec3> a, const std::vector<Vec3> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool blockMayHold(const RayScene &scene, const std::vector<Vec3> &spots,
                  bool distant = false) {
  const auto corners =
      distant ? square({0, 1, 0}, 0.1) : square({0, 4, 0}, 0.5);
  const std::vector<std::array<Vec3, 4>> all(spots.size(), corners);
  const auto body = ShadowPyramid::enclosing(
      spots, all, distant, [&](const Vec3 &apex) { return scene.reach(apex); });
  return !body || scene.mayHold(spots, *body);
}

// A shelf: a plate 1 m wide along x, from x0 on, 10 cm over the floor,
// over z -4 .. 4.
void addShelf(RayScene &scene, double x0) {
  const double x1 = x0 + 1, y = 0.1;
  scene.addMesh({{x0, y, -4}, {x1, y, -4}, {x1, y, 4}, {x0, y, 4}},
                {{0, 2, 1}, {0, 3, 2}});
}

struct BlockCase {
  const char *what;
  std::vector<Vec3> spots;
  double barZ, barThick; // no bar when barThick is 0
  double shelfX;         // no shelf when 0
  bool distant;
  bool expected;
};

void PrintTo(const BlockCase &c, std::ostream *os) { *os << c.what; }

class BlockCases : public ::testing::TestWithParam<BlockCase> {};

// Known answers from the geometry: at 2 m the pyramid from a spot at z
// under a 1 m square 4 m up spans z / 2 +- 0.25 (so a spot at z = 3 sees
// 1.25 .. 1.75 and one at z = 2.94, 1.22 .. 1.72); a distant light's
// directions (+-0.1, 1, +-0.1) reach z +- 3 at 30 m.
TEST_P(BlockCases, FindWhatLiesInsideAnySpotsPyramid) {
  const BlockCase &c = GetParam();
  RayScene scene;
  addFloor(scene);
  if (c.barThick > 0)
    addBar(scene, c.distant ? 30 : 2, c.barZ, c.barThick);
  if (c.shelfX != 0)
    addShelf(scene, c.shelfX);
  scene.commit();
  EXPECT_EQ(blockMayHold(scene, c.spots, c.distant), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Known, BlockCases,
    ::testing::Values(
        BlockCase{"a lit block on the floor", grid(0, 3, 0.02), 0, 0, 0, false,
                  false},
        BlockCase{"a lit block beside a wire", grid(0, 2.94, 0.02), 1.1, 0.005,
                  0, false, false},
        // Only the first row's pyramids (z = 2.94) reach down to 1.22.
        BlockCase{"a wire only the nearest rows' pyramids meet",
                  grid(0, 2.94, 0.02), 1.23, 0.005, 0, false, true},
        BlockCase{"a block straddling a pole's shadow edge", grid(0, 2.9, 0.1),
                  1.2, 0.05, 0, false, true},
        BlockCase{"a block under a wire", grid(0, 0, 0.02), 0, 0.005, 0, false,
                  true},
        // The shelf's plane holds the spots on it, not those on the floor
        // under its edge, whose pyramids meet it (at its height the one at
        // x = 1.09 spans x 1.05 .. 1.075).
        BlockCase{"a block on a shelf and on the floor under it",
                  joined(grid(1.05, 3, 0.02, 3), grid(1.11, 3, 0.02, 1, 0.1)),
                  0, 0, 1.02, false, true},
        BlockCase{"a lit block on a shelf", grid(1.3, 3, 0.02, 4, 0.1), 0, 0,
                  1.02, false, false},
        BlockCase{"a lit block on the floor beside a shelf", grid(0.9, 3, 0.02),
                  0, 0, 1.02, false, false},
        BlockCase{"a distant light beside a wire", grid(0, 0.5, 0.02), 4.0,
                  0.005, 0, true, false},
        BlockCase{"a distant light over a wire", grid(0, -0.03, 0.02), 0, 0.005,
                  0, true, true}),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

// Blocks of spots of random sizes over random small triangles: wherever
// the block's question finds nothing, no spot's own question does either,
// and no ray from any spot to a point of the square is blocked before it.
TEST(ShadowPyramid, NothingFoundForABlockMeansEveryRayOfItsSpotsMisses) {
  std::mt19937 random(29);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  RayScene scene;
  addScattered(scene, random, 1.0, 0.9);
  const Vec3 light{0, 4, 0};
  const auto corners = square(light, 0.5);
  int empty = 0, found = 0;
  for (int i = 0; i < 300; ++i) {
    const double step = 0.005 + 0.02 * (u(random) + 1);
    const auto spots = grid(4 * u(random), 4 * u(random), step, 1 + i % 8);
    if (blockMayHold(scene, spots)) {
      ++found;
      continue;
    }
    ++empty;
    for (const Vec3 &spot : spots) {
      EXPECT_FALSE(mayHold(scene, spot, corners)) << i;
      expectEveryRayMisses(scene, spot, light, random, 16, i);
    }
  }
  EXPECT_GT(empty, 20);
  EXPECT_GT(found, 20);
}

} // namespace
} // namespace umbrafold::host
