/*
 * Drives Vparam against FakeParamHost and checks how it sets up a host parameter, answers the
 * host's events, passes time and cleanup to a texture, and stores and loads itself. Tests reach
 * the FakeParm behind v.parm to plant values, envelopes or a texture, then look at what the fakes
 * recorded. The storage tests take the bytes from a SaveState and read them back through a
 * LoadState, either piece by piece or with Vparam's own load. The fixture's host must be in place
 * before a Vparam is made and has to outlive it.
 */
#include "params/vparam.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/io/block_state.h"
#include "tests/shader/fake_param_host.h"

namespace umbrafold {
namespace {

using host::IoMode;
using host::LoadState;
using host::SaveState;
using testing::FakeParamHost;
using testing::FakeParm;

constexpr LWID kVPRM = LWID_('V', 'P', 'R', 'M');
constexpr LWID kVENV = LWID_('V', 'E', 'N', 'V');
// The entry with id 0 ends the table. findBlk answers one of the listed ids, or 0 when it finds no
// such block.
const LWBlockIdent kBlocks[] = {
    {kVPRM, "Vparam"}, {kVENV, "VparamEnv"}, {0, nullptr}};

class VparamTest : public ::testing::Test {
protected:
  FakeParamHost host;

  // The context is the surface whose polygons the box event measures; null means there is none. No
  // channel group is passed, so tests that need one construct Vparam themselves.
  std::unique_ptr<Vparam> make(void *context = nullptr) {
    return std::make_unique<Vparam>("shadow_boost", LWVP_PERCENT, 2, nullptr,
                                    "Mav_Umbrafold:Shader", context);
  }
  // v.parm is the address of an entry in the host's deque, so the reference stays good while more
  // parameters are created.
  static FakeParm &parmOf(const Vparam &v) {
    return FakeParamHost::parm(v.parm);
  }

