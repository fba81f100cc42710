#include "host/images/image_sampling.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace umbrafold::host {

namespace {

// Into [lo, hi]; NaN becomes lo.
double clampOrLow(double x, double lo, double hi) {
  return x >= lo ? std::min(x, hi) : lo;
}

// How much of each texel column (or row) a span [from, to] of texel
// coordinates covers, with indices clamped into [0, count).
struct Coverage {
  int first = 0;               // unclamped index of weights[0]
  std::vector<double> weights; // one per texel from first
};

Coverage cover(double from, double to) {
  Coverage c;
  c.first = int(std::floor(from));
  const int last = int(std::ceil(to)) - 1;
  for (int i = c.first; i <= last; ++i)
    c.weights.push_back(std::min(to, i + 1.0) - std::max(from, double(i)));
  return c;
}

} // namespace

Vec3 sampleNearest(const Image &image, double u, double v) {
  const double x = clampOrLow(u, 0, 1) * image.width;
  const double y = clampOrLow(v, 0, 1) * image.height;
  return image.rgb(int(x), int(y)); // rgb clamps u = 1 into the last texel
}

Vec3 sampleBilinear(const Image &image, double u, double v) {
  const double x = clampOrLow(u, 0, 1) * image.width - 0.5;
  const double y = clampOrLow(v, 0, 1) * image.height - 0.5;
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  const Vec3 top = lerp(image.rgb(x0, y0), image.rgb(x0 + 1, y0), fx);
  const Vec3 bottom =
      lerp(image.rgb(x0, y0 + 1), image.rgb(x0 + 1, y0 + 1), fx);
  return lerp(top, bottom, fy);
}

Vec3 sampleBox(const Image &image, double u, double v, double spot) {
  spot = clampOrLow(spot, 0, 1);
  const double x = clampOrLow(u, 0, 1) * image.width;
  const double y = clampOrLow(v, 0, 1) * image.height;
  const double halfWidth = std::max(spot * image.width, 1.0) / 2;
  const double halfHeight = std::max(spot * image.height, 1.0) / 2;
  const Coverage columns = cover(x - halfWidth, x + halfWidth);
  const Coverage rows = cover(y - halfHeight, y + halfHeight);

  Vec3 sum;
  double total = 0;
  for (std::size_t r = 0; r < rows.weights.size(); ++r) {
    Vec3 rowSum;
    double rowTotal = 0;
    for (std::size_t c = 0; c < columns.weights.size(); ++c) {
      const double w = columns.weights[c];
      rowSum =
          rowSum + image.rgb(columns.first + int(c), rows.first + int(r)) * w;
      rowTotal += w;
    }
    sum = sum + rowSum * rows.weights[r];
    total += rowTotal * rows.weights[r];
  }
  return total > 0 ? sum * (1.0 / total) : sampleNearest(image, u, v);
}

} // namespace umbrafold::host
