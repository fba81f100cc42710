/*
 * Checks the item parameter cache against a fake scene whose answers spell out the item, kind and
 * time they were asked for. A refresh walks the scene through first and next and samples it
 * through param; lookups afterwards must return those stored vectors without asking the host
 * again. The tests use local caches, caches from createItemParamCache and the module-wide one,
 * which outlives a single test. The last test runs lookups on several threads during refreshes.
 */
#include "shadow/item_param_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "module/host_services.h"

namespace umbrafold {
namespace {

// A small scene: two lights, a camera, and two objects of which the first
// has two bones. param answers (item + offset, kind, time), so every answer
// shows which item, kind and time it was asked for.
struct FakeScene {
  // The host callbacks are plain functions without user data, so they reach the scene through this
  // pointer, which SetUp sets and TearDown clears.
  static FakeScene *current;

  std::vector<LWItemID> lights{101, 102};
  std::vector<LWItemID> cameras{201};
  std::vector<LWItemID> objects{301, 302};
  std::map<LWItemID, std::vector<LWItemID>> bones{{301, {311, 312}}};
  double offset = 0.0; // moves every item

  std::mutex logMutex;
  std::vector<LWItemID> asked; // items, in the order they were sampled
  int paramCalls = 0;

  // Filled by position, so param must stay in its slot. The null entries are functions a refresh
  // has no need to call.
  LWItemInfo api{&first,  &next,   nullptr, nullptr,
                 nullptr, nullptr, nullptr, &param};

  // Each object's bones form a list of their own, so next never runs from one object's bones into
  // another's.
  std::vector<const std::vector<LWItemID> *> lists() const {
    std::vector<const std::vector<LWItemID> *> all{&lights, &cameras, &objects};
    for (auto &[object, list] : bones)
      all.push_back(&list);
    return all;
  }
  static LWItemID first(LWItemType type, LWItemID parent) {
    FakeScene &s = *current;
    const std::vector<LWItemID> *list = nullptr;
    switch (type) {
    case LWI_LIGHT:
      list = &s.lights;
      break;
    case LWI_CAMERA:
      list = &s.cameras;
      break;
    case LWI_OBJECT:
      list = &s.objects;
      break;
    case LWI_BONE:
      // The count check comes first because operator[] would add an empty list for an object
      // without bones.
      list = s.bones.count(parent) ? &s.bones[parent] : nullptr;
      break;
    }
    return list && !list->empty() ? list->front() : LWITEM_NULL;
  }
  static LWItemID next(LWItemID item) {
    for (const auto *list : current->lists())
      for (size_t i = 0; i + 1 < list->size(); ++i)
        if ((*list)[i] == item)
          return (*list)[i + 1];
    return LWITEM_NULL;
  }
  static void param(LWItemID item, LWItemParam kind, LWTime time,
                    LWDVector out) {
    FakeScene &s = *current;
    {
      std::lock_guard<std::mutex> lock(s.logMutex);
      ++s.paramCalls;
      // Logs a single kind, so an item sampled for twelve kinds appears once in asked.
      if (kind == LWIP_POSITION)
        s.asked.push_back(item);
    }
    out[0] = item + s.offset;
    out[1] = kind;
    out[2] = time;
  }
};
FakeScene *FakeScene::current = nullptr;

// No answer of the scene can equal this, since its ids, kinds and times are never negative.
const Vec3 kUntouched{-7, -7, -7};

class ItemParams : public ::testing::Test {
protected:
  void SetUp() override {
    FakeScene::current = &scene_;
    hostServices().itemInfo = &scene_.api;
  }
  void TearDown() override {
    hostServices().itemInfo = nullptr;
    FakeScene::current = nullptr;
  }
  static Vec3 lookup(const ItemParamCache &cache, LWItemID item, int kind) {
    // Filled beforehand so that a lookup that finds nothing can be told from one that wrote a
    // result.
    Vec3 out = kUntouched;
    getCachedItemParam(&cache, item, kind, out);
    return out;
  }

