/*
 * Checks the tracing of a single secondary shadow ray: which exchange record the call uses, which
 * level it reads back and which medium index it sets for the ray. The scene's script runs while
 * the ray is in flight, so it can inspect the record and leave the answer a shaded hit would give.
 * A spot at depth n takes that answer from level n + 1.
 */
#include "shader/secondary_shadow.h"

#include <gtest/gtest.h>

#include "tests/shader/fake_shader_scene.h"

namespace umbrafold {
namespace {

using testing::FakeHit;
using testing::FakeShaderScene;
using testing::RayCall;

class SecondaryShadowTest : public ::testing::Test {
protected:
  FakeShaderScene scene;
  // Initialised after scene, whose constructor installs the fake pool as the host's render memory.
  void *slot = threadChunk(kShadowTraceFlag, int(sizeof(void *)));

  // Sets rayShade here because these tests bypass the scene's evaluate, which would fill it in.
  static LWShaderAccess spotAt(int bounces, double eta = 1.0) {
    LWShaderAccess sa = FakeShaderScene::cameraSpot();
    sa.bounces = bounces;
    sa.eta = eta;
    sa.rayShade = &FakeShaderScene::rayShade;
    return sa;
  }
};

TEST_F(SecondaryShadowTest, CameraSpotPublishesAFreshRecordForTheCall) {
  scene.sceneInfo().recursionDepth = 6;
  int levelCount = -1;
  bool etasWereOne = true;
  scene.script = [&](const RayCall &) -> std::optional<FakeHit> {
    TraceExchange *record = FakeShaderScene::shadowTraceRecord();
    levelCount = record->levelCount;
    for (int g = 0; g < TraceExchange::kGroupCount; ++g)
      etasWereOne &= record->groupEtas[g] == (g == 3 ? 1.4 : 1.0);
    // The hit has no shader to report for it, so the script writes level 1, the depth of a camera
    // spot's hit.
    record->writeLevel(1, {0.2, 0.4, 0.6});
    return FakeHit{};
  };
  const Vec3 t = traceSecondaryShadow(spotAt(0, 1.4), {1, 2, 3}, {0, 0, 1}, 3);
  EXPECT_EQ(t, (Vec3{0.2, 0.4, 0.6}));
  EXPECT_EQ(levelCount, 7);
  EXPECT_TRUE(etasWereOne);
  EXPECT_EQ(tracedExchange(slot), nullptr) << "0 again after the call";
  ASSERT_EQ(scene.calls.size(), 1u);
  EXPECT_EQ(scene.calls[0].from, (Vec3{1, 2, 3}));
  EXPECT_EQ(scene.calls[0].direction, (Vec3{0, 0, 1}));

  scene.script = [](const RayCall &) { return std::nullopt; };
  EXPECT_EQ(traceSecondaryShadow(spotAt(0), {}, {0, 0, 1}, -1),
            (Vec3{1, 1, 1}));
  EXPECT_EQ(tracedExchange(slot), nullptr);
}

TEST_F(SecondaryShadowTest, DeeperSpotAnswersThroughTheInstalledRecord) {
  // Four levels, 0 to 3: the spot at depth 2 reads level 3, the one at depth 3 would need level 4.
  TraceExchange record(4);
  record.groupEtas[5] = 1.3;
  record.writeLevel(3, {0.7, 0.7, 0.7}); // left by an earlier trace
  publishExchange(slot, &record);
  double seen = 0.0;
  scene.script = [&](const RayCall &) -> std::optional<FakeHit> {
    seen = record.groupEtas[5];
    return FakeHit{};
  };
  EXPECT_EQ(traceSecondaryShadow(spotAt(2, 1.5), {}, {1, 0, 0}, 5),
            (Vec3{0.7, 0.7, 0.7}))
      << "read without being reset";
  EXPECT_EQ(seen, 1.5) << "the medium's index while the ray is traced";
  EXPECT_EQ(record.groupEtas[5], 1.3) << "and the previous one afterwards";
  EXPECT_EQ(record.readLevel(3), (Vec3{0.7, 0.7, 0.7}));
  EXPECT_EQ(tracedExchange(slot), &record) << "the depth-0 call owns the slot";

  traceSecondaryShadow(spotAt(2, 1.5), {}, {1, 0, 0}, -1);
  EXPECT_EQ(seen, 1.3) << "no group: no index changes";

  EXPECT_EQ(traceSecondaryShadow(spotAt(3), {}, {1, 0, 0}, -1), Vec3{})
      << "a hit beyond the record reads (0, 0, 0)";
  publishExchange(slot, nullptr);
}

TEST_F(SecondaryShadowTest, NothingToTraceThroughGivesFullLight) {
  // The script answers with a hit, so full light here can only come from tracing no ray.
  scene.script = [](const RayCall &) { return FakeHit{}; };
  EXPECT_EQ(traceSecondaryShadow(spotAt(1), {}, {1, 0, 0}, -1), (Vec3{1, 1, 1}))
      << "no record installed";
  LWShaderAccess noRays = spotAt(0);
  noRays.rayShade = nullptr;
  EXPECT_EQ(traceSecondaryShadow(noRays, {}, {1, 0, 0}, -1), (Vec3{1, 1, 1}));
  EXPECT_TRUE(scene.calls.empty());
}

} // namespace
} // namespace umbrafold
