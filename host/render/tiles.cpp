/*
 * Splits a frame or a region of it into square tiles and runs them on worker threads that claim
 * tile numbers from one atomic counter. Failures, a raised stop flag and threads that won't start
 * all end the work the same way: the first error is kept and the counter is pushed to its end. The
 * calling thread joins every worker before it rethrows. forEachPixel is a loop over each tile on
 * top of this.
 */
#include "host/render/tiles.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace umbrafold::host {

int renderThreadCount(const RenderSettings &settings) {
  if (settings.threads > 0)
    return settings.threads;
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
  return std::max(1, int(std::thread::hardware_concurrency()));
}

void forEachPixel(int width, int height, const RenderSettings &settings,
                  const std::function<void(int x, int y)> &pixel) {
  forEachTile(width, height, settings, [&](const PixelRegion &t) {
    for (int y = t.y0; y < t.y1; ++y)
      for (int x = t.x0; x < t.x1; ++x)
        pixel(x, y);
  });
}

void forEachTile(int width, int height, const RenderSettings &settings,
                 const std::function<void(const PixelRegion &tile)> &tile) {
  PixelRegion area{0, 0, width, height};
  if (settings.region) {
    const PixelRegion &r = *settings.region;
    area = {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, width),
            std::min(r.y1, height)};
  }
  // An empty area, such as a region wholly outside the frame, returns without calling any
  // callback.
  if (area.x1 <= area.x0 || area.y1 <= area.y0)
    return;
  const int side = std::max(1, settings.tileSize);
  // Rounds up so a partial tile is kept: 100 pixels at side 16 give 7 columns, the last 4 pixels
  // wide.
  const int columns = (area.x1 - area.x0 + side - 1) / side;
  const int rows = (area.y1 - area.y0 + side - 1) / side;
  const long tiles = long(columns) * rows;
  std::atomic<long> next{0};
  long finished = 0;
  std::mutex progressLock;
  auto tileDone = [&] {
    if (!settings.progress)
      return;
    // Counting and reporting under one lock keeps the reported shares rising in order.
    std::lock_guard lock(progressLock);
    settings.progress(double(++finished) / double(tiles));
  };

  // The first failure of a pixel stops the handing out of tiles; it is
  // thrown on the calling thread once every worker has ended.
  std::exception_ptr failure;
  std::mutex failureLock;
  auto stop = [&](std::exception_ptr error) {
    std::lock_guard lock(failureLock);
    if (!failure)
      failure = error;
    // Later claims get a number of at least tiles and end their loops; tiles already begun run on.
    next = tiles;
  };

  auto work = [&] {
    try {
      for (long t = next++; t < tiles; t = next++) {
        // Checked once per claimed tile, so a flag raised during the last tiles no longer ends the
        // work early.
        if (settings.stop && settings.stop->load())
          throw RenderStopped("the render was stopped");
        // Tiles are numbered row by row: with 7 columns, tile 9 is column 2 of row 1.
        const int x0 = area.x0 + int(t % columns) * side;
        const int y0 = area.y0 + int(t / columns) * side;
        const int x1 = std::min(x0 + side, area.x1);
        const int y1 = std::min(y0 + side, area.y1);
        const PixelRegion region{x0, y0, x1, y1};
        tile(region);
        if (settings.tileDone)
          settings.tileDone(region);
        tileDone();
      }
    } catch (...) {
      // An exception leaving a thread's function would terminate the program, so it is stored
      // instead.
      stop(std::current_exception());
    }
  };

  const long count = std::min<long>(renderThreadCount(settings), tiles);
  std::vector<std::thread> workers;
  // Reserving first means push_back need not allocate while threads are already running.
  workers.reserve(count);
  // Starts no more threads once the tiles have run out or a failure has moved the counter to its
  // end.
  for (long i = 0; i < count && next < tiles; ++i) {
    try {
      workers.push_back(settings.startThread ? settings.startThread(work)
                                             : std::thread(work));
    } catch (const std::system_error &e) {
      stop(std::make_exception_ptr(RenderThreadError(
          "cannot start render thread " + std::to_string(i + 1) + " of " +
          std::to_string(count) + ": " + e.code().message() +
          " (try fewer with --threads)")));
    }
  }
  // The workers use this function's locals by reference, so they must end before it returns or
  // throws; after the joins, failure can be read without its lock.
  for (std::thread &w : workers)
    w.join();
  if (failure)
    std::rethrow_exception(failure);
}

} // namespace umbrafold::host