  FakeScene scene_;
};

TEST_F(ItemParams, LookupBeforeRefreshLeavesOutUnchanged) {
  ItemParamCache cache;
  EXPECT_EQ(lookup(cache, 101, LWIP_W_POSITION), kUntouched);
  EXPECT_EQ(scene_.paramCalls, 0);
}

TEST_F(ItemParams, RefreshSamplesEveryKindOfEveryItemAtItsTime) {
  ItemParamCache cache;
  cache.refresh(2.5, 60);
  EXPECT_EQ(cache.time(), 2.5);
  EXPECT_EQ(cache.frame(), 60);
  // Two lights, one camera, two objects and two bones.
  EXPECT_EQ(cache.size(), 7u);
  for (LWItemID id : {101, 102, 201, 301, 311, 312, 302})
    for (int kind = 1; kind <= 12; ++kind)
      EXPECT_EQ(lookup(cache, id, kind), (Vec3{double(id), double(kind), 2.5}))
          << id << " kind " << kind;
}

TEST_F(ItemParams, OutOfRangeKindsAndUnknownItemsLeaveOutUnchanged) {
  ItemParamCache cache;
  cache.refresh(1.0, 1);
  const int calls = scene_.paramCalls;
  for (int kind : {0, 13, -1})
    EXPECT_EQ(lookup(cache, 101, kind), kUntouched) << kind;
  for (LWItemID id : {0u, 999u, 0x21000000u})
    EXPECT_EQ(lookup(cache, id, LWIP_W_POSITION), kUntouched) << id;
  EXPECT_EQ(scene_.paramCalls, calls); // lookups never ask the host
}

TEST_F(ItemParams, ItemsAreSampledInHostOrderWithBonesAfterTheirObject) {
  ItemParamCache cache;
  cache.refresh(0.0, 0);
  // Object 301 is followed by its bones 311 and 312 before the walk goes on to 302.
  EXPECT_EQ(scene_.asked,
            (std::vector<LWItemID>{101, 102, 201, 301, 311, 312, 302}));
  EXPECT_EQ(scene_.paramCalls, 7 * 12);
}

TEST_F(ItemParams, AnswersStayAtTheLastRefreshUntilTheNext) {
  refreshItemParams(1.0, 24);
  // Neither this nor the removal of light 102 may show before the next refresh; after it, item 101
  // answers 101 + 0.5 = 101.5.
  scene_.offset = 0.5; // every item moves
  scene_.lights.pop_back();
  Vec3 out;
  getItemParam(101, LWIP_W_POSITION, out);
  EXPECT_EQ(out, (Vec3{101, LWIP_W_POSITION, 1.0}));

  refreshItemParams(2.0, 48);
  getItemParam(101, LWIP_W_FORWARD, out);
  EXPECT_EQ(out, (Vec3{101.5, LWIP_W_FORWARD, 2.0}));
  // Reset because out still holds the answer for 101, which would hide whether the lookup for 102
  // wrote anything.
  out = kUntouched;
  getItemParam(102, LWIP_W_FORWARD, out); // gone from the scene
  EXPECT_EQ(out, kUntouched);
}

TEST_F(ItemParams, MissingServiceKeepsThePreviousContents) {
  ItemParamCache cache;
  cache.refresh(1.0, 24);
  // Without the service a refresh must leave the time as well as the vectors alone, so both still
  // belong to 1.0.
  hostServices().itemInfo = nullptr;
  cache.refresh(2.0, 48);
  EXPECT_EQ(cache.time(), 1.0);
  EXPECT_EQ(lookup(cache, 312, LWIP_UP), (Vec3{312, LWIP_UP, 1.0}));
}

TEST_F(ItemParams, PrivateCachesAreIndependentAndNullIsIgnored) {
  ItemParamCache *cache = createItemParamCache();
  ASSERT_NE(cache, nullptr);
  refreshItemParamCache(cache, 3.0, 72);
  // Refreshing the module-wide cache at 4.0 must not reach the private one, which still answers
  // for 3.0.
  refreshItemParams(4.0, 96);
  EXPECT_EQ(lookup(*cache, 201, LWIP_RIGHT), (Vec3{201, LWIP_RIGHT, 3.0}));
  destroyItemParamCache(cache);

  refreshItemParamCache(nullptr, 1.0, 1);
  Vec3 out = kUntouched;
  getCachedItemParam(nullptr, 201, LWIP_RIGHT, out);
  EXPECT_EQ(out, kUntouched);
  destroyItemParamCache(nullptr);
}

// Meant for ThreadSanitizer: lookups on several threads while the
// module-wide and a private cache are rebuilt. Every answer must be one
// whole vector of a single refresh.
TEST_F(ItemParams, ConcurrentLookupsDuringRefreshesSeeWholeVectors) {
  ItemParamCache *priv = createItemParamCache();
  // Both caches are filled before the readers start, since a lookup in an empty cache would leave
  // its vector unset.
  refreshItemParams(1.0, 1);
  refreshItemParamCache(priv, 1.0, 1);
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  auto reader = [&](int seed) {
    const LWItemID ids[] = {101, 102, 201, 301, 311, 312, 302};
    for (int i = seed; !done; ++i) {
      // As 7 and 12 share no factor, 84 steps in a row cover every pair of item and kind.
      const LWItemID id = ids[i % 7];
      const int kind = 1 + i % 12;
      Vec3 a, b;
      getItemParam(id, kind, a);
      getCachedItemParam(priv, id, kind, b);
      // Refreshes use whole frame numbers from 1 up as the time, so a fraction or a smaller z
      // cannot come from any of them.
      for (const Vec3 &v : {a, b})
        if (v.x != id || v.y != kind || v.z < 1.0 || v.z != std::floor(v.z))
          ++wrong;
    }
  };
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back(reader, t * 5);
  for (int frame = 2; frame <= 60; ++frame) {
    refreshItemParams(frame, frame);
    refreshItemParamCache(priv, frame, frame);
  }
  // Must be set before the joins, because the readers loop until they see it.
  done = true;
  for (std::thread &t : readers)
    t.join();
  EXPECT_EQ(wrong, 0);
  // Only after the joins, as the readers use this cache up to their last step.
  destroyItemParamCache(priv);
}

} // namespace
} // namespace umbrafold
