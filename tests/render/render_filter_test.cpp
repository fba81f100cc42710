// The Render filter's instance: defaults, light list, copy, persistence.
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "../module/fake_pool.h"
#include "fake_scene_lights.h"
#include "host/io/block_state.h"
#include "module/render_memory.h"
#include "params/plugin_data.h"
#include "render/render_filter.h"

namespace umbrafold {
namespace {

using host::IoMode;
using host::LoadState;
using host::SaveState;
using testing::FakeSceneLights;

constexpr LWItemID kLightA = 0x20000001, kLightB = 0x20000002,
                   kLightC = 0x20000003;

// Owns one filter made and freed through the handler's own create and destroy functions. Do not
// copy it: both copies would destroy the same instance.
struct Filter {
  RenderFilter *f = static_cast<RenderFilter *>(
      renderFilterCreate(nullptr, nullptr, nullptr));
  ~Filter() { renderFilterDestroy(f); }
  RenderFilter *operator->() { return f; }
};

// Saving prunes the light list first, so this can change the filter it is given.
std::vector<uint8_t> saved(RenderFilter *f, IoMode mode) {
  SaveState save(mode);
  renderFilterSave(f, save.api());
  return save.bytes();
}

// A null result means no error. That is also expected for data the filter turns down, so callers
// must check the fields themselves.
void loadInto(RenderFilter *f, IoMode mode, std::vector<uint8_t> bytes) {
  LoadState load(mode, std::move(bytes));
  EXPECT_EQ(renderFilterLoad(f, load.api()), nullptr);
  EXPECT_TRUE(load.searchesBalanced());
}

TEST(RenderFilter, NewInstanceDefaults) {
  Filter filter;
  EXPECT_EQ(filter->rtype, 1);
  EXPECT_EQ(filter->sh_only, 0);
  EXPECT_EQ(filter->adaptive, 0);
  EXPECT_EQ(filter->lights->size(), 0u);
  // The list is empty, so this lookup appends an entry with default settings. The lookup further
  // down must return that same entry, not a second one.
  const LightSettings &e = findLightSettings(*filter->lights, kLightA);
  EXPECT_EQ(e.light, kLightA);
  EXPECT_EQ(e.areaShadow, 0);
  EXPECT_EQ(e.size, 1.0);
  EXPECT_EQ(e.samplingLevel, 6);
  EXPECT_EQ(e.intensity, 1.0);
  EXPECT_EQ(e.decay, 0);
  EXPECT_EQ(e.decayDistance, 1.0);
  EXPECT_EQ(e.transparentShadow, 0);
  EXPECT_EQ(&findLightSettings(*filter->lights, kLightA), &e);
  EXPECT_STREQ(renderFilterDescln(filter.f), "Mav_Umbrafold:Render");
  EXPECT_EQ(renderFilterFlags(filter.f), 0x8000002Fu);
}

TEST(RenderFilter, PruneKeepsSceneLightsInOrder) {
  // Declared before the filter, so the item service stays installed until the filter is gone.
  FakeSceneLights scene({kLightA, kLightB});
  Filter filter;
  findLightSettings(*filter->lights, kLightC).areaShadow = 1; // not in scene
  findLightSettings(*filter->lights, kLightB).size = 2.5;
  // The list goes from C, B to B, A: C is dropped, B keeps its settings and moves up, and A, which
  // had no entry, is added at the end with defaults.
  pruneLightSettings(*filter->lights);
  ASSERT_EQ(filter->lights->size(), 2u);
  EXPECT_EQ(filter->lights->at(0).light, kLightB);
  EXPECT_EQ(filter->lights->at(0).size, 2.5);
  EXPECT_EQ(filter->lights->at(1).light, kLightA);

  // The ids follow the order of the list, not of the scene, and LWITEM_NULL ends them.
  const LWItemID *used = renderFilterUseItems(filter.f);
  EXPECT_EQ(used[0], kLightB);
  EXPECT_EQ(used[1], kLightA);
  EXPECT_EQ(used[2], LWITEM_NULL);
}

TEST(RenderFilter, PruneWithoutTheItemServiceKeepsTheList) {
  // Without the service there is no way to tell which lights exist, so pruning must not remove
  // any. The pointer is put back by hand at the end, or later tests would run without it.
  LWItemInfo *saved = hostServices().itemInfo;
  hostServices().itemInfo = nullptr;
  Filter filter;
  findLightSettings(*filter->lights, kLightA);
  pruneLightSettings(*filter->lights);
  EXPECT_EQ(filter->lights->size(), 1u);
  hostServices().itemInfo = saved;
}

TEST(RenderFilter, UseItemsReportsAtMost511Lights) {
  std::vector<LWItemID> lights;
  for (LWItemID i = 1; i <= 600; ++i)
    lights.push_back(0x20000000 + i);
  FakeSceneLights scene(lights);
  Filter filter;
  // No light was looked up before, so this call has to fill the list from the scene. Indexes 0 to
  // 510 hold the 511 ids and index 511 holds the terminator.
  const LWItemID *used = renderFilterUseItems(filter.f);
  EXPECT_EQ(used[510], lights[510]);
  EXPECT_EQ(used[511], LWITEM_NULL);
}

TEST(RenderFilter, ChangeIdRemapsFirstMatchOnly) {
  Filter filter;
  LightSettings twin;
  twin.light = kLightA;
  // Appended directly, because findLightSettings would return the first twin instead of making a
  // second.
  filter->lights->append(twin);
  filter->lights->append(twin);
  // Old and new ids in turn, ended by a null pair. The second pair names a light that is not in
  // the list and must have no effect.
  const LWItemID pairs[] = {kLightA, kLightB,     0x20000099,
                            kLightC, LWITEM_NULL, LWITEM_NULL};
  renderFilterChangeID(filter.f, pairs);
  EXPECT_EQ(filter->lights->at(0).light, kLightB);
  EXPECT_EQ(filter->lights->at(1).light, kLightA);
}

TEST(RenderFilter, CopyIsDeep) {
  Filter a, b;
  a->rtype = 0;
  a->sh_only = 1;
  a->adaptive = 1;
  findLightSettings(*a->lights, kLightA).size = 3.0;
  // An entry the target had before; the copy must replace the list, not add to it.
  findLightSettings(*b->lights, kLightC);
  renderFilterCopy(b.f, a.f);
  EXPECT_EQ(b->rtype, 0);
  EXPECT_EQ(b->sh_only, 1);
  EXPECT_EQ(b->adaptive, 1);
  ASSERT_EQ(b->lights->size(), 1u);
  // Changes the copy only. If both filters shared one list, the original's 3.0 would now read 7.0.
  findLightSettings(*b->lights, kLightA).size = 7.0;
  EXPECT_EQ(findLightSettings(*a->lights, kLightA).size, 3.0);
}

// Holds no state; the parameter is the storage mode, so each test below runs for binary and for
// text.
class RenderFilterPersistence : public ::testing::TestWithParam<IoMode> {};

TEST_P(RenderFilterPersistence, RoundTripRestoresEveryField) {
  FakeSceneLights scene({kLightA, kLightB});
  Filter source;
  source->rtype = 0;
  source->sh_only = 1;
  LightSettings &b = findLightSettings(*source->lights, kLightB);
  // Each stored setting differs from its default, so one that is not restored shows. 0.1 + 0.2
  // needs 17 significant digits and 1e-300 a small exponent, which a text form with fewer digits
  // would lose.
  b = {kLightB, 1, 0.1 + 0.2, 12, 0.75, 1, 1e-300, 1, false};
  auto bytes = saved(source.f, GetParam()); // pruning adds light A

  Filter copy;
  // Loading must throw this entry away; merging would leave three lights instead of two.
  findLightSettings(*copy->lights, kLightC);
  loadInto(copy.f, GetParam(), bytes);
  EXPECT_EQ(copy->rtype, 0);
  EXPECT_EQ(copy->sh_only, 1);
  ASSERT_EQ(copy->lights->size(), 2u);
  const LightSettings &e = copy->lights->at(0);
  EXPECT_EQ(e.light, kLightB);
  EXPECT_EQ(e.areaShadow, 1);
  EXPECT_EQ(e.size, 0.1 + 0.2); // bit for bit
  EXPECT_EQ(e.samplingLevel, 12);
  EXPECT_EQ(e.intensity, 0.75);
  EXPECT_EQ(e.decay, 1);
  EXPECT_EQ(e.decayDistance, 1e-300);
  EXPECT_EQ(e.transparentShadow, 1);
  EXPECT_EQ(copy->lights->at(1).light, kLightA);
  EXPECT_EQ(copy->lights->at(1).areaShadow, 0);
}

// The stored form of a filter without adaptive sampling, written from the
// table of its three original settings.
std::vector<uint8_t> savedWithoutAdaptive(RenderFilter *f, IoMode mode) {
  SaveState save(mode);
  // The entries point into the filter itself, so the table is valid only while f lives. The last
  // entry, with a null name, ends it.
  const PluginDataParam table[] = {
      {"rtype", PINT, &f->rtype, 1, nullptr, nullptr},
      {"sh_only", PINT, &f->sh_only, 1, nullptr, nullptr},
      {"llist", PUSR, f->lights.get(), 1,
       [](const LWSaveState *s, void *l) {
         writeLightSettings(s, *static_cast<LightSettingsList *>(l));
       },
       nullptr},
      {nullptr, 0, nullptr, 0, nullptr, nullptr}};
  writeHandlerData(save.api(), RenderFilter::kVersion, table);
  return save.bytes();
}

TEST_P(RenderFilterPersistence, AdaptiveSamplingIsStoredOnlyWhenOn) {
  FakeSceneLights scene({kLightA});
  Filter off;
  // The list already matches the scene, so pruning changes nothing and both ways of writing see
  // the same entries, whichever runs first.
  findLightSettings(*off->lights, kLightA).areaShadow = 1;
  EXPECT_EQ(saved(off.f, GetParam()), savedWithoutAdaptive(off.f, GetParam()));

  Filter on;
  on->adaptive = 1;
  findLightSettings(*on->lights, kLightA).areaShadow = 1;
  const auto bytes = saved(on.f, GetParam());
  EXPECT_NE(bytes, savedWithoutAdaptive(on.f, GetParam()));
  Filter back;
  loadInto(back.f, GetParam(), bytes);
  EXPECT_EQ(back->adaptive, 1);
  EXPECT_EQ(findLightSettings(*back->lights, kLightA).areaShadow, 1);
  // Data stored with it off turn it off again (undo in the editor loads
  // earlier data into the same instance).
  loadInto(back.f, GetParam(), saved(off.f, GetParam()));
  // The data stored with it off have no such key, so load itself must reset the field; otherwise
  // the 1 from the previous load would remain.
  EXPECT_EQ(back->adaptive, 0);

  // A reader that knows only the original settings skips the new key.
  int rtype = 7, shadowsOnly = 7;
  // 7 is a value neither setting has, so the results 1 and 0 prove that both were read. The table
  // also lacks the light list, which is skipped too.
  const PluginDataParam original[] = {
      {"rtype", PINT, &rtype, 1, nullptr, nullptr},
      {"sh_only", PINT, &shadowsOnly, 1, nullptr, nullptr},
      {nullptr, 0, nullptr, 0, nullptr, nullptr}};
  LoadState load(GetParam(), bytes);
  EXPECT_TRUE(readHandlerData(load.api(), RenderFilter::kVersion, original));
  EXPECT_EQ(rtype, 1);
  EXPECT_EQ(shadowsOnly, 0);
}

TEST_P(RenderFilterPersistence, OtherVersionsChangeNothing) {
  for (int32_t version : {271, 273}) {
    SaveState save(GetParam());
    save.api()->writeI4(save.api(), &version, 1);
    Filter other;
    other->rtype = 0;
    findLightSettings(*other->lights, kLightA).areaShadow = 1;
    // A well-formed body follows the version, so only the version number can make load refuse it.
    // Were it read, rtype would become 0. The empty second entry ends the table.
    writePluginData(
        save.api(),
        std::array<PluginDataParam, 2>{
            PluginDataParam{"rtype", PINT, &other->rtype, 1, nullptr, nullptr},
            PluginDataParam{}}
            .data());
    Filter filter;
    loadInto(filter.f, GetParam(), save.bytes());
    EXPECT_EQ(filter->rtype, 1) << version;
    EXPECT_EQ(filter->lights->size(), 0u) << version;
  }
}

// A light list whose stored count claims far more entries than follow.
void writeCorruptList(const LWSaveState *save, void *) {
  // Two billion entries are claimed, but one whole entry and the id of another follow. A reader
  // must stop when the data end and must not reserve space by this number.
  const int32_t count = 2000000000;
  save->writeI4(save, &count, 1);
  const int32_t id = int32_t(kLightA), on = 1, level = 3, off = 0;
  const double size = 2.0, intensity = 0.5, distance = 4.0;
  save->writeI4(save, &id, 1);
  save->writeI4(save, &on, 1);
  writeDoubles(save, &size, 1);
  save->writeI4(save, &level, 1);
  writeDoubles(save, &intensity, 1);
  save->writeI4(save, &off, 1);
  writeDoubles(save, &distance, 1);
  save->writeI4(save, &off, 1);
  save->writeI4(save, &id, 1); // a second entry cut short
}

TEST_P(RenderFilterPersistence, CorruptListCountEndsCleanly) {
  SaveState save(GetParam());
  const int32_t version = RenderFilter::kVersion;
  save.api()->writeI4(save.api(), &version, 1);
  // Only gives the table entry an address; writeCorruptList ignores it.
  int dummy = 0;
  const PluginDataParam table[] = {
      {"llist", PUSR, &dummy, 1, writeCorruptList, nullptr}, {}};
  writePluginData(save.api(), table);

  Filter filter;
  loadInto(filter.f, GetParam(), save.bytes());
  // The complete entry is kept and the cut one is dropped.
  ASSERT_EQ(filter->lights->size(), 1u);
  EXPECT_EQ(filter->lights->at(0).samplingLevel, 3);
  EXPECT_EQ(filter->lights->at(0).intensity, 0.5);
}

INSTANTIATE_TEST_SUITE_P(BothModes, RenderFilterPersistence,
                         ::testing::Values(IoMode::Binary, IoMode::Text));

TEST(RenderFilter, DestroyingThePublishedFilterClearsThePublication) {
  testing::FakePool pool;
  LWGlobalPool *saved = hostServices().renderMemory;
  hostServices().renderMemory = pool.api();
  Filter kept;
  // Held by a plain pointer, since the test destroys it itself and a Filter would do so again.
  auto *gone = static_cast<RenderFilter *>(
      renderFilterCreate(nullptr, nullptr, nullptr));
  publishRenderFilter(kept.f);
  renderFilterDestroy(gone); // not the published one
  EXPECT_EQ(publishedRenderFilter(), kept.f);
  gone = static_cast<RenderFilter *>(
      renderFilterCreate(nullptr, nullptr, nullptr));
  publishRenderFilter(gone);
  renderFilterDestroy(gone);
  EXPECT_EQ(publishedRenderFilter(), nullptr);
  hostServices().renderMemory = saved;
}

// Four threads look up the same 200 ids. The first lookup of an id appends its entry, so finding
// and appending must act as one step: otherwise the list could end with up to 800 entries.
TEST(LightSettingsList, ConcurrentLookupsWhileAppending) {
  LightSettingsList list;
  constexpr int kThreads = 4, kLights = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&list] {
      for (int i = 0; i < kLights; ++i) {
        // The reference is read while other threads append, so growing the list must not move its
        // entries.
        LightSettings &e = findLightSettings(list, 0x20000000 + i);
        EXPECT_EQ(e.light, LWItemID(0x20000000 + i));
        EXPECT_EQ(e.samplingLevel, 6);
      }
    });
  }
  for (auto &t : threads)
    t.join();
  EXPECT_EQ(list.size(), size_t(kLights));
}

