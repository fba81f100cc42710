/*
 * Checks the gradient inputs against answers worked out by hand, from the table describing them to
 * the random numbers behind the occlusion rays. Most tests install a fake scene, build a surface
 * spot, alter one detail and pass it to evaluateGradientInput() with an input number. Item vectors
 * reach that call through the record made by gradientInputTime(), which gradientInputCleanup()
 * takes back at the end. The occlusion tests do without the record and steer the result through a
 * file-level blocker, which has to be set before evaluating.
 */
#include "params/gradient_inputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "params/occlusion.h"
#include "tests/params/fake_gradient_scene.h"

namespace umbrafold {
namespace {

using testing::FakeGradientScene;
using testing::FakeItem;

constexpr double kHalfPi = 1.5707963267948966;
// kStray is never put into the scene; it stands for an ID whose lookup finds nothing.
constexpr LWItemID kFloor = 0x10000001, kPost = 0x10000002, kStray = 0x10000009;
constexpr LWItemID kLamp = 0x20000001, kSun = 0x20000002;

TEST(GradientInputTableTest, ListsTheInputsInOrder) {
  struct Row {
    const char *name;
    double start, end;
    int type, flags, itemType;
  };
  const double h = kHalfPi;
  // The position matters: evaluation counts from 1, so the row at index 0 is input 1 and the last,
  // at index 35, is input 36. A new input needs a row here, and inserting one in the middle shifts
  // the numbers used by the tests below.
  const Row rows[kGradientInputCount] = {
      {"Bump", 0, 1, 2, 0x4, -1},
      {"Slope", 0, 1, 2, 0xC, -1},
      {"Incidence Angle", 0, h, 5, 0xC, -1},
      {"Light Incidence", 0, h, 5, 0xC, 1},
      {"Distance to Camera", 0, 10, 3, 0x4, 2},
      {"Distance to Object", 0, 10, 3, 0x4, 0},
      {"X Distance to Object", 0, 10, 3, 0x4, 0},
      {"Y Distance to Object", 0, 10, 3, 0x4, 0},
      {"Z Distance to Object", 0, 10, 3, 0x4, 0},
      {"Weight Map", -1, 1, 4, 0x4, 4},
      {"Surface Thickness", 0, 1, 3, 0x4, -1},
      {"Object X Axis", -h, h, 5, 0xC, 0},
      {"Object Y Axis", -h, h, 5, 0xC, 0},
      {"Object Z Axis", -h, h, 5, 0xC, 0},
      {"World X Axis", -h, h, 5, 0xC, -1},
      {"World Y Axis", -h, h, 5, 0xC, -1},
      {"World Z Axis", -h, h, 5, 0xC, -1},
      {"XY Distance to Object", 0, 10, 3, 0x4, 0},
      {"YZ Distance to Object", 0, 10, 3, 0x4, 0},
      {"ZX Distance to Object", 0, 10, 3, 0x4, 0},
      {"Light Specular Incidence", 0, 1, 2, 0xC, 1},
      {"Light Phong Incidence", 0, 1, 2, 0xC, 1},
      {"Gradient Ambient", 0, 1, 2, 0x4, -1},
      {"Gradient Diffuse", 0, 1, 2, 0x4, -1},
      {"Gradient Specular", 0, 1, 2, 0x4, -1},
      {"Gradient Phong", 0, 1, 2, 0x4, -1},
      {"Ambient Occlusion (Preview)", 0, 1, 2, 0xC, -1},
      {"Ambient Occlusion (Low)", 0, 1, 2, 0xC, -1},
      {"Ambient Occlusion (Medium)", 0, 1, 2, 0xC, -1},
      {"Ambient Occlusion (High)", 0, 1, 2, 0xC, -1},
      {"Ambient Occlusion (Very High)", 0, 1, 2, 0xC, -1},
      {"Half Occlusion (Preview)", 0, 1, 2, 0xC, -1},
      {"Half Occlusion (Low)", 0, 1, 2, 0xC, -1},
      {"Half Occlusion (Medium)", 0, 1, 2, 0xC, -1},
      {"Half Occlusion (High)", 0, 1, 2, 0xC, -1},
      {"Half Occlusion (Very High)", 0, 1, 2, 0xC, -1},
  };
  const auto &table = gradientInputTable();
  for (int i = 0; i < kGradientInputCount; ++i) {
    const LWTxtrParamDesc &d = table[size_t(i)];
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(std::string(d.name), rows[i].name);
    EXPECT_EQ(d.start, rows[i].start);
    EXPECT_EQ(d.end, rows[i].end);
    EXPECT_EQ(d.type, rows[i].type);
    EXPECT_EQ(d.flags, rows[i].flags);
    EXPECT_EQ(d.itemType, rows[i].itemType);
    // The table itself carries no picked item; a caller sets one in its own copy.
    EXPECT_EQ(d.itemID, LWITEM_NULL);
    EXPECT_EQ(d.itemName, nullptr);
  }
}

// The lamp lights the spot from straight above; nothing else reaches it.
int lampAbove(LWItemID light, const LWDVector, LWDVector dir, LWDVector color) {
  // Returning 0 means no light arrives. This also answers requests for radiosity, so the ambient
  // cases fall back on the scene's ambient colour.
  if (light != kLamp)
    return 0;
  // The direction is the one the light travels in, so straight down for a lamp overhead.
  dir[0] = 0, dir[1] = -1, dir[2] = 0;
  color[0] = color[1] = color[2] = 0.9;
  return 1;
}

// Ray casters return the distance to the hit, or a negative value for a miss.
double hitAtThirty(const LWDVector, const LWDVector) { return 0.3; }
double miss(const LWDVector, const LWDVector) { return -1.0; }

// Holds a scene of two objects and two lights together with the time record. The scene member
// installs its services on construction, before SetUp() runs, and removes them only after
// TearDown().
class GradientInputTest : public ::testing::Test {
protected:
  FakeGradientScene scene;
  GradientTimeData *data = nullptr;
  LWTxtrParamDesc desc{};

