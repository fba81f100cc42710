// Callbacks of the area-shadow shader server. The shader's settings and its
// evaluation arrive with the shader itself; until then an instance only
// remembers its surface.
#include "module/handler_callbacks.h"

namespace umbrafold {

namespace {

constexpr unsigned int shaderFlags = LWSHF_COLOR | LWSHF_RAYTRACE;
constexpr char description[] = "Mav's Penumbrix version 0.34";

// Keeps the context pointer only; it is never followed here, and destroy frees this wrapper, not
// the surface.
struct PendingShader {
  void *surface;
};

LWInstance create(void *, void *context, LWError *) {
  return new PendingShader{context};
}
void destroy(LWInstance inst) { delete static_cast<PendingShader *>(inst); }
LWError copy(LWInstance, LWInstance) { return nullptr; }
LWError load(LWInstance, const LWLoadState *) { return nullptr; }
LWError save(LWInstance, const LWSaveState *) { return nullptr; }
const char *descln(LWInstance) { return description; }
const LWItemID *useItems(LWInstance) { return nullptr; }
void changeID(LWInstance, const LWItemID *) {}
LWError init(LWInstance, int) { return nullptr; }
void cleanup(LWInstance) {}
LWError newTime(LWInstance, LWFrame, LWTime) { return nullptr; }
unsigned int flags(LWInstance) { return shaderFlags; }

} // namespace

// Entries are matched by position, so their order must follow the members of HandlerCallbacks. The
// table is static because callers receive a reference to it.
const HandlerCallbacks &shaderCallbacks() {
  static const HandlerCallbacks callbacks = {
      create, destroy, copy,    load,    save,     descln,
      useItems, changeID, init, cleanup, newTime, flags};
  return callbacks;
}

// Leaves the shaded spot exactly as the host passed it in.
void shaderEvaluate(LWInstance, LWShaderAccess *) {}

// A null interface is accepted and still answers AFUNC_OK. Otherwise all three members are set to
// null, so no stale pointer reaches the host.
int buildShaderInterface(LWInterface *local) {
  if (local) {
    local->panel = nullptr;
    local->options = nullptr;
    local->command = nullptr;
  }
  return AFUNC_OK;
}

} // namespace umbrafold
