// Pixel filter passes over a finished frame.
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>

#include <gtest/gtest.h>

#include "host/render/frame_renderer.h"
#include "host/render/pixel_filter_pass.h"
#include "render_test_scene.h"

namespace umbrafold::host {
namespace {

// A filter whose process runs a function of the pixel access.
struct FakeFilter {
  std::function<void(const LWPixelAccess &)> body;
  LWPixelFilterHandler handler{};
  FakeFilter() { handler.process = process; }
  PixelFilter filter() { return {&handler, this}; }
  static void process(LWInstance inst, const LWPixelAccess *pa) {
    static_cast<FakeFilter *>(inst)->body(*pa);
  }
};

class PixelFilterPass : public ::testing::Test {
protected:
  PixelFilterPass() {
    testing::prepareView(scene, 7, 5);
    testing::addWall(scene, "Wall", 5, 100, "Grey");
    world.emplace(scene, 0);
    frame = renderFrame(*world, settings);
  }
  void run(FakeFilter &f) {
    runPixelFilter(*world, f.filter(), frame, settings);
  }

  Scene scene;
  std::optional<RenderWorld> world;
  RenderSettings settings{.threads = 2, .tileSize = 2};
  Frame frame;
};

// The first pass writes a colour made from the pixel's position; the second
// reads it back (its own writes never show in what it reads) and halves
// red. A pass that writes nothing leaves the frame as it was.
TEST_F(PixelFilterPass, SeesThePreviousPassAndWritesThroughSetRGBA) {
  const Frame rendered = frame;
  FakeFilter stamp, halve, idle;
  stamp.body = [](const LWPixelAccess &pa) {
    const float rgba[4] = {float(pa.sx), float(pa.sy), 0.5f, 0.25f};
    pa.setRGBA(rgba);
  };
  std::mutex mutex;
  int stale = 0, wrongDepth = 0;
  halve.body = [&](const LWPixelAccess &pa) {
    float in[4], depth = 0, after[4];
    pa.getVal(LWBUF_RED, 4, in);
    pa.getVal(LWBUF_DEPTH, 1, &depth);
    const float out[4] = {in[0] / 2, in[1], in[2], in[3]};
    pa.setRGBA(out);
    pa.getVal(LWBUF_RED, 4, after);
    std::lock_guard lock(mutex);
    stale += after[0] != in[0];
    wrongDepth += std::abs(depth - 5.0f) > 1e-5f;
  };
  idle.body = [](const LWPixelAccess &) {};

  run(idle);
  EXPECT_EQ(frame.rgba, rendered.rgba);
  run(stamp);
  run(halve);
  EXPECT_EQ(stale, 0);
  EXPECT_EQ(wrongDepth, 0);
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const float *p = frame.pixel(x, y);
      EXPECT_EQ(p[0], x / 2.0f);
      EXPECT_EQ(p[1], float(y));
      EXPECT_EQ(p[2], 0.5f);
      EXPECT_EQ(p[3], 0.25f);
    }
  EXPECT_EQ(frame.depth, rendered.depth);
}

// The access's ray functions see the frame's scene from the pixel being
// filtered.
TEST_F(PixelFilterPass, OffersRayFunctions) {
  FakeFilter cast;
  std::mutex mutex;
  int pixels = 0, wrong = 0;
  cast.body = [&](const LWPixelAccess &pa) {
    const double origin[3] = {pa.sx, pa.sy, 0}, ahead[3] = {0, 0, 1},
                 back[3] = {0, 0, -1};
    const bool ok = pa.rayCast(origin, ahead) == 5.0 &&
                    pa.rayCast(origin, back) < 0 && pa.rayShade &&
                    pa.rayTrace && pa.illuminate;
    std::lock_guard lock(mutex);
    ++pixels;
    wrong += !ok;
  };
  run(cast);
  EXPECT_EQ(pixels, 35);
  EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace umbrafold::host
