/*
 * Runs the shader on hand-made spots and checks where its result goes: a camera spot fills its
 * pixel of the frame record, a spot hit by the shader's own ray reports a light factor at its
 * depth in the exchange record, and a spot met by a transmission probe reports only its colour.
 * Each ray asks the scene's script for a hit, and a hit with a shader runs the evaluation again
 * one bounce deeper on the same thread. The frame record has to exist before the evaluation, which
 * does not make one itself, so tests call clearedRecord first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "shader/secondary_shadow.h"
#include "shader/shader_instance.h"
#include "tests/shader/shader_fixture.h"

namespace umbrafold {
namespace {

using testing::FakeHit;
using testing::FakeShaderScene;
using testing::RayCall;

// Pixel (1, 1) of the 3 x 2 record.
constexpr int kPixel = 4;

Vec3 widen(const Float3 &f) { return Vec3{f.r, f.g, f.b}; }

// Compares each pixel with the neutral state: no object, zero vectors, and 1 for the strength in
// buff4 and the light factor in buff8. A test can reset the pixel it expects to change and then
// use this to show that the others were left alone.
bool cleared(const StInfo &st) {
  for (int i = 0; i < st.width * st.height; ++i)
    if (st.buff1[i] != LWITEM_NULL || !(st.buff2[i] == Vec3{}) ||
        !(st.buff3[i] == Vec3{}) || st.buff4[i] != 1.0f ||
        !(st.buff5[i] == Float3{}) || !(st.buff8[i] == Float3{1, 1, 1}))
      return false;
  return true;
}

// The default tolerance suits values that went through the record's floats; ray directions stay in
// double and are checked with 1e-12.
void expectNear(const Vec3 &a, const Vec3 &b, double tolerance = 1e-6) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

class ShaderEvaluationTest : public testing::ShaderFixture {
protected:
  // A surface carrying the shader, hit by a traced ray.
  FakeHit shadedHit(ShaderInstance &shader, double transparency = 0.0,
                    double mirror = 0.0, double eta = 1.0) {
    FakeHit hit;
    hit.shader = &shader;
    hit.spot.transparency = transparency;
    hit.spot.mirror = mirror;
    hit.spot.eta = eta;
    // The spot starts zeroed, so it would be black; white keeps the three channels of its mirror
    // and transparency equal.
    hit.spot.color[0] = hit.spot.color[1] = hit.spot.color[2] = 1.0;
    return hit;
  }
};

TEST_F(ShaderEvaluationTest, WithoutRenderFilterNothingIsWritten) {
  ShaderInstance &shader = make();
  shader.trace_f = 1;
  StInfo &st = clearedRecord();
  // Tracing is on and the spot is a full mirror, so the missing filter alone accounts for the
  // absence of rays and of boost evaluations.
  unpublishRenderFilter(&scene.filter);
  LWShaderAccess sa = FakeShaderScene::cameraSpot();
  sa.mirror = 1.0;
  scene.evaluate(&shader, sa);
  EXPECT_TRUE(cleared(st));
  EXPECT_TRUE(scene.calls.empty());
  EXPECT_EQ(boostOf(shader).getValCalls, 0);
}

TEST_F(ShaderEvaluationTest, RecordsThePixelWithTheTransparencyLink) {
  struct Case {
    int link;
    double transparency, colorFL;
    float strength;
  };
  // With the link on, the strength is 1 minus the mean of the filter colour Tc: in the last case
  // the mean of (0.5, 0.25, 0) is 0.25, which leaves 0.75. With the link off, transparency does
  // not weaken it.
  const Case cases[] = {{1, 0.0, 0.0, 1.0f},
                        {1, 0.5, 0.0, 0.5f},
                        {0, 0.5, 0.0, 1.0f},
                        {1, 0.5, 1.0, 0.75f}}; // Tc (0.5, 0.25, 0)
  for (const Case &c : cases) {
    ShaderInstance &shader = make();
    shader.link_tr = c.link;
    StInfo &st = clearedRecord();
    LWShaderAccess sa = FakeShaderScene::cameraSpot();
    sa.transparency = c.transparency;
    sa.colorFL = c.colorFL;
    sa.color[1] = 0.5;
    sa.color[2] = 0.0;
    sa.wNorm0[2] = -2.0; // recorded normalised
    scene.evaluate(&shader, sa);
    EXPECT_EQ(st.buff1[kPixel], FakeShaderScene::kObject);
    EXPECT_EQ(st.buff2[kPixel], (Vec3{0, 0, 5}));
    EXPECT_EQ(st.buff3[kPixel], (Vec3{0, 0, -1}));
    EXPECT_FLOAT_EQ(st.buff4[kPixel], c.strength);
    EXPECT_EQ(st.buff5[kPixel], Float3{});
    EXPECT_EQ(st.buff8[kPixel], (Float3{1, 1, 1}));
    EXPECT_TRUE(scene.calls.empty()) << "no ray-trace support";
    // Puts the spot's own pixel back to neutral so that the check below covers the other five.
    st.buff1[kPixel] = LWITEM_NULL;
    st.buff2[kPixel] = st.buff3[kPixel] = Vec3{};
    st.buff4[kPixel] = 1.0f;
    EXPECT_TRUE(cleared(st)) << "only the spot's own pixel";
  }
}

TEST_F(ShaderEvaluationTest, EvaluatesTheBoostAtTheRenderTimeAndSpot) {
  const LWSurfaceID surface = params.newSurface({"S"});
  ShaderInstance &shader = make(surface);
  shader.link_tr = 0;
  // Pairs time 2.0 with the value 0.8. The render time set next matches it, and with the link off
  // that value reaches buff4 unchanged. The scene's destructor restores the previous render time.
  boostOf(shader).timed = {2.0, 0.8};
  setCurrentRenderTime(2.0);
  StInfo &st = clearedRecord();
  LWShaderAccess sa = FakeShaderScene::cameraSpot();
  scene.evaluate(&shader, sa);
  EXPECT_FLOAT_EQ(st.buff4[kPixel], 0.8f);
  ASSERT_TRUE(boostOf(shader).lastMicropol);
  EXPECT_EQ(boostOf(shader).lastMicropol->srfID, surface);
  EXPECT_EQ(boostOf(shader).lastMicropol->wPos[2], 5.0);
  EXPECT_EQ(boostOf(shader).lastMicropol->txVal, 7.5);
}

TEST_F(ShaderEvaluationTest, WithoutVariantParametersTheBoostIsFull) {
  // Removed before the instance is made, so the shader is created without variant parameters. The
  // boost then counts as 1, and the link, on in a new instance, gives 1 x (1 - 0.5) = 0.5.
  params.missing.insert(LWVPARMFUNCS_GLOBAL);
  ShaderInstance &shader = make();
  StInfo &st = clearedRecord();
  LWShaderAccess sa = FakeShaderScene::cameraSpot();
  sa.transparency = 0.5;
  scene.evaluate(&shader, sa);
  EXPECT_FLOAT_EQ(st.buff4[kPixel], 0.5f);
}

TEST_F(ShaderEvaluationTest, MirrorRayCarriesTheShadowWhereItLands) {
  ShaderInstance &other = make();
  struct Case {
    const char *what;
    double mirror;
    std::function<std::optional<FakeHit>(const RayCall &)> script;
    float factor;
  };
  // A shader surface half transparent, whose refracted ray meets a surface
  // without the shader: its light factor is 0.5.
  auto halfShadowed = [&](const RayCall &call) -> std::optional<FakeHit> {
    // Depth 0 is the camera spot's mirror ray. The ray that the hit sends on has depth 1 and ends
    // on the plain surface, which gives no light: 1 - 0.5 x (1 - 0) = 0.5.
    if (call.callerDepth == 0)
      return shadedHit(other, 0.5);
    return FakeHit{};
  };
  // The factor is 1 - mirror x (1 - light at the hit). The last case gives 1 - 0.3 x (1 - 0.5) =
  // 0.85.
  const Case cases[] = {
      {"leaves the scene", 1.0, [](const RayCall &) { return std::nullopt; },
       1.0f},
      {"hits a surface without the shader", 1.0,
       [](const RayCall &) { return FakeHit{}; }, 0.0f},
      {"hits a half shadowed spot", 0.3, halfShadowed, 0.85f}};
  for (const Case &c : cases) {
    ShaderInstance &shader = make();
    shader.trace_f = 1;
    StInfo &st = clearedRecord();
    scene.calls.clear();
    scene.script = c.script;
    LWShaderAccess sa = FakeShaderScene::cameraSpot();
    sa.mirror = c.mirror;
    scene.evaluate(&shader, sa);
    const Float3 f = st.buff8[kPixel];
    EXPECT_FLOAT_EQ(f.r, c.factor) << c.what;
    EXPECT_FLOAT_EQ(f.g, c.factor) << c.what;
    EXPECT_FLOAT_EQ(f.b, c.factor) << c.what;
    ASSERT_FALSE(scene.calls.empty());
    // The spot is seen along +z and its normal faces the camera, so the mirror ray goes straight
    // back.
    EXPECT_EQ(scene.calls[0].from, (Vec3{0, 0, 5}));
    EXPECT_EQ(scene.calls[0].direction, (Vec3{0, 0, -1}));
    EXPECT_EQ(FakeShaderScene::shadowTraceRecord(), nullptr);
  }
}

TEST_F(ShaderEvaluationTest, MirrorAndRefractionRaysCombine) {
  ShaderInstance &shader = make();
  shader.trace_f = 1;
  shader.tr_type = ShaderInstance::kSurfaceRefraction;
  StInfo &st = clearedRecord();
  scene.script = [](const RayCall &) { return FakeHit{}; };
  LWShaderAccess sa = FakeShaderScene::cameraSpot();
  sa.raySource[1] = -3.0;
  sa.raySource[2] = 1.0; // seen along (0, 0.6, 0.8)
  sa.mirror = 0.5;
  sa.transparency = 0.6;
  sa.eta = 1.5;
  sa.color[1] = 0.5;
  sa.color[2] = 0.0;
  sa.colorHL = 1.0; // Rc = 0.5 x (1, 0.5, 0): mean 0.25
  sa.colorFL = 1.0; // Tc = 0.6 x (1, 0.5, 0): mean 0.3
  scene.evaluate(&shader, sa);
  // Both rays end in full shadow: (1 - 0.25) x (1 - 0.3).
  expectNear(widen(st.buff8[kPixel]), Vec3{0.525, 0.525, 0.525});
  ASSERT_EQ(scene.calls.size(), 2u);
  // The mirror ray is traced first and the refracted one second, and the checks rely on that
  // order. By Snell's law the sine 0.6 becomes 0.6 / 1.5 = 0.4, which lies within the bounds
  // tested last.
  const Vec3 d{0, 0.6, 0.8}, n{0, 0, -1};
  expectNear(scene.calls[0].direction, normalized(reflect(d, n)), 1e-12);
  expectNear(scene.calls[1].direction, normalized(refract(d, n, 1 / 1.5)),
             1e-12);
  EXPECT_GT(scene.calls[1].direction.y, 0.0);
  EXPECT_LT(scene.calls[1].direction.y, 0.6) << "bent towards the normal";
}

TEST_F(ShaderEvaluationTest, TransmissionProbeGetsTheSurfaceColourOnly) {
  // Depths 2 and 0 lie inside the probe's four levels. Depths 4 and -1 lie outside and match no
  // level in the loop below, so all four must stay zero.
  for (int bounces : {2, 0, 4, -1}) {
    ShaderInstance &shader = make();
    shader.trace_f = 1;
    StInfo &st = clearedRecord();
    TraceExchange probe(4);
    // An installed probe takes precedence even at depth 0, where the spot would otherwise fill its
    // pixel and trace its mirror ray.
    publishExchange(FakeShaderScene::probeSlot(), &probe);
    LWShaderAccess sa = FakeShaderScene::cameraSpot();
    sa.bounces = bounces;
    sa.transparency = 0.4;
    sa.mirror = 1.0;
    sa.colorFL = 1.0;
    sa.color[1] = 0.5;
    sa.color[2] = 0.0;
    scene.evaluate(&shader, sa);
    // The probe is local to this pass of the loop, so the slot must not keep pointing to it.
    publishExchange(FakeShaderScene::probeSlot(), nullptr);
    for (int level = 0; level < 4; ++level)
      if (level == bounces)
        expectNear(probe.levelColours[level], Vec3{0.4, 0.2, 0.0}, 1e-15);
      else
        EXPECT_EQ(probe.levelColours[level], Vec3{}) << bounces;
    EXPECT_TRUE(cleared(st));
    EXPECT_TRUE(scene.calls.empty());
    EXPECT_EQ(boostOf(shader).getValCalls, 0);
  }
}

TEST_F(ShaderEvaluationTest, TracedHitReportsItsFactorAtItsDepth) {
  struct Case {
    int bounces, recursionDepth;
    double mirror;
    Vec3 factor;
    size_t rays;
  };
  // At the recursion limit no ray is traced and the spot counts as fully lit, although it is a
  // full mirror and fully transparent. Below the limit the mirror ray meets a plain surface: 1 -
  // 0.5 x (1 - 0) = 0.5.
  const Case cases[] = {{3, 3, 1.0, {1, 1, 1}, 0},
                        {4, 3, 1.0, {0, 0, 0}, 0}, // outside the record
                        {2, 3, 0.5, {0.5, 0.5, 0.5}, 1}};
  for (const Case &c : cases) {
    // trace_f is left as created: it decides whether a camera spot starts rays, while a spot hit
    // by such a ray traces on regardless.
    ShaderInstance &shader = make();
    StInfo &st = clearedRecord();
    scene.sceneInfo().recursionDepth = c.recursionDepth;
    scene.calls.clear();
    scene.script = [](const RayCall &) { return FakeHit{}; };
    TraceExchange record(4);
    void *slot = threadChunk(kShadowTraceFlag, int(sizeof(void *)));
    publishExchange(slot, &record);
    LWShaderAccess sa = FakeShaderScene::cameraSpot();
    sa.bounces = c.bounces;
    sa.mirror = c.mirror;
    sa.transparency = c.bounces >= c.recursionDepth ? 1.0 : 0.0;
    scene.evaluate(&shader, sa);
    publishExchange(slot, nullptr);
    EXPECT_EQ(record.readLevel(c.bounces), c.factor) << c.bounces;
    EXPECT_EQ(scene.calls.size(), c.rays);
    EXPECT_TRUE(cleared(st));
  }
}

TEST_F(ShaderEvaluationTest, DeepSpotOfTheHostsOwnRaysIsIgnored) {
  ShaderInstance &shader = make();
  StInfo &st = clearedRecord();
  LWShaderAccess sa = FakeShaderScene::cameraSpot();
  // No exchange record is installed, so a spot at depth 1 was not reached by a shadow ray of the
  // shader and has nowhere to report.
  sa.bounces = 1;
  sa.mirror = 1.0;
  scene.evaluate(&shader, sa);
  EXPECT_TRUE(scene.calls.empty());
  EXPECT_TRUE(cleared(st));
}

TEST_F(ShaderEvaluationTest, SolidGroupHoldsTheMediumsIndexAlongItsRay) {
  for (double hitEta : {1.5, 1.2}) {
    ShaderInstance &shader = make();
    shader.trace_f = 1;
    shader.tr_id = 5;
    ShaderInstance &glass = make();
    glass.tr_id = 5;
    clearedRecord();
    scene.calls.clear();
    const Vec3 slanted = normalized(Vec3{0, -0.5, -1});
    std::vector<double> etasSeen;
    scene.script = [&](const RayCall &call) -> std::optional<FakeHit> {
      // The record is published only while rays are in flight, so the group's index has to be read
      // from inside the script.
      etasSeen.push_back(FakeShaderScene::shadowTraceRecord()->groupEtas[5]);
      if (call.callerDepth > 0)
        return std::nullopt;
      FakeHit hit = shadedHit(glass, 1.0, 0.0, hitEta);
      // Given explicitly because rayShade replaces a zero normal with the reversed ray direction.
      // A ray arriving head-on passes straight through whatever the indices, which would hide the
      // ratio under test.
      slanted.store(hit.spot.wNorm);
      slanted.store(hit.spot.wNorm0);
      return hit;
    };
    LWShaderAccess sa = FakeShaderScene::cameraSpot();
    sa.raySource[1] = -3.0;
    sa.raySource[2] = 1.0;
    sa.transparency = 1.0;
    sa.eta = 1.5;
    scene.evaluate(&shader, sa);
    ASSERT_EQ(scene.calls.size(), 2u);
    // The first ray travels in the camera spot's medium and the second in the hit's. Equal indices
    // give a ratio of 1 and no bend, while 1.5 / 1.2 = 1.25 turns the ray away from the normal.
    EXPECT_EQ(etasSeen, (std::vector<double>{1.5, hitEta}));
    // At the hit, the ray leaves the medium of index 1.5 for the hit's.
    const Vec3 in = scene.calls[0].direction;
    expectNear(scene.calls[1].direction,
               normalized(refract(in, slanted, 1.5 / hitEta)), 1e-12);
    if (hitEta == 1.5)
      expectNear(scene.calls[1].direction, in, 1e-12);
    EXPECT_EQ(FakeShaderScene::shadowTraceRecord(), nullptr);
  }
}

TEST_F(ShaderEvaluationTest, GroupOutOfRangeStaysWithinTheRecord) {
  ShaderInstance &shader = make();
  shader.trace_f = 1;
  shader.tr_id = 1000; // as if set behind the settings' back
  clearedRecord();
  std::vector<double> etasSeen;
  scene.script = [&](const RayCall &) -> std::optional<FakeHit> {
    // Entry 31 shows that the group is clamped to the last one; wrapping 1000 modulo 32 would have
    // changed entry 8 instead.
    etasSeen.push_back(FakeShaderScene::shadowTraceRecord()->groupEtas[31]);
    return std::nullopt;
  };
  LWShaderAccess sa = FakeShaderScene::cameraSpot();
  sa.transparency = 1.0;
  sa.eta = 1.33;
  scene.evaluate(&shader, sa);
  EXPECT_EQ(etasSeen, std::vector<double>{1.33});
}

TEST_F(ShaderEvaluationTest, SpotsWithoutAPlaceInTheRecordWriteNothing) {
  ShaderInstance &shader = make();
  shader.trace_f = 1;
  LWShaderAccess sa = FakeShaderScene::cameraSpot();
  sa.mirror = 1.0;
  scene.evaluate(&shader, sa);
  EXPECT_FALSE(scene.pool().has("Mav's Umbrafold STINFO")) << "no record made";
  EXPECT_TRUE(scene.calls.empty());

  StInfo &st = clearedRecord();
  // Each pair lies one step outside the 3 x 2 frame. Without a check on x, (3, 0) would land on
  // index 3, the first pixel of the second row.
  for (auto [x, y] : {std::pair{3, 0}, {0, 2}, {-1, 0}, {0, -1}}) {
    sa.sx = x;
    sa.sy = y;
    scene.evaluate(&shader, sa);
  }
  EXPECT_TRUE(cleared(st));
  EXPECT_TRUE(scene.calls.empty());
}

TEST_F(ShaderEvaluationTest, SpotsOutsideTheScenesObjectsOrServicesAreIgnored) {
  ShaderInstance &shader = make();
  StInfo &st = clearedRecord();
  LWShaderAccess sa = FakeShaderScene::cameraSpot();
  sa.objID = FakeShaderScene::kStranger;
  scene.evaluate(&shader, sa);
  EXPECT_TRUE(cleared(st));

  // This object is in the scene, so the second evaluation is stopped by the missing camera service
  // alone. The scene's destructor puts the host services back.
  sa.objID = FakeShaderScene::kOtherObject;
  hostServices().cameraInfo = nullptr;
  scene.evaluate(&shader, sa);
  EXPECT_TRUE(cleared(st));
}

TEST_F(ShaderEvaluationTest, LeavesTheShaderAccessAsItFoundIt) {
  ShaderInstance &shader = make();
  shader.trace_f = 1;
  ShaderInstance &other = make();
  clearedRecord();
  scene.script = [&](const RayCall &call) -> std::optional<FakeHit> {
    if (call.callerDepth == 0)
      return shadedHit(other, 0.5, 0.5);
    return FakeHit{};
  };
  LWShaderAccess sa = FakeShaderScene::cameraSpot();
  sa.mirror = 0.3;
  sa.transparency = 0.2;
  // Set before the copy is taken, because evaluate stores these same two pointers and would
  // otherwise make the bytes differ.
  sa.rayShade = &FakeShaderScene::rayShade;
  sa.rayCast = &FakeShaderScene::rayCast;
  LWShaderAccess before;
  // Copies raw bytes, since memcmp also compares padding, which a plain assignment need not
  // preserve.
  std::memcpy(&before, &sa, sizeof sa);
  scene.evaluate(&shader, sa);
  EXPECT_EQ(std::memcmp(&before, &sa, sizeof sa), 0);
  EXPECT_GE(scene.calls.size(), 4u) << "both rays, and both of the hit's";
}

} // namespace
} // namespace umbrafold
