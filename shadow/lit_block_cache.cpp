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
  bool lit;
};

std::array<Slot, kSlots> &slots() {
  thread_local std::array<Slot, kSlots> table{};
  return table;
}

Slot &slotOf(const LitBlockKey &key) {
  const uint32_t h = uint32_t(key.bx) * 73856093u ^
                     uint32_t(key.by) * 19349663u ^ key.light * 83492791u;
  return slots()[h % kSlots];
}

} // namespace

LitBlockKey litBlockKey(const StInfo &st, LWItemID light, double size, int px,
                        int py) {
  return {itemParamGeneration(), recordGeneration(), &st, light, size,
          px / kLitBlockSide,    py / kLitBlockSide};
}

std::optional<bool> findLitBlock(const LitBlockKey &key) {
  const Slot &s = slotOf(key);
  if (s.used && s.key == key)
    return s.lit;
  return std::nullopt;
}

void storeLitBlock(const LitBlockKey &key, bool lit) {
  slotOf(key) = {key, true, lit};
}

} // namespace umbrafold
