// A render whose worker threads fail: a thread that cannot be started (a
// process limit) or a pixel that throws ends the pass with that error, the
// threads already running joined, instead of terminating the program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "host/render/tiles.h"

namespace umbrafold::host {
namespace {

TEST(RenderThreadFailures, AThreadThatCannotStartIsAnErrorAfterTheOthersJoin) {
  std::atomic<int> started{0};
  std::atomic<bool> thirdTried{false};
  std::atomic<long> pixels{0};
  RenderSettings settings;
  settings.threads = 4;
  settings.tileSize = 1;
  settings.startThread = [&](std::function<void()> work) {
    if (++started == 3) {
      thirdTried = true;
      throw std::system_error(EAGAIN, std::generic_category());
    }
    return std::thread(std::move(work));
  };
  try {
    // The first threads wait for the third start, so they are still
    // running when it fails.
    forEachPixel(64, 64, settings, [&](int, int) {
      while (!thirdTried)
        std::this_thread::yield();
      ++pixels;
    });
    FAIL() << "no error for a thread that could not start";
  } catch (const RenderThreadError &e) {
    EXPECT_STREQ(e.what(), "cannot start render thread 3 of 4: Resource "
                           "temporarily unavailable (try fewer with "
                           "--threads)");
  }
  EXPECT_EQ(started, 3);
  EXPECT_LE(pixels, 64 * 64);
}

TEST(RenderThreadFailures, APixelThatThrowsStopsThePassWithItsError) {
  RenderSettings settings;
  settings.threads = 3;
  settings.tileSize = 2;
  std::atomic<long> pixels{0};
  EXPECT_THROW(forEachPixel(40, 40, settings,
                            [&](int x, int y) {
                              ++pixels;
                              if (x == 17 && y == 9)
                                throw std::bad_alloc();
                              // Pixels take a while, so the other threads
                              // cannot finish the frame while the failure
                              // unwinds on a loaded machine.
                              std::this_thread::sleep_for(
                                  std::chrono::microseconds(200));
                            }),
               std::bad_alloc);
  EXPECT_LT(pixels, 40 * 40); // tiles after the failure were not begun
}

} // namespace
} // namespace umbrafold::host
