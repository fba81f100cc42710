// Colour lookups in an image at (u, v): u = 0 at the left edge and 1 at the
// right, v = 0 at the top and 1 at the bottom. Coordinates outside [0, 1]
// (and NaN, read as 0) are clamped, and texels beyond the edges repeat the
// edge texels. Every function takes a valid image.
#pragma once

#include "host/images/image.h"

namespace umbrafold::host {

// The texel that holds (u, v).
Vec3 sampleNearest(const Image &image, double u, double v);
// Bilinear between the four texel centres around (u, v).
Vec3 sampleBilinear(const Image &image, double u, double v);
// The area-weighted mean over a box centred on (u, v), spot x width texels
// wide and spot x height texels high (at least one texel either way; spot
// above 1 counts as 1).
Vec3 sampleBox(const Image &image, double u, double v, double spot);

} // namespace umbrafold::host
