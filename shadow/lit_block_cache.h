// Adaptive sampling's answers for blocks of neighbouring pixels: whether
// the host has shown that nothing lies between any spot of a block and a
// light's square. Each thread keeps the answers it asked for, so that the
// other pixels of a block (filtered by the same thread, mostly soon after)
// reuse one question instead of asking their own.
#pragma once

#include <cstdint>

#include "hostapi/types.h"

namespace umbrafold {

struct StInfo;

// The side of a block, in record pixels.
inline constexpr int kLitBlockSide = 4;

// What an answer holds for: one block of one record, one light of one size,
// while the record and the items' positions stay as they were.
struct LitBlockKey {
  uint64_t items;  // itemParamGeneration() when asked
  uint64_t record; // recordGeneration() when asked
  const StInfo *st;
  LWItemID light;
  double size; // the light's square side
  int32_t bx, by;
  friend bool operator==(const LitBlockKey &, const LitBlockKey &) = default;
};

// The key of the block holding record pixel (px, py).
LitBlockKey litBlockKey(const StInfo &st, LWItemID light, double size, int px,
                        int py);

// What the calling thread learnt about a block: whether the host showed it
// lit, and (when not) whether a spot of it asked alone was found perhaps
// shaded, after which its other spots cast their rays without asking.
struct LitBlockAnswer {
  bool lit;
  bool spotMayBeBlocked;
};

// The calling thread's answer for the key, null when it has none; the
// answer stays valid until the thread's next storeLitBlock.
LitBlockAnswer *findLitBlock(const LitBlockKey &key);
LitBlockAnswer &storeLitBlock(const LitBlockKey &key, bool lit);

} // namespace umbrafold
