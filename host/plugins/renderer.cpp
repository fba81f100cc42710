/*
 * Renders a range of frames, each as a shading pass followed by the pixel filters, and tells the
 * plug-ins about the start, the frame times and the end. The first fused_ filters run tile by tile
 * inside the shading pass, the others as passes of their own over the whole frame. Time measured
 * for one frame weights the progress shown for the next. Weights and regions are indexed alike: 0
 * is shading and i + 1 is filter i.
 */
#include "host/plugins/renderer.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "host/render/frame_renderer.h"
#include "host/render/ray_statistics.h"
#include "host/render/render_world.h"

namespace umbrafold::host {

namespace {

// The render callbacks of one instance, shader or filter alike.
struct RenderClient {
  const LWRenderFuncs *rend;
  LWInstance instance;
};

// Every shader applied to the scene's surfaces, once each, then the
// filters in order.
std::vector<RenderClient> renderClients(const Scene &scene,
                                        const std::vector<PixelFilter> &f) {
  std::vector<RenderClient> clients;
  auto add = [&](const LWRenderFuncs *rend, LWInstance instance) {
    // The same pair can be listed on several surfaces; without this test its init and cleanup
    // would run once for each.
    const bool known =
        std::any_of(clients.begin(), clients.end(), [&](const auto &c) {
          return c.rend == rend && c.instance == instance;
        });
    if (rend && !known)
      clients.push_back({rend, instance});
  };
  for (const Surface &surface : scene.surfaces())
    for (const SurfaceShader &s : surface.shaders)
      if (s.handler)
        add(s.handler->rend, s.instance);
  for (const PixelFilter &filter : f)
    if (filter.handler)
      add(filter.handler->rend, filter.instance);
  return clients;
}

void check(LWError error, const char *step) {
  if (error)
    throw RenderError(std::string("plug-in ") + step + " failed: " + error);
}

// init of every client for the life of a render, cleanup at its end, also
// when the render stops with an error.
class RenderSession {
public:
  explicit RenderSession(std::vector<RenderClient> clients)
      : clients_(std::move(clients)) {}
  // Apart from the constructor, so that the destructor cleans up after an
  // init that failed.
  void start() {
    // Counted before init is called, so a client whose init fails is cleaned up too. If the second
    // of three fails, the count is 2: the first two get cleanup, the third gets neither call.
    for (const RenderClient &c : clients_) {
      ++initialised_;
      if (c.rend->init)
        check(c.rend->init(c.instance, LWINIT_RENDER), "init");
    }
  }
  ~RenderSession() {
    for (size_t i = 0; i < initialised_; ++i)
      if (clients_[i].rend->cleanup)
        clients_[i].rend->cleanup(clients_[i].instance);
  }
  // A copy would run every cleanup a second time.
  RenderSession(const RenderSession &) = delete;
  RenderSession &operator=(const RenderSession &) = delete;

  void newTime(LWFrame frame, LWTime time) const {
    for (const RenderClient &c : clients_)
      if (c.rend->newTime)
        check(c.rend->newTime(c.instance, frame, time), "newTime");
  }

private:
  std::vector<RenderClient> clients_;
  size_t initialised_ = 0;
};

// Runs a pass and measures it.
template <class Pass> PassStatistics measured(const Pass &pass) {
  using Clock = std::chrono::steady_clock;
  // The ray count is a running total, so a pass's share is the difference: 500 before and 800
  // after gives 300.
  const uint64_t raysBefore = moduleRaysOfEndedThreads();
  const Clock::time_point start = Clock::now();
  pass();
  return {std::chrono::duration<double>(Clock::now() - start).count(),
          moduleRaysOfEndedThreads() - raysBefore};
}

} // namespace

double FrameStatistics::seconds() const {
  double total = shading.seconds;
  for (const PassStatistics &f : filters)
    total += f.seconds;
  return total;
}

Renderer::Renderer(Host &host, std::vector<PixelFilter> filters,
                   RenderSettings settings)
    : host_(host), filters_(std::move(filters)), settings_(settings) {}

// Falls back to equal weights when the last frame has no measured time or another number of
// filters, as before the first frame. Otherwise shading of 3 s and filters of 1 s and 2 s give 3,
// 1, 2.
std::vector<double> Renderer::passWeights(const FrameStatistics &last) const {
  std::vector<double> weights(filters_.size() + 1, 1.0);
  if (last.filters.size() != filters_.size() || last.seconds() <= 0)
    return weights;
  weights[0] = last.shading.seconds;
  for (size_t i = 0; i < filters_.size(); ++i)
    weights[i + 1] = last.filters[i].seconds;
  return weights;
}

// An empty list removes the regions, and the passes go back to the region in the settings.
void Renderer::setPassRegions(std::vector<PixelRegion> regions) {
  if (!regions.empty() && regions.size() != filters_.size() + 1)
    throw std::invalid_argument("Renderer: one region per pass is needed");
  passRegions_ = std::move(regions);
}

RenderSettings Renderer::forPass(size_t pass,
                                 const std::vector<double> &weights) const {
  RenderSettings settings = settings_;
  if (!passRegions_.empty())
    settings.region = passRegions_[pass];
  if (!settings_.frameProgress)
    return settings;
  // With weights 3, 1, 2 and pass 1 half done, before is 3 and total is 6, so the frame stands at
  // (3 + 0.5) / 6, about 0.58.
  double before = 0, total = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    before += i < pass ? weights[i] : 0;
    total += weights[i];
  }
  const double weight = weights[pass];
  // Holds copies of all it uses, because it is called after this function has returned.
  settings.progress = [=, passProgress = settings_.progress,
                       frameProgress = settings_.frameProgress](double done) {
    if (passProgress)
      passProgress(done);
    frameProgress(int(pass), total > 0 ? (before + done * weight) / total : 1);
  };
  return settings;
}

