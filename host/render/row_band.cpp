#include "host/render/row_band.h"

#include <algorithm>

namespace umbrafold::host {

std::vector<PixelRegion> bandPassRegions(int width, int height, RowBand band,
                                         std::span<const int> filterRadii) {
  std::vector<PixelRegion> regions(filterRadii.size() + 1);
  // From the last pass back: each pass must cover what the passes after it
  // read.
  int margin = 0;
  for (size_t pass = regions.size(); pass-- > 0;) {
    regions[pass] = {0, std::max(band.first - margin, 0), width,
                     std::min(band.last + 1 + margin, height)};
    if (pass > 0)
      margin += std::max(filterRadii[pass - 1], 0);
  }
  return regions;
}

} // namespace umbrafold::host
