// A texture in one line of text, for listings: each layer's kind with what
// drives it, lowest layer first, e.g.
//   Gradient "Distance to Camera" (Camera) 4..12, Image "stencil" on Y
#pragma once

#include <string>

#include "host/textures/texture.h"

namespace umbrafold::host {

class ImageList;

std::string describeTexture(const Texture &texture, const ImageList *images);

} // namespace umbrafold::host
