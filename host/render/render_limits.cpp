/*
 * Compares a scene's frame size and its lights' sampling levels with fixed limits and throws at
 * the first one exceeded, the frame being checked before the lights.
 */
#include "host/render/render_limits.h"

namespace umbrafold::host {

namespace {

void checkSamplingLevels(const SceneSettings &settings,
                         const std::string &source) {
  // Lights without area shadows pass whatever their level. Level 100 passes; 101 would mean 10201
  // rays and throws.
  for (const LightShadowSettings &l : settings.lightShadows())
    if (l.areaShadow && l.level > kMaxSamplingLevel)
      throw RenderLimitError(
          source + ": light \"" + l.light + "\" has a sampling level of " +
          std::to_string(l.level) + " (" + std::to_string(l.level) + " x " +
          std::to_string(l.level) +
          " rays a pixel); the host renders at most " +
          std::to_string(kMaxSamplingLevel));
}

} // namespace

void checkRenderLimits(const Scene &scene, const SceneSettings &settings,
                       const std::string &source) {
  // Widened before multiplying: 65536 x 65536 is 4294967296, too large for a 32-bit int.
  const long long pixels = (long long)scene.frameWidth * scene.frameHeight;
  if (pixels > kMaxFramePixels)
    throw RenderLimitError(
        source + ": a frame of " + std::to_string(scene.frameWidth) + " x " +
        std::to_string(scene.frameHeight) + " (" + std::to_string(pixels) +
        " pixels) is larger than the host renders, at most " +
        std::to_string(kMaxFramePixels) + " pixels");
  checkSamplingLevels(settings, source);
}

} // namespace umbrafold::host
