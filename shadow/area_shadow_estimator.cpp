#include "shadow/area_shadow_estimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "module/host_services.h"
#include "module/render_memory.h"
#include "module/thread_instance.h"
#include "render/render_filter.h"
#include "shadow/item_param_cache.h"
#include "shadow/jitter.h"
#include "shadow/light_evaluation.h"
#include "shadow/lit_block_cache.h"
#include "shadow/shadow_transmission.h"

namespace umbrafold {

namespace {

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

// The light's settings when the host lets it cast area shadows on the
// object (whether they are on is the entry's to say), else null.
const LightSettings *shadowingSettings(const HostServices &host,
                                       RenderFilter &filter, LWItemID object,
                                       LWItemID light) {
  if (host.objectInfo->excluded(object, light))
    return nullptr;
  const int type = host.lightInfo->type(light);
  if (type != LWLIGHT_DISTANT && type != LWLIGHT_POINT && type != LWLIGHT_SPOT)
    return nullptr;
  if (host.lightInfo->shadowType(light) != LWLSHAD_OFF)
    return nullptr;
  return &findLightSettings(*filter.lights, light);
}

// The light's settings when it casts area shadows on the object, else null.
const LightSettings *areaShadowSettings(const HostServices &host,
                                        RenderFilter &filter, LWItemID object,
                                        LWItemID light) {
  const LightSettings *settings =
      shadowingSettings(host, filter, object, light);
  return settings && settings->areaShadow ? settings : nullptr;
}

// What one pass of the Render filter over a frame asks about an object at
// every pixel: whether it receives shadows and, once a pixel needs them,
// the lights that cast area shadows on it, in the scene's order, with
// their entries (read through, so a change of an entry's values is seen).
// With adaptive sampling each thread keeps this for the object last asked
// about while the items and the record stay as they were, as the lit
// blocks' answers do (the scene holds still while a frame renders), and
// while the filter's list of entries keeps every entry it had.
struct ObjectLights {
  static constexpr int kMaxLights = 16;
  uint64_t items = 0, record = 0;
  const RenderFilter *filter = nullptr;
  const LightSettingsList *list = nullptr;
  uint64_t listVersion = 0;
  LWItemID object = LWITEM_NULL;
  bool receives = false;
  // -1 until a pixel needs them; -2 when there are more than kMaxLights
  // (each pixel then asks the host itself).
  int count = -1;
  struct Light {
    LWItemID id = LWITEM_NULL;
    const LightSettings *settings = nullptr;
  } lights[kMaxLights] = {};
};

// The calling thread's ObjectLights for the object in this pass.
ObjectLights &objectLights(const HostServices &host, const RenderFilter &filter,
                           LWItemID object) {
  ObjectLights &kept = threadInstance<ObjectLights>();
  const uint64_t items = itemParamGeneration(), record = recordGeneration();
  const LightSettingsList *list = filter.lights.get();
  const uint64_t listVersion = list->version();
  if (kept.items != items || kept.record != record || kept.filter != &filter ||
      kept.list != list || kept.listVersion != listVersion ||
      kept.object != object) {
    kept.items = items;
    kept.record = record;
    kept.filter = &filter;
    kept.list = list;
    kept.listVersion = listVersion;
    kept.object = object;
    kept.receives = host.objectInfo->shadowOpts(object) & LWOSHAD_RECEIVE;
    kept.count = -1;
  }
  return kept;
}

struct SampleContext {
  int level;
  LWRayCastFunc *rayCast;
  LWRayShadeFunc *rayShade;
  const UmbrafoldRayBatch *rayBatch; // null when the host offers none
  // The host's shadow pyramid test where adaptive sampling is on; else null.
  const UmbrafoldShadowPyramid *pyramid;
  // The record whose neighbouring spots make the blocks asked about
  // together; null to ask for each spot alone.
  const StInfo *record;
  void *traceSlot;
  const Vec3 &position;
  SpotNormal normal;
};

// One shadow ray towards a point of the light square.
struct SampleRay {
  Vec3 direction;        // unit, or zero for a sample at the spot itself
  double sampleDistance; // to the sample point; -1 for a distant light
};

// Plain shadow rays are built this many at a time before any is cast, so
// that the square roots and divisions of a batch overlap rather than each
// waiting behind the ray cast before it.
constexpr int kRayBatch = 64;

// A batch's rays, left unset when made: each is written before it is read,
// and zeroing all of them for every light at every pixel would be wasted.
// Held as the host's ray batches take them: directions, and distances that
// are the occlusion test's limits.
struct RayBatch {
  RayBatch() {}
  double directions[kRayBatch][3];
  double distances[kRayBatch];

