/*
 * Samples the parameter vectors of the scene's items from the host and serves them to lookups. A
 * refresh rebuilds a cache under the exclusive lock, and direct lookups on a cache search its map
 * under the shared lock. The module-wide free functions instead go through a per-thread copy,
 * which is renewed when the generation count has moved on. Private caches use the same class and
 * lock but never touch that count.
 */
#include "shadow/item_param_cache.h"

#include <atomic>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "module/host_services.h"

namespace umbrafold {

namespace {

// Guards every ItemParamCache. Render threads look up side by side; a
// refresh has the caches to itself. No other lock is taken while it is held.
std::shared_mutex cacheLock;

ItemParamCache &moduleCache() {
  static ItemParamCache cache;
  return cache;
}

// The module-wide cache is looked up for every pixel on every render
// thread, and refreshed only between frames. Each thread therefore reads
// its own copy of the records, taken under the lock once per refresh:
// a refresh counts itself in moduleGeneration (process-unique values), and
// a thread whose copy is of an older generation copies again.
std::atomic<uint64_t> moduleGeneration{1};

// Generation 0 is never a published value, since the counter starts at 1, so a thread's first
// lookup always copies.
struct ThreadCopy {
  uint64_t generation = 0;
  std::vector<std::pair<LWItemID, ItemParamRecord::Values>> records;
};

// Returns null for an item not cached. The pointer leads into this thread's own vector, so it
// holds only until a later call on the same thread copies again.
const ItemParamRecord::Values *threadCopyOf(LWItemID item) {
  thread_local ThreadCopy copy;
  const uint64_t generation = moduleGeneration.load(std::memory_order_acquire);
  if (copy.generation != generation) {
    // The generation stored is the one read under the lock together with the records, not the one
    // loaded above. If a refresh slips in between, the copy is labelled with the newer count and
    // is not taken twice.
    copy.generation = moduleCache().copyRecords(copy.records);
  }
  for (const auto &[id, values] : copy.records)
    if (id == item)
      return &values;
  return nullptr;
}

// Results go by position in kinds: for {1, 13, 3}, out[0] comes from slot 0, out[2] from slot 2,
// and out[1] keeps its preset value.
void copyKinds(const ItemParamRecord::Values &values,
               std::span<const int> kinds, Vec3 *out) {
  for (size_t i = 0; i < kinds.size(); ++i)
    if (kinds[i] >= 1 && kinds[i] <= kItemParamKinds)
      out[i] = values[kinds[i] - 1];
}

} // namespace

uint64_t ItemParamCache::copyRecords(
    std::vector<std::pair<LWItemID, ItemParamRecord::Values>> &out) const {
  std::shared_lock lock(cacheLock);
  out.clear();
  out.reserve(records_.size());
  for (const auto &[id, record] : records_)
    out.emplace_back(id, record->values);
  // Relaxed is enough here: the count is raised while the exclusive lock is held, so the shared
  // lock already orders it with the records.
  return moduleGeneration.load(std::memory_order_relaxed);
}

// Expects the caller to hold the exclusive lock and to have set time_, which is the time the host
// is asked for.
void ItemParamCache::record(const LWItemInfo &info, LWItemID item) {
  if (item == LWITEM_NULL)
    return;
  std::unique_ptr<ItemParamRecord> &slot = records_[item];
  if (!slot)
    slot = std::make_unique<ItemParamRecord>();
  for (int kind = 1; kind <= kItemParamKinds; ++kind) {
    // Zeroed for each kind, so without a param function the record holds zero vectors.
    LWDVector v = {0.0, 0.0, 0.0};
    if (info.param)
      info.param(item, kind, time_, v);
    slot->values[kind - 1] = Vec3::from(v);
  }
}

void ItemParamCache::refresh(LWTime time, LWFrame frame) {
  std::unique_lock lock(cacheLock);
  const LWItemInfo *info = hostServices().itemInfo;
  if (!info || !info->first || !info->next)
    return;
  // Cleared only after the service check, so a failed refresh keeps the old records, time and
  // count.
  records_.clear();
  time_ = time;
  frame_ = frame;
  // Walks one host item list and runs also after each item; the object pass uses that to nest a
  // walk over the object's bones.
  auto recordAll = [&](LWItemType type, LWItemID parent, auto &&also) {
    for (LWItemID id = info->first(type, parent); id != LWITEM_NULL;
         id = info->next(id)) {
      record(*info, id);
      also(id);
    }
  };
  auto nothing = [](LWItemID) {};
  recordAll(LWI_LIGHT, LWITEM_NULL, nothing);
  recordAll(LWI_CAMERA, LWITEM_NULL, nothing);
  recordAll(LWI_OBJECT, LWITEM_NULL,
            [&](LWItemID object) { recordAll(LWI_BONE, object, nothing); });
  // Raised before the lock is released, so no thread can pair new records with the old count. A
  // private cache's refresh leaves the thread copies valid.
  if (this == &moduleCache())
    moduleGeneration.fetch_add(1, std::memory_order_release);
}

void ItemParamCache::lookup(LWItemID item, int kind, Vec3 &out) const {
  lookup(item, std::span<const int>(&kind, 1), &out);
}

void ItemParamCache::lookup(LWItemID item, std::span<const int> kinds,
                            Vec3 *out) const {
  std::shared_lock lock(cacheLock);
  auto found = records_.find(item);
  if (found != records_.end())
    copyKinds(found->second->values, kinds, out);
}

LWTime ItemParamCache::time() const {
  std::shared_lock lock(cacheLock);
  return time_;
}

LWFrame ItemParamCache::frame() const {
  std::shared_lock lock(cacheLock);
  return frame_;
}

size_t ItemParamCache::size() const {
  std::shared_lock lock(cacheLock);
  return records_.size();
}

uint64_t itemParamGeneration() {
  return moduleGeneration.load(std::memory_order_acquire);
}

void refreshItemParams(LWTime time, LWFrame frame) {
  moduleCache().refresh(time, frame);
}

void getItemParam(LWItemID item, int kind, Vec3 &out) {
  getItemParams(item, std::span<const int>(&kind, 1), &out);
}

void getItemParams(LWItemID item, std::span<const int> kinds, Vec3 *out) {
  if (const ItemParamRecord::Values *values = threadCopyOf(item))
    copyKinds(*values, kinds, out);
}

// Gives null when memory runs out, which the functions below accept.
ItemParamCache *createItemParamCache() {
  return new (std::nothrow) ItemParamCache();
}

void refreshItemParamCache(ItemParamCache *cache, LWTime time, LWFrame frame) {
  if (cache)
    cache->refresh(time, frame);
}

void getCachedItemParam(const ItemParamCache *cache, LWItemID item, int kind,
                        Vec3 &out) {
  if (cache)
    cache->lookup(item, kind, out);
}

void destroyItemParamCache(ItemParamCache *cache) { delete cache; }

} // namespace umbrafold
