/*
 * Checks that an image's pixels fill its size, and reads single texels as colour or luminance.
 */
#include "host/images/image.h"

#include <algorithm>

namespace umbrafold::host {

bool Image::valid() const {
  return width > 0 && height > 0 &&
         rgba.size() == std::size_t(width) * std::size_t(height) * 4;
}

Vec3 Image::rgb(int x, int y) const {
  // A width of 0 would reverse the bounds, which std::clamp does not allow.
  x = std::clamp(x, 0, width - 1);
  y = std::clamp(y, 0, height - 1);
  const float *texel = &rgba[(std::size_t(y) * std::size_t(width) + x) * 4];
  return {texel[0], texel[1], texel[2]};
}

double Image::luma(int x, int y) const {
  return dot(rgb(x, y), Vec3{0.2126, 0.7152, 0.0722});
}

} // namespace umbrafold::host
