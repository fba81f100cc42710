// The "Global Render Memory" pool: named, zero-filled chunks that modules
// share between servers and render threads.
//
// Every operation is thread-safe. A chunk keeps its address until the pool is
// reset or destroyed; modules never free chunks. Render threads look chunks
// up by name for every spot and pixel, so each thread remembers what it
// found while the pool's generation (new at every create and reset) holds,
// and repeated lookups share nothing between threads. Names are unique:
// creating a chunk under a name that already exists gives null and leaves the
// existing chunk alone, so no caller ever receives a chunk of another size than
// it asked for.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace umbrafold::host {

class RenderMemoryPool {
public:
  RenderMemoryPool();
  ~RenderMemoryPool();
  RenderMemoryPool(const RenderMemoryPool &) = delete;
  RenderMemoryPool &operator=(const RenderMemoryPool &) = delete;

  // A new zero-filled chunk of size bytes, aligned for any scalar type. Null
  // for a negative size, a name in use, or when memory runs out. A size of 0
  // gives a distinct chunk too.
  void *create(std::string_view name, int size);
  // The chunk of that name, or null.
  void *find(std::string_view name) const;

  // Inspection, in creation order: the first chunk, the one after chunk
  // (null at the end or for an unknown chunk), a chunk's name and size.
  void *first() const;
  void *next(const void *chunk) const;
  // The name stays valid as long as the chunk; null for an unknown chunk.
  const char *name(const void *chunk) const;
  // -1 for an unknown chunk.
  int size(const void *chunk) const;
  std::size_t count() const;

  // Frees every chunk; their addresses become invalid.
  void reset();

  // New at every create and reset, and unique in the process: while it
  // holds, every find answers as it did.
  std::uint64_t generation() const {
    return generation_.load(std::memory_order_acquire);
  }

private:
  struct Chunk;

  // Index of chunk in chunks_, or -1; a linear search, for inspection only.
  // Caller holds the lock.
  std::ptrdiff_t indexOf(const void *chunk) const;

  void *findLocked(std::string_view name) const;

  mutable std::shared_mutex mutex_;
  std::atomic<std::uint64_t> generation_;
  std::vector<std::unique_ptr<Chunk>> chunks_;
  // Chunks are looked up by name for every pixel: hashed, and without
  // making a string of the name asked for.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>>
      byName_;
};

} // namespace umbrafold::host
