// A stand-in for the host's render memory pool: named zero-filled chunks,
// safe to use from several threads, with a switch to make one name fail.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "hostapi/services.h"

namespace umbrafold::testing {

class FakePool {
public:
  FakePool() { instance() = this; }
  ~FakePool() { instance() = nullptr; }

  LWGlobalPool *api() { return &api_; }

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
  static LWMemChunk find(const char *name) {
    FakePool &p = *instance();
    std::lock_guard<std::mutex> lock(p.mutex_);
    auto it = p.chunks_.find(name);
    return it == p.chunks_.end() ? nullptr : it->second.bytes.get();
  }
  static LWMemChunk create(const char *name, int size) {
    FakePool &p = *instance();
    std::lock_guard<std::mutex> lock(p.mutex_);
    if (name == p.failName_ || size <= 0)
      return nullptr;
    ++p.created_[name];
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
  LWGlobalPool api_{nullptr,         nullptr,         nullptr,
                    &FakePool::size, &FakePool::find, &FakePool::create};
};

} // namespace umbrafold::testing
