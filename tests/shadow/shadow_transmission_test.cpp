#include "shadow/shadow_transmission.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "shadow/trace_exchange.h"
#include "tests/shadow/fake_item_scene.h"

namespace umbrafold {
namespace {

using testing::HostServicesGuard;

TEST(TraceExchangeTest, StartsClearAndKeepsWritesInRange) {
  TraceExchange exchange(3);
  ASSERT_EQ(exchange.levelCount, 3);
  for (int level = 0; level < 3; ++level)
    EXPECT_EQ(exchange.levelColours[level], Vec3{});
  for (double eta : exchange.groupEtas)
    EXPECT_EQ(eta, 1.0);

  EXPECT_TRUE(exchange.writeLevel(2, {0.1, 0.2, 0.3}));
  EXPECT_EQ(exchange.readLevel(2), (Vec3{0.1, 0.2, 0.3}));
  for (int outside : {-1, 3, 1 << 30}) {
    EXPECT_FALSE(exchange.writeLevel(outside, {1, 1, 1}));
    EXPECT_EQ(exchange.readLevel(outside), Vec3{});
  }
}

TEST(TraceExchangeTest, CountBelowOneGivesNoLevels) {
  for (int count : {0, -5}) {
    TraceExchange exchange(count);
    EXPECT_EQ(exchange.levelCount, 0);
    EXPECT_FALSE(exchange.writeLevel(0, {1, 1, 1}));
    EXPECT_EQ(exchange.readLevel(0), Vec3{});
  }
}

// Surfaces across the +x axis. The fake rayShade hits the first one beyond
// the ray's start and, like the module's shader, writes the surface's
// transmission into the exchange record published in the thread's slot, at
// the level the host shades the hit at.
struct Surface {
  double x;
  std::optional<Vec3> transmission; // none: a surface without the shader
};

struct FakeRayShade {
  std::vector<Surface> surfaces;
  int callerLevel = 0;
  void *slot = nullptr; // the thread's flag chunk
  // What each call saw.
  std::vector<double> starts;
  std::vector<int> levelCounts;
  bool etasWereOne = true;
  bool levelsWereClear = true;
  // Called after each hit, so a test can change the scene mid-probe.
  void (*afterHit)() = nullptr;
};
FakeRayShade *shade = nullptr;

double fakeRayShade(const LWDVector position, const LWDVector,
                    LWShaderAccess *) {
  shade->starts.push_back(position[0]);
  for (const Surface &surface : shade->surfaces) {
    if (surface.x <= position[0])
      continue;
    auto *exchange = static_cast<TraceExchange *>(shade->slot);
    shade->levelCounts.push_back(exchange ? exchange->levelCount : -1);
    if (exchange) {
      for (double eta : exchange->groupEtas)
        shade->etasWereOne &= eta == 1.0;
      for (int level = 0; level < exchange->levelCount; ++level)
        shade->levelsWereClear &= exchange->levelColours[level] == Vec3{};
      if (surface.transmission)
        exchange->writeLevel(shade->callerLevel + 1, *surface.transmission);
    }
    if (shade->afterHit)
      shade->afterHit();
    return surface.x - position[0];
  }
  return -1.0;
}

class ShadowTransmissionTest : public ::testing::Test {
protected:
  HostServicesGuard guard;
  LWSceneInfo sceneInfo{};
  FakeRayShade fake;

  ShadowTransmissionTest() {
    sceneInfo.recursionDepth = 8;
    hostServices().sceneInfo = &sceneInfo;
    shade = &fake;
  }
  ~ShadowTransmissionTest() override { shade = nullptr; }

