// Writing rendered frames as OpenEXR files, for compositing: colour and
// alpha, depth, and optionally the light factor as a layer of its own.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "host/render/frame.h"

namespace umbrafold::host {

enum class ExrPixels { Half, Float };

struct ExrOptions {
  ExrPixels pixels = ExrPixels::Half; // of the colour and light channels
  bool depth = true;                  // "Z", always float
};

// Writes frame to path: channels "R", "G", "B", "A", with options.depth
// "Z", and with a light factor (one RGB per pixel, rows from the top like
// the frame's) "shadow.R", "shadow.G", "shadow.B". Throws
// std::invalid_argument when the frame is empty or the pixel counts do not
// match its size, and ImageFileError when the file cannot be written.
void writeExr(const std::string &path, const Frame &frame,
              const std::vector<std::array<float, 3>> *lightFactor = nullptr,
              const ExrOptions &options = {});

} // namespace umbrafold::host
