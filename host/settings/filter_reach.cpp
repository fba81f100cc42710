/*
 * Finds each pixel filter's radius by matching its name from namedPixelFilters to the "fpix" line
 * of the settings list, which is read once for all filters.
 */
#include "host/settings/filter_reach.h"

#include <algorithm>
#include <charconv>

namespace umbrafold::host {

std::vector<int> pixelFilterReach(const SceneSettings &settings,
                                  const PluginSet &plugins) {
  const std::vector<SettingLine> lines = settings.list();
  std::vector<int> reach;
  for (const auto &[name, filter] : namedPixelFilters(plugins)) {
    if (filter->serverName() != "Mav_Umbrafold:NoiseReduction") {
      reach.push_back(0);
      continue;
    }
    const std::string key = name + ".fpix";
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&](const auto &l) { return l.key == key; });
    int radius = 0;
    const char *end =
        line == lines.end() ? nullptr : line->value.data() + line->value.size();
    // The number must reach the end of the text: "3" is read whole, while "3.5" stops at the dot
    // and throws, as does a missing line.
    if (!end || std::from_chars(line->value.data(), end, radius).ptr != end)
      throw SettingError("cannot read " + key +
                         ", the radius the filter reads around each pixel");
    reach.push_back(std::max(radius, 1));
  }
  return reach;
}

} // namespace umbrafold::host
