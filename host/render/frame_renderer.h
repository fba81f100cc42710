// Renders a frame of a scene snapshot: camera rays through every pixel,
// each spot shaded with its surface's shaders and the host's model.
#pragma once

#include <array>
#include <vector>

#include "host/render/frame.h"
#include "host/render/render_world.h"
#include "host/render/tiles.h"

namespace umbrafold::host {

// Sub-pixel offsets in [0, 1) of count samples: the pixel centre for one,
// otherwise a fixed stratified pattern (a Hammersley set), the same for every
// pixel and frame.
std::vector<std::array<double, 2>> samplePattern(int count);

// Colour is the mean of the pixel's samples. Depth is that of its last
// sample, the spot whose shaders ran last for the pixel, so that what
// shaders record and the depth buffer agree.
Frame renderFrame(const RenderWorld &world, const RenderSettings &settings);

// Renders the pixels of region of frame (the frame's size is the world's),
// on the calling thread, with the samples of samplePattern.
void renderRegion(const RenderWorld &world,
                  const std::vector<std::array<double, 2>> &samples,
                  const PixelRegion &region, Frame &frame);

} // namespace umbrafold::host
