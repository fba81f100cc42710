/*
 * Pins down how a scene turns motion keys into positions and axes: the signs and order of heading,
 * pitch and bank, the effect of a parent, the blending between keys and the answers for bad input.
 * Each test sets keys on items and reads them back through Scene::param with an item, a kind and a
 * time. The expected vectors are worked out by hand, mostly from quarter turns, where each axis
 * lands on another axis.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "host/scene/scene.h"

namespace umbrafold::host {
namespace {

// A quarter turn in radians, the unit of the key's rotation.
constexpr double kQuarter = std::numbers::pi / 2;

// The slack absorbs rounding: the cosine of kQuarter comes out as a tiny number and not as zero.
void expectNear(Vec3 actual, Vec3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12);
  EXPECT_NEAR(actual.y, expected.y, 1e-12);
  EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

// A rotation as heading, pitch and bank, and where it must send the item's three axes.
struct AxesCase {
  Vec3 hpb;
  Vec3 right, up, forward;
};

class RotationConvention : public testing::TestWithParam<AxesCase> {};

TEST_P(RotationConvention, TurnsTheItemAxes) {
  const AxesCase &c = GetParam();
  Scene scene;
  Camera &camera = scene.addCamera("Camera");
  camera.motion.setKey({.rotation = c.hpb});
  expectNear(scene.param(camera.id, LWIP_RIGHT, 0), c.right);
  expectNear(scene.param(camera.id, LWIP_UP, 0), c.up);
  expectNear(scene.param(camera.id, LWIP_FORWARD, 0), c.forward);
}

INSTANTIATE_TEST_SUITE_P(
    Scene, RotationConvention,
    testing::Values(
        // Unrotated: looks along +Z.
        AxesCase{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        // Heading turns forward towards +X.
        AxesCase{{kQuarter, 0, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        // Pitch tilts forward down.
        AxesCase{{0, kQuarter, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        // Bank rolls right up.
        AxesCase{{0, 0, kQuarter}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        // Bank first, then pitch, then heading.
        AxesCase{
            {kQuarter, kQuarter, kQuarter}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}}));

// A parent at (1, 2, 3) turned by heading 90 degrees, and a child 2 m ahead
// of it with pitch 90 degrees: the child sits 2 m along +X and looks down.
class ParentedItem : public testing::Test {
protected:
  // Keeps the IDs and not the references, so the tests look both items up in the scene again. The
  // child's scale, pivot and pivot rotation all differ from their defaults, so a mix-up between
  // kinds shows.
  ParentedItem() {
    Object &parent = scene.addObject("Parent");
    parent.motion.setKey({.position = {1, 2, 3}, .rotation = {kQuarter, 0, 0}});
    Light &child = scene.addLight("Child");
    child.motion.setKey({.position = {0, 0, 2},
                         .rotation = {0, kQuarter, 0},
                         .scale = {2, 3, 4},
                         .pivot = {0.5, 0, 0},
                         .pivotRotation = {0.1, 0.2, 0.3}});
    parentId = parent.id;
    childId = child.id;
    EXPECT_TRUE(scene.setParent(childId, parentId));
  }

  Scene scene;
  LWItemID parentId = 0, childId = 0;
};

// The table follows the numbering of the kinds, which starts at 1, hence the index kind - 1. The
// world position is the parent's (1, 2, 3) plus the child's (0, 0, 2) turned by the heading to (2,
// 0, 0), which gives (3, 2, 3). The child's own pivot and scale do not move it.
TEST_F(ParentedItem, AnswersEveryParameterKind) {
  const Vec3 expected[] = {
      {0, 0, 2},        // POSITION (local)
      {0, 0, -1},       // RIGHT
      {1, 0, 0},        // UP
      {0, -1, 0},       // FORWARD
      {0, kQuarter, 0}, // ROTATION (local)
      {2, 3, 4},        // SCALING
      {0.5, 0, 0},      // PIVOT
      {3, 2, 3},        // W_POSITION
      {0, 1, 0},        // W_RIGHT
      {0, 0, -1},       // W_UP
      {-1, 0, 0},       // W_FORWARD
      {0.1, 0.2, 0.3},  // PIVOT_ROT
  };
  for (int kind = LWIP_POSITION; kind <= LWIP_PIVOT_ROT; ++kind) {
    SCOPED_TRACE(kind);
    expectNear(scene.param(childId, kind, 0), expected[kind - 1]);
  }
}

// Uneven angles replace the quarter turn, since zeros and ones could hide swapped rows and
// columns. Component col of world axis row must equal component row of item axis col.
TEST_F(ParentedItem, WorldAxesAreTheTransposeOfTheItemAxes) {
  Object &parent = *scene.object(parentId);
  parent.motion.setKey({.rotation = {0.3, -0.7, 1.1}});
  Vec3 axes[] = {scene.param(childId, LWIP_RIGHT, 0),
                 scene.param(childId, LWIP_UP, 0),
                 scene.param(childId, LWIP_FORWARD, 0)};
  Vec3 w[] = {scene.param(childId, LWIP_W_RIGHT, 0),
              scene.param(childId, LWIP_W_UP, 0),
              scene.param(childId, LWIP_W_FORWARD, 0)};
  auto component = [](Vec3 v, int i) {
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
  };
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      EXPECT_NEAR(component(w[row], col), component(axes[col], row), 1e-12);
}

TEST_F(ParentedItem, ParentScaleAndPivotPlaceTheChild) {
  Object &parent = *scene.object(parentId);
  // This key has the same default time as the one from the fixture and so replaces it. The
  // position is where the pivot lands, which is why the pivot is taken off before scaling and the
  // position added last: 1 + 3 gives x = 4.
  parent.motion.setKey({.position = {1, 2, 3},
                        .rotation = {kQuarter, 0, 0},
                        .scale = {1, 1, 3},
                        .pivot = {0, 0, 1}});
  // (0, 0, 2) is 1 m ahead of the pivot, scaled to 3 m, turned to +X.
  expectNear(scene.param(childId, LWIP_W_POSITION, 0), {4, 2, 3});
  // Scale leaves the axes unit length.
  expectNear(scene.param(childId, LWIP_FORWARD, 0), {0, -1, 0});
}

TEST(SceneTransform, KeysInterpolateLinearlyAndHoldOutside) {
  Scene scene;
  Object &object = scene.addObject("Moving");
  // The later key goes in first, so setKey has to keep the keys in order of time.
  object.motion.setKey(
      {.time = 2, .position = {4, 0, 0}, .rotation = {1, 0, 0}});
  object.motion.setKey({.time = 0, .position = {9, 9, 9}});
  object.motion.setKey({.time = 0, .position = {0, 0, 0}}); // replaces
  ASSERT_EQ(object.motion.keys.size(), 2u);

  // A quarter of the way from time 0 to time 2, so x is 4 * 0.25 = 1. Times -3 and 7 below lie
  // outside the keys and take the nearest one.
  expectNear(scene.param(object.id, LWIP_POSITION, 0.5), {1, 0, 0});
  expectNear(scene.param(object.id, LWIP_ROTATION, 1), {0.5, 0, 0});
  expectNear(scene.param(object.id, LWIP_W_POSITION, -3), {0, 0, 0});
  expectNear(scene.param(object.id, LWIP_W_POSITION, 7), {4, 0, 0});
}

// Kinds 0 and 13 lie just outside the range 1 to 12, and 0x10000002 would be a second object,
// which was never added. The object sits away from the origin, so a zero cannot come from its own
// position.
TEST(SceneTransform, UnknownItemsAndKindsGiveZero) {
  Scene scene;
  Object &object = scene.addObject("Box");
  object.motion.setKey({.position = {1, 1, 1}});
  expectNear(scene.param(object.id, 0, 0), {});
  expectNear(scene.param(object.id, 13, 0), {});
  expectNear(scene.param(0x10000002, LWIP_W_POSITION, 0), {});
  expectNear(scene.param(LWITEM_NULL, LWIP_RIGHT, 0), {});
}

// Sets the parent fields directly, because setParent would refuse the loop. The point is that
// param returns at all; which position it gives is left open as long as it is finite.
TEST(SceneTransform, ParentCycleMadeByHandStillEnds) {
  Scene scene;
  Object &a = scene.addObject("A");
  Object &b = scene.addObject("B");
  // Uses a reference taken before the second object was added, so adding objects must not move the
  // earlier ones.
  a.parent = b.id;
  b.parent = a.id;
  b.motion.setKey({.position = {1, 0, 0}});
  Vec3 p = scene.param(a.id, LWIP_W_POSITION, 0);
  EXPECT_TRUE(std::isfinite(p.x));
}

} // namespace
} // namespace umbrafold::host
