// Work over a frame in square tiles, handed out from a shared counter to a
// fixed number of threads.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

namespace umbrafold::host {

// A rectangle of pixels: x0 <= x < x1, y0 <= y < y1.
struct PixelRegion {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct RenderSettings {
  int threads = 0;      // 0: one per core
  int antialiasing = 1; // samples per pixel; 1 samples the pixel centre
  int tileSize = 16;    // pixels along a tile's side
  // Only the pixels of this part of the frame, cut to the frame, its tiles
  // laid from its corner; none: the whole frame.
  std::optional<PixelRegion> region{};
  // Told the finished share of each pass (0 to 1) as its tiles complete;
  // called from the worker threads, one call at a time.
  std::function<void(double done)> progress{};
  // Told, when set, the pass (0 the frame, 1 on the pixel filters in order)
  // and the finished share of the whole frame, its passes weighed by what
  // they took in the frame before (all alike in the first). Only the
  // Renderer calls it.
  std::function<void(int pass, double frameDone)> frameProgress{};
  // Told each tile once its pixels are done, on the thread that did them
  // (several threads at once).
  std::function<void(const PixelRegion &tile)> tileDone{};
  // When set and true, no further tile begins, and the work ends with
  // RenderStopped: how a render is abandoned part-way (Ctrl-C).
  const std::atomic<bool> *stop = nullptr;
  // Starts one worker thread; empty starts a std::thread. Tests use it to
  // make a start fail.
  std::function<std::thread(std::function<void()>)> startThread{};
};

// Thrown when a worker thread cannot be started (a limit on processes);
// what() says which and why.
class RenderThreadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Thrown when a render ends early because the settings' stop flag was
// raised.
class RenderStopped : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The number of worker threads the settings ask for, at least 1.
int renderThreadCount(const RenderSettings &settings);

// Calls pixel(x, y) once for every pixel of a width x height frame (or of
// the settings' region of it), on the settings' threads (the calling thread
// only waits). The pixels of a tile run in order on one thread. When a pixel
// throws, or a thread cannot be started, no further tiles are begun, the
// threads that run are joined and the first failure is thrown here; a
// raised stop flag ends the work the same way, with RenderStopped.
void forEachPixel(int width, int height, const RenderSettings &settings,
                  const std::function<void(int x, int y)> &pixel);

// The same work handed out a tile at a time: tile(region) is called once
// for every tile, on the settings' threads, with failures and the stop flag
// handled as above.
void forEachTile(int width, int height, const RenderSettings &settings,
                 const std::function<void(const PixelRegion &tile)> &tile);

} // namespace umbrafold::host
