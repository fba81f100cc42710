// How the editor shows a rendered frame on screen: the picture and the
// shadows alone as 8-bit colour the way PNG files store them, the light
// factor as a false-colour map.
#pragma once

#include <array>
#include <cstdint>

namespace umbrafold::host::editor {

enum class PictureMode {
  Picture,     // the render
  ShadowsOnly, // white, darkened where the area lights are blocked
  LightFactor, // the light factor (of a shadows-only render) in false colour
};

// The screen colour of a pixel's rendered RGB in that mode; opaque.
std::array<uint8_t, 4> screenColor(const float *rgb, PictureMode mode);

// The false colour of a light factor (0 fully shadowed, 1 fully lit;
// outside that range it is clamped).
std::array<uint8_t, 4> lightFactorColor(float factor);

} // namespace umbrafold::host::editor
