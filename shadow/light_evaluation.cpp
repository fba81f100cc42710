/*
 * Works out the direction and colour that a light sends to a point, from host light services and
 * the module-wide item parameter cache. evaluateLightAtPoint takes the light's colour and
 * placement, then scales the colour by distance falloff and, for spots, by a cone or projection
 * image factor. Positions and axes come from the cache, so it has to be refreshed for the current
 * time first. prepareLightImages belongs before any image sampling.
 */
#include "shadow/light_evaluation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "module/host_services.h"
#include "shadow/item_param_cache.h"
#include "shadow/view_projection.h"

namespace umbrafold {

namespace {

// Half-angle of the cone and width of its soft rim, in radians as passed to cos and tan; the rim
// lies inside radius.
struct ConeAngles {
  double radius = 0.0;
  double edge = 0.0;
};

ConeAngles coneAngles(const LWLightInfo &info, LWItemID light) {
  ConeAngles cone;
  if (info.coneAngles)
    info.coneAngles(light, currentRenderTime(), &cone.radius, &cone.edge);
  return cone;
}

Vec3 lightColour(const LWLightInfo &info, LWItemID light) {
  LWDVector colour = {0.0, 0.0, 0.0};
  if (info.color)
    info.color(light, currentRenderTime(), colour);
  return Vec3::from(colour);
}

// Distance falloff of a point or spot light. A point at the light's own
// position receives nothing from the inverse falloffs, rather than an
// infinite colour.
double falloffAttenuation(const LWLightInfo &info, LWItemID light,
                          double distance) {
  // A light without a falloff function counts as having none, which gives a factor of 1 at any
  // distance.
  const int falloff = info.falloff ? info.falloff(light) : LWLFALL_OFF;
  if (falloff != LWLFALL_LINEAR && falloff != LWLFALL_INV_DIST &&
      falloff != LWLFALL_INV_DIST_2)
    return 1.0;
  const double nominal =
      info.range ? info.range(light, currentRenderTime()) : 0.0;
  switch (falloff) {
  // With a nominal distance of 10, a point at 4 gets 0.6. A nominal distance of 0 fails the
  // comparison, so it is never divided by.
  case LWLFALL_LINEAR:
    // Reaches exactly 0 at the nominal distance and stays there.
    return distance < nominal ? 1.0 - distance / nominal : 0.0;
  // Not capped at 1: with a nominal distance of 10, a point at 5 gets 2 here and 4 from the
  // squared form below.
  case LWLFALL_INV_DIST:
    return distance > 0.0 ? nominal / distance : 0.0;
  default:
    return distance > 0.0 ? (nominal * nominal) / (distance * distance) : 0.0;
  }
}

// Smooth transition from 1 inside (radius - edge) to 0 outside radius, on
// the cosine of the angle between the spot's axis and the point.
double coneFactor(double cosine, const ConeAngles &cone) {
  const double cosInner = std::cos(cone.radius - cone.edge);
  if (cosine >= cosInner)
    return 1.0;
  const double cosOuter = std::cos(cone.radius);
  if (!(cosine > cosOuter))
    return 0.0;
  // With edge 0 both cosines are equal and one of the returns above is taken, so this never
  // divides by zero. For cosines 1 and 0.5, a point at 0.625 gives s = 0.25 and a factor of about
  // 0.156.
  const double s = (cosine - cosOuter) / (cosInner - cosOuter);
  return 3.0 * s * s - 2.0 * s * s * s;
}

// Colour factor of a spot light at the point: its projection image's colour
// (folded into colour) or its cone.
double spotFactor(const LWLightInfo &info, LWItemID light, const Vec3 &point,
                  const Vec3 &lightPosition, const Vec3 &forward,
                  Vec3 &colour) {
  const LWImageID image = info.projImage ? info.projImage(light) : nullptr;
  if (image) {
    double u = 0.0, v = 0.0;
    if (!projectIntoSpotImage(light, point, u, v))
      return 0.0;
    // The image tints the colour in place and the factor stays 1, so the cone's soft edge plays no
    // part for a light with an image.
    colour.mulComponents(sampleImageColour(image, u, v));
    return 1.0;
  }
  const double cosine =
      dot(normalized(difference(point, lightPosition)), forward);
  return coneFactor(cosine, coneAngles(info, light));
}

} // namespace

// The default placement, returned when the light service is missing, makes toPoint give a zero
// vector.
LightPlacement lightPlacement(LWItemID light) {
  const LWLightInfo *info = hostServices().lightInfo;
  if (!info || !info->type)
    return LightPlacement{};
  static constexpr int kinds[] = {LWIP_W_POSITION, LWIP_FORWARD};
  Vec3 placement[2]; // zero for a light missing from the cache
  getItemParams(light, kinds, placement);
  return {true, info->type(light) == LWLIGHT_DISTANT, placement[0],
          normalized(placement[1])};
}

// For a distant light the result is the unit forward axis, the same for every point, so its length
// is not a distance.
Vec3 LightPlacement::toPoint(const Vec3 &point) const {
  if (!known)
    return Vec3{};
  return distant ? forward : difference(point, position);
}

LightAtPoint evaluateLightAtPoint(LWItemID light, const Vec3 &point) {
  const LWLightInfo *info = hostServices().lightInfo;
  if (!info || !info->type)
    return LightAtPoint{};
  const int lightType = info->type(light);
  Vec3 colour = lightColour(*info, light);
  const LightPlacement placement = lightPlacement(light);
  // A distant light has no falloff or cone, so its colour passes through unscaled.
  if (lightType == LWLIGHT_DISTANT)
    return LightAtPoint{placement.toPoint(point), colour};

  const Vec3 offset = placement.toPoint(point);
  // Falloff and spot factor multiply: a falloff of 0.6 and a cone factor of 0.5 leave 0.3 of the
  // colour.
  double factor = falloffAttenuation(*info, light, offset.length());
  if (lightType == LWLIGHT_SPOT)
    factor *= spotFactor(*info, light, point, placement.position,
                         placement.forward, colour);
  return LightAtPoint{offset, colour * factor};
}

bool projectIntoSpotImage(LWItemID light, const Vec3 &point, double &u,
                          double &v) {
  // Cleared first, so u and v are 0 on every failing path.
  u = v = 0.0;
  const HostServices &host = hostServices();
  if (!host.itemInfo || !host.lightInfo)
    return false;
  const ConeAngles cone = coneAngles(*host.lightInfo, light);
  // The tangent has no usable value at a right angle, so wide cones are refused; the negated test
  // refuses NaN too.
  if (!(cone.radius < std::numbers::pi / 2.0))
    return false;
  // The cotangent of the half-angle: 45 degrees gives 1, and narrower cones give larger values.
  const double focal = 1.0 / std::tan(cone.radius);
  const ProjectedPoint p =
      projectPoint(point, buildViewProjection(light, focal));
  // W * Z is the distance along the forward axis minus f: only points beyond
  // cot(radius) are accepted.
  if (!(p.w * p.point.z > 0.0) || !(std::abs(p.point.y) <= 1.0) ||
      !(std::abs(p.point.x) <= 1.0))
    return false;
  // Maps the range -1 to 1 onto 0 to 1, with v flipped so that the top edge, y = 1, becomes v = 0.
  // The point (0.5, 1) gives u = 0.75, v = 0.
  u = (p.point.x + 1.0) * 0.5;
  v = 1.0 - (p.point.y + 1.0) * 0.5;
  return true;
}

// Returns black when the service or a usable image size is missing, which makes a spot light with
// that image contribute nothing.
Vec3 sampleImageColour(LWImageID image, double u, double v) {
  const LWImageList *images = hostServices().imageList;
  if (!images || !images->size || !images->RGBSpot)
    return Vec3{};
  int width = 0, height = 0;
  images->size(image, &width, &height);
  if (width <= 0 || height <= 0)
    return Vec3{};
  // One pixel along the longer side, as a fraction of it: a 640 by 480 image gives 1/640. The size
  // check above keeps the divisors positive.
  const double spotSize = std::min(1.0 / width, 1.0 / height);
  LWDVector rgb = {0.0, 0.0, 0.0};
  images->RGBSpot(image, u, v, spotSize, 1, rgb);
  return Vec3::from(rgb);
}

// Announces each spot light's projection image to the host, which needs to know of it before
// RGBSpot is used on it.
void prepareLightImages() {
  const HostServices &host = hostServices();
  const LWItemInfo *items = host.itemInfo;
  const LWLightInfo *lights = host.lightInfo;
  const LWImageList *images = host.imageList;
  if (!items || !items->first || !items->next || !lights || !lights->type ||
      !lights->projImage || !images || !images->needAA)
    return;
  for (LWItemID light = items->first(LWI_LIGHT, LWITEM_NULL);
       light != LWITEM_NULL; light = items->next(light)) {
    // Only spot lights have their image sampled in spotFactor, so other types are passed over.
    if (lights->type(light) != LWLIGHT_SPOT)
      continue;
    if (const LWImageID image = lights->projImage(light))
      images->needAA(image);
  }
}

} // namespace umbrafold
