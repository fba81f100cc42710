// The area-shadow estimator against a scripted host.
#include <cmath>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "fake_shadow_host.h"
#include "module/render_memory.h"
#include "render/render_filter.h"
#include "shadow/area_shadow_estimator.h"
#include "shadow/jitter.h"

namespace umbrafold {
namespace {

using testing::FakeLight;
using testing::FakeShadowHost;

constexpr LWItemID kSun = 0x20000001, kBulb = 0x20000002;
const Vec3 kUp{0, 1, 0};

class Estimator : public ::testing::Test {
protected:
  FakeShadowHost host;
  RenderFilter filter;

  LightSettings &settings(LWItemID light) {
    LightSettings &s = findLightSettings(*filter.lights, light);
    s.areaShadow = 1;
    return s;
  }
  // A distant light shining straight down, rays along the normal.
  void addSun(double size = 0.0) {
    FakeLight sun{kSun};
    sun.type = LWLIGHT_DISTANT;
    sun.forward = Vec3{0, -1, 0};
    host.lights.push_back(sun);
    settings(kSun).size = size;
  }
  // A point light 4 m above the spot.
  void addBulb(double size = 0.0) {
    FakeLight bulb{kBulb};
    bulb.position = Vec3{0, 4, 0};
    host.lights.push_back(bulb);
    settings(kBulb).size = size;
  }
  Vec3 estimate(double strength = 1.0, int px = 3, int py = 5,
                Vec3 normal = kUp) {
    host.refresh();
    return AreaShadowEstimator::estimate(
        0, filter, FakeShadowHost::rayCast, nullptr, FakeShadowHost::kObject,
        px, py, Vec3{}, normal, strength, Vec3{}, nullptr);
  }
  void blockAt(double distance) {
    host.cast = [distance](const Vec3 &, const Vec3 &) { return distance; };
  }
};

void expectGrey(const Vec3 &v, double g, double tolerance = 1e-12) {
  EXPECT_NEAR(v.x, g, tolerance);
  EXPECT_NEAR(v.y, g, tolerance);
  EXPECT_NEAR(v.z, g, tolerance);
}

TEST_F(Estimator, WorkedExampleOfABlockedDistantLight) {
  addSun();
  settings(kSun).intensity = 0.6;
  blockAt(2.0);
  expectGrey(estimate(1.0), 0.4);
  expectGrey(estimate(0.5), 0.7);
  expectGrey(estimate(3.0), 0.0); // sum beyond 1/strength clamps
}

TEST_F(Estimator, NothingToDo) {
  addSun();
  blockAt(1.0);
  expectGrey(estimate(0.0), 1.0); // zero strength examines no light

  host.shadowOpts = LWOSHAD_CAST; // does not receive shadows
  expectGrey(estimate(), 1.0);
  host.shadowOpts = LWOSHAD_RECEIVE;

  host.excluded = {kSun};
  expectGrey(estimate(), 1.0);
  host.excluded.clear();

  host.lights[0].shadowType = LWLSHAD_RAYTRACE; // the host shadows it
  expectGrey(estimate(), 1.0);
  host.lights[0].shadowType = LWLSHAD_OFF;

  for (int type : {LWLIGHT_LINEAR, LWLIGHT_AREA}) {
    host.lights[0].type = type;
    expectGrey(estimate(), 1.0);
  }
  host.lights[0].type = LWLIGHT_DISTANT;

  settings(kSun).areaShadow = 0;
  expectGrey(estimate(), 1.0);
  settings(kSun);
  expectGrey(estimate(), 0.0);
}

TEST_F(Estimator, PointLightCountsOnlyBlockersBeforeTheLight) {
  addBulb();
  blockAt(4.0); // at the light itself: behind the sample point
  expectGrey(estimate(), 1.0);
  blockAt(5.0);
  expectGrey(estimate(), 1.0);
  blockAt(3.999);
  expectGrey(estimate(), 0.0);
  blockAt(0.0); // a blocker at the spot counts
  expectGrey(estimate(), 0.0);
}

TEST_F(Estimator, DistantLightCountsAnyBlocker) {
  addSun();
  blockAt(1e9);
  expectGrey(estimate(), 0.0);
}

TEST_F(Estimator, DecayWeighsFarBlockersLess) {
  // A blocker at distance h darkens by exp(-h / decay distance): hits and
  // distances apart, so that neither can stand in for the other.
  struct Case {
    double hit, decayDistance;
  };
  addSun();
  settings(kSun).decay = 1;
  for (const Case c : {Case{1.0, 2.0}, Case{3.0, 1.5}, Case{0.5, 4.0}}) {
    SCOPED_TRACE(::testing::Message() << c.hit << " m, " << c.decayDistance);
    settings(kSun).decayDistance = c.decayDistance;
    blockAt(c.hit);
    expectGrey(estimate(), 1.0 - std::exp(-c.hit / c.decayDistance));
  }
  settings(kSun).decayDistance = 0.0; // switches decay off
  expectGrey(estimate(), 0.0);
}

TEST_F(Estimator, LightBehindTheSurfaceAddsNothing) {
  addSun(0.5);
  blockAt(1.0);
  expectGrey(estimate(1.0, 3, 5, Vec3{0, -1, 0}), 1.0);
}

TEST_F(Estimator, ShadowColourAndTintLightenTheShadow) {
  addSun();
  host.lights[0].shadowColour = Vec3{0.5, 0.0, 1.0};
  blockAt(1.0);
  Vec3 v = estimate();
  EXPECT_NEAR(v.x, 0.5, 1e-12);
  EXPECT_NEAR(v.y, 0.0, 1e-12);
  EXPECT_NEAR(v.z, 1.0, 1e-12);
}

TEST_F(Estimator, SeveralLightsMultiply) {
  addSun();
  addBulb();
  settings(kSun).intensity = 0.5;
  settings(kBulb).intensity = 0.5;
  blockAt(1.0);
  expectGrey(estimate(), 0.25);
}

// With adaptive sampling a pass keeps each object's lights from pixel to
// pixel; entries the filter drops and makes anew in between (its data
// loaded again) are found again, not read where they were.
TEST_F(Estimator, KeptLightsFollowTheFiltersEntries) {
  addSun();
  blockAt(1.0);
  filter.adaptive = 1;
  StInfo record{}; // read only to ask the host's shadow pyramids: none here
  host.refresh();
  auto pixel = [&] {
    return AreaShadowEstimator::estimate(
        0, filter, FakeShadowHost::rayCast, nullptr, FakeShadowHost::kObject, 3,
        5, Vec3{}, kUp, 1.0, Vec3{}, nullptr, &record);
  };
  expectGrey(pixel(), 0.0);
  LightSettings entry = settings(kSun);
  entry.intensity = 0.5;
  filter.lights->clear();
  // Most often takes the dropped entry's place, so that the new one lies
  // elsewhere.
  const auto inPlace = std::make_unique<LightSettings>();
  filter.lights->append(entry);
  expectGrey(pixel(), 0.5);
  settings(kSun).intensity = 0.25; // an entry's values are read through
  expectGrey(pixel(), 0.75);
}

TEST_F(Estimator, FogWeakensTheShadow) {
  addSun();
  blockAt(1.0);
  host.fog.type = LWFOG_LINEAR;
  host.cameraPosition = Vec3{0, 0, -5}; // halfway through 0..10
  expectGrey(estimate(), 0.5);
  host.objectFog = 0.5;
  expectGrey(estimate(), 0.25);
  host.objectFlags = LWOBJF_UNAFFECT_BY_FOG;
  expectGrey(estimate(), 0.0);
  host.objectFlags = 0;
  host.objectFog = 1.0;
  host.cameraPosition = Vec3{0, 0, -50}; // full fog
  expectGrey(estimate(), 1.0);
  host.fog.type = LWFOG_NONLINEAR1;
  host.cameraPosition = Vec3{0, 0, -5};
  expectGrey(estimate(), 0.75); // fog 0.5 (2 - 0.5) = 0.75
}

TEST(AnimationJitter, SequenceOfPixelOneOne) {
  AnimationJitter j(1, 1);
  EXPECT_EQ(j.next(), 0x8685B736 / 4294967296.0);
  EXPECT_EQ(j.next(), 0x45CB9A4F / 4294967296.0);
  EXPECT_EQ(j.next(), 0xD444C62C / 4294967296.0);
  EXPECT_EQ(j.next(), 0x31DC135D / 4294967296.0);
}

TEST_F(Estimator, AnimationJitterIsPerPixelAndSymmetric) {
  addBulb(1.0);
  settings(kBulb).samplingLevel = 4;
  // Blocks the half of the light square on the +x side.
  host.cast = [](const Vec3 &, const Vec3 &d) { return d.x > 0 ? 1.0 : -1.0; };
  std::set<double> seen;
  for (auto [x, y] : {std::pair{2, 7}, {7, 2}, {3, 9}, {9, 3}}) {
    Vec3 a = estimate(1.0, x, y), b = estimate(1.0, x, y),
         c = estimate(1.0, y, x);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_GT(a.x, 0.0);
    EXPECT_LT(a.x, 1.0);
    seen.insert(a.x);
  }
  EXPECT_EQ(seen.size(), 2u); // products 14 and 27 differ
}

TEST_F(Estimator, StillJitterRunsOn) {
  addBulb(1.0);
  settings(kBulb).samplingLevel = 1;
  filter.rtype = 0;
  host.cast = [](const Vec3 &, const Vec3 &d) { return d.x > 0 ? 1.0 : -1.0; };
  int lit = 0, shadowed = 0;
  for (int i = 0; i < 40; ++i)
    (estimate().x == 1.0 ? lit : shadowed)++;
  EXPECT_GT(lit, 0) << "the one ray lands on either half";
  EXPECT_GT(shadowed, 0) << "the one ray lands on either half";
}

TEST_F(Estimator, SamplesCoverTheLightSquare) {
  addBulb(2.0);
  settings(kBulb).samplingLevel = 5;
  std::vector<Vec3> aims;
  host.cast = [&aims](const Vec3 &p, const Vec3 &d) {
    aims.push_back(p +
                   d * (4.0 / d.y)); // where the ray meets the light's plane
    return -1.0;
  };
  estimate();
  ASSERT_EQ(aims.size(), 25u);
  // The square faces the spot; its edges run along these two axes.
  const Vec3 u = normalized(Vec3{-1, 0, 1}), v = cross(kUp, u);
  double lo[2] = {9, 9}, hi[2] = {-9, -9};
  for (const Vec3 &a : aims) {
    EXPECT_NEAR(a.y, 4.0, 1e-9);
    const Vec3 offset = a - Vec3{0, 4, 0};
    const double c[2] = {dot(offset, u), dot(offset, v)};
    for (int k = 0; k < 2; ++k) {
      EXPECT_LE(std::fabs(c[k]), 1.0 + 1e-9);
      lo[k] = std::min(lo[k], c[k]);
      hi[k] = std::max(hi[k], c[k]);
    }
  }
  EXPECT_GT(hi[0] - lo[0], 1.2);
  EXPECT_GT(hi[1] - lo[1], 1.2);
}

} // namespace
} // namespace umbrafold
