#include "host/render/render_limits.h"

#include <charconv>
#include <map>

#include "host/settings/scene_settings.h"

namespace umbrafold::host {

namespace {

constexpr std::string_view kLightPrefix = "light.";
constexpr std::string_view kLevelField = ".level";
constexpr std::string_view kAreaShadowField = ".area_shadow";
constexpr std::string_view kOn = "on";

struct LightLevel {
  bool areaShadow = false;
  int level = 0;
};

// Each light's sampling level and area-shadow switch, by the light's key
// name, as the module's panels show them.
std::map<std::string, LightLevel> lightLevels(Host &host, PluginSet &plugins) {
  std::map<std::string, LightLevel> levels;
  for (const SettingLine &line : SceneSettings(host, plugins).list()) {
    std::string_view key = line.key;
    if (!key.starts_with(kLightPrefix))
      continue;
    key.remove_prefix(kLightPrefix.size());
    if (key.ends_with(kLevelField)) {
      key.remove_suffix(kLevelField.size());
      int level = 0;
      std::from_chars(line.value.data(), line.value.data() + line.value.size(),
                      level);
      levels[std::string(key)].level = level;
    } else if (key.ends_with(kAreaShadowField)) {
      key.remove_suffix(kAreaShadowField.size());
      levels[std::string(key)].areaShadow = line.value == kOn;
    }
  }
  return levels;
}

void checkSamplingLevels(Host &host, PluginSet &plugins,
                         const std::string &source) {
  for (const auto &[light, e] : lightLevels(host, plugins))
    if (e.areaShadow && e.level > kMaxSamplingLevel)
      throw RenderLimitError(
          source + ": light \"" + light + "\" has a sampling level of " +
          std::to_string(e.level) + " (" + std::to_string(e.level) + " x " +
          std::to_string(e.level) +
          " rays a pixel); the host renders at most " +
          std::to_string(kMaxSamplingLevel));
}

} // namespace

void checkRenderLimits(Host &host, PluginSet &plugins,
                       const std::string &source) {
  const Scene &scene = host.scene();
  const long long pixels = (long long)scene.frameWidth * scene.frameHeight;
  if (pixels > kMaxFramePixels)
    throw RenderLimitError(
        source + ": a frame of " + std::to_string(scene.frameWidth) + " x " +
        std::to_string(scene.frameHeight) + " (" + std::to_string(pixels) +
        " pixels) is larger than the host renders, at most " +
        std::to_string(kMaxFramePixels) + " pixels");
  checkSamplingLevels(host, plugins, source);
}

} // namespace umbrafold::host
