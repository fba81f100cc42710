/*
 * Runs the shader plugin's instance callbacks against a fixture of fake host services and checks
 * the settings, host calls and render state that result. Most tests make an instance, change its
 * public fields or the fake parameter behind its shadow boost, send it through a callback and
 * compare. Saved data travels as plain bytes, so one instance's output can be parsed by readBack,
 * patched, or loaded into a second instance. The utility defaults are shared by all instances, so
 * the test that changes them must put them back.
 */
#include "shader/shader_instance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/io/block_state.h"
#include "shader/shader_apply_defaults.h"
#include "shadow/item_param_cache.h"
#include "tests/shader/shader_fixture.h"

namespace umbrafold {
namespace {

using host::IoMode;
using host::LoadState;
using host::SaveState;

constexpr LWID kPDLB = LWID_('P', 'D', 'L', 'B');
constexpr LWID kPDPR = LWID_('P', 'D', 'P', 'R');
constexpr LWID kVPRM = LWID_('V', 'P', 'R', 'M');
// The entry with id 0 ends each list; findBlk relies on it to know where to stop.
const LWBlockIdent kLib[] = {{kPDLB, "PluginDataLib"}, {0, nullptr}};
const LWBlockIdent kParam[] = {{kPDPR, "PluginDataParam"}, {0, nullptr}};
const LWBlockIdent kVparam[] = {
    {kVPRM, "Vparam"}, {LWID_('V', 'E', 'N', 'V'), "VparamEnv"}, {0, nullptr}};

class ShaderInstanceTest : public testing::ShaderFixture {
protected:
  // The callback returns an error string or null, so null here means that the whole save
  // succeeded.
  std::vector<uint8_t> saved(ShaderInstance &shader, IoMode mode) {
    SaveState state(mode);
    EXPECT_EQ(callbacks.save(&shader, state.api()), nullptr);
    return state.bytes();
  }
  // Besides a null result this demands balanced block searches: a findBlk without its endBlk would
  // leave the reader inside a nested block for whatever is read next.
  void load(ShaderInstance &shader, IoMode mode, std::vector<uint8_t> bytes) {
    LoadState state(mode, std::move(bytes));
    EXPECT_EQ(callbacks.load(&shader, state.api()), nullptr);
    EXPECT_TRUE(state.searchesBalanced());
  }
};

// One double serves both kinds of setting, since it holds every 32-bit integer exactly and can be
// compared without a tolerance.
struct StoredSetting {
  std::string key;
  uint32_t kind;
  double value; // the integer, or the boost's fraction
};

// Reads a shader's stored data back as the host holds it.
std::vector<StoredSetting> readBack(IoMode mode, std::vector<uint8_t> bytes,
                                    int32_t &version) {
  LoadState state(mode, std::move(bytes));
  const LWLoadState *l = state.api();
  // The layout is the version, then a PDLB block with a count and one PDPR block per setting. Each
  // PDPR block holds a key, a kind and the value. The reads must keep this order, as the data is a
  // stream.
  version = 0;
  EXPECT_EQ(l->readI4(l, &version, 1), 1);
  EXPECT_EQ(l->findBlk(l, kLib), kPDLB);
  // Starts at 0 so that a count that cannot be read gives an empty list, which then fails the
  // caller's size check.
  int32_t n = 0;
  EXPECT_EQ(l->readI4(l, &n, 1), 1);
  std::vector<StoredSetting> settings;
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(l->findBlk(l, kParam), kPDPR);
    char key[64] = {};
    StoredSetting s{};
    l->readStr(l, key, sizeof key);
    s.key = key;
    l->readU4(l, &s.kind, 1);
    // Integers lie directly in the PDPR block, while the boost has a nested VPRM block with a
    // version of its own before the value.
    if (s.kind == LWID_('P', 'I', 'N', 'T')) {
      int32_t v = 0;
      l->readI4(l, &v, 1);
      s.value = v;
    } else {
      EXPECT_EQ(l->findBlk(l, kVparam), kVPRM);
      int32_t vparamVersion = 0;
      l->readI4(l, &vparamVersion, 1);
      EXPECT_EQ(vparamVersion, 256);
      readDoubles(l, &s.value, 1);
      // Blocks close from the inside out: VPRM here, then this setting's PDPR, and PDLB after the
      // loop.
      l->endBlk(l);
    }
    settings.push_back(s);
    l->endBlk(l);
  }
  l->endBlk(l);
  return settings;
}

TEST_F(ShaderInstanceTest, FreshInstanceSavesItsDefaults) {
  for (IoMode mode : {IoMode::Binary, IoMode::Text}) {
    ShaderInstance &shader = make();
    int32_t version = 0;
    const auto settings = readBack(mode, saved(shader, mode), version);
    EXPECT_EQ(version, 256);
    const uint32_t PVPR = LWID_('P', 'V', 'P', 'R'),
                   PINT = LWID_('P', 'I', 'N', 'T');
    // Compared by index below, so the order of the rows is checked as well as their contents.
    const std::vector<std::tuple<std::string, uint32_t, double>> expected = {
        {"shadow", PVPR, 1.0},
        {"link_tr", PINT, 1},
        {"trace_f", PINT, 0},
        {"tr_type", PINT, 1},
        {"tr_id", PINT, 0}};
    // Stops the test here on a mismatch, because the loop indexes settings by the expected size.
    ASSERT_EQ(settings.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(settings[i].key, std::get<0>(expected[i]));
      EXPECT_EQ(settings[i].kind, std::get<1>(expected[i]));
      EXPECT_EQ(settings[i].value, std::get<2>(expected[i])) << settings[i].key;
    }
  }
}

TEST_F(ShaderInstanceTest, CreateSetsTheBoostUpOnItsSurface) {
  const LWSurfaceID surface = params.newSurface({"Glass"});
  // An arbitrary non-null value, set before make so that creation finds it; below it must turn up
  // as the parent of the boost's own group.
  params.surfaces.back().group = reinterpret_cast<LWChanGroupID>(0x5a);
  ShaderInstance &shader = make(surface);
  EXPECT_EQ(shader.surface, surface);
  const testing::FakeParm &boost = boostOf(shader);
  EXPECT_EQ(boost.channel, "shadow_boost");
  EXPECT_EQ(boost.plugin, "Mav_Umbrafold:Shader");
  EXPECT_EQ(boost.envType, 0x20);
  EXPECT_EQ(boost.texType, 2);
  EXPECT_EQ(boost.setValues, (std::vector<double>{0.0, 1.0}));
  ASSERT_NE(boost.group, nullptr);
  EXPECT_EQ(testing::FakeParamHost::group(boost.group).name,
            "Mav_Umbrafold:Shader");
  EXPECT_EQ(testing::FakeParamHost::group(boost.group).parent,
            params.surfaces.back().group);
  EXPECT_EQ(shader.shadowBoost->context, surface);
}

TEST_F(ShaderInstanceTest, DestroyGivesItsChannelGroupBack) {
  // Created through the callback itself, since this test also does the destroying.
  LWInstance inst = callbacks.create(nullptr, nullptr, nullptr);
  // Fetched before destroy, as the instance cannot be asked for its boost afterwards.
  const LWChanGroupID group =
      boostOf(*static_cast<ShaderInstance *>(inst)).group;
  ASSERT_NE(group, nullptr);
  callbacks.destroy(inst);
  EXPECT_TRUE(testing::FakeParamHost::group(group).destroyed);
}

TEST_F(ShaderInstanceTest, RoundTripsEverySettingAndClampsTheGroup) {
  // Group 12 passes unchanged, 40 arrives as 31 and -3 as 0.
  for (auto [stored, loaded] : {std::pair{12, 12}, {40, 31}, {-3, 0}}) {
    ShaderInstance &from = make();
    // This and the next three values all differ from the defaults (1.0, 1, 0, 1), so a setting
    // lost on the way would show.
    boostOf(from).value = 0.5;
    from.link_tr = 0;
    from.trace_f = 1;
    from.tr_type = 0;
    from.tr_id = stored;
    ShaderInstance &to = make();
    load(to, IoMode::Binary, saved(from, IoMode::Binary));
    EXPECT_EQ(boostOf(to).value, 0.5);
    EXPECT_EQ(to.link_tr, 0);
    EXPECT_EQ(to.trace_f, 1);
    EXPECT_EQ(to.tr_type, 0);
    EXPECT_EQ(to.tr_id, loaded);
  }
}

TEST_F(ShaderInstanceTest, IgnoresDataOfAnotherVersion) {
  ShaderInstance &from = make();
  from.trace_f = 1;
  from.tr_id = 9;
  std::vector<uint8_t> bytes = saved(from, IoMode::Binary);
  ShaderInstance &shader = make();
  // Version 256 is stored as 00 00 01 00, so only the last two bytes need patching: 255 gives 00
  // ff and 257 gives 01 01.
  for (int32_t version : {255, 257}) {
    // The version is the first four bytes, most significant first.
    bytes[2] = uint8_t(version >> 8);
    bytes[3] = uint8_t(version);
    // Proves that the patch hit the version. Reading uses up a state, so the load under test gets
    // a fresh one.
    LoadState check(IoMode::Binary, bytes);
    int32_t patched = 0;
    check.api()->readI4(check.api(), &patched, 1);
    ASSERT_EQ(patched, version);
    LoadState state(IoMode::Binary, bytes);
    // Another version is not an error: the callback still returns null, but the settings keep
    // their defaults and no block is searched for.
    EXPECT_EQ(callbacks.load(&shader, state.api()), nullptr);
    EXPECT_EQ(shader.trace_f, 0);
    EXPECT_EQ(shader.tr_id, 0);
    EXPECT_EQ(boostOf(shader).value, 1.0);
    EXPECT_EQ(state.blockSearches(), 0);
  }
}

TEST_F(ShaderInstanceTest, CopyKeepsTheTargetsOwnBoostAndSurface) {
  const LWSurfaceID a = params.newSurface({"A"}), b = params.newSurface({"B"});
  ShaderInstance &from = make(a);
  boostOf(from).value = 0.5;
  from.trace_f = 1;
  from.tr_type = 0;
  from.tr_id = 6;
  from.link_tr = 0;
  ShaderInstance &to = make(b);
  // Remembered before the copy to show that the target keeps the same Vparam object and takes over
  // only the value.
  const Vparam *ownBoost = to.shadowBoost.get();
  EXPECT_EQ(callbacks.copy(&to, &from), nullptr);
  EXPECT_EQ(to.shadowBoost.get(), ownBoost);
  EXPECT_NE(to.shadowBoost->parm, from.shadowBoost->parm);
  EXPECT_EQ(to.surface, b);
  EXPECT_EQ(boostOf(to).value, 0.5);
  EXPECT_EQ(to.trace_f, 1);
  EXPECT_EQ(to.tr_type, 0);
  EXPECT_EQ(to.tr_id, 6);
  EXPECT_EQ(to.link_tr, 0);
  EXPECT_EQ(from.surface, a);
}

TEST_F(ShaderInstanceTest, TakesBoostAndLinkFromTheUtilityWhileApplying) {
  ShaderApplyDefaults &defaults = shaderApplyDefaults();
  defaults.shadowBoost = 0.25;
  defaults.linkToTransparency = 0;
  // Made while applying is still off, so it must ignore the utility's 0.25 and 0 and start with
  // the usual 1.0 and 1.
  ShaderInstance &plain = make();
  EXPECT_EQ(boostOf(plain).value, 1.0);
  EXPECT_EQ(plain.link_tr, 1);

  defaults.applying = true;
  ShaderInstance &applied = make();
  // The defaults outlive this test, so all three are reset at once; the instance has already taken
  // its values.
  defaults.applying = false;
  defaults.shadowBoost = 1.0;
  defaults.linkToTransparency = 1;
  EXPECT_EQ(boostOf(applied).value, 0.25);
  EXPECT_EQ(applied.link_tr, 0);
  EXPECT_EQ(applied.trace_f, 0);
  EXPECT_EQ(applied.tr_type, 1);
  EXPECT_EQ(applied.tr_id, 0);
}

TEST_F(ShaderInstanceTest, WorksWithoutVariantParameters) {
  // Must come before make, because creation is when the boost's parameter would be obtained.
  params.missing.insert(LWVPARMFUNCS_GLOBAL);
  ShaderInstance &shader = make();
  ShaderInstance &other = make();
  EXPECT_EQ(shader.shadowBoost->parm, nullptr);
  // With no parameter to evaluate, the boost counts as 1.0.
  EXPECT_EQ(evaluateShadowBoost(shader, 0.0, nullptr), 1.0);
  shader.tr_id = 4;
  EXPECT_EQ(callbacks.copy(&other, &shader), nullptr);
  EXPECT_EQ(other.tr_id, 4);
  load(other, IoMode::Binary, saved(shader, IoMode::Binary));
  EXPECT_EQ(other.tr_id, 4);
  EXPECT_EQ(callbacks.newTime(&shader, 1, 0.0), nullptr);
  callbacks.cleanup(&shader);
}

TEST_F(ShaderInstanceTest, DescriptionFlagsAndItems) {
  ShaderInstance &shader = make();
  const char *text = callbacks.descln(&shader);
  EXPECT_STREQ(text, "Mav's Penumbrix version 0.34");
  EXPECT_EQ(text, shader.description);
  EXPECT_EQ(callbacks.flags(&shader), 0x402u);
  // The flags depend neither on this setting nor on having an instance at all.
  shader.trace_f = 1;
  EXPECT_EQ(callbacks.flags(&shader), 0x402u);
  EXPECT_EQ(callbacks.flags(nullptr), 0x402u);
  EXPECT_EQ(callbacks.useItems(&shader), nullptr);
}

TEST_F(ShaderInstanceTest, InitAnnouncesTheSurfacesMirrorAndRefractionImages) {
  const auto reflection = reinterpret_cast<LWImageID>(0x71);
  const auto refraction = reinterpret_cast<LWImageID>(0x72);
  struct Case {
    int reflectionOptions, refractionOptions;
    std::vector<LWImageID> announced;
  };
  // Options 2 and 3 announce their image, while 0, 1 and 4 do not. The first row also fixes the
  // order, reflection before refraction.
  const Case cases[] = {{2, 3, {reflection, refraction}},
                        {3, 1, {reflection}},
                        {0, 2, {refraction}},
                        {1, 4, {}}};
  for (const Case &c : cases) {
    const LWSurfaceID surface =
        params.newSurface({"S", nullptr, c.reflectionOptions,
                           c.refractionOptions, reflection, refraction});
    ShaderInstance &shader = make(surface);
    // Drops whatever creation or the previous case recorded, so that only init's announcements are
    // compared.
    params.imagesNeedingAA.clear();
    EXPECT_EQ(callbacks.init(&shader, LWINIT_RENDER), nullptr);
    EXPECT_EQ(params.imagesNeedingAA, c.announced);
  }
}

TEST_F(ShaderInstanceTest, NewTimeSetsTimeCacheBuffersAndTexture) {
  params.missing.clear();
  ShaderInstance &shader = make();
  const auto texture = reinterpret_cast<LWTextureID>(0x99);
  boostOf(shader).texture = texture;
  StInfo &st = clearedRecord();
  // Leaves stale values in the record so that the reset is visible: newTime must turn them into
  // LWITEM_NULL and 1.0.
  st.buff1[0] = testing::FakeShaderScene::kObject;
  st.buff4[5] = 0.25f;

  EXPECT_EQ(callbacks.newTime(&shader, 12, 0.5), nullptr);
  EXPECT_EQ(currentRenderTime(), 0.5);
  EXPECT_EQ(cachedItemParam(testing::FakeShaderScene::kObject, LWIP_W_POSITION),
            (Vec3{0.5, 2.0, 3.0}));
  EXPECT_EQ(st.buff1[0], LWITEM_NULL);
  EXPECT_EQ(st.buff4[5], 1.0f);
  // The count is asserted first because the next lines index the list; cleanup must then add
  // exactly one more call.
  ASSERT_EQ(params.textureCalls.size(), 1u);
  EXPECT_EQ(params.textureCalls[0].what, "newtime");
  EXPECT_EQ(params.textureCalls[0].time, 0.5);
  EXPECT_EQ(params.textureCalls[0].frame, 12);

  callbacks.cleanup(&shader);
  ASSERT_EQ(params.textureCalls.size(), 2u);
  EXPECT_EQ(params.textureCalls[1].what, "cleanup");
}

TEST_F(ShaderInstanceTest, FirstNewTimeMakesTheRecordWithTheFrameSize) {
  ShaderInstance &shader = make();
  // Passing false asks for the record without making one, so null shows that newTime is what
  // creates it.
  ASSERT_EQ(getStInfo(false), nullptr);
  callbacks.newTime(&shader, 0, 0.0);
  StInfo *st = getStInfo(false);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->width, 3);
  EXPECT_EQ(st->height, 2);
}

} // namespace
} // namespace umbrafold