  void SetUp() override {
    const Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    scene.items[kFloor] = FakeItem{LWI_OBJECT,
                                   {{LWIP_RIGHT, x},
                                    {LWIP_UP, y},
                                    {LWIP_FORWARD, z},
                                    {LWIP_W_POSITION, {0, 0, 0}}}};
    // Lying on its side: its up axis is the world's +X.
    scene.items[kPost] = FakeItem{
        LWI_OBJECT,
        {{LWIP_RIGHT, -y}, {LWIP_UP, x}, {LWIP_W_POSITION, {3, 4, 12}}}};
    scene.items[kLamp] =
        FakeItem{LWI_LIGHT, {{LWIP_W_POSITION, {0, 10, 0}}}, LWLIGHT_POINT};
    scene.items[kSun] =
        FakeItem{LWI_LIGHT, {{LWIP_FORWARD, {0, -1, 0}}}, LWLIGHT_DISTANT};
    // The mean of the three channels is 0.6, the result the ambient cases expect; the largest
    // channel would give 0.9 and the sum 1.8.
    scene.ambient = {0.3, 0.6, 0.9};
    // Item vectors are read through this record; without it they come back as zero, as a later
    // test shows.
    data = gradientInputTime(nullptr, &desc, 1, 0.0, 0);
    ASSERT_NE(data, nullptr);
  }
  // Runs before the scene member is destroyed, so the cleanup still finds the scene's services
  // installed.
  void TearDown() override { gradientInputCleanup(&desc, 1, data); }

