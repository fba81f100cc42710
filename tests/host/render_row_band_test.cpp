// The rows each pass of a band render covers: the band, widened by what the
// pixel filters after the pass read around their pixels, cut to the frame.
#include <gtest/gtest.h>

#include <vector>

#include "host/render/row_band.h"

namespace umbrafold::host {
namespace {

struct Rows {
  int y0, y1;
  bool operator==(const Rows &) const = default;
};

std::vector<Rows> rows(const std::vector<PixelRegion> &regions, int width) {
  std::vector<Rows> r;
  for (const PixelRegion &p : regions) {
    EXPECT_EQ(p.x0, 0);
    EXPECT_EQ(p.x1, width);
    r.push_back({p.y0, p.y1});
  }
  return r;
}

TEST(RowBand, EachPassCoversWhatTheFiltersAfterItRead) {
  struct Case {
    const char *what;
    RowBand band;
    std::vector<int> radii;
    std::vector<Rows> expected; // y0 <= y < y1, shading first
  } cases[] = {
      {"no filters", {10, 19}, {}, {{10, 20}}},
      {"one filter of its own pixel", {10, 19}, {0}, {{10, 20}, {10, 20}}},
      {"shadows then noise reduction",
       {10, 19},
       {0, 5},
       {{5, 25}, {5, 25}, {10, 20}}},
      {"two neighbourhood filters add up",
       {20, 29},
       {2, 3},
       {{15, 35}, {17, 33}, {20, 30}}},
      {"cut at the top", {0, 9}, {0, 5}, {{0, 15}, {0, 15}, {0, 10}}},
      {"cut at the bottom", {40, 47}, {0, 5}, {{35, 48}, {35, 48}, {40, 48}}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(rows(bandPassRegions(64, 48, c.band, c.radii), 64), c.expected)
        << c.what;
}

} // namespace
} // namespace umbrafold::host
