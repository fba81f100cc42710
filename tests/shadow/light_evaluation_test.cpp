/*
 * Checks light evaluation, spot image projection, image sampling and the announcing of projection
 * images against a faked host. The fakes are captureless lambdas stored in tables of function
 * pointers, so their answers and the record of what they were asked live in namespace-level
 * variables. The fixture's constructor restores the answers, empties the recorded lists and points
 * the host services at its own tables. A test then changes setup, calls the evaluation functions
 * and compares what they return or what the host was asked.
 */
#include "shadow/light_evaluation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/shadow/fake_item_scene.h"

namespace umbrafold {
namespace {

using testing::FakeItem;
using testing::FakeItemScene;
using testing::HostServicesGuard;

constexpr double kPi = std::numbers::pi;

// What the fake light info answers, the same for every light.
struct LightSetup {
  int type = LWLIGHT_POINT;
  Vec3 colour{1, 1, 1};
  int falloff = LWLFALL_OFF;
  double range = 10.0;
  LWImageID image = nullptr;
  // Both in radians: radius runs from the axis to the outer edge of the cone, and edge is the
  // width of the soft band inside it. Radius 0.5 with edge 0.2 fades between 0.3 and 0.5.
  double radius = kPi / 4, edge = 0.0;
};
LightSetup setup;
std::vector<LWTime> timesAsked;

// Made-up handles that the fakes pass around but never dereference; they only have to differ from
// each other and from null.
LWImageID imageA = reinterpret_cast<LWImageID>(0xA0);
LWImageID imageB = reinterpret_cast<LWImageID>(0xB0);
int imageWidth = 200, imageHeight = 100;
// Holds the last RGBSpot call only and is not reset by the fixture, so a check has to follow a
// sampling call in the same test.
double spotSizeAsked = 0.0;
int blendAsked = 0;
std::vector<LWImageID> announced;

const LWLightInfo kLightInfo = [] {
  LWLightInfo info{};
  info.type = [](LWItemID) { return setup.type; };
  info.color = [](LWItemID, LWTime time, LWDVector out) {
    timesAsked.push_back(time);
    setup.colour.store(out);
  };
  info.falloff = [](LWItemID) { return setup.falloff; };
  info.range = [](LWItemID, LWTime time) {
    timesAsked.push_back(time);
    return setup.range;
  };
  info.projImage = [](LWItemID) { return setup.image; };
  info.coneAngles = [](LWItemID, LWTime time, double *radius, double *edge) {
    timesAsked.push_back(time);
    *radius = setup.radius;
    *edge = setup.edge;
  };
  return info;
}();

// The image's colour at (u, v) is (u, v, 0), so a test reads the mapping.
const LWImageList kImageList = [] {
  LWImageList list{};
  list.size = [](LWImageID, int *w, int *h) {
    *w = imageWidth;
    *h = imageHeight;
  };
  list.RGBSpot = [](LWImageID, double u, double v, double spotSize, int blend,
                    LWDVector out) {
    spotSizeAsked = spotSize;
    blendAsked = blend;
    Vec3{u, v, 0}.store(out);
  };
  list.needAA = [](LWImageID image) { announced.push_back(image); };
  return list;
}();

constexpr LWItemID kLight = 0x20000001;
const Vec3 kLightPosition{1, 2, 3};

// A light at (1, 2, 3) looking along +z, right along +x, up along +y.
class LightEvaluationTest : public ::testing::Test {
protected:
  HostServicesGuard guard;
  FakeItemScene scene{{
      {kLight, LWI_LIGHT, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, kLightPosition},
  }};
  // A copy of the shared table, so a derived fixture can replace single entries without changing
  // kLightInfo for other tests.
  LWLightInfo lightInfo = kLightInfo;
  LWImageList imageList = kImageList;

