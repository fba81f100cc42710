#include "host/render/pixel_filter_pass.h"

#include <algorithm>

#include "host/render/ray_context.h"
#include "host/render/ray_functions.h"

namespace umbrafold::host {

namespace {

// The pixel a thread is filtering, for the context-free access functions.
// A filter reads its pixel as it was before the pass and writes the frame;
// since each pixel is written only while it is being filtered, keeping that
// one pixel's input values spares a copy of the whole frame.
struct FilterPixel {
  float input[5] = {}; // red, green, blue, alpha, depth
  Frame *target = nullptr;
  int x = 0, y = 0;
};

FilterPixel &filterPixel() {
  thread_local FilterPixel pixel;
  return pixel;
}

// What a buffer type reads at a pixel: 0 to 3 its colour and alpha, 4 its
// depth, -1 for a buffer the host does not keep.
int channel(long type) {
  if (type >= LWBUF_RED && type <= LWBUF_ALPHA)
    return int(type - LWBUF_RED);
  return type == LWBUF_DEPTH ? 4 : -1;
}

void getVal(int type, int num, float *out) {
  const FilterPixel &p = filterPixel();
  if (!p.target || !out)
    return;
  if (type == LWBUF_RED && num == 4) { // the colour, as filters mostly ask
    std::copy_n(p.input, 4, out);
    return;
  }
  for (int k = 0; k < num; ++k) {
    const int c = channel(long(type) + k);
    out[k] = c < 0 ? 0.0f : p.input[c];
  }
}

void setVal(int type, int num, const float *in) {
  const FilterPixel &p = filterPixel();
  if (!p.target || !in)
    return;
  for (int k = 0; k < num; ++k) {
    const int c = channel(long(type) + k);
    if (c >= 0 && c < 4)
      p.target->pixel(p.x, p.y)[c] = in[k];
    else if (c == 4)
      p.target->depth[p.target->index(p.x, p.y)] = in[k];
  }
}

void setRGBA(const float rgba[4]) {
  const FilterPixel &p = filterPixel();
  if (p.target && rgba)
    std::copy_n(rgba, 4, p.target->pixel(p.x, p.y));
}

} // namespace

namespace {

void processPixel(const RenderWorld &world, const PixelFilter &filter,
                  Frame &frame, int x, int y) {
  ScopedRayContext scope({&world, 0, x, y});
  FilterPixel &pixel = filterPixel();
  const float *rgba = frame.pixel(x, y);
  pixel = {{rgba[0], rgba[1], rgba[2], rgba[3], frame.depth[frame.index(x, y)]},
           &frame,
           x,
           y};
  LWPixelAccess access{};
  access.sx = x;
  access.sy = y;
  access.getVal = getVal;
  access.setRGBA = setRGBA;
  access.setVal = setVal;
  bindRayFunctions(access);
  filter.handler->process(filter.instance, &access);
  pixel = {};
}

} // namespace

void filterRegion(const RenderWorld &world, const PixelFilter &filter,
                  Frame &frame, const PixelRegion &region) {
  if (!filter.handler || !filter.handler->process)
    return;
  for (int y = region.y0; y < region.y1; ++y)
    for (int x = region.x0; x < region.x1; ++x)
      processPixel(world, filter, frame, x, y);
}

void runPixelFilter(const RenderWorld &world, const PixelFilter &filter,
                    Frame &frame, const RenderSettings &settings) {
  if (!filter.handler || !filter.handler->process)
    return;
  forEachTile(frame.width, frame.height, settings, [&](const PixelRegion &t) {
    filterRegion(world, filter, frame, t);
  });
}

} // namespace umbrafold::host