  // A spot on the floor at the origin, facing up, seen from above.
  static LWMicropol spot() {
    // Starts from all zeros, so the callbacks are null and the spot lies at the origin unless a
    // case changes that.
    LWMicropol mp{};
    mp.wNorm[1] = 1;
    mp.ray[1] = -2; // not normalised
    mp.cosine = 1;
    mp.rayLength = 5;
    mp.objID = kFloor;
    return mp;
  }
};

TEST_F(GradientInputTest, ValuesAtCraftedSpots) {
  struct Case {
    const char *what;
    int number;
    LWItemID pick;
    std::function<void(LWMicropol &)> change;
    double expected;
  };
  // Makes a change that replaces only the normal. The vector is stored as given, so (1, 1, 0)
  // reaches the evaluation without unit length.
  auto normal = [](double x, double y, double z) {
    return [=](LWMicropol &mp) {
      mp.wNorm[0] = x, mp.wNorm[1] = y, mp.wNorm[2] = z;
    };
  };
  auto none = [](LWMicropol &) {};
  const double r2 = std::sqrt(2.0);
  // Slope is 1 minus the normal's cosine to the up axis: 0 facing up, 1 for a wall, 2 facing down.
  // Angles are half pi times a cosine, not an arc cosine, so 0.5 gives 0.785 and not 1.047. The
  // axis inputs have the opposite sign: facing along the axis gives minus half pi. The post at (3,
  // 4, 12) is 13 away, 5 in XY, and the roots of 16 + 144 and 144 + 9 in YZ and ZX.
  const Case cases[] = {
      {"bump", 1, 0, [](LWMicropol &mp) { mp.bumpHeight = 0.4; }, 0.4},
      {"slope facing up", 2, 0, none, 0},
      {"slope of a wall", 2, 0, normal(1, 0, 0), 1},
      {"slope facing down", 2, 0, normal(0, -1, 0), 2},
      {"slope follows the object's up axis", 2, 0,
       [&](LWMicropol &mp) {
         // The normal is the world's +X, which is the post's up axis, so the slope is 0 where the
         // floor's would be 1.
         normal(1, 0, 0)(mp);
         mp.objID = kPost;
       },
       0},
      {"slope of an object not in the scene", 2, 0,
       [](LWMicropol &mp) { mp.objID = kStray; }, 0},
      {"incidence of cosine 0.5", 3, 0, [](LWMicropol &mp) { mp.cosine = 0.5; },
       kHalfPi / 2},
      {"light incidence without a light", 4, 0, none, 0},
      {"light incidence under the lamp", 4, kLamp, none, kHalfPi},
      {"light incidence facing away", 4, kLamp, normal(0, -1, 0), 0},
      {"light incidence at 45 degrees", 4, kLamp, normal(1, 1, 0),
       kHalfPi / r2},
      {"incidence of a distant light", 4, kSun, none, kHalfPi},
      {"distance to camera", 5, 0, none, 5},
      {"distance to the own object", 6, 0,
       [](LWMicropol &mp) { mp.wPos[0] = 1; }, 1},
      {"distance to a picked object", 6, kPost, none, 13},
      {"distance to an item not in the scene", 6, kStray,
       [](LWMicropol &mp) { mp.wPos[2] = 2; }, 2},
      {"x distance", 7, kPost, none, 3},
      {"y distance", 8, kPost, none, 4},
      {"z distance", 9, kPost, none, 12},
      {"xy distance", 18, kPost, none, 5},
      {"yz distance", 19, kPost, none, std::sqrt(160.0)},
      {"zx distance", 20, kPost, none, std::sqrt(153.0)},
      {"weight map without a pick", 10, 0, none, 0},
      {"weight map", 10, FakeGradientScene::weightMapHandle,
       [](LWMicropol &mp) {
         // The third point has a share of 1 but no weight, so it adds nothing and the shares are
         // not rescaled: 0.25 * 0.4 + 0.75 * 0.8 = 0.7. The expected value goes through float
         // because 0.4f and 0.8f miss the decimal values by more than the tolerance of 1e-9
         // allows.
         mp.verts[0] = reinterpret_cast<LWPntID>(1);
         mp.verts[1] = reinterpret_cast<LWPntID>(2);
         mp.verts[2] = reinterpret_cast<LWPntID>(3); // no weight
         mp.weights[0] = 0.25f, mp.weights[1] = 0.75f, mp.weights[2] = 1;
       },
       0.25 * double(0.4f) + 0.75 * double(0.8f)},
      {"thickness without rayCast", 11, 0, none, 0},
      {"thickness of a miss", 11, 0, [](LWMicropol &mp) { mp.rayCast = miss; },
       0},
      {"thickness of a hit", 11, 0,
       [](LWMicropol &mp) { mp.rayCast = hitAtThirty; }, 0.3},
      {"object y axis of the own object", 13, 0, none, -kHalfPi},
      {"object x axis of a picked object", 12, kPost, normal(0, -1, 0),
       -kHalfPi},
      {"object z axis of an item not in the scene", 14, kStray,
       normal(0, 0, -1), kHalfPi},
      {"world x axis facing up", 15, 0, none, 0},
      {"world y axis facing up", 16, 0, none, -kHalfPi},
      {"world z axis facing -z", 17, 0, normal(0, 0, -1), kHalfPi},
      {"light specular under the lamp", 21, kLamp, none, 1},
      {"light specular without a light", 21, 0, none, 0},
      {"light phong under the lamp", 22, kLamp, none, 1},
      {"ambient without illuminate", 23, 0, none, 0.6},
      {"ambient when radiosity brings nothing", 23, 0,
       [](LWMicropol &mp) { mp.illuminate = lampAbove; }, 0.6},
      {"ambient of an object not in the scene", 23, 0,
       [](LWMicropol &mp) { mp.objID = kStray; }, 0},
      {"diffuse sum", 24, 0, [](LWMicropol &mp) { mp.illuminate = lampAbove; },
       0.9},
      {"diffuse sum without illuminate", 24, 0, none, 0},
      {"specular sum", 25, 0, [](LWMicropol &mp) { mp.illuminate = lampAbove; },
       0.9},
      {"phong sum", 26, 0, [](LWMicropol &mp) { mp.illuminate = lampAbove; },
       0.9},
      {"occlusion without rayCast", 27, 0, none, 0},
      {"occlusion of an object not in the scene", 29, 0,
       [](LWMicropol &mp) {
         // Every ray would hit, so the result of 0 comes from the unknown object and not from an
         // open surrounding.
         mp.objID = kStray;
         mp.rayCast = hitAtThirty;
       },
       0},
      {"input 0", 0, 0, none, 1},
      {"input 37", 37, 0, none, 1},
  };
  scene.weights = {{reinterpret_cast<LWPntID>(1), 0.4f},
                   {reinterpret_cast<LWPntID>(2), 0.8f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    LWMicropol mp = spot();
    c.change(mp);
    // The first row is used for all cases: the number passed along selects the input, and the
    // description only supplies the pick.
    LWTxtrParamDesc input = gradientInputTable()[0];
    input.itemID = c.pick;
    EXPECT_NEAR(evaluateGradientInput(&input, c.number, &mp, data), c.expected,
                1e-9);
  }
  // A single case picks the weight map, so one release is expected over the whole table.
  EXPECT_EQ(scene.meshReleases, 1) << "the weight map's mesh is released";
}

TEST_F(GradientInputTest, LightsThatAreLeftOutAddNothing) {
  LWMicropol mp = spot();
  mp.illuminate = lampAbove;
  LWTxtrParamDesc input{};
  // The flags change after SetUp() has made the time record and the results still follow, so they
  // are read at evaluation. Flag 2 takes the lamp out of the diffuse sum but leaves it in the
  // specular one; flag 4 works the other way round.
  scene.items[kLamp].lightFlags = 2; // no diffuse
  EXPECT_EQ(evaluateGradientInput(&input, 24, &mp, data), 0.0);
  EXPECT_NEAR(evaluateGradientInput(&input, 25, &mp, data), 0.9, 1e-12);
  scene.items[kLamp].lightFlags = 4; // no specular
  EXPECT_NEAR(evaluateGradientInput(&input, 24, &mp, data), 0.9, 1e-12);
  EXPECT_EQ(evaluateGradientInput(&input, 26, &mp, data), 0.0);
  // Cleared first, so that the exclusion alone accounts for the next zero.
  scene.items[kLamp].lightFlags = 0;
  scene.exclusions = {{kFloor, kLamp}};
  EXPECT_EQ(evaluateGradientInput(&input, 24, &mp, data), 0.0);
  // Replaces the lamp's exclusion. With radiosity excluded for the floor, the ambient input still
  // gives the ambient colour.
  scene.exclusions = {{kFloor, LWITEM_RADIOSITY}};
  scene.ambient = {0.1, 0.1, 0.1};
  EXPECT_NEAR(evaluateGradientInput(&input, 23, &mp, data), 0.1, 1e-12);
}

TEST_F(GradientInputTest, WithoutTimeRecordItemVectorsReadAsZero) {
  LWMicropol mp = spot();
  LWTxtrParamDesc input{};
  input.itemID = kPost;
  // With the record the post is 13 away; without it the position reads as the origin.
  EXPECT_EQ(evaluateGradientInput(&input, 6, &mp, nullptr), 0.0)
      << "the item at the origin, where the spot is";
  // The camera distance is the spot's ray length and needs no item vector.
  EXPECT_EQ(evaluateGradientInput(&input, 5, &mp, nullptr), 5.0);
  // A null description gives no record, and the cleanup accepts null for both.
  EXPECT_EQ(gradientInputTime(nullptr, nullptr, 1, 0.0, 0), nullptr);
  gradientInputCleanup(nullptr, 1, nullptr);
}

// ---- Occlusion against scenes whose answer is known ----------------------

// What the rays of a test hit: given a unit direction from the spot.
std::function<bool(const Vec3 &)> blocker;
// Kept at file level, like the blocker, because the ray caster is a plain function pointer and
// cannot capture a fixture.
int raysCast = 0;
double castAgainstBlocker(const LWDVector, const LWDVector direction) {
  ++raysCast;
  // The direction is passed on as received, so a blocker can also check the rays themselves.
  return blocker(Vec3::from(direction)) ? 1.0 : -1.0;
}

class OcclusionTest : public ::testing::Test {
protected:
  FakeGradientScene scene;
  void SetUp() override {
    // An object without vectors is enough: occlusion only needs the spot's object to be in the
    // scene, since an unknown one gives 0.
    scene.items[kFloor] = FakeItem{};
    // A fixed seed makes the sampled directions, and so the results compared with a tolerance, the
    // same in each run.
    seedRandom(1);
    raysCast = 0;
  }
  double occlusion(int number, Vec3 normal) {
    LWMicropol mp{};
    normal.store(mp.wNorm);
    mp.objID = kFloor;
    mp.rayCast = castAgainstBlocker;
    LWTxtrParamDesc input{};
    return evaluateGradientInput(&input, number, &mp, nullptr);
  }
};

TEST_F(OcclusionTest, OpenAndClosedSpots) {
  // Rays per quality, from Preview to Very High. The index q runs through both families: 27 + q is
  // the ambient input and 32 + q the half occlusion input of the same quality.
  const int rays[] = {27, 108, 192, 300, 432};
  for (int q = 0; q < 5; ++q) {
    SCOPED_TRACE(q);
    blocker = [](const Vec3 &) { return false; };
    // Reset so that the count covers just the next evaluation.
    raysCast = 0;
    EXPECT_EQ(occlusion(27 + q, {0, 0, 1}), 0.0);
    EXPECT_EQ(raysCast, rays[q]);
    blocker = [](const Vec3 &) { return true; };
    EXPECT_EQ(occlusion(27 + q, {0, 0, 1}), 1.0) << "inside a closed box";
    blocker = [](const Vec3 &) { return false; };
    EXPECT_EQ(occlusion(32 + q, {0, 1, 0}), 0.0) << "nothing below";
    // The blocker lets everything through, yet the result is about a half: the half occlusion
    // inputs count directions below the horizontal as closed.
    EXPECT_NEAR(occlusion(32 + q, {1, 0, 0}), 0.5, 0.1)
        << "half the hemisphere lies below the horizontal";
  }
}

TEST_F(OcclusionTest, RaysCoverTheHemisphereEvenly) {
  // A disc overhead closes the directions within the cone cos(theta) > 0.6:
  // 40 % of the hemisphere's solid angle.
  blocker = [](const Vec3 &d) { return d.z > 0.6; };
  // The spread of a share of 0.4 sampled with the 432 rays of input 31: about 0.024, so the check
  // allows 0.071 either way.
  const double sigma = std::sqrt(0.4 * 0.6 / 432);
  EXPECT_NEAR(occlusion(31, {0, 0, 1}), 0.4, 3 * sigma);
  // A wall on one side closes half of it, whatever the quality.
  blocker = [](const Vec3 &d) { return d.x > 0; };
  // The wider tolerance has to hold for the 27 rays of the lowest quality too.
  for (int number = 27; number <= 31; ++number)
    EXPECT_NEAR(occlusion(number, {0, 0, 1}), 0.5, 0.08) << number;
  // Every ray leaves the surface.
  blocker = [](const Vec3 &d) {
    // The normal is +Y here, so a negative y would mean a ray going into the surface.
    EXPECT_GE(d.y, 0.0);
    EXPECT_NEAR(d.length(), 1.0, 1e-9);
    return false;
  };
  // The result is ignored; the checks run inside the blocker, once for each ray.
  occlusion(31, {0, 1, 0});
}

TEST(RandomTest, FollowsTheRecurrence) {
  seedRandom(1);
  uint32_t state = 1;
  for (int i = 0; i < 5; ++i) {
    // The unsigned product wraps at 2^32, which is part of the recurrence. Seed 1 gives 1566083942
    // first, and dividing by 2^32 makes it about 0.3646; results lie in [0, 1).
    state = state * 1566083941u + 1u;
    // Exact comparison works because a double holds any 32-bit integer and dividing by a power of
    // two loses nothing.
    EXPECT_EQ(nextRandom(), state / 4294967296.0);
  }
}

} // namespace
} // namespace umbrafold
