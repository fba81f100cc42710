/*
 * Ties the NoiseReduction filter's instance to the host's handler callbacks. The host keeps an
 * instance as an untyped pointer, which self() turns back into the filter. Saving and loading both
 * build a SettingsTable over the instance's own fields, so they share one list of names and types.
 * noiseReductionCallbacks() gathers the functions into the table that is handed out.
 */
#include "denoise/noise_reduction_filter.h"

#include <cstring>

#include "module/handler_callbacks.h"
#include "module/host_services.h"
#include "params/plugin_data.h"

namespace umbrafold {

namespace {

constexpr unsigned int kFilterFlags = 0x8000002F;
constexpr char kDescription[] = "Mav_Umbrafold:NoiseReduction";

NoiseReductionFilter &self(LWInstance inst) {
  return *static_cast<NoiseReductionFilter *>(inst);
}

// The stored settings; built anew for each save and load.
struct SettingsTable {
  // Three settings and a closing entry with a null name. The entries point into the instance, so a
  // load writes straight into its fields and the table must not outlive it.
  PluginDataParam entries[4];
  explicit SettingsTable(NoiseReductionFilter &f)
      : entries{{"fpix", PINT, &f.fpix, 1, nullptr, nullptr},
                {"norm_err", PDBL, &f.norm_err, 1, nullptr, nullptr},
                {"dist_err", PDBL, &f.dist_err, 1, nullptr, nullptr},
                {nullptr, 0, nullptr, 0, nullptr, nullptr}} {}
};

} // namespace

LWInstance noiseReductionCreate(void *, void *, LWError *) {
  return new NoiseReductionFilter;
}

void noiseReductionDestroy(LWInstance inst) {
  delete static_cast<NoiseReductionFilter *>(inst);
}

LWError noiseReductionCopy(LWInstance to, LWInstance from) {
  self(to) = self(from);
  return nullptr;
}

LWError noiseReductionSave(LWInstance inst, const LWSaveState *save) {
  SettingsTable table(self(inst));
  writeHandlerData(save, NoiseReductionFilter::kVersion, table.entries);
  return nullptr;
}

LWError noiseReductionLoad(LWInstance inst, const LWLoadState *load) {
  SettingsTable table(self(inst));
  readHandlerData(load, NoiseReductionFilter::kVersion, table.entries);
  return nullptr;
}

const char *noiseReductionDescln(LWInstance inst) {
  NoiseReductionFilter &f = self(inst);
  // Copies at most 127 characters: the buffer's last byte stays zero from its initialiser, so the
  // text is terminated. The returned pointer lasts as long as the instance.
  std::strncpy(f.description, kDescription, sizeof f.description - 1);
  return f.description;
}

// Null stands for no items used, which leaves noiseReductionChangeID() nothing to renumber.
const LWItemID *noiseReductionUseItems(LWInstance) { return nullptr; }

void noiseReductionChangeID(LWInstance, const LWItemID *) {}

LWError noiseReductionInit(LWInstance, int) { return nullptr; }

void noiseReductionCleanup(LWInstance) {}

// The filter only reads what the shader and the Render filter recorded, so
// unlike them it leaves the item parameter cache alone.
LWError noiseReductionNewTime(LWInstance, LWFrame, LWTime time) {
  setCurrentRenderTime(time);
  return nullptr;
}

unsigned int noiseReductionFlags(LWInstance) { return kFilterFlags; }

const HandlerCallbacks &noiseReductionCallbacks() {
  static const HandlerCallbacks callbacks = {
      noiseReductionCreate,   noiseReductionDestroy,  noiseReductionCopy,
      noiseReductionLoad,     noiseReductionSave,     noiseReductionDescln,
      noiseReductionUseItems, noiseReductionChangeID, noiseReductionInit,
      noiseReductionCleanup,  noiseReductionNewTime,  noiseReductionFlags};
  return callbacks;
}

} // namespace umbrafold
