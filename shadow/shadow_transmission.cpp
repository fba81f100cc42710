#include "shadow/shadow_transmission.h"

#include <array>
#include <climits>
#include <cstring>

#include "module/host_services.h"
#include "shadow/trace_exchange.h"

namespace umbrafold {

namespace {

// How far the next ray starts beyond the surface just hit.
constexpr double kStepBeyondSurface = 0.000001;

// The scene's ray recursion depth; 0 without the scene info service.
int sceneRecursionDepth() {
  const LWSceneInfo *scene = hostServices().sceneInfo;
  return scene ? scene->recursionDepth : 0;
}

int levelCountFor(int recursionDepth) {
  return recursionDepth < INT_MAX ? recursionDepth + 1 : INT_MAX;
}

// Publishes the exchange record in the thread's flag chunk for as long as it
// lives, and leaves null there on every path out.
class PublishedExchange {
public:
  PublishedExchange(void *slot, TraceExchange *exchange) : slot_(slot) {
    store(exchange);
  }
  ~PublishedExchange() { store(nullptr); }
  PublishedExchange(const PublishedExchange &) = delete;
  PublishedExchange &operator=(const PublishedExchange &) = delete;

private:
  void store(TraceExchange *exchange) {
    if (!slot_)
      return;
    void *address = exchange;
    std::memcpy(slot_, &address, sizeof address); // the chunk may be unaligned
  }
  void *slot_;
};

} // namespace

Vec3 traceShadowTransmission(int level, LWRayShadeFunc *rayShade,
                             const Vec3 &start, const Vec3 &direction,
                             double maxDistance, double &hit, void *traceSlot) {
  hit = -1.0;
  if (!rayShade)
    return Vec3{1.0, 1.0, 1.0};

  TraceExchange exchange(levelCountFor(sceneRecursionDepth()));
  std::array<Vec3, kMaxRecordedSurfaces> recorded{};
  int recordedCount = 0;
  // The level the host shades this probe's hits at; 64-bit so that no level
  // overflows.
  const long long shadedLevel = static_cast<long long>(level) + 1;
  const int slot = shadedLevel <= INT_MAX ? static_cast<int>(shadedLevel) : -1;

  Vec3 position = start;
  double travelled = 0.0;
  LWShaderAccess scratch{}; // filled by the host, never read here
  {
    PublishedExchange published(traceSlot, &exchange);
    for (;;) {
      LWDVector from, dir;
      position.store(from);
      direction.store(dir);
      double t = rayShade(from, dir, &scratch);
      if (!(t >= 0.0)) // a miss (or no distance at all)
        break;
      if (recordedCount == 0)
        hit = t;
      t += kStepBeyondSurface;
      travelled += t;
      position += direction * t;
      if (maxDistance > 0.0 && travelled >= maxDistance)
        break; // the surface lies at or beyond the end of the ray
      recorded[recordedCount++] = exchange.readLevel(slot);
      exchange.writeLevel(slot, Vec3{}); // the next surface starts from zero
      if (recordedCount >= kMaxRecordedSurfaces ||
          shadedLevel + recordedCount >= sceneRecursionDepth())
        break;
    }
  }

  Vec3 transmission{1.0, 1.0, 1.0};
  for (int i = 0; i < recordedCount; ++i)
    transmission.mulComponents(recorded[i]);
  return transmission;
}

} // namespace umbrafold
