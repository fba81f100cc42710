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
#include "shadow/recorded_pixel.h"

namespace umbrafold {

void noiseReductionProcess(LWInstance inst, const LWPixelAccess *pa) {
  StInfo *st = getStInfo(false);
  if (!st || !pa->getVal || !pa->setRGBA)
    return;
  const NoiseReductionFilter &filter =
      *static_cast<const NoiseReductionFilter *>(inst);
  NeighbourCentre c{};
  const RecordedPixel p = recordedPixel(*st, *pa);
  c.x = p.x;
  c.y = p.y;
  c.index = p.index;
  c.position = st->buff2[c.index];
  c.normal = st->buff3[c.index];
  c.strength = st->buff4[c.index];
  if (!recordShowsPixel(*st, c.index, *pa))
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