  LightEvaluationTest() {
    // These variables outlive the fixture, so without the reset one test's answers would carry
    // over into the next.
    setup = LightSetup{};
    timesAsked.clear();
    announced.clear();
    imageWidth = 200;
    imageHeight = 100;
    hostServices().lightInfo = &lightInfo;
    hostServices().imageList = &imageList;
  }
  // A point at distance along the light's axis, offset across it.
  static Vec3 atLight(double right, double up, double along) {
    // Plain addition is enough because the light's axes are the world axes: atLight(0, 0, 5) is
    // (1, 2, 8).
    return kLightPosition + Vec3{right, up, along};
  }
};

void expectNear(const Vec3 &actual, const Vec3 &expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-12);
  EXPECT_NEAR(actual.y, expected.y, 1e-12);
  EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

TEST_F(LightEvaluationTest, DistantLightIsPlainColourAlongUnitForward) {
  setup.type = LWLIGHT_DISTANT;
  setup.colour = {0.2, 0.4, 0.6};
  setup.falloff = LWLFALL_LINEAR;
  setup.range = 1.0;
  // The forward axis has length 3, so the expected (0, 0, 1) needs normalising. A linear falloff
  // with range 1 would turn the second point black if it were applied to distant lights.
  FakeItemScene distant{{{kLight, LWI_LIGHT, {}, {}, {0, 0, 3}, {}}}};
  for (const Vec3 &point : {Vec3{0, 0, 0}, Vec3{50, -20, 100}}) {
    const LightAtPoint light = evaluateLightAtPoint(kLight, point);
    EXPECT_EQ(light.toPoint, (Vec3{0, 0, 1}));
    EXPECT_EQ(light.colour, setup.colour);
  }
}

TEST_F(LightEvaluationTest, PointLightFallsOffWithDistance) {
  struct Case {
    int falloff;
    double distance;
    double factor;
  };
  // With range 10, linear gives 1 - 5/10 = 0.5 and stays at 0 past the range; inverse distance
  // gives 10/5 = 2, and its square 4, so points inside the range get brighter. The unlisted type 7
  // acts like no falloff.
  const Case cases[] = {
      {LWLFALL_LINEAR, 5.0, 0.5},     {LWLFALL_LINEAR, 10.0, 0.0},
      {LWLFALL_LINEAR, 12.0, 0.0},    {LWLFALL_INV_DIST, 5.0, 2.0},
      {LWLFALL_INV_DIST_2, 5.0, 4.0}, {LWLFALL_INV_DIST_2, 20.0, 0.25},
      {LWLFALL_OFF, 50.0, 1.0},       {7, 50.0, 1.0},
  };
  setup.colour = {0.5, 1.0, 2.0};
  setup.range = 10.0;
  const Vec3 direction = normalized(Vec3{1, -2, 2});
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "falloff " << c.falloff << " at " << c.distance);
    setup.falloff = c.falloff;
    const Vec3 point = kLightPosition + direction * c.distance;
    const LightAtPoint light = evaluateLightAtPoint(kLight, point);
    expectNear(light.colour, setup.colour * c.factor);
    // Unlike a distant light's unit vector, this one keeps the full length from the light to the
    // point.
    expectNear(light.toPoint, direction * c.distance);
  }
}

TEST_F(LightEvaluationTest, SpotConeFadesSmoothlyBetweenItsAngles) {
  setup.type = LWLIGHT_SPOT;
  setup.colour = {2, 2, 2};
  setup.radius = 0.5;
  setup.edge = 0.2;
  // The angle a fraction s of the way from the outer to the inner cosine.
  auto between = [](double s) {
    // The fade runs evenly in the cosine, not in the angle, so the halfway angle has to be found
    // through acos. The inner angle 0.3 is radius minus edge.
    return std::acos(std::cos(0.5) + s * (std::cos(0.3) - std::cos(0.5)));
  };
  struct Case {
    double angle;
    double factor;
  };
  // For s = 0.25 the smooth step is 3 * 0.0625 - 2 * 0.015625 = 0.15625. The angle 2.0 exceeds
  // pi/2 and so lies behind the light.
  const Case cases[] = {
      {0.0, 1.0},
      {0.29, 1.0},
      {between(0.5), 0.5},
      {between(0.25), 0.15625}, // 3 s^2 - 2 s^3
      {between(0.75), 0.84375},
      {0.51, 0.0},
      {2.0, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.angle);
    const Vec3 point = atLight(4 * std::sin(c.angle), 0, 4 * std::cos(c.angle));
    expectNear(evaluateLightAtPoint(kLight, point).colour,
               setup.colour * c.factor);
  }
  // The cone multiplies the falloff.
  setup.falloff = LWLFALL_LINEAR;
  // Halfway through the fade gives 0.5, and distance 5 of range 10 gives another 0.5, hence 0.25.
  const double angle = between(0.5);
  expectNear(evaluateLightAtPoint(
                 kLight, atLight(5 * std::sin(angle), 0, 5 * std::cos(angle)))
                 .colour,
             setup.colour * 0.25);
}

