// Instance, item and render callbacks of the area-shadow shader server.
#include "shader/shader_instance.h"

#include <algorithm>
#include <cstring>

#include "module/handler_callbacks.h"
#include "module/host_services.h"
#include "module/render_memory.h"
#include "params/param_services.h"
#include "params/plugin_data.h"
#include "shader/shader_apply_defaults.h"
#include "shadow/item_param_cache.h"
#include "shadow/light_evaluation.h"

namespace umbrafold {

namespace {

constexpr char kServerName[] = "Mav_Umbrafold:Shader";
constexpr char kDescription[] = "Mav's Penumbrix version 0.34";
constexpr char kBoostChannel[] = "shadow_boost";
constexpr unsigned int kShaderFlags = LWSHF_COLOR | LWSHF_RAYTRACE;
// The host's texture type of a percentage.
constexpr int kPercentTexture = 2;
// Image options under which a surface reflects or refracts an image.
constexpr int kImageOptionA = 2;
constexpr int kImageOptionB = 3;

// Does no null check, so callers test inst first.
ShaderInstance &shaderOf(LWInstance inst) {
  return *static_cast<ShaderInstance *>(inst);
}

// Runs fn on the settings table of one instance, built for this call.
template <typename Fn> void withSettingsTable(ShaderInstance &shader, Fn fn) {
  // The table wants the address of a PersistentValue pointer, so this local provides one. It dies
  // with the call, hence fn must not keep the table. Without a boost the entry's data pointer is
  // null.
  PersistentValue *boost = shader.shadowBoost.get();
  const PluginDataParam table[] = {
      {"shadow", PVPR, boost ? &boost : nullptr, 1, nullptr, nullptr},
      {"link_tr", PINT, &shader.link_tr, 1, nullptr, nullptr},
      {"trace_f", PINT, &shader.trace_f, 1, nullptr, nullptr},
      {"tr_type", PINT, &shader.tr_type, 1, nullptr, nullptr},
      {"tr_id", PINT, &shader.tr_id, 1, nullptr, nullptr},
      {nullptr, 0, nullptr, 0, nullptr, nullptr}};
  fn(table);
}

void announceImage(const LWSurfaceFuncs &surfaces, LWSurfaceID surface,
                   const char *options, const char *image) {
  // A missing getInt counts as option 0, which matches neither image option, so nothing is
  // announced.
  const int option = surfaces.getInt ? surfaces.getInt(surface, options) : 0;
  if (option != kImageOptionA && option != kImageOptionB)
    return;
  LWImageID img = surfaces.getImg ? surfaces.getImg(surface, image) : nullptr;
  const LWImageList *images = hostServices().imageList;
  if (img && images && images->needAA)
    images->needAA(img);
}

// The channel group comes first because the boost parameter is created inside it. Ownership passes
// to the host as a raw pointer, which destroy later takes back.
LWInstance create(void *, void *context, LWError *) {
  auto shader = std::make_unique<ShaderInstance>();
  shader->surface = static_cast<LWSurfaceID>(context);
  LWChanGroupID group = createInstanceChannelGroup(kServerName, context);
  shader->shadowBoost =
      std::make_unique<Vparam>(kBoostChannel, LWVP_PERCENT, kPercentTexture,
                               group, kServerName, context);
  // Gives the parameter a definite value of 100 % before the utility's defaults may replace it.
  setShadowBoost(*shader, 1.0);
  const ShaderApplyDefaults &defaults = shaderApplyDefaults();
  // Only instances created while the utility is applying take its values; a shader added by hand
  // keeps a boost of 1.0 and link_tr 1.
  if (defaults.applying.load()) {
    setShadowBoost(*shader, defaults.shadowBoost.load());
    shader->link_tr = defaults.linkToTransparency.load();
  }
  return shader.release();
}

void destroy(LWInstance inst) {
  auto *shader = static_cast<ShaderInstance *>(inst);
  // The group must be read before the delete, which frees the parameter that holds it. It is
  // destroyed last, so the parameter never outlives its group.
  LWChanGroupID group =
      shader && shader->shadowBoost ? shader->shadowBoost->group : nullptr;
  delete shader;
  destroyInstanceChannelGroup(group);
}

// The target keeps its own surface, parameter and channel group; only the boost's contents are
// copied across. A null or identical pair is left alone and reports no error.
LWError copy(LWInstance toInst, LWInstance fromInst) {
  if (!toInst || !fromInst || toInst == fromInst)
    return nullptr;
  ShaderInstance &to = shaderOf(toInst);
  const ShaderInstance &from = shaderOf(fromInst);
  const LWVParmFuncs *funcs = paramServices().vparm;
  if (funcs && funcs->copy && to.shadowBoost && from.shadowBoost &&
      to.shadowBoost->parm && from.shadowBoost->parm)
    funcs->copy(to.shadowBoost->parm, from.shadowBoost->parm);
  to.link_tr = from.link_tr;
  to.trace_f = from.trace_f;
  to.tr_type = from.tr_type;
  to.tr_id = from.tr_id;
  std::memcpy(to.description, from.description, sizeof to.description);
  return nullptr;
}

LWError load(LWInstance inst, const LWLoadState *state) {
  if (!inst || !state)
    return nullptr;
  ShaderInstance &shader = shaderOf(inst);
  withSettingsTable(shader, [state](const PluginDataParam *table) {
    readHandlerData(state, ShaderInstance::kVersion, table);
  });
  // The loaded number may be anything, and reportTracedHit uses the group as an array index.
  shader.tr_id = clampSolidGroup(shader.tr_id);
  return nullptr;
}

LWError save(LWInstance inst, const LWSaveState *state) {
  if (!inst || !state)
    return nullptr;
  withSettingsTable(shaderOf(inst), [state](const PluginDataParam *table) {
    writeHandlerData(state, ShaderInstance::kVersion, table);
  });
  return nullptr;
}

// The text lives in the instance, so the returned pointer is good until destroy. The assertion
// proves that it fits the 128 bytes with its terminating zero.
const char *descln(LWInstance inst) {
  if (!inst)
    return kDescription;
  char *buffer = shaderOf(inst).description;
  static_assert(sizeof kDescription <= sizeof(ShaderInstance::description));
  std::memcpy(buffer, kDescription, sizeof kDescription);
  return buffer;
}

const LWItemID *useItems(LWInstance) { return nullptr; }
void changeID(LWInstance, const LWItemID *) {}

// The light images are prepared even without an instance, since they do not belong to any one
// surface.
LWError init(LWInstance inst, int) {
  prepareLightImages();
  if (inst)
    prepareSurfaceImages(shaderOf(inst).surface);
  return nullptr;
}

void cleanup(LWInstance inst) {
  if (inst && shaderOf(inst).shadowBoost)
    shaderOf(inst).shadowBoost->cleanup();
}

// The time, item parameters and pixel record are shared by the module, so they are refreshed even
// for a null inst, and again for each instance the host calls. The time is set first; strengthAt
// later evaluates the boost at the current render time.
LWError newTime(LWInstance inst, LWFrame frame, LWTime time) {
  setCurrentRenderTime(time);
  refreshItemParams(time, frame);
  clearStInfo();
  if (inst && shaderOf(inst).shadowBoost)
    shaderOf(inst).shadowBoost->newTime(time, frame);
  return nullptr;
}

unsigned int flags(LWInstance) { return kShaderFlags; }

} // namespace

// For example, -1 becomes 0 and 40 becomes 31. A result of -1 for "no group" therefore comes from
// refractionGroup, never from here.
int clampSolidGroup(int group) {
  return std::clamp(group, 0, ShaderInstance::kGroupCount - 1);
}

// Does nothing when the host's service or the parameter is absent; evaluateShadowBoost then
// answers 1.0 whatever fraction was asked for.
void setShadowBoost(ShaderInstance &shader, double fraction) {
  const LWVParmFuncs *funcs = paramServices().vparm;
  if (!funcs || !funcs->setVal || !shader.shadowBoost ||
      !shader.shadowBoost->parm)
    return;
  double value[3] = {fraction, fraction, fraction};
  funcs->setVal(shader.shadowBoost->parm, value);
}

// Only the first of the three components is used. When link_tr is set, strengthAt scales the
// result by one minus the mean transmission: a boost of 0.8 at transmission 0.25 gives a strength
// of 0.6.
double evaluateShadowBoost(const ShaderInstance &shader, LWTime time,
                           LWMicropol *mp) {
  const LWVParmFuncs *funcs = paramServices().vparm;
  if (!funcs || !funcs->getVal || !shader.shadowBoost ||
      !shader.shadowBoost->parm)
    return 1.0;
  double result[3] = {0.0, 0.0, 0.0};
  funcs->getVal(shader.shadowBoost->parm, time, mp, result);
  return result[0];
}

void prepareSurfaceImages(LWSurfaceID surface) {
  const LWSurfaceFuncs *surfaces = hostServices().surfaceFuncs;
  if (!surfaces)
    return;
  announceImage(*surfaces, surface, "ReflectionOptions", "ReflectionImage");
  announceImage(*surfaces, surface, "RefractionOptions", "RefractionImage");
}

// The initialisers are positional, so a callback must keep its place in the list.
const HandlerCallbacks &shaderCallbacks() {
  static const HandlerCallbacks callbacks = {
      create,   destroy,  copy, load,    save,    descln,
      useItems, changeID, init, cleanup, newTime, flags};
  return callbacks;
}

} // namespace umbrafold
