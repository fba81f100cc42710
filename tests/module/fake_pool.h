// A stand-in for the host's render memory pool: named zero-filled chunks,
// safe to use from several threads, with a switch to make one name fail,
// a count of the lookups by name, and the pool's generation.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "hostapi/render_memory_generation.h"
#include "hostapi/services.h"

namespace umbrafold::testing {

class FakePool {
public:
  FakePool() { instance() = this; }
  ~FakePool() { instance() = nullptr; }

  LWGlobalPool *api() { return &api_; }
  // What the host offers as "Umbrafold Render Memory Generation".
  static UmbrafoldRenderMemoryGeneration *generationApi() {
    static UmbrafoldRenderMemoryGeneration api{&FakePool::generation};
    return &api;
  }

  // Frees every chunk, as a host does between renders.
  void reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    chunks_.clear();
    generation_ = nextGeneration();
  }
  int finds() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finds_;
  }

  // Chunks of this name cannot be created while it is set.
  void failCreating(std::string name) {
    std::lock_guard<std::mutex> lock(mutex_);
    failName_ = std::move(name);
  }
  bool has(const std::string &name) {
    std::lock_guard<std::mutex> lock(mutex_);
    return chunks_.count(name) != 0;
  }
  int sizeOf(const std::string &name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = chunks_.find(name);
    return it == chunks_.end() ? -1 : it->second.size;
  }
  int creations(const std::string &name) {
    std::lock_guard<std::mutex> lock(mutex_);
    return created_[name];
  }

private:
  struct Chunk {
    std::unique_ptr<unsigned char[]> bytes;
    int size;
  };

  static FakePool *&instance() {
    static FakePool *pool = nullptr;
    return pool;
  }
  // Unique in the process, as the host's are.
  static unsigned long long nextGeneration() {
    static std::atomic<unsigned long long> last{0};
    return ++last;
  }
  static unsigned long long generation() {
    FakePool *p = instance();
    if (!p)
      return 0;
    std::lock_guard<std::mutex> lock(p->mutex_);
    return p->generation_;
  }
  static LWMemChunk find(const char *name) {
    FakePool &p = *instance();
    std::lock_guard<std::mutex> lock(p.mutex_);
    ++p.finds_;
    auto it = p.chunks_.find(name);
    return it == p.chunks_.end() ? nullptr : it->second.bytes.get();
  }
  static LWMemChunk create(const char *name, int size) {
    FakePool &p = *instance();
    std::lock_guard<std::mutex> lock(p.mutex_);
    if (name == p.failName_ || size <= 0)
      return nullptr;
    ++p.created_[name];
    p.generation_ = nextGeneration();
    Chunk &c = p.chunks_[name];
    c.bytes.reset(new unsigned char[size]());
    c.size = size;
    return c.bytes.get();
  }
  static int size(LWMemChunk chunk) {
    FakePool &p = *instance();
    std::lock_guard<std::mutex> lock(p.mutex_);
    for (auto &[name, c] : p.chunks_)
      if (c.bytes.get() == chunk)
        return c.size;
    return 0;
  }

  std::mutex mutex_;
  std::map<std::string, Chunk> chunks_;
  std::map<std::string, int> created_;
  std::string failName_;
  int finds_ = 0;
  unsigned long long generation_ = nextGeneration();
  LWGlobalPool api_{nullptr,         nullptr,         nullptr,
                    &FakePool::size, &FakePool::find, &FakePool::create};
};

} // namespace umbrafold::testing
