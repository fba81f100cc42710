// Drives a render of the host's scene the way modules expect: init of every
// shader and pixel filter once; per frame the scene tables brought up to
// date, every newTime (shaders, then filters) before any shading, the frame,
// then each pixel filter as a full pass in order; cleanup once at the end.
//
// The shaders are those applied to the scene's surfaces. The host is made
// the active one for the render, so that the services modules call answer
// for its scene.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

#include "host/host.h"
#include "host/plugins/plugin_set.h"
#include "host/render/frame.h"
#include "host/render/pixel_filter_pass.h"
#include "host/render/render_world.h"
#include "host/render/tiles.h"

namespace umbrafold::host {

// Thrown when a plug-in's init or newTime reports an error.
class RenderError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// What a pass over a frame cost: its wall time, and the rays modules asked
// the host for during it.
struct PassStatistics {
  double seconds = 0;
  uint64_t moduleRays = 0;
};

struct FrameStatistics {
  PassStatistics shading;              // the frame itself, shaders included
  std::vector<PassStatistics> filters; // each pixel filter, in order
  double seconds() const;
};

class Renderer {
public:
  Renderer(Host &host, std::vector<PixelFilter> filters,
           RenderSettings settings = {});
  // The set's pixel filters as they are now, in order.
  Renderer(Host &host, const PluginSet &plugins, RenderSettings settings = {})
      : Renderer(host, plugins.filterChain(), settings) {}

  // Receives each finished frame (after the filters) with its number.
  using FrameSink = std::function<void(int frame, const Frame &)>;

  // Renders frames first to last (none when last < first); a frame's time
  // is its number over the scene's frames per second.
  void render(int first, int last, const FrameSink &sink);
  // Renders one frame as a render of its own.
  Frame render(int frame);

  // The time of a frame in seconds.
  double frameTime(int frame) const;

  // The part of the frame each pass covers: entry 0 the shading, then one
  // per pixel filter in order (host/render/row_band.h makes them for a band
  // of rows). Pixels outside a pass's region keep what the pass before
  // left. Empty, as at first: every pass covers the settings' region.
  void setPassRegions(std::vector<PixelRegion> regions);

  // Told each tile as it is finished, on the render threads (one call per
  // tile, tiles of one pass at a time): the pass (0 the shading with the
  // fused filters, then one per filter after those) and the frame, whose
  // pixels of the tile hold that pass's result. Another thread may write
  // other tiles of the frame meanwhile.
  using TileSink =
      std::function<void(int pass, const PixelRegion &tile, const Frame &)>;
  void setTileSink(TileSink sink) { tileSink_ = std::move(sink); }
  // Runs the first count pixel filters tile by tile with the shading, each
  // tile through every one of them before the next tile begins, so that
  // finished tiles show their effect at once. Only for filters that read
  // their own pixel alone: the result is then the same as pass by pass.
  void fuseFilters(size_t count) { fused_ = std::min(count, filters_.size()); }

  // Of the frame rendered last; the sink sees its own frame's.
  const FrameStatistics &statistics() const { return statistics_; }

private:
  Host &host_;
  std::vector<PixelFilter> filters_;
  RenderSettings settings_;
  std::vector<PixelRegion> passRegions_;
  TileSink tileSink_;
  size_t fused_ = 0;
  // The shading pass with the fused filters, tile by tile.
  void shadeFused(const RenderWorld &world, Frame &frame,
                  const std::vector<double> &weights) const;
  // The settings of pass with the tile sink told of its tiles.
  RenderSettings withTileSink(RenderSettings settings, int pass,
                              const Frame &frame) const;
  // Each pass's share of a frame: as long as it took in the last frame,
  // else all alike.
  std::vector<double> passWeights(const FrameStatistics &last) const;
  // The settings of pass (0 the frame, 1 on the filters), with progress
  // also told to frameProgress.
  RenderSettings forPass(size_t pass, const std::vector<double> &weights) const;

  FrameStatistics statistics_;
};

} // namespace umbrafold::host
