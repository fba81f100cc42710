#include "host/editor/progressive_render.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "host/editor/stored_data.h"
#include "host/plugins/renderer.h"
#include "host/settings/filter_reach.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::host::editor {

namespace {

using Clock = std::chrono::steady_clock;

// The Render filter's switch between the shadowed image and the shadows
// alone.
constexpr char kShadowsOnlyOn[] = "Render.sh_only=on";

// The quick pass renders a quarter of each side.
constexpr int kQuickScale = 4;

// What a render changes in the scene for its own sake (the frame size of
// the quick pass, the shadows-only switch), put back as it was when the
// render ends however it ends: the stored data of every pixel filter and
// the scene's frame settings.
class SceneRestorer {
public:
  explicit SceneRestorer(EditDocument &document)
      : document_(document), width_(document.scene().frameWidth),
        height_(document.scene().frameHeight),
        antialiasing_(document.scene().antialiasing) {
    for (const auto &filter : document.plugins().pixelFilters())
      data_.emplace_back(filter.get(), storedData(*filter));
  }
  ~SceneRestorer() {
    try {
      restore();
    } catch (...) {
      // The render's own error says more; the data stay as the load left
      // them for the next render's restore to try again.
    }
  }
  void restore() {
    Scene &scene = document_.scene();
    scene.frameWidth = width_;
    scene.frameHeight = height_;
    scene.antialiasing = antialiasing_;
    for (const auto &[instance, data] : data_)
      if (storedData(*instance) != data)
        restoreStoredData(*instance, data);
  }
  SceneRestorer(const SceneRestorer &) = delete;
  SceneRestorer &operator=(const SceneRestorer &) = delete;

private:
  EditDocument &document_;
  int width_, height_, antialiasing_;
  std::vector<std::pair<PluginInstance *, StoredData>> data_;
};

// The number of leading pixel filters that read only their own pixel: they
// run tile by tile with the shading.
size_t pixelOnlyFilters(const std::vector<int> &reach) {
  size_t n = 0;
  while (n < reach.size() && reach[n] == 0)
    ++n;
  return n;
}

} // namespace

ProgressiveRender::ProgressiveRender(EditDocument &document, int threads,
                                     const RenderRequest &first,
                                     std::function<void()> news)
    : document_(document), threads_(threads), request_(first),
      news_(std::move(news)), thread_([this] { run(); }) {}

ProgressiveRender::~ProgressiveRender() {
  {
    std::lock_guard jobs(jobLock_);
    quit_ = true;
    stop_ = true;
  }
  jobWake_.notify_all();
  thread_.join();
}

ProgressiveRender::Hold::Hold(ProgressiveRender &render, Purpose purpose)
    : render_(render), begun_(Clock::now()) {
  {
    std::lock_guard jobs(render_.jobLock_);
    ++render_.holds_;
    restarts_ = purpose == Purpose::Change || render_.running_ ||
                render_.requested_ > render_.started_;
    if (restarts_) {
      ++render_.requested_; // the running render's tiles are shown no more
      render_.stop_ = true;
    }
  }
  render_.sceneLock_.lock();
}

void ProgressiveRender::Hold::changed() {
  std::lock_guard jobs(render_.jobLock_);
  if (!restarts_) {
    restarts_ = true;
    ++render_.requested_;
  }
}

ProgressiveRender::Hold::~Hold() {
  if (restarts_) {
    // What the status says belongs to the render stopped: whoever waits for
    // the next full frame waits for the one of the changed scene. The next
    // render cannot begin before the hold ends, so nothing overwrites this.
    std::lock_guard lock(render_.pictureLock_);
    render_.status_.stage = RenderStage::Waiting;
    render_.status_.tilesDone = 0;
  }
  render_.sceneLock_.unlock();
  {
    std::lock_guard jobs(render_.jobLock_);
    --render_.holds_;
    if (restarts_)
      render_.changed_ = begun_;
  }
  render_.jobWake_.notify_all();
}

void ProgressiveRender::setRequest(const RenderRequest &request) {
  std::lock_guard jobs(jobLock_);
  request_ = request;
}

RenderRequest ProgressiveRender::request() const {
  std::lock_guard jobs(jobLock_);
  return request_;
}

RenderStatus ProgressiveRender::status() const {
  std::lock_guard lock(pictureLock_);
  return status_;
}

bool ProgressiveRender::takePicture(ScreenPicture &out) const {
  std::lock_guard lock(pictureLock_);
  if (out.version == picture_.version)
    return false;
  out = picture_;
  return true;
}

double ProgressiveRender::sinceChange() const {
  std::lock_guard jobs(jobLock_);
  return std::chrono::duration<double>(Clock::now() - changed_).count();
}

void ProgressiveRender::run() {
  std::unique_lock jobs(jobLock_);
  for (;;) {
    jobWake_.wait(
        jobs, [&] { return quit_ || (holds_ == 0 && requested_ > started_); });
    if (quit_)
      return;
    started_ = requested_;
    stop_ = false;
    running_ = true;
    const uint64_t generation = started_;
    const RenderRequest request = request_;
    jobs.unlock();
    {
      std::lock_guard scene(sceneLock_);
      if (current(generation))
        renderJob(generation, request);
    }
    jobs.lock();
    running_ = false;
  }
}

