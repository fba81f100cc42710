// A band of rows of a frame rendered on its own, so that bands rendered
// apart (on the nodes of a cluster) stack up to the whole frame exactly.
// A pixel filter that reads its neighbours within a radius needs those
// neighbours as every pass before it left them, so each pass runs over the
// band widened by the radii of the filters after it.
#pragma once

#include <span>
#include <vector>

#include "host/render/tiles.h"

namespace umbrafold::host {

// Rows first to last of a frame, both included, counted from the top.
struct RowBand {
  int first = 0, last = 0;
};

// The part of a width x height frame each pass covers for band: entry 0
// the frame's shading, then one per pixel filter in order. filterRadii
// holds how far each filter reads around its pixel (0 for one that reads
// only its own), in the same order. Rows are cut to the frame.
std::vector<PixelRegion> bandPassRegions(int width, int height, RowBand band,
                                         std::span<const int> filterRadii);

} // namespace umbrafold::host
