#include "render/render_filter.h"

#include <cstring>

#include "module/handler_callbacks.h"
#include "module/render_memory.h"
#include "params/plugin_data.h"

namespace umbrafold {

namespace {

RenderFilter &self(LWInstance inst) {
  return *static_cast<RenderFilter *>(inst);
}

void saveList(const LWSaveState *save, void *list) {
  writeLightSettings(save, *static_cast<LightSettingsList *>(list));
}
void loadList(const LWLoadState *load, void *list) {
  readLightSettings(load, *static_cast<LightSettingsList *>(list));
}

// The stored settings; built anew for each save and load. "adaptive" is
// written only when on, so that scenes without it keep their stored bytes.
enum class Use { Save, Load };
struct SettingsTable {
  PluginDataParam entries[5];
  SettingsTable(RenderFilter &f, Use use)
      : entries{{"rtype", PINT, &f.rtype, 1, nullptr, nullptr},
                {"sh_only", PINT, &f.sh_only, 1, nullptr, nullptr},
                {"llist", PUSR, f.lights.get(), 1, saveList, loadList},
                {"adaptive", PINT,
                 use == Use::Load || f.adaptive ? &f.adaptive : nullptr, 1,
                 nullptr, nullptr},
                {nullptr, 0, nullptr, 0, nullptr, nullptr}} {}
};

} // namespace

LWInstance renderFilterCreate(void *, void *, LWError *) {
  return new RenderFilter;
}

void renderFilterDestroy(LWInstance inst) {
  auto *filter = static_cast<RenderFilter *>(inst);
  // The shader finds the filter through the publication; it must never
  // reach an instance that is gone.
  unpublishRenderFilter(filter);
  delete filter;
}

LWError renderFilterCopy(LWInstance to, LWInstance from) {
  RenderFilter &dst = self(to), &src = self(from);
  if (&dst == &src)
    return nullptr;
  dst.rtype = src.rtype;
  dst.sh_only = src.sh_only;
  dst.adaptive = src.adaptive;
  std::memcpy(dst.description, src.description, sizeof dst.description);
  std::memcpy(dst.usedItems, src.usedItems, sizeof dst.usedItems);
  dst.lights = std::make_unique<LightSettingsList>(*src.lights);
  return nullptr;
}

LWError renderFilterSave(LWInstance inst, const LWSaveState *save) {
  RenderFilter &f = self(inst);
  pruneLightSettings(*f.lights);
  SettingsTable table(f, Use::Save);
  writeHandlerData(save, RenderFilter::kVersion, table.entries);
  return nullptr;
}

LWError renderFilterLoad(LWInstance inst, const LWLoadState *load) {
  RenderFilter &f = self(inst);
  // Stored only when on, so data without the key mean off, also when they
  // are loaded into an instance that had it on; data of another version
  // change nothing.
  const int adaptive = f.adaptive;
  f.adaptive = 0;
  SettingsTable table(f, Use::Load);
  if (!readHandlerData(load, RenderFilter::kVersion, table.entries))
    f.adaptive = adaptive;
  return nullptr;
}

const char *renderFilterDescln(LWInstance inst) {
  RenderFilter &f = self(inst);
  std::strncpy(f.description, "Mav_Umbrafold:Render", sizeof f.description - 1);
  return f.description;
}

const LWItemID *renderFilterUseItems(LWInstance inst) {
  RenderFilter &f = self(inst);
  pruneLightSettings(*f.lights);
  size_t n = 0;
  for (; n < f.lights->size() && n < RenderFilter::kMaxUsedItems; ++n)
    f.usedItems[n] = f.lights->at(n).light;
  f.usedItems[n] = LWITEM_NULL;
  return f.usedItems;
}

void renderFilterChangeID(LWInstance inst, const LWItemID *ids) {
  LightSettingsList &list = *self(inst).lights;
  for (; ids && ids[0] != LWITEM_NULL; ids += 2) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list.at(i).light == ids[0]) {
        list.at(i).light = ids[1];
        break;
      }
    }
  }
}

const HandlerCallbacks &renderFilterCallbacks() {
  static const HandlerCallbacks callbacks = {
      renderFilterCreate,   renderFilterDestroy,  renderFilterCopy,
      renderFilterLoad,     renderFilterSave,     renderFilterDescln,
      renderFilterUseItems, renderFilterChangeID, renderFilterInit,
      renderFilterCleanup,  renderFilterNewTime,  renderFilterFlags};
  return callbacks;
}

} // namespace umbrafold