  static std::vector<uint8_t> saved(Vparam &v, IoMode mode) {
    SaveState state(mode);
    v.save(state.api());
    return state.bytes();
  }
  // Fires the host's event for the parameter and returns its answer.
  static int fire(const Vparam &v, int code, void *data) {
    // Setup left the callback and its user data in the FakeParm, so this call takes the same route
    // as one from the host.
    const FakeParm &p = parmOf(v);
    return p.event(v.parm, p.userData, code, data);
  }
};

TEST_F(VparamTest, SetsTheParameterUpInTheSurfacesGroup) {
  const LWSurfaceID surface = host.newSurface({"Glass"});
  // A made-up handle: the fake only stores and compares it, never follows it.
  host.surfaces.back().group = reinterpret_cast<LWChanGroupID>(0x5a);
  LWChanGroupID group =
      createInstanceChannelGroup("Mav_Umbrafold:Shader", surface);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(FakeParamHost::group(group).parent, host.surfaces.back().group);
  EXPECT_EQ(FakeParamHost::group(group).name, "Mav_Umbrafold:Shader");
  EXPECT_EQ(
      FakeParamHost::group(createInstanceChannelGroup("x", nullptr)).parent,
      nullptr);

  // Outlives the Vparam on purpose. The fake's destroy only sets a flag, so the entry can still be
  // read after the inner scope ends.
  FakeParm *p;
  {
    Vparam v("shadow_boost", LWVP_PERCENT, 2, group, "Mav_Umbrafold:Shader",
             surface);
    p = &parmOf(v);
    EXPECT_EQ(p->envType, 0x20);
    EXPECT_EQ(p->texType, 2);
    EXPECT_EQ(p->channel, "shadow_boost");
    EXPECT_EQ(p->plugin, "Mav_Umbrafold:Shader");
    EXPECT_EQ(p->group, group);
    EXPECT_EQ(p->textureContext, nullptr) << "the host offers no textures";
    EXPECT_EQ(p->userData, &v);
    EXPECT_NE(p->event, nullptr);
    // Exactly one setVal call, with 0.0: the starting value is set once during construction.
    EXPECT_EQ(p->setValues, std::vector<double>{0.0});
    EXPECT_FALSE(p->destroyed);
  }
  EXPECT_TRUE(p->destroyed);
  EXPECT_EQ(gradientTextureContext(), nullptr);
}

TEST_F(VparamTest, WithoutVariantParametersHoldsNothingAndStoresTheVersion) {
  // Has to come before make(), because the constructor already needs these functions to create its
  // parameter.
  host.missing.insert(LWVPARMFUNCS_GLOBAL);
  auto v = make();
  EXPECT_EQ(v->parm, nullptr);
  v->newTime(1.0, 24);
  v->cleanup();
  LoadState load(IoMode::Binary, saved(*v, IoMode::Binary));
  const LWLoadState *l = load.api();
  ASSERT_EQ(l->findBlk(l, kBlocks), kVPRM);
  int32_t version = 0;
  EXPECT_EQ(l->readI4(l, &version, 1), 1);
  EXPECT_EQ(version, 256);
  uint8_t rest;
  EXPECT_EQ(l->readU1(l, &rest, 1), 0) << "nothing after the version";
  l->endBlk(l);

  // The short form must also load: a version with no parameter data behind it, read by an object
  // that has no parameter.
  LoadState again(IoMode::Binary, saved(*v, IoMode::Binary));
  v->load(again.api());
  EXPECT_TRUE(again.searchesBalanced());
}

TEST_F(VparamTest, BoxSpansTheTaggedPolygonsOfEveryObjectUsingTheSurface) {
  const LWSurfaceID glass = host.newSurface({"Glass"});
  const LWSurfaceID other = host.newSurface({"Other"});
  using testing::FakeLayer;
  using testing::FakeObject;
  using testing::FakePolygon;
  // Carries the right tag but appears only where it must be ignored: in a layer that does not
  // exist, in an object that does not use the surface, and in one without a file name. If any of
  // them counted, an upper bound would become 99.
  const FakePolygon far{"Glass", {{99, 99, 99}}};
  host.objects = {
      FakeObject{
          "a.lwo",
          {FakeLayer{true,
                     {FakePolygon{"Glass", {{0, 0, 0}, {1, 2, 0}, {0, 0, 3}}},
                      FakePolygon{"Other", {{-100, -100, -100}}},
                      FakePolygon{"glass", {{100, 100, 100}}},
                      FakePolygon{std::nullopt, {{100, 0, 0}}}}},
           FakeLayer{false, {far}}}},
      FakeObject{"c.lwo", {FakeLayer{true, {far}}}},
      FakeObject{std::nullopt, {FakeLayer{true, {far}}}},
      FakeObject{"b.lwo",
                 {FakeLayer{true, {}},
                  FakeLayer{true, {FakePolygon{"Glass", {{-1, 5, -2}}}}}}},
  };
  // b.lwo names the surface second, so a check of just the first entry in an object's list would
  // miss it.
  host.surfacesByObject = {
      {"a.lwo", {glass}}, {"b.lwo", {other, glass}}, {"c.lwo", {other}}};
  auto v = make(glass);
  double box[6] = {};
  EXPECT_EQ(fire(*v, LWVPEC_BBOX, box), 1);
  // Order is low and high per axis. The points that count are (0,0,0), (1,2,0), (0,0,3) and
  // (-1,5,-2), which gives x -1 to 1, y 0 to 5 and z -2 to 3.
  const double expected[6] = {-1, 1, 0, 5, -2, 3};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(box[i], expected[i]) << i;
  // One release each for the first layer of a.lwo and the second of b.lwo. The empty layer yields
  // no mesh, so there is nothing to release for it.
  EXPECT_EQ(host.meshReleases, 2);
}

TEST_F(VparamTest, BoxIsTheUnitBoxWithoutSurfaceOrVertices) {
  const LWSurfaceID unused = host.newSurface({"Unused"});
  // The object lists the unused surface, yet its one polygon is tagged "Glass", so the search runs
  // and ends without a vertex.
  host.objects = {{"a.lwo", {{true, {{"Glass", {{7, 7, 7}}}}}}}};
  host.surfacesByObject = {{"a.lwo", {unused}}};
  for (void *context :
       {static_cast<void *>(nullptr), static_cast<void *>(unused)}) {
    auto v = make(context);
    // Filled with 9 so that an element the event leaves unwritten shows up.
    double box[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(fire(*v, LWVPEC_BBOX, box), 1);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(box[i], i % 2 ? 0.5 : -0.5) << i;
  }
}

TEST_F(VparamTest, EnvelopeGroupEventReachesTheTexture) {
  // The fake hides the texture functions by default; this makes them available before the Vparam
  // is built.
  host.missing.clear();
  const auto group = reinterpret_cast<LWChanGroupID>(0x77);
  Vparam v("shadow_boost", LWVP_PERCENT, 2, group, "p", nullptr);
  EXPECT_EQ(fire(v, LWVPEC_ENVGROUP, nullptr), 1);
  EXPECT_TRUE(host.textureCalls.empty()) << "no texture yet";

  const auto texture = reinterpret_cast<LWTextureID>(0x99);
  parmOf(v).texture = texture;
  EXPECT_EQ(fire(v, 3, nullptr), 1);
  EXPECT_TRUE(host.textureCalls.empty()) << "other events do nothing";
  EXPECT_EQ(fire(v, LWVPEC_ENVGROUP, nullptr), 1);
  ASSERT_EQ(host.textureCalls.size(), 1u);
  EXPECT_EQ(host.textureCalls[0].what, "setEnvGroup");
  EXPECT_EQ(host.textureCalls[0].texture, texture);
  EXPECT_EQ(host.textureCalls[0].group, group);
}

TEST_F(VparamTest, PassesTimeAndCleanupToItsTexture) {
  host.missing.clear();
  auto v = make();
  v->newTime(0.5, 12);
  v->cleanup();
  EXPECT_TRUE(host.textureCalls.empty());
  const auto texture = reinterpret_cast<LWTextureID>(0x99);
  // The texture appears after construction, so Vparam has to ask the host for it on each call and
  // cannot remember the earlier null.
  parmOf(*v).texture = texture;
  v->newTime(0.5, 12);
  v->cleanup();
  ASSERT_EQ(host.textureCalls.size(), 2u);
  EXPECT_EQ(host.textureCalls[0].what, "newtime");
  EXPECT_EQ(host.textureCalls[0].texture, texture);
  EXPECT_EQ(host.textureCalls[0].time, 0.5);
  EXPECT_EQ(host.textureCalls[0].frame, 12);
  EXPECT_EQ(host.textureCalls[1].what, "cleanup");
}

TEST_F(VparamTest, SavesVersionAndTheParametersOwnData) {
  for (IoMode mode : {IoMode::Binary, IoMode::Text}) {
    auto v = make();
    parmOf(*v).value = 0.625;
    parmOf(*v).texture =
        reinterpret_cast<LWTextureID>(0x99); // state says unused
    LoadState load(mode, saved(*v, mode));
    const LWLoadState *l = load.api();
    ASSERT_EQ(l->findBlk(l, kBlocks), kVPRM);
    int32_t version = 0;
    EXPECT_EQ(l->readI4(l, &version, 1), 1);
    EXPECT_EQ(version, 256);
    double value = 0.0;
    EXPECT_EQ(readDoubles(l, &value, 1), 1);
    EXPECT_EQ(value, 0.625);
    EXPECT_EQ(l->findBlk(l, kBlocks), 0u) << "no envelope block";
    // Two ends for two searches, counting the one that found nothing.
    l->endBlk(l);
    l->endBlk(l);
  }
}

TEST_F(VparamTest, StoresEnvelopesInTheirOwnBlocks) {
  // Which of the three envelopes exist, and the key counts expected in the file, in order.
  struct Case {
    bool set[3];
    std::vector<int32_t> stored;
  };
  // In the second row an envelope at index 1 without one at index 2 is not stored. Where index 2
  // is set, every envelope present is written.
  const Case cases[] = {{{true, false, false}, {11}},
                        {{true, true, false}, {11}},
                        {{false, true, true}, {22, 33}},
                        {{true, true, true}, {11, 22, 33}}};
  for (const Case &c : cases) {
    auto v = make();
    auto w = make();
    for (int i = 0; i < 3; ++i)
      if (c.set[i]) {
        // Key counts 11, 22 and 33 tell the envelopes apart. The target w gets envelopes in the
        // same slots with 0 keys, so a changed count can only come from loading.
        parmOf(*v).env[i] = host.newEnvelope(11 * (i + 1));
        parmOf(*w).env[i] = host.newEnvelope(0);
      }
    const auto bytes = saved(*v, IoMode::Binary);

    LoadState read(IoMode::Binary, bytes);
    const LWLoadState *l = read.api();
    ASSERT_EQ(l->findBlk(l, kBlocks), kVPRM);
    int32_t skip[1];
    double value;
    // Version and value precede the envelope blocks and are read first to get past them.
    l->readI4(l, skip, 1);
    readDoubles(l, &value, 1);
    std::vector<int32_t> stored;
    while (l->findBlk(l, kBlocks) == kVENV) {
      int32_t keys = 0;
      l->readI4(l, &keys, 1);
      stored.push_back(keys);
      l->endBlk(l);
    }
    EXPECT_EQ(stored, c.stored);

    LoadState load(IoMode::Binary, bytes);
    w->load(load.api());
    EXPECT_TRUE(load.searchesBalanced());
    for (int i = 0; i < 3; ++i) {
      if (parmOf(*w).env[i]) {
        // An envelope that was not stored keeps its 0 keys. For {true, true, false}, slot 0
        // becomes 11 and slot 1 stays 0.
        EXPECT_EQ(FakeParamHost::envelope(parmOf(*w).env[i]).keys,
                  std::count(c.stored.begin(), c.stored.end(), 11 * (i + 1))
                      ? 11 * (i + 1)
                      : 0);
      }
    }
  }
}

TEST_F(VparamTest, SkipsABlockOfAnotherVersionAsAWhole) {
  // One above and one below the 256 that Vparam writes, so neither newer nor older data are
  // accepted.
  for (int32_t version : {257, 255}) {
    SaveState state(IoMode::Binary);
    const LWSaveState *s = state.api();
    s->beginBlk(s, &kBlocks[0], 0);
    s->writeI4(s, &version, 1);
    const double stored = 0.9;
    writeDoubles(s, &stored, 1);
    s->endBlk(s);
    // Written behind the block, to show that load leaves the reader at the block's end and not
    // somewhere inside it.
    const int32_t after = 77;
    s->writeI4(s, &after, 1);

    auto v = make();
    // Both differ from what the block holds or a new parameter has, so a partial load would be
    // noticed.
    parmOf(*v).value = 0.25;
    parmOf(*v).env[0] = host.newEnvelope(5);
    LoadState load(IoMode::Binary, state.bytes());
    v->load(load.api());
    EXPECT_EQ(parmOf(*v).value, 0.25);
    EXPECT_EQ(FakeParamHost::envelope(parmOf(*v).env[0]).keys, 5);
    EXPECT_TRUE(load.searchesBalanced());
    int32_t next = 0;
    EXPECT_EQ(load.api()->readI4(load.api(), &next, 1), 1);
    EXPECT_EQ(next, 77) << "reading goes on after the skipped block";
  }
}

TEST_F(VparamTest, LoadsWhatItSaved) {
  auto v = make();
  parmOf(*v).value = 0.375;
  auto w = make();
  LoadState load(IoMode::Text, saved(*v, IoMode::Text));
  w->load(load.api());
  EXPECT_EQ(parmOf(*w).value, 0.375);
  EXPECT_TRUE(load.searchesBalanced());
}

} // namespace
} // namespace umbrafold