  Vec3 trace(double maxDistance = -1.0, int level = 0) {
    fake.callerLevel = level;
    return traceShadowTransmission(level, &fakeRayShade, {0, 0, 0}, {1, 0, 0},
                                   maxDistance, hit, &fake.slot);
  }
  double hit = 0.0;
};

const Vec3 kOpen{1, 1, 1};
const Vec3 kGrey{0.5, 0.5, 0.5};

std::vector<Surface> panes(int count, Vec3 transmission) {
  std::vector<Surface> surfaces;
  for (int i = 1; i <= count; ++i)
    surfaces.push_back({double(i), transmission});
  return surfaces;
}

TEST_F(ShadowTransmissionTest, NothingInTheWayLetsEverythingThrough) {
  EXPECT_EQ(trace(), kOpen);
  EXPECT_EQ(hit, -1.0);
  EXPECT_EQ(fake.slot, nullptr);
}

TEST_F(ShadowTransmissionTest, MultipliesTheTransmissionsOfThePanes) {
  fake.surfaces = {{1.5, kGrey}, {2.5, Vec3{1, 0, 0}}};
  EXPECT_EQ(trace(), (Vec3{0.5, 0, 0}));
  EXPECT_EQ(hit, 1.5);
  // Each ray starts a millionth of a metre beyond the surface just hit.
  ASSERT_EQ(fake.starts.size(), 3u);
  EXPECT_EQ(fake.starts[1], 1.5 + 0.000001);
  // The shader found a fresh record in the slot for every hit.
  EXPECT_EQ(fake.levelCounts, (std::vector<int>{9, 9}));
  EXPECT_TRUE(fake.etasWereOne);
  EXPECT_TRUE(fake.levelsWereClear);
  EXPECT_EQ(fake.slot, nullptr);
}

TEST_F(ShadowTransmissionTest, SurfaceWithoutTheShaderIsOpaque) {
  fake.surfaces = {{3.0, std::nullopt}};
  EXPECT_EQ(trace(), Vec3{});
  EXPECT_EQ(hit, 3.0);
  // A pane's colour does not carry over to an opaque surface behind it.
  fake.surfaces = {{1.0, kGrey}, {2.0, std::nullopt}};
  EXPECT_EQ(trace(), Vec3{});
}

TEST_F(ShadowTransmissionTest, SurfacesAtTheEndOfTheRayAreNotRecorded) {
  struct Case {
    double maxDistance;
    std::vector<Surface> surfaces;
    Vec3 result;
    double hit;
  };
  const Case cases[] = {
      {2.0, {{2.0, Vec3{}}}, kOpen, 2.0},
      {2.0, {{2.0 - 0.0000005, Vec3{}}}, kOpen, 2.0 - 0.0000005},
      // The step beyond the surface reaches the end exactly.
      {0.5 + 0.000001, {{0.5, Vec3{}}}, kOpen, 0.5},
      {2.0, {{1.0, kGrey}, {2.0, Vec3{}}}, kGrey, 1.0},
      {2.0, {{1.9, kGrey}}, kGrey, 1.9},
      // Without an end every surface counts.
      {0.0, {{1.0, kGrey}, {1000.0, kGrey}}, kGrey * 0.5, 1.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "max " << c.maxDistance << ", hit " << c.hit);
    fake.surfaces = c.surfaces;
    EXPECT_EQ(trace(c.maxDistance), c.result);
    EXPECT_EQ(hit, c.hit);
  }
}

TEST_F(ShadowTransmissionTest, StopsWhenTheRecursionDepthIsUsedUp) {
  fake.surfaces = panes(6, kGrey);
  struct Case {
    int recursionDepth;
    int level;
    int calls;
    Vec3 result;
  };
  const Case cases[] = {
      // level + 1 + recorded >= depth ends the probe.
      {1, 0, 1, kGrey},
      {4, 0, 3, kGrey * 0.25},
      {4, 1, 2, kGrey * 0.5},
      // The hits are shaded beyond the last level: nothing is written there,
      // so the surface counts as opaque.
      {2, 2, 1, Vec3{}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "depth " << c.recursionDepth << ", level " << c.level);
    sceneInfo.recursionDepth = c.recursionDepth;
    fake.starts.clear();
    EXPECT_EQ(trace(-1.0, c.level), c.result);
    EXPECT_EQ(fake.starts.size(), size_t(c.calls));
    EXPECT_EQ(hit, 1.0);
  }
}

TEST_F(ShadowTransmissionTest, ReadsTheRecursionDepthAgainAfterEachStep) {
  fake.surfaces = panes(6, kGrey);
  static LWSceneInfo *scene = nullptr;
  scene = &sceneInfo;
  fake.afterHit = [] { scene->recursionDepth = 1; };
  EXPECT_EQ(trace(), kGrey);
  EXPECT_EQ(fake.starts.size(), 1u);
}

TEST_F(ShadowTransmissionTest, RecordsAtMost128Surfaces) {
  sceneInfo.recursionDepth = 1000;
  fake.surfaces = panes(200, kOpen);
  fake.surfaces[128].transmission = Vec3{}; // the 129th surface is opaque
  EXPECT_EQ(trace(), kOpen);
  EXPECT_EQ(fake.starts.size(), 128u);
  EXPECT_EQ(fake.slot, nullptr);
}

TEST_F(ShadowTransmissionTest, WithoutSceneInfoOneSurfaceIsRecordedOpaque) {
  hostServices().sceneInfo = nullptr;
  fake.surfaces = panes(3, kGrey);
  EXPECT_EQ(trace(), Vec3{});
  EXPECT_EQ(hit, 1.0);
  EXPECT_EQ(fake.levelCounts, (std::vector<int>{1}));
}

TEST_F(ShadowTransmissionTest, WithoutRayShadeNothingIsHit) {
  hit = 0.0;
  EXPECT_EQ(
      traceShadowTransmission(0, nullptr, {}, {1, 0, 0}, -1.0, hit, &fake.slot),
      kOpen);
  EXPECT_EQ(hit, -1.0);
}

} // namespace
} // namespace umbrafold
