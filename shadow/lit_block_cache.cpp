/*
 * Keeps answers in a fixed table per thread, so no locks are needed. Storing overwrites the slot,
 * and a lookup compares the whole key, so a changed generation misses without any clearing.
 */
#include "shadow/lit_block_cache.h"

#include <array>

#include "module/render_memory.h"
#include "shadow/item_param_cache.h"

namespace umbrafold {

namespace {

// A direct-mapped table: wide enough for the blocks of a few rows of tiles.
constexpr uint32_t kSlots = 1024;

struct Slot {
  LitBlockKey key;
  bool used;
  LitBlockAnswer answer;
};

std::array<Slot, kSlots> &slots() {
  thread_local std::array<Slot, kSlots> table{};
  return table;
}

Slot &slotOf(const LitBlockKey &key) {
  // Only block and light pick the slot, so keys differing just in size or generation replace each
  // other.
  const uint32_t h = uint32_t(key.bx) * 73856093u ^
                     uint32_t(key.by) * 19349663u ^ key.light * 83492791u;
  return slots()[h % kSlots];
}

} // namespace

LitBlockKey litBlockKey(const StInfo &st, LWItemID light, double size, int px,
                        int py) {
  // Columns 4 to 7 share bx 1.
  return {itemParamGeneration(), recordGeneration(), &st, light, size,
          px / kLitBlockSide,    py / kLitBlockSide};
}

LitBlockAnswer *findLitBlock(const LitBlockKey &key) {
  Slot &s = slotOf(key);
  return s.used && s.key == key ? &s.answer : nullptr;
}

LitBlockAnswer &storeLitBlock(const LitBlockKey &key, bool lit) {
  Slot &s = slotOf(key);
  // Also resets spotMayBeBlocked for the new answer.
  s = {key, true, {lit, false}};
  return s.answer;
}

} // namespace umbrafold
