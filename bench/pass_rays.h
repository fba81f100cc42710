// The shadow rays a pixel filter's pass casts, recorded as it casts them.
// Benchmarks that set a pass against "the same rays cast bare" take their
// rays from here, so both sides cast exactly the estimator's rays, whatever
// its sampling does: the pass runs once, on one thread, with its ray cast
// function and the host's ray batches wrapped in ones that note each ray
// and then answer as the host's do.
#pragma once

#include <vector>

#include "host/render/pixel_filter_pass.h"
#include "host/render/ray_batch.h"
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

inline void note(const double *position, const double *direction) {
  const host::RayContext &context = host::rayContext();
  recording->origins.push_back({position[0], position[1], position[2]});
  recording->directions.push_back({direction[0], direction[1], direction[2]});
  recording->x.push_back(context.sx);
  recording->y.push_back(context.sy);
}

inline double recordingRayCast(const LWDVector position,
                               const LWDVector direction) {
  note(position, direction);
  return host::hostRayCast(position, direction);
}

inline void noteBatch(int count, const LWDVector *origins, int originStep,
                      const LWDVector *directions) {
  for (int i = 0; i < count; ++i)
    note(origins[i * originStep], directions[i]);
}
inline void recordingBatchCast(int count, const LWDVector *origins,
                               int originStep, const LWDVector *directions,
                               double *distances) {
  noteBatch(count, origins, originStep, directions);
  host::hostRayBatchCast(count, origins, originStep, directions, distances);
}
inline void recordingBatchOccluded(int count, const LWDVector *origins,
                                   int originStep, const LWDVector *directions,
                                   const double *limits, int *blocked) {
  noteBatch(count, origins, originStep, directions);
  host::hostRayBatchOccluded(count, origins, originStep, directions, limits,
                             blocked);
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
  // The module holds the host's batch service by address: its functions
  // are swapped for the pass and put back.
  UmbrafoldRayBatch &batches = host::rayBatchService();
  const UmbrafoldRayBatch hosts = batches;
  batches = {detail::recordingBatchCast, detail::recordingBatchOccluded};
  host::runPixelFilter(world, {&wrapped, filter.instance}, frame,
                       host::RenderSettings{1});
  batches = hosts;
  detail::recording = nullptr;
  detail::recorded = nullptr;
  return rays;
}

} // namespace umbrafold::bench
