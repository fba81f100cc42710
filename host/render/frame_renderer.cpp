/*
 * Renders a frame tile by tile, and each tile pixel by pixel. One sample pattern is computed per
 * frame and shared by its pixels; a pixel traces one camera ray per offset and averages colour and
 * alpha. It writes only its own entries of the frame.
 */
#include "host/render/frame_renderer.h"

#include <algorithm>

#include "host/render/camera_rays.h"
#include "host/render/ray_context.h"
#include "host/render/shading.h"

namespace umbrafold::host {

namespace {

// Van der Corput's radical inverse in base 2.
double radicalInverse(unsigned i) {
  double result = 0, digit = 0.5;
  // Mirrors the bits of i about the binary point: 6, binary 110, gives 0.25 + 0.125 = 0.375, and 0
  // gives 0.
  for (; i; i >>= 1, digit *= 0.5)
    if (i & 1)
      result += digit;
  return result;
}

void renderPixel(const RenderWorld &world,
                 const std::vector<std::array<double, 2>> &samples, int x,
                 int y, Frame &frame) {
  ScopedRayContext scope({&world, 0, x, y});
  Vec3 color;
  double alpha = 0;
  float depth = kMissDepth;
  for (const auto &offset : samples) {
    const Ray ray =
        cameraRay(world.camera(), world.width(), world.height(),
                  world.pixelAspect(), x + offset[0], y + offset[1]);
    const TraceResult r = traceRay(world, ray.origin, ray.direction, 0);
    color = color + r.color;
    alpha += r.alpha;
    // Overwritten rather than averaged, so a last sample that misses leaves kMissDepth even where
    // earlier ones hit.
    depth =
        r.hit() ? float(cameraDepth(world.camera(), r.position)) : kMissDepth;
  }
  // The pattern must not be empty, or the divisions below are by zero; samplePattern returns at
  // least one offset.
  const double n = double(samples.size());
  float *out = frame.pixel(x, y);
  out[0] = float(color.x / n);
  out[1] = float(color.y / n);
  out[2] = float(color.z / n);
  out[3] = float(alpha / n);
  frame.depth[frame.index(x, y)] = depth;
}

} // namespace

std::vector<std::array<double, 2>> samplePattern(int count) {
  count = std::max(count, 1);
  if (count == 1)
    return {{0.5, 0.5}};
  std::vector<std::array<double, 2>> samples;
  // A count of 4 pairs x offsets 0.125, 0.375, 0.625, 0.875 with y offsets 0, 0.5, 0.25, 0.75.
  for (int i = 0; i < count; ++i)
    samples.push_back({(i + 0.5) / count, radicalInverse(unsigned(i))});
  return samples;
}

void renderRegion(const RenderWorld &world,
                  const std::vector<std::array<double, 2>> &samples,
                  const PixelRegion &region, Frame &frame) {
  for (int y = region.y0; y < region.y1; ++y)
    for (int x = region.x0; x < region.x1; ++x)
      renderPixel(world, samples, x, y, frame);
}

Frame renderFrame(const RenderWorld &world, const RenderSettings &settings) {
  Frame frame(world.width(), world.height());
  const auto samples = samplePattern(settings.antialiasing);
  forEachTile(frame.width, frame.height, settings, [&](const PixelRegion &t) {
    renderRegion(world, samples, t, frame);
  });
  return frame;
}

} // namespace umbrafold::host
