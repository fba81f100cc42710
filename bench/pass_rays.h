// The shadow rays a pixel filter's pass casts, recorded as it casts them.
// Benchmarks that set a pass against "the same rays cast bare" take their
// rays from here, so both sides cast exactly the estimator's rays, whatever
// its sampling does: the pass runs once, on one thread, with its ray cast
// function wrapped in one that notes each ray and then answers as the
// host's does.
#pragma once

#include <vector>

#include "host/render/pixel_filter_pass.h"
#include "host/render/ray_context.h"
#include "host/render/ray_functions.h"
#include "host/scene/vec_math.h"

namespace umbrafold::bench {

struct PassRays {
  std::vector<host::Vec3> origins, directions; // as the module handed them over
  std::vector<int> x, y;                       // the pixel that cast each ray
  size_t size() const { return origins.size(); }
};

namespace detail {

inline PassRays *recording = nullptr;
inline const LWPixelFilterHandler *recorded = nullptr;

inline double recordingRayCast(const LWDVector position,
                               const LWDVector direction) {
  const host::RayContext &context = host::rayContext();
  recording->origins.push_back({position[0], position[1], position[2]});
  recording->directions.push_back({direction[0], direction[1], direction[2]});
  recording->x.push_back(context.sx);
  recording->y.push_back(context.sy);
  return host::hostRayCast(position, direction);
}

inline void recordingProcess(LWInstance instance, const LWPixelAccess *pa) {
  LWPixelAccess access = *pa;
  access.rayCast = recordingRayCast;
  recorded->process(instance, &access);
}

} // namespace detail

// Runs the pass over a copy of frame on one thread and returns the rays it
// cast through rayCast, in the order it cast them.
inline PassRays recordPassRays(const host::RenderWorld &world,
                               const host::PixelFilter &filter,
                               host::Frame frame) {
  PassRays rays;
  LWPixelFilterHandler wrapped = *filter.handler;
  wrapped.process = detail::recordingProcess;
  detail::recording = &rays;
  detail::recorded = filter.handler;
  host::runPixelFilter(world, {&wrapped, filter.instance}, frame,
                       host::RenderSettings{1});
  detail::recording = nullptr;
  detail::recorded = nullptr;
  return rays;
}

} // namespace umbrafold::bench
