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
#include "shadow/view_projection.h"

namespace umbrafold {

namespace {

constexpr unsigned int kFilterFlags = 0x8000002F;
// How far a recorded spot's camera depth may lie from the finished pixel's.
constexpr double kDepthTolerance = 0.001;

Vec3 widen(const Float3 &f) { return Vec3{f.r, f.g, f.b}; }
Float3 narrow(const Vec3 &v) {
  return Float3{float(v.x), float(v.y), float(v.z)};
}

// The pixel's index in the record, with its position clamped into the frame.
struct PixelIndex {
  int x, y, i;
};
PixelIndex pixelIndex(const StInfo &st, const LWPixelAccess &pa) {
  int x = std::clamp(int(pa.sx + 0.5), 0, st.width - 1);
  int y = std::clamp(int(pa.sy + 0.5), 0, st.height - 1);
  return {x, y, st.index(x, y)};
}

// Whether the record at the pixel is the surface the finished pixel shows.
bool recordVisible(const StInfo &st, const PixelIndex &p,
                   const LWPixelAccess &pa) {
  const LWSceneInfo *scene = hostServices().sceneInfo;
  if (st.buff1[p.i] == LWITEM_NULL || !scene)
    return false;
  float depth = 0.0f;
  pa.getVal(LWBUF_DEPTH, 1, &depth);
  const LWItemID camera = scene->renderCamera(currentRenderTime());
  const double recorded = cameraDepth(camera, st.buff2[p.i]);
  return std::fabs(depth - recorded) <= kDepthTolerance;
}

} // namespace

LWError renderFilterInit(LWInstance inst, int) {
  publishRenderFilter(static_cast<RenderFilter *>(inst));
  prepareLightImages();
  return nullptr;
}

void renderFilterCleanup(LWInstance) {}

LWError renderFilterNewTime(LWInstance, LWFrame frame, LWTime time) {
  setCurrentRenderTime(time);
  refreshItemParams(time, frame);
  return nullptr;
}

unsigned int renderFilterFlags(LWInstance) { return kFilterFlags; }

void renderFilterProcess(LWInstance inst, const LWPixelAccess *pa) {
  if (!pa->rayCast || !pa->rayShade)
    return;
  void *traceSlot = threadChunk(kRayShadeFlag, int(sizeof(void *)));
  StInfo *st = getStInfo(false);
  if (!st)
    return;
  RenderFilter &filter = *static_cast<RenderFilter *>(inst);
  const PixelIndex p = pixelIndex(*st, *pa);

  float q[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (traceSlot && recordVisible(*st, p, *pa)) {
    const Vec3 position = st->buff2[p.i];
    const Vec3 normal = normalized(st->buff3[p.i]);
    Vec3 light = AreaShadowEstimator::estimate(
        0, filter, pa->rayCast, pa->rayShade, st->buff1[p.i], p.x, p.y,
        position, normal, st->buff4[p.i], widen(st->buff5[p.i]), traceSlot);
    light.mulComponents(widen(st->buff8[p.i]));
    pa->getVal(LWBUF_RED, 4, q);
    if (filter.sh_only)
      q[0] = q[1] = q[2] = 1.0f;
    const Float3 factor = narrow(light);
    st->buff6[p.i] = Float3{q[0], q[1], q[2]};
    st->buff7[p.i] = factor;
    const float out[4] = {q[0] * factor.r, q[1] * factor.g, q[2] * factor.b,
                          q[3]};
    pa->setRGBA(out);
    return;
  }
  if (!filter.sh_only)
    return;
  pa->getVal(LWBUF_RED, 4, q);
  q[0] = q[1] = q[2] = 1.0f;
  st->buff6[p.i] = st->buff7[p.i] = Float3{1.0f, 1.0f, 1.0f};
  pa->setRGBA(q);
}

} // namespace umbrafold
