// The two sources of sample jitter.
#pragma once

#include <cstdint>

namespace umbrafold {

// "Animation": a per-pixel sequence, the same in every frame.
class AnimationJitter {
public:
  AnimationJitter(int px, int py)
      : seed_(uint32_t(px) * uint32_t(py) * 0x8DE30791u) {}
  // The next number in [0, 1).
  double next() {
    seed_ = seed_ * 1566083941u + 1u;
    return seed_ * (1.0 / 4294967296.0);
  }

private:
  uint32_t seed_;
};

// "Still": the classic rand() recurrence with a per-thread state, so every
// thread draws its own sequence from 0 to 32767 on every platform.
inline int stillRand() {
  thread_local uint32_t state = 1;
  state = state * 214013u + 2531011u;
  return int((state >> 16) & 0x7FFF);
}

} // namespace umbrafold