TEST_F(LightEvaluationTest, ProjectionImageColoursTheSpot) {
  setup.type = LWLIGHT_SPOT;
  setup.image = imageA;
  setup.colour = {2, 4, 6};
  // Radius pi/4: the image spans -1 to 1 at unit focal length.
  struct Case {
    Vec3 offset;
    double u, v;
  };
  // At radius pi/4, u = 0.5 + right / (2 * along) and v = 0.5 - up / (2 * along), so 2 to the
  // right at 5 along gives 0.7. The last point is about 48 degrees off the axis, outside the 45
  // degree cone, yet still lit: with an image, the square pyramid is the limit.
  const Case cases[] = {
      {{0, 0, 5}, 0.5, 0.5},
      {{0, 2, 5}, 0.5, 0.3}, // towards up: small v
      {{2, 0, 5}, 0.7, 0.5}, // towards right: large u
      {{-4, -4, 5}, 0.1, 0.9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.offset.x << ", " << c.offset.y);
    const LightAtPoint light =
        evaluateLightAtPoint(kLight, kLightPosition + c.offset);
    expectNear(light.colour, {2 * c.u, 4 * c.v, 0});
    double u = -1, v = -1;
    ASSERT_TRUE(projectIntoSpotImage(kLight, kLightPosition + c.offset, u, v));
    EXPECT_NEAR(u, c.u, 1e-12);
    EXPECT_NEAR(v, c.v, 1e-12);
  }
  EXPECT_EQ(spotSizeAsked, 1.0 / 200);
  EXPECT_EQ(blendAsked, 1);
}

TEST_F(LightEvaluationTest, ProjectionImageRejectsPointsOutsideItsPyramid) {
  setup.type = LWLIGHT_SPOT;
  setup.image = imageA;
  const Vec3 outside[] = {
      {0, 0, 0.9},  // nearer than cot(pi/4) = 1 along the axis
      {0, 0, -5},   // behind the light
      {6, 0, 5},    // beyond the right edge
      {0, -5.5, 5}, // below the bottom edge
  };
  for (const Vec3 &offset : outside) {
    double u = -1, v = -1;
    EXPECT_FALSE(projectIntoSpotImage(kLight, kLightPosition + offset, u, v));
    EXPECT_EQ(evaluateLightAtPoint(kLight, kLightPosition + offset).colour,
              Vec3{});
  }
  double u, v;
  EXPECT_TRUE(projectIntoSpotImage(kLight, atLight(0, 0, 1.1), u, v));
  // Near the pyramid's tip the image spreads over a small square.
  setup.radius = kPi / 3;
  EXPECT_TRUE(projectIntoSpotImage(kLight, atLight(0, 0, 0.9), u, v));
}

TEST_F(LightEvaluationTest, SpotWithImageAndWideConeLightsNothing) {
  setup.type = LWLIGHT_SPOT;
  setup.image = imageA;
  // The tangent has no finite value at pi/2 and is negative beyond it, so no flat image can span
  // such a cone.
  for (double radius : {kPi / 2, 2.0}) {
    setup.radius = radius;
    double u = -1, v = -1;
    EXPECT_FALSE(projectIntoSpotImage(kLight, atLight(0, 0, 5), u, v));
    EXPECT_EQ(evaluateLightAtPoint(kLight, atLight(0, 0, 5)).colour, Vec3{});
  }
}

