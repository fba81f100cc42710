// A rendered frame: colour with alpha and depth per pixel, rows from the
// top.
#pragma once

#include <cstddef>
#include <vector>

namespace umbrafold::host {

// The depth stored where a pixel shows no surface.
constexpr float kMissDepth = 1e30f;

struct Frame {
  int width = 0, height = 0;
  std::vector<float> rgba;  // 4 per pixel
  std::vector<float> depth; // along the camera's forward axis

  Frame() = default;
  // Black, transparent, and as deep as a miss.
  Frame(int w, int h)
      : width(w > 0 && h > 0 ? w : 0), height(w > 0 && h > 0 ? h : 0),
        rgba(4 * size_t(width) * height, 0.0f),
        depth(size_t(width) * height, kMissDepth) {}

  size_t index(int x, int y) const { return size_t(y) * size_t(width) + x; }
  float *pixel(int x, int y) { return &rgba[4 * index(x, y)]; }
  const float *pixel(int x, int y) const { return &rgba[4 * index(x, y)]; }
};

} // namespace umbrafold::host
