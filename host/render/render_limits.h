// What the host will render: a frame it can hold in memory and area shadows
// it can sample in reasonable time. A scene beyond them is refused before
// anything is rendered, with the number, the limit and the file, instead of
// running out of memory half-way or rendering for ever. The module's own
// stored values stay as stored; only the render is refused.
#pragma once

#include <stdexcept>
#include <string>

#include "host/scene/scene.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::host {

// 32 Mpixel (an 8K frame, 7680 x 4320, fits): the frame, the module's
// per-pixel buffers and an OpenEXR copy take some 300 bytes a pixel.
inline constexpr long long kMaxFramePixels = 1LL << 25;
// n x n shadow rays per light and pixel: 100 gives 10 000 rays.
inline constexpr int kMaxSamplingLevel = 100;

class RenderLimitError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Throws RenderLimitError when the scene's frame is larger than
// kMaxFramePixels, or when a light that casts area shadows has a sampling
// level above kMaxSamplingLevel in the settings of the scene's pixel
// filters (SettingError when those cannot be read). source names the scene
// in the message.
void checkRenderLimits(const Scene &scene, const SceneSettings &settings,
                       const std::string &source);

} // namespace umbrafold::host
