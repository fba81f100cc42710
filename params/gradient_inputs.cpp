/*
 * Computes one number about a shaded spot for a texture gradient. The time callback allocates a
 * record and fills its item cache for that moment; evaluation combines the host's micropolygon,
 * the input descriptor and that record into a Spot, and valueOf picks the measure by input number;
 * cleanup frees the record. The helpers keep no state between evaluations. The input table and the
 * Input enum are tied together by position alone, so an input moved in one has to move in the
 * other.
 */
#include "params/gradient_inputs.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "module/host_services.h"
#include "params/occlusion.h"

namespace umbrafold {

namespace {

constexpr double kHalfPi = 1.5707963267948966;

// The host's value kinds of an input.
constexpr int kPercent = 2;
constexpr int kDistance = 3;
constexpr int kNumber = 4;
constexpr int kAngle = 5;
// Host flag bits, passed as they stand.
constexpr int kFlagsPlain = 0x4;
constexpr int kFlagsAxis = 0xC;
// What the user may pick for an input.
constexpr int kPickNothing = -1;
constexpr int kPickObject = 0;
constexpr int kPickLight = 1;
constexpr int kPickCamera = 2;
constexpr int kPickWeightMap = 4;

// Light flag bits that leave a light out of the lighting sums.
constexpr unsigned kNoDiffuse = 2;
constexpr unsigned kNoSpecular = 4;

constexpr LWTxtrParamDesc input(const char *name, double start, double end,
                                int type, int flags, int itemType) {
  return LWTxtrParamDesc{name,  start,    end,         type,
                         flags, itemType, LWITEM_NULL, nullptr};
}

constexpr std::array<LWTxtrParamDesc, kGradientInputCount> kInputs = {
    input("Bump", 0, 1, kPercent, kFlagsPlain, kPickNothing),
    input("Slope", 0, 1, kPercent, kFlagsAxis, kPickNothing),
    input("Incidence Angle", 0, kHalfPi, kAngle, kFlagsAxis, kPickNothing),
    input("Light Incidence", 0, kHalfPi, kAngle, kFlagsAxis, kPickLight),
    input("Distance to Camera", 0, 10, kDistance, kFlagsPlain, kPickCamera),
    input("Distance to Object", 0, 10, kDistance, kFlagsPlain, kPickObject),
    input("X Distance to Object", 0, 10, kDistance, kFlagsPlain, kPickObject),
    input("Y Distance to Object", 0, 10, kDistance, kFlagsPlain, kPickObject),
    input("Z Distance to Object", 0, 10, kDistance, kFlagsPlain, kPickObject),
    input("Weight Map", -1, 1, kNumber, kFlagsPlain, kPickWeightMap),
    input("Surface Thickness", 0, 1, kDistance, kFlagsPlain, kPickNothing),
    input("Object X Axis", -kHalfPi, kHalfPi, kAngle, kFlagsAxis, kPickObject),
    input("Object Y Axis", -kHalfPi, kHalfPi, kAngle, kFlagsAxis, kPickObject),
    input("Object Z Axis", -kHalfPi, kHalfPi, kAngle, kFlagsAxis, kPickObject),
    input("World X Axis", -kHalfPi, kHalfPi, kAngle, kFlagsAxis, kPickNothing),
    input("World Y Axis", -kHalfPi, kHalfPi, kAngle, kFlagsAxis, kPickNothing),
    input("World Z Axis", -kHalfPi, kHalfPi, kAngle, kFlagsAxis, kPickNothing),
    input("XY Distance to Object", 0, 10, kDistance, kFlagsPlain, kPickObject),
    input("YZ Distance to Object", 0, 10, kDistance, kFlagsPlain, kPickObject),
    input("ZX Distance to Object", 0, 10, kDistance, kFlagsPlain, kPickObject),
    input("Light Specular Incidence", 0, 1, kPercent, kFlagsAxis, kPickLight),
    input("Light Phong Incidence", 0, 1, kPercent, kFlagsAxis, kPickLight),
    input("Gradient Ambient", 0, 1, kPercent, kFlagsPlain, kPickNothing),
    input("Gradient Diffuse", 0, 1, kPercent, kFlagsPlain, kPickNothing),
    input("Gradient Specular", 0, 1, kPercent, kFlagsPlain, kPickNothing),
    input("Gradient Phong", 0, 1, kPercent, kFlagsPlain, kPickNothing),
    input("Ambient Occlusion (Preview)", 0, 1, kPercent, kFlagsAxis,
          kPickNothing),
    input("Ambient Occlusion (Low)", 0, 1, kPercent, kFlagsAxis, kPickNothing),
    input("Ambient Occlusion (Medium)", 0, 1, kPercent, kFlagsAxis,
          kPickNothing),
    input("Ambient Occlusion (High)", 0, 1, kPercent, kFlagsAxis, kPickNothing),
    input("Ambient Occlusion (Very High)", 0, 1, kPercent, kFlagsAxis,
          kPickNothing),
    input("Half Occlusion (Preview)", 0, 1, kPercent, kFlagsAxis, kPickNothing),
    input("Half Occlusion (Low)", 0, 1, kPercent, kFlagsAxis, kPickNothing),
    input("Half Occlusion (Medium)", 0, 1, kPercent, kFlagsAxis, kPickNothing),
    input("Half Occlusion (High)", 0, 1, kPercent, kFlagsAxis, kPickNothing),
    input("Half Occlusion (Very High)", 0, 1, kPercent, kFlagsAxis,
          kPickNothing),
};

// Input numbers.
enum Input : int {
  // Numbering starts at 1 and follows kInputs, so kBump is kInputs[0] and kLastOcclusion, 36, is
  // kInputs[35]. An enumerator inserted without a table row at the same place would shift the
  // names after it onto other inputs.
  kBump = 1,
  kSlope,
  kIncidenceAngle,
  kLightIncidence,
  kDistanceToCamera,
  kDistanceToObject,
  kXDistance,
  kYDistance,
  kZDistance,
  kWeightMap,
  kSurfaceThickness,
  kObjectXAxis,
  kObjectYAxis,
  kObjectZAxis,
  kWorldXAxis,
  kWorldYAxis,
  kWorldZAxis,
  kXYDistance,
  kYZDistance,
  kZXDistance,
  kLightSpecular,
  kLightPhong,
  kGradientAmbient,
  kGradientDiffuse,
  kGradientSpecular,
  kGradientPhong,
  kFirstOcclusion,
  kFirstHalfOcclusion = kFirstOcclusion + 5,
  kLastOcclusion = kFirstHalfOcclusion + 4,
};

// Rings of the five occlusion qualities, Preview to Very High; each ring
// has three times as many sectors.
constexpr int kOcclusionRings[5] = {3, 6, 8, 10, 12};
constexpr int kSectorsPerRing = 3;

// What every input reads of the spot.
struct Spot {
  // References, not copies, so a Spot may be used only during the evaluateGradientInput call that
  // builds it.
  const LWMicropol &mp;
  const LWTxtrParamDesc &input;
  const ItemParamCache *cache;
  LWTime time;
  Vec3 N, P, Rn;
};

// Walks the host's object list until the ID turns up, so the cost grows with the scene. Several
// callers fall back on world values when it returns false.
bool isSceneObject(LWItemID item) {
  const LWItemInfo *items = hostServices().itemInfo;
  if (!items || !items->first || !items->next || item == LWITEM_NULL)
    return false;
  for (LWItemID o = items->first(LWI_OBJECT, LWITEM_NULL); o;
       o = items->next(o))
    if (o == item)
      return true;
  return false;
}

Vec3 cached(const Spot &s, LWItemID item, int kind) {
  // Zeroed first, which is what callers get when there is no cache to read from.
  Vec3 v{};
  getCachedItemParam(s.cache, item, kind, v);
  return v;
}

// The user's pick, or for inputs about an object, the spot's own object.
LWItemID pickedOrOwnObject(const Spot &s) {
  return s.input.itemID != LWITEM_NULL ? s.input.itemID : s.mp.objID;
}

// The unit vector from the spot towards the picked light; false without
// the services or a pick.
bool towardsPickedLight(const Spot &s, Vec3 &L) {
  const HostServices &h = hostServices();
  const LWItemID light = s.input.itemID;
  if (!h.itemInfo || !h.lightInfo || light == LWITEM_NULL)
    return false;
  // A distant light is defined by its direction, so its forward vector is reversed. For other
  // lights the way from light to spot is reversed: a light at (0, 5, 0) above the origin gives (0,
  // -1, 0), then (0, 1, 0).
  if (h.lightInfo->type && h.lightInfo->type(light) == LWLIGHT_DISTANT)
    L = -normalized(cached(s, light, LWIP_FORWARD));
  else
    L = -normalized(s.P - cached(s, light, LWIP_W_POSITION));
  return true;
}

// Gives 0 where the normal lies along up, 1 at right angles and 2 where it points the opposite
// way. Up is the object's own axis, so the slope turns with the object; world Y serves when the
// object is not in the scene list.
double slope(const Spot &s) {
  Vec3 up{0, 1, 0};
  if (hostServices().itemInfo && s.mp.objID != LWITEM_NULL &&
      isSceneObject(s.mp.objID))
    up = cached(s, s.mp.objID, LWIP_UP);
  return 1.0 - dot(normalized(up), s.N);
}

double lightIncidence(const Spot &s) {
  Vec3 L;
  if (!towardsPickedLight(s, L))
    return 0.0;
  // Scales the cosine instead of taking an arc cosine: a light 60 degrees off the normal gives 0.5
  // * pi/2, about 0.785, and one behind the surface gives 0.
  return std::max(0.0, dot(L, s.N)) * kHalfPi;
}

double lightSpecular(const Spot &s) {
  Vec3 L;
  if (!towardsPickedLight(s, L))
    return 0.0;
  const Vec3 H = normalized(L - s.Rn);
  // The fourth power narrows the highlight: a cosine of 0.5 leaves 0.0625. The clamp has to come
  // first, since an even power would turn a negative cosine positive.
  return std::pow(std::max(0.0, dot(s.N, H)), 4);
}

double lightPhong(const Spot &s) {
  Vec3 L;
  if (!towardsPickedLight(s, L))
    return 0.0;
  const Vec3 R = normalized(reflect(s.Rn, s.N));
  return std::max(0.0, dot(R, L));
}

// Which components of the way to the item count: all, or all but one.
enum class DistancePart { Whole, X, Y, Z, NoZ, NoX, NoY };

double distanceToItem(const Spot &s, DistancePart part) {
  if (!hostServices().itemInfo)
    return 0.0;
  const LWItemID item = pickedOrOwnObject(s);
  const Vec3 Q =
      isSceneObject(item) ? cached(s, item, LWIP_W_POSITION) : Vec3{};
  // An item outside the scene's object list counts as standing at the world origin. With the item
  // at (3, 9, 4) and the spot at the origin, X gives 3, Whole about 10.3, and NoY drops the 9 to
  // give 5.
  Vec3 D = Q - s.P;
  switch (part) {
  case DistancePart::X:
    return std::fabs(D.x);
  case DistancePart::Y:
    return std::fabs(D.y);
  case DistancePart::Z:
    return std::fabs(D.z);
  case DistancePart::NoZ:
    D.z = 0;
    break;
  case DistancePart::NoX:
    D.x = 0;
    break;
  case DistancePart::NoY:
    D.y = 0;
    break;
  case DistancePart::Whole:
    break;
  }
  return D.length();
}

// The pick is a map here, not an item, so the mesh comes from the spot's own object. The map's
// corner values are blended by the host's weights: weights 0.5, 0.25 and 0.25 with values 1, 0 and
// -1 give 0.25.
double weightMap(const Spot &s) {
  const LWObjectInfo *objects = hostServices().objectInfo;
  if (!objects || !objects->meshInfo || s.input.itemID == LWITEM_NULL)
    return 0.0;
  LWMeshInfo *mesh = objects->meshInfo(s.mp.objID, 1);
  if (!mesh)
    return 0.0;
  double sum = 0.0;
  if (mesh->pntVSelect && mesh->pntVGet) {
    // A weight map's handle is a small number that fits an item ID.
    mesh->pntVSelect(
        mesh, reinterpret_cast<void *>(static_cast<uintptr_t>(s.input.itemID)));
    for (int k = 0; k < 4; ++k) {
      float value[1] = {0.0f};
      // A corner that is absent or has no value in the map adds nothing, and the other weights are
      // not scaled up to make good for it.
      if (s.mp.verts[k] && mesh->pntVGet(mesh, s.mp.verts[k], value))
        sum += double(value[0]) * s.mp.weights[k];
    }
  }
  // Releases the mesh that meshInfo returned, so nothing between the two may return early.
  if (mesh->destroy)
    mesh->destroy(mesh);
  return sum;
}

double surfaceThickness(const Spot &s) {
  if (!s.mp.rayCast)
    return 0.0;
  LWDVector position;
  s.P.store(position);
  const double d = s.mp.rayCast(position, s.mp.ray);
  return d >= 0 ? d : 0.0;
}

// Maps the alignment of normal and axis to an angle range: a normal along the axis gives -pi/2,
// one across it 0 and one against it pi/2. The fallback axis is used when the item is not in the
// scene list.
double objectAxis(const Spot &s, int kind, const Vec3 &fallback) {
  if (!hostServices().itemInfo)
    return 0.0;
  const LWItemID item = pickedOrOwnObject(s);
  const Vec3 A = isSceneObject(item) ? cached(s, item, kind) : fallback;
  return dot(-normalized(A), s.N) * kHalfPi;
}

// A host colour's grey level, as a sum times a third: that rounds unlike
// mean()'s division, and the gradient inputs are known by their values.
double thirdOfSum(const LWDVector c) {
  return (c[0] + c[1] + c[2]) * (1.0 / 3.0);
}

// Leaves color as it was when the host has no ambient function, so the caller has to set it
// beforehand.
void ambient(const Spot &s, LWDVector color) {
  const LWLightInfo *lights = hostServices().lightInfo;
  if (lights && lights->ambient)
    lights->ambient(s.time, color);
}

// Prefers the radiosity that illuminate reports. Ambient light takes its place when object info or
// illuminate is missing, when the object is excluded from radiosity, or when illuminate returns 0.
double gradientAmbient(const Spot &s) {
  if (!isSceneObject(s.mp.objID))
    return 0.0;
  const LWObjectInfo *objects = hostServices().objectInfo;
  LWDVector color = {0, 0, 0};
  if (objects && s.mp.illuminate) {
    if (objects->excluded && objects->excluded(s.mp.objID, LWITEM_RADIOSITY)) {
      ambient(s, color);
    } else {
      LWDVector position, direction;
      s.P.store(position);
      s.N.store(direction);
      if (!s.mp.illuminate(LWITEM_RADIOSITY, position, direction, color))
        ambient(s, color);
    }
  } else {
    ambient(s, color);
  }
  return thirdOfSum(color);
}

// One light's share of a lighting sum, from its direction Ld (spot to
// light) and its luminance.
using LightTerm = double (*)(const Spot &, const Vec3 &Ld);

double diffuseTerm(const Spot &s, const Vec3 &Ld) {
  return std::max(0.0, dot(s.N, Ld));
}
double specularTerm(const Spot &s, const Vec3 &Ld) {
  return std::pow(std::max(0.0, dot(s.N, normalized(Ld - s.Rn))), 4);
}
double phongTerm(const Spot &s, const Vec3 &Ld) {
  const Vec3 R = normalized(reflect(s.Rn, s.N));
  return std::max(0.0, dot(R, Ld));
}

// A light is dropped for its own flag or because the object excludes it. Exclusion is asked only
// for an object in the scene list, and a missing host function drops nothing.
bool lightLeftOut(const Spot &s, LWItemID light, unsigned flagBit,
                  bool spotIsSceneObject) {
  const HostServices &h = hostServices();
  if (h.lightInfo && h.lightInfo->flags &&
      (h.lightInfo->flags(light) & flagBit))
    return true;
  return h.objectInfo && h.objectInfo->excluded && spotIsSceneObject &&
         h.objectInfo->excluded(s.mp.objID, light);
}

// Adds up grey level times term over the lights that count. A light of colour (0.9, 0.6, 0.3) has
// grey 0.6, so at a term of 0.5 it adds 0.3. The sum is not clamped and can pass 1 with several
// lights.
double lightingSum(const Spot &s, unsigned flagBit, LightTerm term) {
  const LWItemInfo *items = hostServices().itemInfo;
  if (!items || !items->first || !items->next || !s.mp.illuminate)
    return 0.0;
  // Looked up once, because it walks the object list and would otherwise do so again for each
  // light.
  const bool sceneObject = isSceneObject(s.mp.objID);
  LWDVector position;
  s.P.store(position);
  double sum = 0.0;
  for (LWItemID light = items->first(LWI_LIGHT, LWITEM_NULL); light;
       light = items->next(light)) {
    if (lightLeftOut(s, light, flagBit, sceneObject))
      continue;
    LWDVector dir = {0, 0, 0}, color = {0, 0, 0};
    if (!s.mp.illuminate(light, position, dir, color))
      continue;
    // The direction from illuminate runs from the light to the spot, while the terms expect the
    // way back to the light.
    const Vec3 Ld = -normalized(Vec3::from(dir));
    sum += thirdOfSum(color) * term(s, Ld);
  }
  return sum;
}

double occlusion(const Spot &s, int number) {
  if (!isSceneObject(s.mp.objID))
    return 0.0;
  const bool half = number >= kFirstHalfOcclusion;
  // Number 34 is a half occlusion: 34 - 32 is quality 2, so 8 rings and 24 sectors. A number
  // outside the occlusion range would index past kOcclusionRings; valueOf checks the range before
  // calling.
  const int quality = number - (half ? kFirstHalfOcclusion : kFirstOcclusion);
  const int rings = kOcclusionRings[quality];
  return sampleOcclusion(s.mp, s.P, s.N, rings, rings * kSectorsPerRing, half);
}

double valueOf(const Spot &s, int number) {
  switch (number) {
  case kBump:
    return s.mp.bumpHeight;
  case kSlope:
    return slope(s);
  case kIncidenceAngle:
    return s.mp.cosine * kHalfPi;
  case kLightIncidence:
    return lightIncidence(s);
  case kDistanceToCamera:
    return s.mp.rayLength;
  case kDistanceToObject:
    return distanceToItem(s, DistancePart::Whole);
  case kXDistance:
    return distanceToItem(s, DistancePart::X);
  case kYDistance:
    return distanceToItem(s, DistancePart::Y);
  case kZDistance:
    return distanceToItem(s, DistancePart::Z);
  case kWeightMap:
    return weightMap(s);
  case kSurfaceThickness:
    return surfaceThickness(s);
  case kObjectXAxis:
    return objectAxis(s, LWIP_RIGHT, {1, 0, 0});
  case kObjectYAxis:
    return objectAxis(s, LWIP_UP, {0, 1, 0});
  case kObjectZAxis:
    return objectAxis(s, LWIP_FORWARD, {0, 0, 1});
  case kWorldXAxis:
    // The world axes share objectAxis's scale and sign but need no item services; a floor with
    // normal (0, 1, 0) reads -pi/2 on World Y.
    return -s.N.x * kHalfPi;
  case kWorldYAxis:
    return -s.N.y * kHalfPi;
  case kWorldZAxis:
    return -s.N.z * kHalfPi;
  case kXYDistance:
    return distanceToItem(s, DistancePart::NoZ);
  case kYZDistance:
    return distanceToItem(s, DistancePart::NoX);
  case kZXDistance:
    return distanceToItem(s, DistancePart::NoY);
  case kLightSpecular:
    return lightSpecular(s);
  case kLightPhong:
    return lightPhong(s);
  case kGradientAmbient:
    return gradientAmbient(s);
  case kGradientDiffuse:
    return lightingSum(s, kNoDiffuse, diffuseTerm);
  case kGradientSpecular:
    return lightingSum(s, kNoSpecular, specularTerm);
  case kGradientPhong:
    return lightingSum(s, kNoSpecular, phongTerm);
  default:
    if (number >= kFirstOcclusion && number <= kLastOcclusion)
      return occlusion(s, number);
    return 1.0;
  }
}

} // namespace

const std::array<LWTxtrParamDesc, kGradientInputCount> &gradientInputTable() {
  return kInputs;
}

double evaluateGradientInput(LWTxtrParamDesc *input, int number, LWMicropol *mp,
                             GradientTimeData *data) {
  if (number < 1 || number > kGradientInputCount)
    return 1.0;
  if (!mp)
    return 0.0;
  // Used for a null input, with nothing picked. It is static because Spot keeps a reference to it.
  static const LWTxtrParamDesc kNoPick{};
  const Spot spot{*mp,
                  input ? *input : kNoPick,
                  data ? data->cache : nullptr,
                  data ? data->time : 0.0,
                  normalized(Vec3::from(mp->wNorm)),
                  Vec3::from(mp->wPos),
                  normalized(Vec3::from(mp->ray))};
  return valueOf(spot, number);
}

GradientTimeData *gradientInputTime(void *, LWTxtrParamDesc *input, int,
                                    LWTime time, LWFrame frame) {
  if (!input)
    return nullptr;
  // The nothrow form returns null to the host when memory runs out, instead of throwing through
  // its callback.
  auto *data = new (std::nothrow) GradientTimeData;
  if (!data)
    return nullptr;
  data->time = time;
  data->frame = frame;
  // A cache that cannot be made still leaves a usable record: its time serves the ambient light,
  // and item vectors read as zero.
  data->cache = createItemParamCache();
  if (data->cache)
    refreshItemParamCache(data->cache, time, frame);
  return data;
}

void gradientInputCleanup(LWTxtrParamDesc *, int, GradientTimeData *data) {
  if (!data)
    return;
  // The record holds only a pointer to the cache, so deleting the record alone would leak it.
  destroyItemParamCache(data->cache);
  delete data;
}

} // namespace umbrafold
