#include "shadow/area_shadow_estimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "module/host_services.h"
#include "render/render_filter.h"
#include "shadow/item_param_cache.h"
#include "shadow/jitter.h"
#include "shadow/light_evaluation.h"
#include "shadow/shadow_transmission.h"

namespace umbrafold {

namespace {

const Vec3 kWhite{1.0, 1.0, 1.0};

// How much fog lies between the camera and the spot, before the object's
// own fog level.
double fogAmount(const LWFogInfo &fog, double cameraDistance, double time) {
  const double minDist = fog.minDist(time), maxDist = fog.maxDist(time);
  const double minAmt = fog.minAmt(time), maxAmt = fog.maxAmt(time);
  if (cameraDistance < minDist)
    return minAmt;
  if (cameraDistance > maxDist)
    return maxAmt;
  double f = (cameraDistance - minDist) / (maxDist - minDist);
  if (fog.type == LWFOG_NONLINEAR1)
    f = f * (2.0 - f);
  else if (fog.type == LWFOG_NONLINEAR2)
    f = std::sqrt(std::sin(f * std::numbers::pi / 2.0));
  return minAmt + f * (maxAmt - minAmt);
}

double spotFog(const HostServices &host, LWItemID object, const Vec3 &position,
               double time) {
  const LWFogInfo *fog = host.fogInfo;
  if (!fog || fog->type == LWFOG_NONE ||
      (host.objectInfo->flags(object) & LWOBJF_UNAFFECT_BY_FOG))
    return 0.0;
  const Vec3 camera =
      cachedItemParam(host.sceneInfo->renderCamera(time), LWIP_W_POSITION);
  const double distance = (position - camera).length();
  return fogAmount(*fog, distance, time) * host.objectInfo->fog(object, time);
}

// The light's settings when it casts area shadows on the object, else null.
const LightSettings *areaShadowSettings(const HostServices &host,
                                        RenderFilter &filter, LWItemID object,
                                        LWItemID light) {
  if (host.objectInfo->excluded(object, light))
    return nullptr;
  const int type = host.lightInfo->type(light);
  if (type != LWLIGHT_DISTANT && type != LWLIGHT_POINT && type != LWLIGHT_SPOT)
    return nullptr;
  if (host.lightInfo->shadowType(light) != LWLSHAD_OFF)
    return nullptr;
  const LightSettings &settings = findLightSettings(*filter.lights, light);
  return settings.areaShadow ? &settings : nullptr;
}

struct SampleContext {
  int level;
  LWRayCastFunc *rayCast;
  LWRayShadeFunc *rayShade;
  void *traceSlot;
  const Vec3 &position;
  const Vec3 &normal;
};

// The summed shadow of one light at the spot.
Vec3 lightShadow(const HostServices &host, const LightSettings &settings,
                 LWItemID light, const SampleContext &c, const Vec3 &tint,
                 int rtype, int px, int py, double time) {
  const int n = (settings.size > 0.0 && settings.samplingLevel >= 1)
                    ? settings.samplingLevel
                    : 1;
  const bool distant = host.lightInfo->type(light) == LWLIGHT_DISTANT;
  const LightAtPoint lit = evaluateLightAtPoint(light, c.position);
  const Vec3 axis = normalized(-lit.toPoint);
  const Vec3 centre = c.position - lit.toPoint;
  const Vec3 u =
      normalized(Vec3{axis.z - axis.y, axis.x - axis.z, axis.y - axis.x});
  const Vec3 v = normalized(cross(axis, u));
  const Vec3 edgeU = u * (settings.size * 0.5);
  const Vec3 edgeV = v * (settings.size * 0.5);

  double sc[3] = {0.0, 0.0, 0.0};
  host.lightInfo->shadowColor(light, time, sc);
  const Vec3 darkness{(1.0 - tint.x) * (1.0 - sc[0]),
                      (1.0 - tint.y) * (1.0 - sc[1]),
                      (1.0 - tint.z) * (1.0 - sc[2])};
  const bool decays = settings.decay && settings.decayDistance > 0.0;
  const double weight = settings.intensity / (double(n) * double(n));

  AnimationJitter jitter(px, py);
  Vec3 sum;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double d1, d2;
      if (rtype == 0) {
        d1 = stillRand() / 32767.0;
        d2 = stillRand() / 32767.0;
      } else {
        d1 = jitter.next();
        d2 = jitter.next();
      }
      const double a = 2.0 * (j + d2) / n - 1.0;
      const double b = 2.0 * (i + d1) / n - 1.0;

      // The ray towards the sample point; one square root and one division
      // per ray, since this loop runs n x n times per light and pixel.
      const Vec3 towards = distant
                               ? axis + edgeU * b + edgeV * a
                               : (centre + edgeU * b) + edgeV * a - c.position;
      const double distance = towards.length();
      const Vec3 direction =
          distance > 0.0 ? towards * (1.0 / distance) : Vec3{};
      const double sampleDistance = distant ? -1.0 : distance;

      double hit;
      Vec3 opacity = kWhite;
      if (settings.transparentShadow && c.rayShade) {
        const Vec3 transmission =
            traceShadowTransmission(c.level, c.rayShade, c.position, direction,
                                    sampleDistance, hit, c.traceSlot);
        opacity = kWhite - transmission;
      } else {
        double pos[3], dir[3];
        c.position.store(pos);
        direction.store(dir);
        hit = c.rayCast(pos, dir);
      }
      const bool blocked = hit >= 0.0 && (distant || hit < sampleDistance);
      if (!blocked)
        continue;

      const double decay =
          decays ? std::exp(-hit / settings.decayDistance) : 1.0;
      const double cosine = std::max(dot(direction, c.normal), 0.0);
      Vec3 contribution = lit.colour * (cosine * decay * weight);
      contribution.mulComponents(darkness).mulComponents(opacity);
      sum += contribution;
    }
  }
  return sum;
}

} // namespace

Vec3 AreaShadowEstimator::estimate(int level, RenderFilter &filter,
                                   LWRayCastFunc *rayCast,
                                   LWRayShadeFunc *rayShade, LWItemID object,
                                   int px, int py, const Vec3 &position,
                                   const Vec3 &normal, double strength,
                                   const Vec3 &tint, void *traceSlot) {
  const HostServices &host = hostServices();
  if (!host.itemInfo || !host.lightInfo || !host.objectInfo ||
      !host.sceneInfo || !rayCast)
    return kWhite;
  if (!(host.objectInfo->shadowOpts(object) & LWOSHAD_RECEIVE))
    return kWhite;
  const double time = currentRenderTime();
  const double fog = spotFog(host, object, position, time);

  Vec3 product = kWhite;
  if (strength != 0.0) {
    const SampleContext context{level,     rayCast,  rayShade,
                                traceSlot, position, normal};
    for (LWItemID light = host.itemInfo->first(LWI_LIGHT, LWITEM_NULL);
         light != LWITEM_NULL; light = host.itemInfo->next(light)) {
      const LightSettings *settings =
          areaShadowSettings(host, filter, object, light);
      if (!settings)
        continue;
      Vec3 sum = lightShadow(host, *settings, light, context, tint,
                             filter.rtype, px, py, time);
      product.mulComponents((kWhite - sum * strength).clampComponents(0, 1));
    }
  }

  Vec3 shadow = (kWhite - product).clampComponents(0, 1);
  shadow.scale(std::clamp(1.0 - fog, 0.0, 1.0));
  return (kWhite - shadow).clampComponents(0, 1);
}

} // namespace umbrafold
