#include "host/memory/render_memory_pool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>

namespace umbrafold::host {

struct RenderMemoryPool::Chunk {
  std::string name;
  int size = 0;
  std::unique_ptr<std::max_align_t[]> data;
};

namespace {

// Generations are unique in the process, so that a thread's remembered
// lookups can never be taken for those of another pool.
std::atomic<std::uint64_t> lastGeneration{0};

std::uint64_t newGeneration() { return ++lastGeneration; }

struct Hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>{}(name);
  }
};

// What the calling thread found in the pool of that generation. A module
// looks up the same few chunks for every pixel (the record, its thread's
// flags): the latest few are compared by name before any hashing.
struct RememberedLookups {
  static constexpr std::size_t kRecent = 4;
  struct Recent {
    std::string name;
    void *chunk = nullptr;
  };

  std::uint64_t generation = 0;
  std::unordered_map<std::string, void *, Hash, std::equal_to<>> found;
  std::array<Recent, kRecent> recent;
  std::size_t recentCount = 0, nextRecent = 0;

  void reset(std::uint64_t g) {
    found.clear();
    recentCount = nextRecent = 0;
    generation = g;
  }
  const Recent *findRecent(std::string_view name) const {
    for (std::size_t i = 0; i < recentCount; ++i)
      if (recent[i].name == name)
        return &recent[i];
    return nullptr;
  }
  void addRecent(std::string_view name, void *chunk) {
    Recent &r = recent[nextRecent];
    r.name.assign(name);
    r.chunk = chunk;
    nextRecent = (nextRecent + 1) % kRecent;
    recentCount = std::min(recentCount + 1, kRecent);
  }
};

thread_local RememberedLookups remembered;

} // namespace

RenderMemoryPool::RenderMemoryPool() : generation_(newGeneration()) {}
RenderMemoryPool::~RenderMemoryPool() = default;

void *RenderMemoryPool::create(std::string_view name, int size) {
  if (size < 0)
    return nullptr;
  // At least one element, so that every chunk has an address of its own.
  std::size_t units = std::max<std::size_t>(
      1, (static_cast<std::size_t>(size) + sizeof(std::max_align_t) - 1) /
             sizeof(std::max_align_t));
  try {
    auto chunk = std::make_unique<Chunk>();
    chunk->name = std::string(name);
    chunk->size = size;
    chunk->data.reset(new std::max_align_t[units]);
    // Zeroed by hand: value-initialisation would leave padding undefined.
    std::memset(chunk->data.get(), 0, units * sizeof(std::max_align_t));
    void *address = chunk->data.get();

    std::unique_lock lock(mutex_);
    if (byName_.contains(chunk->name))
      return nullptr;
    if (chunks_.size() == chunks_.capacity())
      chunks_.reserve(chunks_.empty() ? 16 : 2 * chunks_.size());
    byName_.emplace(chunk->name, chunks_.size());
    chunks_.push_back(std::move(chunk)); // cannot throw: room was reserved
    generation_.store(newGeneration(), std::memory_order_release);
    return address;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

void *RenderMemoryPool::find(std::string_view name) const {
  const std::uint64_t generation = generation_.load(std::memory_order_acquire);
  if (remembered.generation != generation)
    remembered.reset(generation);
  if (const auto *recent = remembered.findRecent(name))
    return recent->chunk;
  auto known = remembered.found.find(name);
  if (known != remembered.found.end()) {
    remembered.addRecent(name, known->second);
    return known->second;
  }
  void *chunk = findLocked(name);
  // Remembered only when no create or reset came in between.
  if (generation_.load(std::memory_order_acquire) == generation)
    remembered.found.emplace(std::string(name), chunk);
  return chunk;
}

void *RenderMemoryPool::findLocked(std::string_view name) const {
  std::shared_lock lock(mutex_);
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : chunks_[it->second]->data.get();
}

std::ptrdiff_t RenderMemoryPool::indexOf(const void *chunk) const {
  for (std::size_t i = 0; i < chunks_.size(); ++i)
    if (chunks_[i]->data.get() == chunk)
      return static_cast<std::ptrdiff_t>(i);
  return -1;
}

void *RenderMemoryPool::first() const {
  std::shared_lock lock(mutex_);
  return chunks_.empty() ? nullptr : chunks_.front()->data.get();
}

void *RenderMemoryPool::next(const void *chunk) const {
  std::shared_lock lock(mutex_);
  std::ptrdiff_t i = indexOf(chunk);
  if (i < 0 || static_cast<std::size_t>(i) + 1 >= chunks_.size())
    return nullptr;
  return chunks_[i + 1]->data.get();
}

const char *RenderMemoryPool::name(const void *chunk) const {
  std::shared_lock lock(mutex_);
  std::ptrdiff_t i = indexOf(chunk);
  return i < 0 ? nullptr : chunks_[i]->name.c_str();
}

int RenderMemoryPool::size(const void *chunk) const {
  std::shared_lock lock(mutex_);
  std::ptrdiff_t i = indexOf(chunk);
  return i < 0 ? -1 : chunks_[i]->size;
}

std::size_t RenderMemoryPool::count() const {
  std::shared_lock lock(mutex_);
  return chunks_.size();
}

void RenderMemoryPool::reset() {
  std::unique_lock lock(mutex_);
  byName_.clear();
  chunks_.clear();
  generation_.store(newGeneration(), std::memory_order_release);
}

} // namespace umbrafold::host
