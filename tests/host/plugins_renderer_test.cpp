// The render driver's order of plug-in callbacks over a frame range.
#include <algorithm>

#include <gtest/gtest.h>

#include "host/plugins/renderer.h"
#include "host/services/global_function.h"
#include "hostapi/services.h"
#include "render_fake_shader.h"
#include "render_test_scene.h"

namespace umbrafold::host {
namespace {

using testing::EventLog;
using testing::FakeShader;

// A pixel filter that logs its render callbacks and each process; its
// newTime also notes the frame width the scene service reports then.
struct LoggedFilter {
  EventLog &log;
  LWError initError = nullptr;
  LWRenderFuncs rend{};
  LWPixelFilterHandler handler{};

  explicit LoggedFilter(EventLog &l) : log(l) {
    rend.init = [](LWInstance i, int mode) {
      self(i).log.add("filter init " + std::to_string(mode));
      return self(i).initError;
    };
    rend.cleanup = [](LWInstance i) { self(i).log.add("filter cleanup"); };
    rend.newTime = [](LWInstance i, LWFrame frame, LWTime time) -> LWError {
      auto *info = static_cast<LWSceneInfo *>(
          globalFunction()(LWSCENEINFO_GLOBAL, GFUSE_TRANSIENT));
      self(i).log.add("filter newTime " + std::to_string(frame) + " " +
                      std::to_string(time) + " w" +
                      std::to_string(info ? info->frameWidth : -1));
      return nullptr;
    };
    handler.rend = &rend;
    handler.process = [](LWInstance i, const LWPixelAccess *) {
      self(i).log.add("filter process");
    };
  }
  static LoggedFilter &self(LWInstance i) {
    return *static_cast<LoggedFilter *>(i);
  }
  PixelFilter filter() { return {&handler, this}; }
};

// The log with runs of the same event folded into one.
std::vector<std::string> folded(const EventLog &log) {
  std::vector<std::string> out;
  for (const std::string &e : log.events())
    if (out.empty() || out.back() != e)
      out.push_back(e);
  return out;
}

class RenderDriver : public ::testing::Test {
protected:
  RenderDriver() {
    testing::prepareView(host.scene(), 4, 3);
    host.scene().framesPerSecond = 25;
    testing::addWall(host.scene(), "Wall", 5, 10, "Grey");
    shader.applyTo(*host.scene().surface("Grey"));
  }
  Host host;
  EventLog log;
  FakeShader shader{"shader", &log};
  LoggedFilter filter{log};
};

// init once, every newTime of a frame before its first evaluate, the
// filter's pass after the frame, cleanup once.
TEST_F(RenderDriver, CallsPluginsInRenderOrder) {
  Renderer renderer(host, {filter.filter()}, {.threads = 2, .tileSize = 2});
  std::vector<int> frames;
  renderer.render(2, 3, [&](int number, const Frame &frame) {
    frames.push_back(number);
    EXPECT_EQ(frame.width, 4);
  });
  EXPECT_EQ(frames, (std::vector<int>{2, 3}));
  EXPECT_EQ(folded(log),
            (std::vector<std::string>{
                "shader init 1", "filter init 1", "shader newTime 2 0.080000",
                "filter newTime 2 0.080000 w4", "shader evaluate",
                "filter process", "shader newTime 3 0.120000",
                "filter newTime 3 0.120000 w4", "shader evaluate",
                "filter process", "shader cleanup", "filter cleanup"}));
  const auto events = log.events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "filter process"), 24);
}

// A failing init stops the render, and what was initialised is cleaned up.
TEST_F(RenderDriver, StopsOnAnInitErrorAfterCleaningUp) {
  filter.initError = "no licence";
  Renderer renderer(host, {filter.filter()});
  EXPECT_THROW(renderer.render(1), RenderError);
  EXPECT_EQ(folded(log),
            (std::vector<std::string>{"shader init 1", "filter init 1",
                                      "shader cleanup", "filter cleanup"}));
}

} // namespace
} // namespace umbrafold::host
