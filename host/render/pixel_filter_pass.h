// Runs a pixel filter over a finished frame: one process call per pixel on
// the render threads, each seeing the frame as it was before the pass and
// writing its own pixel of the result.
#pragma once

#include "host/render/frame.h"
#include "host/render/render_world.h"
#include "host/render/tiles.h"
#include "hostapi/handler.h"

namespace umbrafold::host {

// A filter the renderer applies after each frame: the handler the module
// filled at activation and its instance.
struct PixelFilter {
  const LWPixelFilterHandler *handler = nullptr;
  LWInstance instance = nullptr;
};

// The frame is replaced by the pass's result. Pixels the filter does not
// set keep their colour. The access's ray functions see world, with the
// pixel being filtered and bounce depth 0.
void runPixelFilter(const RenderWorld &world, const PixelFilter &filter,
                    Frame &frame, const RenderSettings &settings);

// The same for the pixels of region only, on the calling thread.
void filterRegion(const RenderWorld &world, const PixelFilter &filter,
                  Frame &frame, const PixelRegion &region);

} // namespace umbrafold::host
