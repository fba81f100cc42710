// A picture held by the host: linear RGBA floats, rows from the top of the
// image down, for projection images and surface images.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/scene/vec_math.h"

namespace umbrafold::host {

struct Image {
  std::string name;     // how scenes and modules refer to it
  std::string fileName; // where it was loaded from; empty for none
  int width = 0, height = 0;
  // Channels the file held: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA. Grey
  // files are expanded into equal RGB.
  int fileChannels = 4;
  // Four floats per texel, 0..1 for 8- and 16-bit files; row 0 is the top.
  std::vector<float> rgba;

  bool isColor() const { return fileChannels >= 3; }
  // True when the size is positive and the pixels fill it exactly.
  bool valid() const;

  // The colour of texel (x, y), coordinates clamped into the image. Only for
  // a valid image.
  Vec3 rgb(int x, int y) const;
  // Its luminance, Rec. 709 weights on the linear values.
  double luma(int x, int y) const;
};

} // namespace umbrafold::host