  void set(int k, const SampleRay &ray) {
    ray.direction.store(directions[k]);
    distances[k] = ray.sampleDistance;
  }
  SampleRay operator[](int k) const {
    return {Vec3::from(directions[k]), distances[k]};
  }
};

// Where the light square of one light lies seen from a spot.
struct SquareFrame {
  bool distant;
  Vec3 axis, centre, edgeU, edgeV;

  // Its corners in order around it (with a distant light, the directions
  // towards them), as the host's shadow pyramids take them.
  void corners(double out[4][3]) const {
    const Vec3 base = distant ? axis : centre;
    const double signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 4; ++k)
      (base + edgeU * signs[k][0] + edgeV * signs[k][1]).store(out[k]);
  }
};

// The light square of one light at the spot, and what a blocked ray of it
// adds to the light's shadow.
struct LightSquare : SquareFrame {
  Vec3 colour;   // the light's colour at the spot
  Vec3 darkness; // per channel, what a blocked ray darkens
  double weight; // intensity / (n x n)
  bool decays;
  double decayDistance;

  // The ray towards the jittered point (a, b) of the square, each in
  // [-1, 1]: one square root and one division.
  SampleRay ray(const Vec3 &position, double a, double b) const {
    const Vec3 towards = distant ? axis + edgeU * b + edgeV * a
                                 : (centre + edgeU * b) + edgeV * a - position;
    const double distance = towards.length();
    const Vec3 direction = distance > 0.0 ? towards * (1.0 / distance) : Vec3{};
    return {direction, distant ? -1.0 : distance};
  }

  // What a ray adds to the light's shadow, given the distance of its
  // nearest surface (negative for none): nothing unless it is blocked.
  void add(const SampleRay &ray, double hit, const Vec3 &opacity,
           const Vec3 &normal, Vec3 &sum) const {
    const bool blocked = hit >= 0.0 && (distant || hit < ray.sampleDistance);
    if (blocked)
      addBlocked(ray, hit, opacity, normal, sum);
  }

