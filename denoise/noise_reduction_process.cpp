// The NoiseReduction filter's per-pixel work: the Render filter multiplied a
// sampled, hence noisy, light factor into every recorded pixel. This pass
// recomposes each such pixel from its colour before the shadow and the mean
// light factor of the neighbours that lie on the same surface: similar
// normal, close to the centre's tangent plane, similar shadow strength, and
// inside a disc around the centre.
#include <algorithm>
#include <cmath>

#include "denoise/neighbour_sum.h"
#include "denoise/noise_reduction_filter.h"
#include "module/handler_callbacks.h"
#include "module/host_services.h"
#include "module/render_memory.h"
#include "shadow/view_projection.h"

namespace umbrafold {

namespace {

// How far a recorded spot's camera depth may lie from the finished pixel's.
constexpr double kDepthTolerance = 0.001;

// A pixel position rounded to the nearest column or row, clamped into
// 0 .. size - 1. The host's positions lie inside the frame; anything else,
// below zero included, is kept inside the record.
int pixelCoord(double position, int size) {
  const double rounded = position + 0.5;
  if (!(rounded >= 1.0)) // also catches NaN
    return 0;
  if (rounded >= double(size))
    return size - 1;
  return int(rounded);
}

// Whether the record at the pixel is the surface the finished pixel shows.
bool recordVisible(const StInfo &st, const NeighbourCentre &c,
                   const LWPixelAccess &pa) {
  const LWSceneInfo *scene = hostServices().sceneInfo;
  if (st.buff1[c.index] == LWITEM_NULL || !scene || !scene->renderCamera)
    return false;
  float depth = 0.0f;
  pa.getVal(LWBUF_DEPTH, 1, &depth);
  const LWItemID camera = scene->renderCamera(currentRenderTime());
  const double recorded = cameraDepth(camera, c.position);
  return std::fabs(depth - recorded) <= kDepthTolerance;
}

} // namespace

void noiseReductionProcess(LWInstance inst, const LWPixelAccess *pa) {
  StInfo *st = getStInfo(false);
  if (!st || !pa->getVal || !pa->setRGBA)
    return;
  const NoiseReductionFilter &filter =
      *static_cast<const NoiseReductionFilter *>(inst);
  NeighbourCentre c{};
  c.x = pixelCoord(pa->sx, st->width);
  c.y = pixelCoord(pa->sy, st->height);
  c.index = st->index(c.x, c.y);
  c.position = st->buff2[c.index];
  c.normal = st->buff3[c.index];
  c.strength = st->buff4[c.index];
  if (!recordVisible(*st, c, *pa))
    return;

  const int radius = std::max(filter.fpix, 1);
  const NeighbourTolerances tol{filter.norm_err, filter.dist_err};
  // Four lanes, or one at a time where four cannot be had. Open ground and
  // full shadow need no neighbour tested.
  constexpr NeighbourLanes lanes = NeighbourLanes::Four;
  std::optional<LightSum> light =
      uniformNeighbourLight(*st, c, radius, tol, lanes);
  if (!light)
    light = sumNeighbourLight(*st, c, radius, tol, lanes);

  float q[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  pa->getVal(LWBUF_RED, 4, q);
  if (light->count > 0) {
    const Float3 &base = st->buff6[c.index];
    const double count = double(light->count);
    q[0] = float(base.r * light->sum.x / count);
    q[1] = float(base.g * light->sum.y / count);
    q[2] = float(base.b * light->sum.z / count);
  }
  pa->setRGBA(q);
}

} // namespace umbrafold
