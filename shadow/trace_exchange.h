// TraceExchange: the record through which code that traces a ray and the
// module's shader, run by the host on the same thread for the surfaces that
// ray hits, pass colours to each other. The tracer publishes its address in
// a per-thread flag chunk; the shader, seeing a non-null flag, writes the
// colour of the surface it shades into the element of its own recursion
// level.
#pragma once

#include <memory>

#include "module/vec3.h"

namespace umbrafold {

struct TraceExchange {
  static constexpr int kGroupCount = 32;
  // Far above any host's ray recursion depth; bounds the one allocation a
  // record makes should a host report an absurd depth.
  static constexpr int kMaxLevelCount = 1024;

  // levelCount is the host's recursion depth + 1. Below 1 the record has no
  // elements; above kMaxLevelCount it is clamped.
  explicit TraceExchange(int levelCount);
  TraceExchange(const TraceExchange &) = delete;
  TraceExchange &operator=(const TraceExchange &) = delete;

  // Writes the colour of a level; false, writing nothing, when the level is
  // outside 0 to levelCount - 1.
  bool writeLevel(int level, const Vec3 &colour);
  // The colour of a level; (0, 0, 0) outside 0 to levelCount - 1.
  Vec3 readLevel(int level) const;

  // One colour per ray recursion level, all (0, 0, 0) at creation.
  std::unique_ptr<Vec3[]> levelColours;
  int levelCount;
  // Refractive indices per transparency group, all 1.0 at creation; used by
  // the shader for the rays it traces itself.
  double groupEtas[kGroupCount];
};

} // namespace umbrafold