  // What a blocked ray adds, its blocker at distance hit (read only when
  // the shadow decays).
  void addBlocked(const SampleRay &ray, double hit, const Vec3 &opacity,
                  const Vec3 &normal, Vec3 &sum) const {
    const double decay = decays ? std::exp(-hit / decayDistance) : 1.0;
    const double cosine = std::max(dot(ray.direction, normal), 0.0);
    Vec3 contribution = colour * (cosine * decay * weight);
    contribution.mulComponents(darkness).mulComponents(opacity);
    sum += contribution;
  }
};

// x / n for the pattern's n. Where n is a power of two its reciprocal is
// exact, and x times it is x / n to the bit (each is the one rounding of
// the same exact value): a multiplication, where every ray's jittered
// point would otherwise wait on two divisions.
class DivideBySide {
public:
  explicit DivideBySide(int n)
      : n_(n), inverse_(1.0 / n), exact_((n & (n - 1)) == 0) {}
  double operator()(double x) const { return exact_ ? x * inverse_ : x / n_; }

private:
  int n_;
  double inverse_;
  bool exact_;
};

// Whether the host may find something between the spot and the light
// square: false only when it has shown that every ray of the pattern
// misses.
bool squareMayBeBlocked(const UmbrafoldShadowPyramid &pyramid,
                        const SquareFrame &sq, const Vec3 &position) {
  double origin[3], corners[4][3];
  position.store(origin);
  sq.corners(corners);
  return pyramid.mayBlock(origin, corners, sq.distant ? 1 : 0) != 0;
}

// Draws what a pattern of n x n samples draws from the "Still" sequence
// without casting its rays, so that later spots on the thread are jittered
// as they would be had they been cast.
void skipStillSamples(int n) {
  for (long k = 0; k < 2L * n * n; ++k)
    stillRand();
}

// toPoint: as LightAtPoint holds it.
void setSquareFrame(SquareFrame &sq, const LightSettings &settings,
                    bool distant, const Vec3 &toPoint, const Vec3 &position) {
  sq.distant = distant;
  sq.axis = normalized(-toPoint);
  sq.centre = position - toPoint;
  const Vec3 &axis = sq.axis;
  const Vec3 u =
      normalized(Vec3{axis.z - axis.y, axis.x - axis.z, axis.y - axis.x});
  const Vec3 v = normalized(cross(axis, u));
  sq.edgeU = u * (settings.size * 0.5);
  sq.edgeV = v * (settings.size * 0.5);
}

LightSquare lightSquare(const HostServices &host, const LightSettings &settings,
                        LWItemID light, const Vec3 &position, const Vec3 &tint,
                        int n, double time) {
  LightSquare sq;
  const LightAtPoint lit = evaluateLightAtPoint(light, position);
  setSquareFrame(sq, settings, host.lightInfo->type(light) == LWLIGHT_DISTANT,
                 lit.toPoint, position);
  sq.colour = lit.colour;

  double sc[3] = {0.0, 0.0, 0.0};
  host.lightInfo->shadowColor(light, time, sc);
  sq.darkness =
      Vec3{(1.0 - tint.x) * (1.0 - sc[0]), (1.0 - tint.y) * (1.0 - sc[1]),
           (1.0 - tint.z) * (1.0 - sc[2])};
  sq.decays = settings.decay && settings.decayDistance > 0.0;
  sq.decayDistance = settings.decayDistance;
  sq.weight = settings.intensity / (double(n) * double(n));
  return sq;
}

// What the host has shown about the record's block holding pixel (px, py)
// and the light: whether every spot of it sees the whole square. One
// question for the block, kept for its other pixels. A spot's square is
// made exactly as its own pixel makes it, and every recorded spot of the
// block is asked about (those whose pixel shows no area shadow only widen
// the question).
LitBlockAnswer &blockAnswer(const LightSettings &settings, LWItemID light,
                            const SampleContext &c, int px, int py) {
  const StInfo &st = *c.record;
  const LitBlockKey key = litBlockKey(st, light, settings.size, px, py);
  if (LitBlockAnswer *known = findLitBlock(key))
    return *known;
  constexpr int kSpots = kLitBlockSide * kLitBlockSide;
  double origins[kSpots][3], corners[4 * kSpots][3];
  int count = 0;
  const LightPlacement placement = lightPlacement(light);
  const int x0 = key.bx * kLitBlockSide, y0 = key.by * kLitBlockSide;
  for (int y = y0; y < std::min(y0 + kLitBlockSide, int(st.height)); ++y)
    for (int x = x0; x < std::min(x0 + kLitBlockSide, int(st.width)); ++x) {
      const int index = st.index(x, y);
      if (st.buff1[index] == LWITEM_NULL)
        continue;
      const Vec3 &spot = st.buff2[index];
      SquareFrame frame;
      setSquareFrame(frame, settings, placement.distant,
                     placement.toPoint(spot), spot);
      spot.store(origins[count]);
      frame.corners(&corners[4 * count]);
      ++count;
    }
  const bool lit =
      count > 0 && c.pyramid->mayBlockAll(count, origins, corners,
                                          placement.distant ? 1 : 0) == 0;
  return storeLitBlock(key, lit);
}

// The summed shadow of one light at the spot.
Vec3 lightShadow(const HostServices &host, const LightSettings &settings,
                 LWItemID light, const SampleContext &c, const Vec3 &tint,
                 int rtype, int px, int py, double time) {
  const int n = (settings.size > 0.0 && settings.samplingLevel >= 1)
                    ? settings.samplingLevel
                    : 1;
  // Adaptive sampling: a spot that provably sees the whole square is lit
  // by every ray of the pattern, which then adds nothing; any other spot
  // gets the whole pattern. A pattern of one ray is cheaper cast than
  // asked about. The spot's block is asked about first, before the spot's
  // own square is made. In a block that may be shaded the spots are asked
  // about alone only until one of them may be: there the block most often
  // holds a penumbra, whose spots would all be asked in vain; where it is
  // lit but its question was not (spots on a curved surface, whose
  // neighbouring faces lie inside the block's body), they go on.
  const bool adaptive = c.pyramid && n > 1;
  auto wholeSquareSeen = [&] {
    if (rtype == 0)
      skipStillSamples(n);
    return Vec3{};
  };
  LitBlockAnswer *block = nullptr;
  if (adaptive && c.record && c.pyramid->mayBlockAll) {
    block = &blockAnswer(settings, light, c, px, py);
    if (block->lit)
      return wholeSquareSeen();
  }
  const LightSquare sq =
      lightSquare(host, settings, light, c.position, tint, n, time);
  if (adaptive && !(block && block->spotMayBeBlocked)) {
    if (!squareMayBeBlocked(*c.pyramid, sq, c.position))
      return wholeSquareSeen();
    if (block)
      block->spotMayBeBlocked = true;
  }
  // A transmission probe shades surfaces; its rays are built and traced
  // one by one, in the order of the samples.
  const bool probes = settings.transparentShadow && c.rayShade;
  const int batchSize = probes ? 1 : kRayBatch;
  // Plain rays go to the host's ray batches where it offers them, a batch
  // at a time; where only whether a ray is blocked matters (its blocker's
  // distance does not weaken the shadow), to their occlusion test.
  const UmbrafoldRayBatch *batches = probes ? nullptr : c.rayBatch;
  const bool blockedOnly = !sq.decays;
  const Vec3 normal = c.normal.unit();

  Vec3 sum;
  RayBatch batch;
  int filled = 0;
  auto traceTogether = [&](const LWDVector &pos) {
    const LWDVector *origin = &pos;
    if (blockedOnly) {
      int blocked[kRayBatch];
      batches->occluded(filled, origin, 0, batch.directions, batch.distances,
                        blocked);
      for (int k = 0; k < filled; ++k)
        if (blocked[k])
          sq.addBlocked(batch[k], 0.0, kWhite, normal, sum);
    } else {
      double hits[kRayBatch];
      batches->cast(filled, origin, 0, batch.directions, hits);
      for (int k = 0; k < filled; ++k)
        sq.add(batch[k], hits[k], kWhite, normal, sum);
    }
  };
  auto trace = [&] {
    double pos[3];
    c.position.store(pos);
    if (batches) {
      if (filled > 0)
        traceTogether(pos);
      filled = 0;
      return;
    }
    for (int k = 0; k < filled; ++k) {
      const SampleRay ray = batch[k];
      double hit;
      Vec3 opacity = kWhite;
      if (probes) {
        const Vec3 transmission = traceShadowTransmission(
            c.level, c.rayShade, c.position, ray.direction, ray.sampleDistance,
            hit, c.traceSlot);
        opacity = kWhite - transmission;
      } else {
        hit = c.rayCast(pos, batch.directions[k]);
      }
      sq.add(ray, hit, opacity, normal, sum);
    }
    filled = 0;
  };

  AnimationJitter jitter(px, py);
  const DivideBySide bySide(n);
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
      const double a = bySide(2.0 * (j + d2)) - 1.0;
      const double b = bySide(2.0 * (i + d1)) - 1.0;
      batch.set(filled++, sq.ray(c.position, a, b));
      if (filled == batchSize)
        trace();
    }
  }
  trace();
  return sum;
}

} // namespace