// Lookups are remembered per thread; a change of the list, or another list
// in the same place, must never hand out a remembered entry.
TEST(LightSettingsList, LookupsFollowEveryChangeOfTheList) {
  constexpr LWItemID kLight = 0x20000001;
  auto entry = [](double size) {
    LightSettings e;
    e.light = kLight;
    e.size = size;
    return e;
  };
  auto list = std::make_unique<LightSettingsList>();
  list->append(entry(1.0));
  EXPECT_EQ(findLightSettings(*list, kLight).size, 1.0);

  // The list again has one entry for the same light, so a check of the size alone would wrongly
  // return the remembered 1.0.
  list->clear();
  list->append(entry(2.0));
  EXPECT_EQ(findLightSettings(*list, kLight).size, 2.0);

  // Clearing the mark on each entry makes removeUnmarked empty the list. The next lookup appends a
  // fresh entry with the default size 1.0, not the old 2.0.
  for (size_t i = 0; i < list->size(); ++i)
    list->at(i).present = false;
  list->removeUnmarked();
  EXPECT_EQ(findLightSettings(*list, kLight).size, 1.0); // made anew

  // Another list with one entry for the same light: what was remembered for the previous list must
  // not answer for this one.
  list = std::make_unique<LightSettingsList>();
  list->append(entry(3.0));
  EXPECT_EQ(findLightSettings(*list, kLight).size, 3.0);
}

} // namespace
} // namespace umbrafold
