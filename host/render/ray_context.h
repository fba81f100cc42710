// The render state of the calling thread. The ray functions and pixel
// accesses handed to modules carry no context argument, so each render
// thread keeps what they need here: the frame being rendered, the bounce
// depth of the spot whose shaders are running, and the pixel.
#pragma once

#include <cstdint>

#include "host/render/ray_statistics.h"

namespace umbrafold::host {

class RenderWorld;

struct RayContext {
  const RenderWorld *world = nullptr; // null outside rendering
  int bounces = 0;
  int sx = 0, sy = 0; // the pixel being rendered
  // The thread's ray count (ray_statistics.h), set by ScopedRayContext:
  // the ray functions count through it without a second thread-local
  // lookup. Null: they count the slower way.
  uint64_t *rays = nullptr;
};

// The calling thread's context.
RayContext &rayContext();

// Sets the calling thread's context for a scope and restores the one
// before at its end.
class ScopedRayContext {
public:
  explicit ScopedRayContext(const RayContext &next) : saved_(rayContext()) {
    rayContext() = next;
    rayContext().rays = &threadModuleRays();
  }
  ~ScopedRayContext() { rayContext() = saved_; }
  ScopedRayContext(const ScopedRayContext &) = delete;
  ScopedRayContext &operator=(const ScopedRayContext &) = delete;

private:
  RayContext saved_;
};

} // namespace umbrafold::host
