#include "host/editor/picture_colors.h"

#include <algorithm>
#include <cmath>

#include "host/images/image_file.h"

namespace umbrafold::host::editor {

std::array<uint8_t, 4> lightFactorColor(float factor) {
  // Dark blue through teal and green to yellow: each step tells apart
  // from its neighbours, and darker reads as more shadow.
  constexpr float stops[][3] = {{0.05f, 0.03f, 0.35f},
                                {0.10f, 0.40f, 0.60f},
                                {0.20f, 0.70f, 0.40f},
                                {0.75f, 0.85f, 0.15f},
                                {1.00f, 0.98f, 0.60f}};
  constexpr int last = int(std::size(stops)) - 1;
  const float t = std::isfinite(factor) ? std::clamp(factor, 0.0f, 1.0f) : 0;
  const int i = std::min(int(t * last), last - 1);
  const float f = t * last - float(i);
  std::array<uint8_t, 4> color{0, 0, 0, 255};
  for (int c = 0; c < 3; ++c)
    color[size_t(c)] =
        pngByte(stops[i][c] + (stops[i + 1][c] - stops[i][c]) * f);
  return color;
}

std::array<uint8_t, 4> screenColor(const float *rgb, PictureMode mode) {
  if (mode == PictureMode::LightFactor)
    // A shadows-only render's grey is the factor; a coloured shadow's
    // channels are weighed as brightness.
    return lightFactorColor(0.2126f * rgb[0] + 0.7152f * rgb[1] +
                            0.0722f * rgb[2]);
  return {pngByte(rgb[0]), pngByte(rgb[1]), pngByte(rgb[2]), 255};
}

} // namespace umbrafold::host::editor
