#include "host/render/render_limits.h"

#include "host/settings/light_list.h"
#include "host/settings/settings_table.h"

namespace umbrafold::host {

namespace {

// The pixel filters' setting that holds their light list.
constexpr std::string_view kLightListKey = "llist";

void checkSamplingLevels(const Scene &scene, const PluginSet &plugins,
                         const std::string &source) {
  for (const auto &filter : plugins.pixelFilters()) {
    std::optional<SettingsTable> table;
    try {
      table = readSettingsTable(*filter);
    } catch (const SettingError &) {
      continue; // a filter that cannot say leaves the render to itself
    }
    const StoredSetting *list = table ? table->find(kLightListKey) : nullptr;
    if (!list || list->kind != kCustomValue)
      continue;
    for (const StoredLightSettings &e :
         decodeLightList(list->payload)
             .value_or(std::vector<StoredLightSettings>{})) {
      const Light *light = scene.light(e.light);
      if (light && e.areaShadow && e.samplingLevel > kMaxSamplingLevel)
        throw RenderLimitError(source + ": light \"" + light->name +
                               "\" has a sampling level of " +
                               std::to_string(e.samplingLevel) + " (" +
                               std::to_string(e.samplingLevel) + " x " +
                               std::to_string(e.samplingLevel) +
                               " rays a pixel); the host renders at most " +
                               std::to_string(kMaxSamplingLevel));
    }
  }
}

} // namespace

void checkRenderLimits(const Scene &scene, const PluginSet &plugins,
                       const std::string &source) {
  const long long pixels = (long long)scene.frameWidth * scene.frameHeight;
  if (pixels > kMaxFramePixels)
    throw RenderLimitError(
        source + ": a frame of " + std::to_string(scene.frameWidth) + " x " +
        std::to_string(scene.frameHeight) + " (" + std::to_string(pixels) +
        " pixels) is larger than the host renders, at most " +
        std::to_string(kMaxFramePixels) + " pixels");
  checkSamplingLevels(scene, plugins, source);
}

} // namespace umbrafold::host
