/*
 * Looks up four host function tables and keeps them in one process-wide state. The lookup runs
 * under a lock, while later readers pass on an atomic flag alone. The texture table has a second
 * path that asks again while its pointer is null.
 */
#include "params/param_services.h"

#include <atomic>
#include <mutex>

#include "module/host_services.h"

namespace umbrafold {

namespace {

// Render threads read the pointers while an editing call may still be the
// first to acquire them, so each is an atomic of its own.
struct AcquiredServices {
  std::mutex lock; // serialises acquiring
  std::atomic<bool> acquired{false};
  std::atomic<LWVParmFuncs *> vparm{nullptr};
  std::atomic<LWEnvelopeFuncs *> envelope{nullptr};
  std::atomic<LWTextureFuncs *> texture{nullptr};
  std::atomic<LWChannelInfo *> channel{nullptr};
};

AcquiredServices &state() {
  static AcquiredServices services;
  return services;
}

template <typename T> T *lookUp(GlobalFunc *global, const char *name) {
  return static_cast<T *>(global(name, GFUSE_TRANSIENT));
}

void acquireOnce() {
  AcquiredServices &s = state();
  // This acquire load pairs with the release store at the end, so a thread that sees the flag set
  // also sees the four pointers.
  if (s.acquired.load(std::memory_order_acquire))
    return;
  std::lock_guard<std::mutex> guard(s.lock);
  GlobalFunc *global = hostServices().global;
  // The flag is checked again because another thread may have finished while this one waited.
  // Without a global function the flag stays unset, so a later call tries again.
  if (s.acquired.load(std::memory_order_relaxed) || !global)
    return;
  s.vparm.store(lookUp<LWVParmFuncs>(global, LWVPARMFUNCS_GLOBAL));
  s.envelope.store(lookUp<LWEnvelopeFuncs>(global, LWENVELOPEFUNCS_GLOBAL));
  s.texture.store(lookUp<LWTextureFuncs>(global, LWTEXTUREFUNCS_GLOBAL));
  s.channel.store(lookUp<LWChannelInfo>(global, LWCHANNELINFO_GLOBAL));
  s.acquired.store(true, std::memory_order_release);
}

} // namespace

ParamServices paramServices() {
  acquireOnce();
  const AcquiredServices &s = state();
  return ParamServices{s.vparm.load(), s.envelope.load(), s.texture.load(),
                       s.channel.load()};
}

LWTextureFuncs *textureFunctions() {
  acquireOnce();
  AcquiredServices &s = state();
  if (LWTextureFuncs *texture = s.texture.load())
    return texture;
  // acquireOnce has already let go of this lock; the mutex is not recursive, so it must not be
  // held across that call.
  std::lock_guard<std::mutex> guard(s.lock);
  GlobalFunc *global = hostServices().global;
  if (!global)
    return nullptr;
  LWTextureFuncs *texture =
      lookUp<LWTextureFuncs>(global, LWTEXTUREFUNCS_GLOBAL);
  s.texture.store(texture);
  return texture;
}

void resetParamServices() {
  AcquiredServices &s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.vparm.store(nullptr);
  s.envelope.store(nullptr);
  s.texture.store(nullptr);
  s.channel.store(nullptr);
  s.acquired.store(false, std::memory_order_release);
}

} // namespace umbrafold
