#include "shader/secondary_shadow.h"

#include <climits>
#include <cstring>

#include "module/host_services.h"
#include "module/render_memory.h"

namespace umbrafold {

namespace {

int levelCountForScene() {
  const LWSceneInfo *scene = hostServices().sceneInfo;
  const int depth = scene ? scene->recursionDepth : 0;
  return depth < INT_MAX ? depth + 1 : INT_MAX;
}

// Publishes a record in the flag chunk for as long as it lives and leaves 0
// there on every path out.
class Publication {
public:
  Publication(void *slot, TraceExchange *exchange) : slot_(slot) {
    publishExchange(slot_, exchange);
  }
  ~Publication() { publishExchange(slot_, nullptr); }
  Publication(const Publication &) = delete;
  Publication &operator=(const Publication &) = delete;

private:
  void *slot_;
};

// Holds a group's refractive index at a value while the ray is traced, and
// puts the previous value back afterwards.
class MediumIndex {
public:
  MediumIndex(TraceExchange &record, int group, double eta) {
    if (group < 0 || group >= TraceExchange::kGroupCount)
      return;
    entry_ = &record.groupEtas[group];
    previous_ = *entry_;
    *entry_ = eta;
  }
  ~MediumIndex() {
    if (entry_)
      *entry_ = previous_;
  }
  MediumIndex(const MediumIndex &) = delete;
  MediumIndex &operator=(const MediumIndex &) = delete;

private:
  double *entry_ = nullptr;
  double previous_ = 0.0;
};

Vec3 traceThrough(TraceExchange &record, const LWShaderAccess &sa,
                  const Vec3 &origin, const Vec3 &direction, int group) {
  MediumIndex medium(record, group, sa.eta);
  LWDVector from, dir;
  origin.store(from);
  direction.store(dir);
  LWShaderAccess scratch{}; // filled by the host, never read here
  const double t = sa.rayShade(from, dir, &scratch);
  if (!(t >= 0.0))
    return kWhite; // the ray left the scene
  const long long hitLevel = static_cast<long long>(sa.bounces) + 1;
  return hitLevel <= INT_MAX ? record.readLevel(static_cast<int>(hitLevel))
                             : Vec3{};
}

} // namespace

TraceExchange *tracedExchange(const void *slot) {
  if (!slot)
    return nullptr;
  void *address = nullptr;
  std::memcpy(&address, slot, sizeof address); // the chunk may be unaligned
  return static_cast<TraceExchange *>(address);
}

void publishExchange(void *slot, TraceExchange *exchange) {
  if (!slot)
    return;
  void *address = exchange;
  std::memcpy(slot, &address, sizeof address);
}

Vec3 traceSecondaryShadow(const LWShaderAccess &sa, const Vec3 &origin,
                          const Vec3 &direction, int group) {
  void *slot = threadChunk(kShadowTraceFlag, int(sizeof(void *)));
  if (!slot || !sa.rayShade)
    return kWhite; // no way to learn what the ray meets
  if (sa.bounces > 0) {
    TraceExchange *record = tracedExchange(slot);
    return record ? traceThrough(*record, sa, origin, direction, group)
                  : kWhite;
  }
  TraceExchange record(levelCountForScene());
  Publication published(slot, &record);
  return traceThrough(record, sa, origin, direction, group);
}

} // namespace umbrafold
