// The Render filter at render time: publication at init, the item cache at
// every new frame, and the per-pixel composition of the area shadows.
#include <algorithm>
#include <cmath>

#include "module/handler_callbacks.h"
#include "module/host_services.h"
#include "module/render_memory.h"
#include "render/render_filter.h"
#include "shadow/area_shadow_estimator.h"
#include "shadow/item_param_cache.h"
#include "shadow/light_evaluation.h"
#include "shadow/recorded_pixel.h"
#include "shadow/view_projection.h"

namespace umbrafold {

namespace {

constexpr unsigned int kFilterFlags = 0x8000002F;

} // namespace

// The publication stays in place through renderFilterCleanup, which does nothing;
// renderFilterDestroy withdraws it.
LWError renderFilterInit(LWInstance inst, int) {
  publishRenderFilter(static_cast<RenderFilter *>(inst));
  prepareLightImages();
  return nullptr;
}

void renderFilterCleanup(LWInstance) {}

LWError renderFilterNewTime(LWInstance, LWFrame frame, LWTime time) {
  setCurrentRenderTime(time);
  // The callback receives frame before time, while refreshItemParams takes time first.
  refreshItemParams(time, frame);
  return nullptr;
}

unsigned int renderFilterFlags(LWInstance) { return kFilterFlags; }

// Multiplies the rendered colour by the estimated area shadow factor: red 0.8 and factor 0.5 give
// 0.4, or 0.5 with sh_only, where the colour counts as 1. Alpha passes through. Without ray
// functions or a StInfo the pixel stays as it is.
void renderFilterProcess(LWInstance inst, const LWPixelAccess *pa) {
  if (!pa->rayCast || !pa->rayShade)
    return;
  void *traceSlot = threadChunk(kRayShadeFlag, int(sizeof(void *)));
  StInfo *st = getStInfo(false);
  if (!st)
    return;
  RenderFilter &filter = *static_cast<RenderFilter *>(inst);
  const RecordedPixel p = recordedPixel(*st, *pa);

  float q[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // The recorded position, normal and the rest are used only when the record passes for this
  // pixel; otherwise control falls through to the sh_only case below.
  if (traceSlot && recordShowsPixel(*st, p.index, *pa)) {
    const Vec3 position = st->buff2[p.index];
    Vec3 light = AreaShadowEstimator::estimate(
        0, filter, pa->rayCast, pa->rayShade, st->buff1[p.index], p.x, p.y,
        position, SpotNormal::recordedAs(st->buff3[p.index]),
        st->buff4[p.index], toVec3(st->buff5[p.index]), traceSlot, st);
    light.mulComponents(toVec3(st->buff8[p.index]));
    pa->getVal(LWBUF_RED, 4, q);
    if (filter.sh_only)
      q[0] = q[1] = q[2] = 1.0f;
    const Float3 factor = toFloat3(light);
    // Colour and factor are kept apart here; only their product goes to the host.
    st->buff6[p.index] = Float3{q[0], q[1], q[2]};
    st->buff7[p.index] = factor;
    const float out[4] = {q[0] * factor.r, q[1] * factor.g, q[2] * factor.b,
                          q[3]};
    pa->setRGBA(out);
    return;
  }
  // No shadow was estimated: with sh_only the pixel turns white, meaning unshadowed, and keeps its
  // own alpha; otherwise it stays unchanged.
  if (!filter.sh_only)
    return;
  pa->getVal(LWBUF_RED, 4, q);
  q[0] = q[1] = q[2] = 1.0f;
  st->buff6[p.index] = st->buff7[p.index] = Float3{1.0f, 1.0f, 1.0f};
  pa->setRGBA(q);
}

} // namespace umbrafold
