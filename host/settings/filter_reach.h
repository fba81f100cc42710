// How far each pixel filter of a scene reads around its pixel, from the
// filters' own settings: what a band of a frame rendered on its own needs
// beyond its rows (host/render/row_band.h).
#pragma once

#include <vector>

#include "host/settings/scene_settings.h"

namespace umbrafold::host {

// One radius in pixels per pixel filter, in the scene's order: the
// NoiseReduction filter's "fpix" (1 when below 1, as the filter reads it),
// 0 for filters that read only their own pixel. Throws SettingError when a
// NoiseReduction filter's radius cannot be read.
std::vector<int> pixelFilterReach(const SceneSettings &settings,
                                  const PluginSet &plugins);

} // namespace umbrafold::host
