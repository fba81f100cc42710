#include "host/render/ray_batch.h"

#include <algorithm>

#include "host/render/ray_context.h"
#include "host/render/ray_direction.h"
#include "host/render/ray_statistics.h"
#include "host/render/render_world.h"

namespace umbrafold::host {

namespace {

// A batch is handed to the ray scene this many rays at a time, so that its
// rays fit on the stack however long the batch.
constexpr int kChunk = 64;

// The rays of one chunk that rayCast would cast, as the ray scene takes
// them; the others (no direction) it refuses as misses.
struct Chunk {
  Vec3 origins[kChunk]; // only the first when all rays share it
  size_t originStep = 1;
  Vec3 directions[kChunk];
  double limits[kChunk];
  int ray[kChunk]; // the ray's index within the chunk
  int size = 0;
};

// Rays first to first + count of a batch. limits may be null.
void gather(Chunk &c, int first, int count, const LWDVector *origins,
            int originStep, const LWDVector *directions, const double *limits) {
  c.size = 0;
  c.originStep = originStep == 0 ? 0 : 1;
  if (originStep == 0)
    c.origins[0] = {origins[0][0], origins[0][1], origins[0][2]};
  for (int k = 0; k < count; ++k) {
    const int i = first + k;
    Vec3 dir;
    if (!unitDirection(directions[i], dir))
      continue;
    if (originStep != 0) {
      const double *o = origins[size_t(i) * size_t(originStep)];
      c.origins[c.size] = {o[0], o[1], o[2]};
    }
    c.directions[c.size] = dir;
    c.limits[c.size] = limits ? limits[i] : -1.0;
    c.ray[c.size] = k;
    ++c.size;
  }
}

// Whether every direction of a batch is unit length already, as the
// module's shadow rays are: such a batch, none of its rays refused and
// none normalised, goes to the ray scene where it lies, without a copy.
bool allUnit(int count, const LWDVector *directions) {
  for (int i = 0; i < count; ++i)
    if (!isUnit({directions[i][0], directions[i][1], directions[i][2]}))
      return false;
  return true;
}

// Counts a batch as that many rayCast calls, and gives the frame to cast
// in: null outside rendering, where every ray misses.
const RenderWorld *countBatch(int count) {
  const RayContext &context = rayContext();
  (context.rays ? *context.rays : threadModuleRays()) += uint64_t(count);
  return context.world;
}

// Hands the rays of a batch that rayCast would cast to trace(rays, chunk,
// answers), a chunk at a time, and each answer to store(ray, answer).
template <class Answer, class Trace, class Store>
void traceInChunks(const RayScene &rays, int count, const LWDVector *origins,
                   int originStep, const LWDVector *directions,
                   const double *limits, Trace trace, Store store) {
  Chunk c;
  Answer found[kChunk];
  for (int first = 0; first < count; first += kChunk) {
    gather(c, first, std::min(kChunk, count - first), origins, originStep,
           directions, limits);
    trace(rays, c, found);
    for (int j = 0; j < c.size; ++j)
      store(first + c.ray[j], found[j]);
  }
}

} // namespace

void hostRayBatchCast(int count, const LWDVector *origins, int originStep,
                      const LWDVector *directions, double *distances) {
  if (count <= 0)
    return;
  const RenderWorld *world = countBatch(count);
  std::fill(distances, distances + count, -1.0);
  if (!world)
    return;
  traceInChunks<double>(
      world->rays(), count, origins, originStep, directions, nullptr,
      [](const RayScene &rays, const Chunk &c, double *found) {
        rays.distances(c.origins, c.originStep, c.directions, size_t(c.size),
                       found);
      },
      [distances](int i, double d) { distances[i] = d; });
}

void hostRayBatchOccluded(int count, const LWDVector *origins, int originStep,
                          const LWDVector *directions, const double *limits,
                          int *blocked) {
  if (count <= 0)
    return;
  const RenderWorld *world = countBatch(count);
  if (world && limits && allUnit(count, directions)) {
    world->rays().blocked(origins, size_t(originStep), directions, limits,
                          size_t(count), blocked);
    return;
  }
  std::fill(blocked, blocked + count, 0);
  if (!world)
    return;
  traceInChunks<bool>(
      world->rays(), count, origins, originStep, directions, limits,
      [](const RayScene &rays, const Chunk &c, bool *found) {
        rays.blocked(c.origins, c.originStep, c.directions, c.limits,
                     size_t(c.size), found);
      },
      [blocked](int i, bool b) { blocked[i] = b ? 1 : 0; });
}

UmbrafoldRayBatch &rayBatchService() {
  static UmbrafoldRayBatch batch{hostRayBatchCast, hostRayBatchOccluded};
  return batch;
}

} // namespace umbrafold::host