// Frame 15 at 30 frames per second is at 0.5 s; a rate of zero or less puts every frame at time 0.
double Renderer::frameTime(int frame) const {
  const double fps = host_.scene().framesPerSecond;
  return fps > 0 ? frame / fps : 0.0;
}

void Renderer::render(int first, int last, const FrameSink &sink) {
  // Comes before any plug-in callback, since host services such as the variant parameters look up
  // the active host.
  host_.activate();
  RenderSession session(renderClients(host_.scene(), filters_));
  session.start();
  for (long n = first; n <= last; ++n) {
    const int number = int(n);
    host_.syncSceneInfo();
    const double time = frameTime(number);
    session.newTime(number, time);
    // Built after newTime, so that it starts from the scene as the plug-ins' callbacks left it.
    const RenderWorld world(host_.scene(), time);
    Frame frame;
    // Has to be read before the next line clears the last frame's times.
    const std::vector<double> weights = passWeights(statistics_);
    statistics_ = {};
    if (fused_ == 0 && !tileSink_) {
      statistics_.shading =
          measured([&] { frame = renderFrame(world, forPass(0, weights)); });
    } else {
      // Allocated up front because tiles are written, filtered and handed to the tile sink while
      // the pass is still running.
      frame = Frame(world.width(), world.height());
      statistics_.shading =
          measured([&] { shadeFused(world, frame, weights); });
      // Fused filters get zero entries, their time being part of shading. This keeps entry i
      // belonging to filter i and the count equal to that of the filters, which passWeights
      // checks.
      statistics_.filters.resize(fused_);
    }
    for (size_t i = fused_; i < filters_.size(); ++i)
      statistics_.filters.push_back(measured([&] {
        // The tile sink counts fused filters as part of pass 0: with one fused, filter 1 is pass 1
        // for the sink, yet index 2 for weights and regions.
        const int pass = int(i + 1 - fused_);
        runPixelFilter(world, filters_[i], frame,
                       withTileSink(forPass(i + 1, weights), pass, frame));
      }));
    // The frame lasts only for this turn of the loop, so a sink that wants to keep it must copy
    // it.
    if (sink)
      sink(number, frame);
  }
}

RenderSettings Renderer::withTileSink(RenderSettings settings, int pass,
                                      const Frame &frame) const {
  // The callback refers to the frame and to this renderer, so both must outlive the pass that uses
  // the settings.
  if (tileSink_)
    settings.tileDone = [this, pass, &frame](const PixelRegion &tile) {
      tileSink_(pass, tile, frame);
    };
  return settings;
}

void Renderer::shadeFused(const RenderWorld &world, Frame &frame,
                          const std::vector<double> &weights) const {
  const auto samples = samplePattern(settings_.antialiasing);
  forEachTile(frame.width, frame.height,
              withTileSink(forPass(0, weights), 0, frame),
              [&](const PixelRegion &tile) {
                renderRegion(world, samples, tile, frame);
                // Filters run in chain order as soon as their tile is shaded. Other tiles may not
                // be shaded yet, so a fused filter can count on the pixels of its own tile only.
                for (size_t i = 0; i < fused_; ++i)
                  filterRegion(world, filters_[i], frame, tile);
              });
}

Frame Renderer::render(int frame) {
  Frame result;
  render(frame, frame, [&](int, const Frame &f) { result = f; });
  return result;
}

} // namespace umbrafold::host
