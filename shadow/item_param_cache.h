// Item parameter cache: the twelve parameter vectors of every light, camera,
// object and bone, sampled from the host once per render time so that the
// shadow code reads item positions and axes without host calls.
//
// One process-wide lock guards every cache, the module-wide one and the
// private ones alike; every method and entry point below takes it, so
// lookups from render threads are serialised against refreshes. The
// module-wide lookups take it once per thread and refresh, to copy the
// records, and then read that thread's copy without a lock.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "hostapi/services.h"
#include "module/vec3.h"

namespace umbrafold {

// Kinds are the host's item parameter codes, LWIP_POSITION (1) to
// LWIP_PIVOT_ROT (12).
inline constexpr int kItemParamKinds = 12;

class ItemParamRecord {
public:
  virtual ~ItemParamRecord() = default;
  using Values = std::array<Vec3, kItemParamKinds>;
  // Slot kind - 1 holds the vector of that kind.
  Values values{};
};

class ItemParamCache {
public:
  virtual ~ItemParamCache() = default;

  // Rebuilds the cache from the host's item info service for that time:
  // lights, cameras, then each object followed by its bones. Without the
  // service the cache keeps what it holds.
  void refresh(LWTime time, LWFrame frame);
  // Copies the cached vector into out. Leaves out untouched for an unknown
  // item or a kind outside 1 to 12, so callers preset it.
  void lookup(LWItemID item, int kind, Vec3 &out) const;
  // Several kinds of one item with one search: out[i] receives kinds[i];
  // entries of kinds outside 1 to 12, or all of them for an item not
  // cached, are left unchanged.
  void lookup(LWItemID item, std::span<const int> kinds, Vec3 *out) const;

  // Copies every record into out, in item order, and returns the
  // module-wide cache's refresh count at that moment.
  uint64_t copyRecords(
      std::vector<std::pair<LWItemID, ItemParamRecord::Values>> &out) const;

  LWTime time() const;
  LWFrame frame() const;
  size_t size() const;

private:
  void record(const LWItemInfo &info, LWItemID item);

  std::map<LWItemID, std::unique_ptr<ItemParamRecord>> records_;
  LWTime time_ = 0.0;
  LWFrame frame_ = 0;
};

// The module-wide cache, refreshed by the newTime callbacks.
void refreshItemParams(LWTime time, LWFrame frame);
// A value that changes with every refresh of the module-wide cache (and
// never comes back): what per-thread copies of values made from it are
// kept by.
uint64_t itemParamGeneration();
void getItemParam(LWItemID item, int kind, Vec3 &out);
void getItemParams(LWItemID item, std::span<const int> kinds, Vec3 *out);
// The cached vector, or the zero vector for an item or kind not cached.
inline Vec3 cachedItemParam(LWItemID item, int kind) {
  Vec3 value;
  getItemParam(item, kind, value);
  return value;
}

// Private caches, owned by their caller. A null cache is ignored and leaves
// out untouched.
ItemParamCache *createItemParamCache();
void refreshItemParamCache(ItemParamCache *cache, LWTime time, LWFrame frame);
void getCachedItemParam(const ItemParamCache *cache, LWItemID item, int kind,
                        Vec3 &out);
void destroyItemParamCache(ItemParamCache *cache);

} // namespace umbrafold