void ProgressiveRender::show(uint64_t generation, const Frame &frame,
                             const PixelRegion &tile, int scale,
                             PictureMode mode) {
  std::lock_guard lock(pictureLock_);
  if (!current(generation))
    return;
  ScreenPicture &p = picture_;
  for (int y = tile.y0; y < tile.y1; ++y)
    for (int x = tile.x0; x < tile.x1; ++x) {
      const auto color = screenColor(frame.pixel(x, y), mode);
      for (int sy = y * scale; sy < std::min((y + 1) * scale, p.height); ++sy)
        for (int sx = x * scale; sx < std::min((x + 1) * scale, p.width); ++sx)
          std::copy(color.begin(), color.end(),
                    p.rgba.begin() + 4 * (size_t(sy) * p.width + sx));
    }
  ++p.version;
}

void ProgressiveRender::renderJob(uint64_t generation,
                                  const RenderRequest &request) {
  auto setStage = [&](RenderStage stage, std::string error = {}) {
    {
      std::lock_guard lock(pictureLock_);
      if (!current(generation))
        return;
      status_.stage = stage;
      status_.error = std::move(error);
      if (stage == RenderStage::Full && status_.changeToPicture < 0)
        status_.changeToPicture = sinceChange();
      if (stage == RenderStage::Done)
        status_.changeToFullFrame = sinceChange();
    }
    if (news_)
      news_();
  };
  Scene &scene = document_.scene();
  const int width = scene.frameWidth, height = scene.frameHeight;
  {
    std::lock_guard lock(pictureLock_);
    if (!current(generation))
      return;
    if (picture_.width != width || picture_.height != height) {
      picture_.width = width;
      picture_.height = height;
      picture_.rgba.assign(4 * size_t(width) * height, 0);
    }
    status_.stage = RenderStage::Quick;
    status_.tilesDone = status_.tiles = 0;
    status_.changeToPicture = status_.changeToFullFrame = -1;
    status_.error.clear();
  }
  try {
    SceneRestorer restorer(document_);
    SceneSettings settings(document_.host(), document_.plugins());
    const bool shadowsOnly =
        request.mode != PictureMode::Picture && settings.has("Render.sh_only");
    RenderSettings base;
    base.threads = threads_;
    base.stop = &stop_;

    // The quick look: every pass, at a quarter of each side.
    scene.frameWidth = std::max(1, width / kQuickScale);
    scene.frameHeight = std::max(1, height / kQuickScale);
    scene.antialiasing = 1;
    settings.setSamplingLevel(1);
    if (shadowsOnly)
      settings.set(kShadowsOnlyOn);
    // The module keeps per-pixel records in the host's render memory, made
    // at the size of the first frame that needs them: each render of
    // another size starts from an empty pool, as a new render session.
    document_.host().renderMemory().reset();
    {
      RenderSettings quickSettings = base;
      quickSettings.antialiasing = 1;
      Renderer quick(document_.host(), document_.plugins(), quickSettings);
      const Frame small = quick.render(request.frame);
      show(generation, small, {0, 0, small.width, small.height}, kQuickScale,
           request.mode);
    }
    restorer.restore();

    // The full frame, tile by tile.
    if (shadowsOnly)
      settings.set(kShadowsOnlyOn);
    RenderSettings fullSettings = base;
    fullSettings.antialiasing = scene.antialiasing;
    const int side = std::max(1, fullSettings.tileSize);
    const long tiles =
        long((width + side - 1) / side) * long((height + side - 1) / side);
    {
      std::lock_guard lock(pictureLock_);
      status_.tiles = tiles;
    }
    setStage(RenderStage::Full);
    document_.host().renderMemory().reset();
    Renderer full(document_.host(), document_.plugins(), fullSettings);
    full.fuseFilters(
        pixelOnlyFilters(pixelFilterReach(settings, document_.plugins())));
    full.setTileSink([&](int pass, const PixelRegion &tile, const Frame &f) {
      show(generation, f, tile, 1, request.mode);
      if (pass == 0) {
        std::lock_guard lock(pictureLock_);
        if (current(generation))
          ++status_.tilesDone;
      }
    });
    const Frame frame = full.render(request.frame);
    show(generation, frame, {0, 0, frame.width, frame.height}, 1, request.mode);
    const FrameStatistics &figures = full.statistics();
    {
      std::lock_guard lock(pictureLock_);
      if (current(generation)) {
        status_.frameSeconds = figures.seconds();
        status_.shadowRays = figures.shading.moduleRays;
        for (const PassStatistics &f : figures.filters)
          status_.shadowRays += f.moduleRays;
        status_.haveFigures = true;
      }
    }
    {
      // The frame is complete: a look at the scene from now on (a save)
      // has no render of it to stop, however long this thread takes to
      // get back to waiting.
      std::lock_guard jobs(jobLock_);
      running_ = false;
    }
    setStage(RenderStage::Done);
  } catch (const RenderStopped &) {
    // A change stopped it; the next start shows the changed scene.
  } catch (const std::exception &e) {
    setStage(RenderStage::Failed, e.what());
  }
}

} // namespace umbrafold::host::editor
