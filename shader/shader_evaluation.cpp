// The area-shadow shader's evaluation at one shaded spot. It never changes
// the spot's shading; per call it does one of three jobs:
// - while a transmission probe runs on this thread, report how much light
//   the surface lets through;
// - at a camera spot, record what the camera sees at the pixel for the
//   Render filter (and, with ray-trace support, the shadows seen in the
//   spot's mirror and refraction rays);
// - at the hit of one of the shader's own traced rays, compute the area
//   shadow there and hand it back to the tracing call.
#include <cstdint>

#include "module/handler_callbacks.h"
#include "module/host_services.h"
#include "module/render_memory.h"
#include "params/micropolygon.h"
#include "render/render_filter.h"
#include "shader/secondary_shadow.h"
#include "shader/shader_instance.h"
#include "shadow/area_shadow_estimator.h"

namespace umbrafold {

namespace {

// amount x ((1 - tint) white + tint colour)
Vec3 tintedColour(double amount, double tint, const Vec3 &colour) {
  return (kWhite * (1.0 - tint) + colour * tint) * amount;
}

// The factor a traced ray's result T leaves at a surface that passes on a
// share of mean(colour) of what the ray sees: white - mean x (white - T).
Vec3 passedOn(const Vec3 &colour, const Vec3 &traced) {
  return kWhite - (kWhite - traced) * mean(colour);
}

// What the evaluation derives from the spot.
struct Spot {
  Vec3 transmission; // Tc
  Vec3 reflection;   // Rc
  Vec3 position;     // P
  Vec3 normal;       // N: the interpolated normal before bump mapping
  Vec3 bumpNormal;   // B
  Vec3 incoming;     // D: from the ray's source towards the spot
};

Spot describe(const LWShaderAccess &sa) {
  const Vec3 colour = Vec3::from(sa.color);
  Spot spot;
  spot.transmission = tintedColour(sa.transparency, sa.colorFL, colour);
  spot.reflection = tintedColour(sa.mirror, sa.colorHL, colour);
  spot.position = Vec3::from(sa.wPos);
  spot.normal = normalized(Vec3::from(sa.wNorm0));
  spot.bumpNormal = normalized(Vec3::from(sa.wNorm));
  spot.incoming = normalized(spot.position - Vec3::from(sa.raySource));
  return spot;
}

bool servicesPresent(const HostServices &host) {
  return host.itemInfo && host.itemInfo->first && host.itemInfo->next &&
         host.lightInfo && host.objectInfo && host.sceneInfo &&
         host.cameraInfo && host.renderMemory;
}

bool isSceneObject(const LWItemInfo &items, LWItemID object) {
  for (LWItemID item = items.first(LWI_OBJECT, LWITEM_NULL);
       item != LWITEM_NULL; item = items.next(item))
    if (item == object)
      return true;
  return false;
}

double strengthAt(const ShaderInstance &shader, const LWShaderAccess &sa,
                  const Spot &spot) {
  LWMicropol mp;
  fillMicropol(&mp, &sa, shader.surface);
  const double boost = evaluateShadowBoost(shader, currentRenderTime(), &mp);
  return shader.link_tr ? (1.0 - mean(spot.transmission)) * boost : boost;
}

Vec3 traceReflection(const LWShaderAccess &sa, const Spot &spot) {
  const Vec3 direction = normalized(reflect(spot.incoming, spot.bumpNormal));
  return traceSecondaryShadow(sa, spot.position, direction, -1);
}

Vec3 traceRefraction(const LWShaderAccess &sa, const Spot &spot, int group,
                     double ratio) {
  const Vec3 direction =
      normalized(refract(spot.incoming, spot.bumpNormal, ratio));
  return traceSecondaryShadow(sa, spot.position, direction, group);
}

// The solid refraction group the spot's refracted ray enters, or -1.
int refractionGroup(const ShaderInstance &shader) {
  return shader.tr_type == ShaderInstance::kSolidRefraction
             ? clampSolidGroup(shader.tr_id)
             : -1;
}

// The light factor of the shadows seen in the spot's mirror and refraction
// rays.
Vec3 tracedFactor(const ShaderInstance &shader, const LWShaderAccess &sa,
                  const Spot &spot) {
  Vec3 factor = kWhite;
  if (sa.mirror > 0.0)
    factor = passedOn(spot.reflection, traceReflection(sa, spot));
  if (sa.transparency > 0.0) {
    const Vec3 traced =
        traceRefraction(sa, spot, refractionGroup(shader), 1.0 / sa.eta);
    factor.mulComponents(passedOn(spot.transmission, traced));
  }
  return factor;
}

// A camera spot: the pixel's elements of the record.
void recordPixel(const ShaderInstance &shader, const LWShaderAccess &sa,
                 const Spot &spot, double strength, StInfo &st) {
  const int32_t i = st.index(sa.sx, sa.sy);
  st.buff1[i] = sa.objID;
  st.buff4[i] = float(strength);
  st.buff5[i] = Float3{};
  st.buff2[i] = spot.position;
  st.buff3[i] = spot.normal;
  const Vec3 factor = shader.trace_f ? tracedFactor(shader, sa, spot) : kWhite;
  st.buff8[i] = toFloat3(factor);
}

// The hit of a ray the shader traces itself: the area shadow there, darkened
// by what the hit surface's own mirror and refraction rays see.
void reportTracedHit(const ShaderInstance &shader, const LWShaderAccess &sa,
                     const Spot &spot, double strength, RenderFilter &filter,
                     void *probeSlot, TraceExchange &record) {
  Vec3 factor = kWhite;
  if (sa.bounces < hostServices().sceneInfo->recursionDepth) {
    factor = AreaShadowEstimator::estimate(
        sa.bounces, filter, sa.rayCast, sa.rayShade, sa.objID, sa.sx, sa.sy,
        spot.position, spot.normal, strength, Vec3{}, probeSlot);
    if (sa.mirror > 0.0)
      factor.mulComponents(
          passedOn(spot.reflection, traceReflection(sa, spot)));
    if (sa.transparency > 0.0) {
      const int group = refractionGroup(shader);
      const double entered = group >= 0 ? record.groupEtas[group] : 1.0;
      const Vec3 traced = traceRefraction(sa, spot, group, entered / sa.eta);
      factor.mulComponents(passedOn(spot.transmission, traced));
    }
  }
  record.writeLevel(sa.bounces, factor);
}

} // namespace

void shaderEvaluate(LWInstance inst, LWShaderAccess *access) {
  if (!inst || !access)
    return;
  const HostServices &host = hostServices();
  if (!servicesPresent(host) || !isSceneObject(*host.itemInfo, access->objID))
    return;
  RenderFilter *filter = publishedRenderFilter();
  if (!filter)
    return; // no Render filter in this render: nothing to do
  StInfo *st = getStInfo(false);

  const LWShaderAccess &sa = *access;
  const Spot spot = describe(sa);
  void *probeSlot = threadChunk(kRayShadeFlag, int(sizeof(void *)));
  if (TraceExchange *probe = tracedExchange(probeSlot)) {
    probe->writeLevel(sa.bounces, spot.transmission);
    return;
  }

  const ShaderInstance &shader = *static_cast<const ShaderInstance *>(inst);
  if (sa.bounces <= 0) {
    // The record is never resized, so a spot may lie outside it.
    if (st && st->contains(sa.sx, sa.sy))
      recordPixel(shader, sa, spot, strengthAt(shader, sa, spot), *st);
    return;
  }
  void *traceSlot = threadChunk(kShadowTraceFlag, int(sizeof(void *)));
  if (TraceExchange *record = tracedExchange(traceSlot))
    reportTracedHit(shader, sa, spot, strengthAt(shader, sa, spot), *filter,
                    probeSlot, *record);
  // Otherwise the spot lies on a ray the host traces for its own purposes.
}

} // namespace umbrafold
