// Callbacks of the Render filter server.
#include "module/handler_callbacks.h"

namespace umbrafold {

namespace {

constexpr unsigned int filterFlags = 0x8000002F;
constexpr char description[] = "Mav_Umbrafold:Render";

// Holds no data, yet new gives each instance its own non-null address; destroy must delete it as
// this same type.
struct PendingFilter {};

LWInstance create(void *, void *, LWError *) { return new PendingFilter; }
void destroy(LWInstance inst) { delete static_cast<PendingFilter *>(inst); }
LWError copy(LWInstance, LWInstance) { return nullptr; }
LWError load(LWInstance, const LWLoadState *) { return nullptr; }
LWError save(LWInstance, const LWSaveState *) { return nullptr; }
const char *descln(LWInstance) { return description; }
const LWItemID *useItems(LWInstance) { return nullptr; }
void changeID(LWInstance, const LWItemID *) {}
LWError init(LWInstance, int) { return nullptr; }
void cleanup(LWInstance) {}
LWError newTime(LWInstance, LWFrame, LWTime) { return nullptr; }
unsigned int flags(LWInstance) { return filterFlags; }

} // namespace

const HandlerCallbacks &renderFilterCallbacks() {
  // Filled by position, so the order must follow the members of HandlerCallbacks: load comes
  // before save. Being static, the table is built once, on the first call, and the returned
  // reference stays good after the call.
  static const HandlerCallbacks callbacks = {
      create, destroy, copy,    load,    save,     descln,
      useItems, changeID, init, cleanup, newTime, flags};
  return callbacks;
}

void renderFilterProcess(LWInstance, const LWPixelAccess *) {}

// Reports success without opening anything.
int runRenderFilterPanel(LWInterface *) { return AFUNC_OK; }

} // namespace umbrafold
