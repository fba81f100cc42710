#include "module/render_memory.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "module/host_services.h"
#include "module/thread_instance.h"

namespace umbrafold {

namespace {

// Guards making and clearing the StInfo record: shared by lookups, held
// alone while the record is made or cleared.
std::shared_mutex stInfoLock;
std::atomic<uint64_t> stInfoChanges{0};

// Longest chunk name, terminator included.
constexpr size_t kMaxChunkName = 512;

// The pool's generation as the host tells it; 0 when it does not.
uint64_t poolGeneration(const HostServices &host) {
  const UmbrafoldRenderMemoryGeneration *g = host.renderMemoryGeneration;
  return g && g->generation ? g->generation() : 0;
}

// A chunk the calling thread found, kept while the pool it came from
// answers the generation it answered before the chunk was asked for.
struct KeptChunk {
  const LWGlobalPool *pool = nullptr;
  uint64_t generation = 0; // 0: nothing kept
  void *chunk = nullptr;

  void *find(const LWGlobalPool *p, uint64_t g) const {
    return g != 0 && g == generation && p == pool ? chunk : nullptr;
  }
};

bool isAligned(const void *p, size_t alignment) {
  return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

// A chunk of at least size bytes under that name, reusing one left by an
// earlier attempt that failed half-way. Null when none can be had or it is
// not aligned for the element type.
template <typename T>
T *bufferChunk(const LWGlobalPool &pool, const char *name, int size) {
  void *chunk = pool.find ? pool.find(name) : nullptr;
  if (chunk && !(pool.size && pool.size(chunk) >= size))
    chunk = nullptr;
  if (!chunk && pool.create)
    chunk = pool.create(name, size);
  if (!chunk || !isAligned(chunk, alignof(T)))
    return nullptr;
  return static_cast<T *>(chunk);
}

// Makes the eight buffers and then the record itself, so the record chunk
// only ever exists complete. Called with the lock held.
StInfo *createStInfo(const LWGlobalPool &pool, const LWSceneInfo &scene) {
  const int w = scene.frameWidth, h = scene.frameHeight;
  if (w <= 0 || h <= 0 || int64_t(w) * h * int64_t(sizeof(Vec3)) > INT_MAX)
    return nullptr;
  const int pixels = w * h;
  StInfo r{w,       h,       nullptr, nullptr, nullptr,
           nullptr, nullptr, nullptr, nullptr, nullptr};
  const char *base = kStInfoChunk;
  auto name = [base](int i) {
    return std::string(base) + ":Buff" + std::to_string(i);
  };
  auto make = [&](auto *&buffer, int i) {
    using T = std::remove_reference_t<decltype(*buffer)>;
    buffer = bufferChunk<T>(pool, name(i).c_str(), pixels * int(sizeof(T)));
    return buffer != nullptr;
  };
  if (!make(r.buff1, 1) || !make(r.buff2, 2) || !make(r.buff3, 3) ||
      !make(r.buff4, 4) || !make(r.buff5, 5) || !make(r.buff6, 6) ||
      !make(r.buff7, 7) || !make(r.buff8, 8))
    return nullptr;
  void *chunk = pool.create ? pool.create(base, int(sizeof(StInfo))) : nullptr;
  if (!chunk || !isAligned(chunk, alignof(StInfo)))
    return nullptr;
  return new (chunk) StInfo(r);
}

// Writes the clear values into pixels [begin, end) of every buffer, one
// buffer after another.
void clearPixels(StInfo &r, size_t begin, size_t end) {
  const size_t n = end - begin;
  std::fill_n(r.buff1 + begin, n, LWITEM_NULL);
  std::fill_n(r.buff2 + begin, n, Vec3{});
  std::fill_n(r.buff3 + begin, n, Vec3{});
  std::fill_n(r.buff4 + begin, n, 1.0f);
  std::fill_n(r.buff5 + begin, n, Float3{});
  std::fill_n(r.buff6 + begin, n, Float3{});
  std::fill_n(r.buff7 + begin, n, Float3{});
  std::fill_n(r.buff8 + begin, n, Float3{1.0f, 1.0f, 1.0f});
}

// Frames smaller than this many pixels per thread are cleared on the
// calling thread alone: starting a thread would cost more.
constexpr size_t kPixelsPerClearThread = 1 << 16;

// Clears every buffer once per frame. The frame waits for this before any
// spot is shaded, so a large frame is cleared on every core.
void clearBuffers(StInfo &r) {
  const size_t pixels = size_t(r.width) * size_t(r.height);
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t parts =
      std::clamp<size_t>(pixels / kPixelsPerClearThread, 1, cores);
  std::vector<std::thread> helpers;
  const size_t step = (pixels + parts - 1) / parts;
  for (size_t begin = step; begin < pixels; begin += step) {
    const size_t end = std::min(pixels, begin + step);
    try {
      helpers.emplace_back([&r, begin, end] { clearPixels(r, begin, end); });
    } catch (const std::system_error &) {
      clearPixels(r, begin, end); // no thread to be had: clear it here
    }
  }
  clearPixels(r, 0, std::min(pixels, step));
  for (std::thread &t : helpers)
    t.join();
}

// The publication slot, or null. Made when create is set.
RenderFilter **publicationSlot(bool create) {
  const LWGlobalPool *pool = hostServices().renderMemory;
  if (!pool)
    return nullptr;
  void *chunk = pool->find ? pool->find(kPixelDataChunk) : nullptr;
  if (!chunk && create && pool->create)
    chunk = pool->create(kPixelDataChunk, int(sizeof(void *)));
  if (!chunk ||
      !isAligned(chunk, std::atomic_ref<RenderFilter *>::required_alignment))
    return nullptr;
  return static_cast<RenderFilter **>(chunk);
}

// Making and clearing the record run alone under the lock and count
// themselves in stInfoChanges (odd while one runs). A lookup, which render
// threads make for every spot, first runs without writing anything shared
// and stands only if no change ran meanwhile; otherwise it is made again
// under the lock.
class StInfoChange {
public:
  StInfoChange() : lock_(stInfoLock) { mark(); }
  ~StInfoChange() { mark(); }

private:
  static void mark() { stInfoChanges.fetch_add(1, std::memory_order_acq_rel); }
  std::unique_lock<std::shared_mutex> lock_;
};

void *findWithoutLock(const LWGlobalPool &pool) {
  const uint64_t before = stInfoChanges.load(std::memory_order_acquire);
  if (before % 2 != 0)
    return nullptr;
  void *found = pool.find(kStInfoChunk);
  std::atomic_thread_fence(std::memory_order_acquire);
  return stInfoChanges.load(std::memory_order_relaxed) == before ? found
                                                                 : nullptr;
}

// The record as getStInfo finds or makes it, asking the pool by name.
StInfo *lookUpStInfo(const LWGlobalPool &pool, bool create,
                     const LWSceneInfo *scene) {
  if (void *found = findWithoutLock(pool))
    return static_cast<StInfo *>(found);
  {
    std::shared_lock lock(stInfoLock);
    if (void *found = pool.find(kStInfoChunk))
      return static_cast<StInfo *>(found);
  }
  if (!create || !scene)
    return nullptr;
  StInfoChange change;
  if (void *found = pool.find(kStInfoChunk)) // made in the meantime
    return static_cast<StInfo *>(found);
  return createStInfo(pool, *scene);
}

} // namespace

uint64_t recordGeneration() {
  return stInfoChanges.load(std::memory_order_acquire);
}

StInfo *getStInfo(bool create) {
  const HostServices &host = hostServices();
  const LWGlobalPool *pool = host.renderMemory;
  if (!pool || !pool->find)
    return nullptr;
  // Asked for at every pixel: each thread keeps the record it found while
  // neither the pool nor the record changed.
  struct Kept {
    KeptChunk chunk;
    uint64_t changes = 0;
  };
  Kept &kept = threadInstance<Kept>();
  const uint64_t generation = poolGeneration(host);
  const uint64_t changes = stInfoChanges.load(std::memory_order_acquire);
  if (changes % 2 == 0 && kept.changes == changes)
    if (void *found = kept.chunk.find(pool, generation))
      return static_cast<StInfo *>(found);
  StInfo *found = lookUpStInfo(*pool, create, host.sceneInfo);
  if (found && changes % 2 == 0)
    kept = {{pool, generation, found}, changes};
  return found;
}

void clearStInfo() {
  StInfo *r = getStInfo(true);
  if (!r)
    return;
  StInfoChange change;
  clearBuffers(*r);
}

// The slot is read on render threads while a filter's init or destroy may
// write it, so it is accessed atomically.
void publishRenderFilter(RenderFilter *filter) {
  if (RenderFilter **slot = publicationSlot(true))
    std::atomic_ref<RenderFilter *>(*slot).store(filter);
}

RenderFilter *publishedRenderFilter() {
  RenderFilter **slot = publicationSlot(false);
  return slot ? std::atomic_ref<RenderFilter *>(*slot).load() : nullptr;
}

void unpublishRenderFilter(RenderFilter *filter) {
  if (RenderFilter **slot = publicationSlot(false))
    std::atomic_ref<RenderFilter *>(*slot).compare_exchange_strong(filter,
                                                                   nullptr);
}

uint32_t currentThreadId() {
  // A thread's id never changes; asking the kernel once per thread keeps a
  // system call off the per-pixel path.
  thread_local const uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
  return id;
}

namespace {

// Formats "%s %08x" into buf (kMaxChunkName bytes); false when it does not
// fit. Done by hand: this runs for every pixel and every traced spot.
bool formatThreadChunkName(char *buf, const char *baseName, uint32_t threadId) {
  const size_t base = std::strlen(baseName);
  if (base + 1 + 8 + 1 > kMaxChunkName)
    return false;
  std::memcpy(buf, baseName, base);
  buf[base] = ' ';
  for (int i = 0; i < 8; ++i)
    buf[base + 1 + i] = "0123456789abcdef"[(threadId >> (28 - 4 * i)) & 0xF];
  buf[base + 9] = '\0';
  return true;
}

// The thread's chunk for a base name: its name, made once per thread and
// base name (callers pass the same few constants for every pixel, so a
// constant's address stands for its text), and the chunk last found under
// it.
struct ThreadChunk {
  const char *base = nullptr;
  char name[kMaxChunkName] = {};
  KeptChunk kept;
};

// The calling thread's entry for a base name; null when the name does not
// fit.
ThreadChunk *threadChunkEntry(const char *baseName) {
  constexpr size_t kCached = 4;
  struct Entries {
    ThreadChunk entries[kCached];
    size_t next = 0;
  };
  Entries &t = threadInstance<Entries>();
  for (ThreadChunk &e : t.entries)
    if (e.base == baseName)
      return &e;
  ThreadChunk &e = t.entries[t.next];
  t.next = (t.next + 1) % kCached;
  e.base = nullptr;
  e.kept = {};
  if (!formatThreadChunkName(e.name, baseName, currentThreadId()))
    return nullptr;
  e.base = baseName;
  return &e;
}

} // namespace

std::string threadChunkName(const char *baseName, uint32_t threadId) {
  char buf[kMaxChunkName];
  if (!formatThreadChunkName(buf, baseName ? baseName : "", threadId))
    return {};
  return buf;
}

void *threadChunk(const char *baseName, int size) {
  const HostServices &host = hostServices();
  const LWGlobalPool *pool = host.renderMemory;
  if (!pool || !pool->find || !baseName || size <= 0)
    return nullptr;
  const uint64_t generation = poolGeneration(host);
  ThreadChunk *entry = threadChunkEntry(baseName);
  if (!entry)
    return nullptr;
  if (void *kept = entry->kept.find(pool, generation))
    return kept;
  void *chunk = pool->find(entry->name);
  if (!chunk && pool->create) {
    chunk = pool->create(entry->name, size);
    if (chunk)
      std::memset(chunk, 0, size_t(size));
  }
  if (chunk)
    entry->kept = {pool, generation, chunk};
  return chunk;
}

} // namespace umbrafold