TEST_F(LightEvaluationTest, ImageIsSampledOverOnePixelOfItsLargerSide) {
  imageWidth = 40;
  imageHeight = 80;
  EXPECT_EQ(sampleImageColour(imageA, 0.25, 0.75), (Vec3{0.25, 0.75, 0}));
  EXPECT_EQ(spotSizeAsked, 1.0 / 80);
  // One empty side is enough to give black, even though the larger side is still 80.
  imageWidth = 0;
  EXPECT_EQ(sampleImageColour(imageA, 0.25, 0.75), Vec3{});
}

TEST_F(LightEvaluationTest, HostIsAskedAtTheCurrentRenderTime) {
  setCurrentRenderTime(3.25);
  // A spot with falloff and no image needs all three time-dependent answers, each asked once.
  setup.type = LWLIGHT_SPOT;
  setup.falloff = LWLFALL_LINEAR;
  evaluateLightAtPoint(kLight, atLight(0, 0, 5));
  ASSERT_EQ(timesAsked.size(), 3u); // colour, range, cone angles
  for (LWTime time : timesAsked)
    EXPECT_EQ(time, 3.25);
}

TEST_F(LightEvaluationTest, MissingServicesLightNothing) {
  hostServices().imageList = nullptr;
  EXPECT_EQ(sampleImageColour(imageA, 0.5, 0.5), Vec3{});

  // Starting from -1 shows that a failed projection still sets both outputs to 0.
  double u = -1, v = -1;
  hostServices().itemInfo = nullptr;
  EXPECT_FALSE(projectIntoSpotImage(kLight, atLight(0, 0, 5), u, v));
  EXPECT_EQ(u, 0.0);
  EXPECT_EQ(v, 0.0);

  // Item info goes back in so that light info is the only service missing below.
  hostServices().itemInfo = &scene.info();
  hostServices().lightInfo = nullptr;
  EXPECT_FALSE(projectIntoSpotImage(kLight, atLight(0, 0, 5), u, v));
  const LightAtPoint light = evaluateLightAtPoint(kLight, atLight(0, 0, 5));
  EXPECT_EQ(light.colour, Vec3{});
  EXPECT_EQ(light.toPoint, Vec3{});
}

// Every light of the scene is a spot with image A, except where a per-light
// answer says otherwise.
class PrepareLightImagesTest : public LightEvaluationTest {
protected:
  static constexpr LWItemID kSpotA = 1, kPlainSpot = 2, kPointB = 3, kSpotB = 4;
  FakeItemScene lights{{
      {kSpotA, LWI_LIGHT, {}, {}, {}, {}},
      {kPlainSpot, LWI_LIGHT, {}, {}, {}, {}},
      {kPointB, LWI_LIGHT, {}, {}, {}, {}},
      {kSpotB, LWI_LIGHT, {}, {}, {}, {}},
  }};
  PrepareLightImagesTest() {
    lightInfo.type = [](LWItemID light) {
      return light == kPointB ? LWLIGHT_POINT : LWLIGHT_SPOT;
    };
    lightInfo.projImage = [](LWItemID light) -> LWImageID {
      if (light == kPlainSpot)
        return nullptr;
      // The point light answers with image B too, so announcing it without checking the type would
      // add a third entry to the list.
      return light == kSpotA ? imageA : imageB;
    };
  }
};

TEST_F(PrepareLightImagesTest, AnnouncesEverySpotLightImage) {
  prepareLightImages();
  // Images come in the order of the lights; the spot without an image adds no null entry.
  EXPECT_EQ(announced, (std::vector<LWImageID>{imageA, imageB}));
}

TEST_F(PrepareLightImagesTest, DoesNothingWithoutItemInfo) {
  hostServices().itemInfo = nullptr;
  prepareLightImages();
  EXPECT_TRUE(announced.empty());
}

} // namespace
} // namespace umbrafold