Vec3 AreaShadowEstimator::estimate(int level, RenderFilter &filter,
                                   LWRayCastFunc *rayCast,
                                   LWRayShadeFunc *rayShade, LWItemID object,
                                   int px, int py, const Vec3 &position,
                                   SpotNormal normal, double strength,
                                   const Vec3 &tint, void *traceSlot,
                                   const StInfo *record) {
  const HostServices &host = hostServices();
  if (!host.itemInfo || !host.lightInfo || !host.objectInfo ||
      !host.sceneInfo || !rayCast)
    return kWhite;
  ObjectLights *kept =
      filter.adaptive && record ? &objectLights(host, filter, object) : nullptr;
  if (kept ? !kept->receives
           : !(host.objectInfo->shadowOpts(object) & LWOSHAD_RECEIVE))
    return kWhite;
  const double time = currentRenderTime();
  const double fog = spotFog(host, object, position, time);

  Vec3 product = kWhite;
  if (strength != 0.0) {
    const UmbrafoldShadowPyramid *pyramid =
        filter.adaptive ? host.shadowPyramid : nullptr;
    const SampleContext context{level,         rayCast,  rayShade,
                                host.rayBatch, pyramid,  record,
                                traceSlot,     position, normal};
    auto shade = [&](LWItemID light, const LightSettings &settings) {
      Vec3 sum = lightShadow(host, settings, light, context, tint, filter.rtype,
                             px, py, time);
      product.mulComponents((kWhite - sum * strength).clampComponents(0, 1));
    };
    if (kept && kept->count == -1) {
      int count = 0;
      for (LWItemID light = host.itemInfo->first(LWI_LIGHT, LWITEM_NULL);
           light != LWITEM_NULL && count >= 0;
           light = host.itemInfo->next(light)) {
        const LightSettings *settings =
            shadowingSettings(host, filter, object, light);
        if (!settings)
          continue;
        if (count == ObjectLights::kMaxLights)
          count = -2;
        else
          kept->lights[count++] = {light, settings};
      }
      kept->count = count;
    }
    if (kept && kept->count >= 0) {
      for (int i = 0; i < kept->count; ++i)
        if (kept->lights[i].settings->areaShadow)
          shade(kept->lights[i].id, *kept->lights[i].settings);
    } else {
      for (LWItemID light = host.itemInfo->first(LWI_LIGHT, LWITEM_NULL);
           light != LWITEM_NULL; light = host.itemInfo->next(light))
        if (const LightSettings *settings =
                areaShadowSettings(host, filter, object, light))
          shade(light, *settings);
    }
  }

  Vec3 shadow = (kWhite - product).clampComponents(0, 1);
  shadow.scale(std::clamp(1.0 - fog, 0.0, 1.0));
  return (kWhite - shadow).clampComponents(0, 1);
}

} // namespace umbrafold
