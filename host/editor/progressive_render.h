// The editor's render of the scene, refined as it goes: a quick pass first
// (a quarter of the frame's sides, sampling level 1, no antialiasing), then
// the full frame tile by tile on every render thread, shown as the tiles
// finish. It runs on a thread of its own; a change to the scene stops it
// between tiles, without waiting for the frame, and starts it again.
//
// The scene belongs to the render while it runs: whatever reads or changes
// the scene or its plug-ins does so inside a Hold.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/editor/edit_document.h"
#include "host/editor/picture_colors.h"
#include "host/render/frame.h"
#include "host/render/tiles.h"

namespace umbrafold::host::editor {

// What is rendered: the frame number and how it is shown.
struct RenderRequest {
  int frame = 1;
  PictureMode mode = PictureMode::Picture;
};

enum class RenderStage { Waiting, Quick, Full, Done, Failed };

struct RenderStatus {
  RenderStage stage = RenderStage::Waiting;
  long tilesDone = 0, tiles = 0; // of the full frame's first pass
  // The last full frame: its time, and the shadow rays of its passes.
  double frameSeconds = 0;
  uint64_t shadowRays = 0;
  bool haveFigures = false;
  // From the last change (from when the editor began to make it: the
  // running render's stop included) to its first picture, and to its full
  // frame; negative until they come.
  double changeToPicture = -1, changeToFullFrame = -1;
  std::string error; // with Failed: what stopped the render
};

// The picture as the screen shows it: width x height RGBA bytes.
struct ScreenPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  uint64_t version = 0; // grows with every change
};

class ProgressiveRender {
public:
  // threads: render threads, 0 for one per core. news, when given, is
  // called on the render's thread whenever the stage changes, so that a
  // window can sleep until then. Starts rendering first.
  ProgressiveRender(EditDocument &document, int threads,
                    const RenderRequest &first,
                    std::function<void()> news = {});
  ~ProgressiveRender();
  ProgressiveRender(const ProgressiveRender &) = delete;
  ProgressiveRender &operator=(const ProgressiveRender &) = delete;

  // While a Hold lives the scene is the holder's: the render in progress
  // has stopped (between tiles) and none begins. When a Change ends, the
  // render starts again from its quick pass with the request as it is
  // then; a Look (which changes nothing the picture shows) starts it again
  // only when it stopped a render that had not finished.
  enum class Purpose { Change, Look };
  class Hold {
  public:
    explicit Hold(ProgressiveRender &render, Purpose purpose = Purpose::Change);
    ~Hold();
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;
    // The holder changed the scene after all: the render starts again.
    void changed();

  private:
    ProgressiveRender &render_;
    bool restarts_ = true;
    // When the holder began: a change counts from here, the wait for the
    // render to stop included.
    std::chrono::steady_clock::time_point begun_;
  };

  // Changes what is rendered; takes effect at the next start (a Hold).
  void setRequest(const RenderRequest &request);
  RenderRequest request() const;

  RenderStatus status() const;
  // Copies the picture into out when it changed since out's version; true
  // then.
  bool takePicture(ScreenPicture &out) const;

private:
  void run();
  void renderJob(uint64_t generation, const RenderRequest &request);
  // Draws part of a frame into the picture, scaled up by scale, when the
  // frame belongs to the latest start.
  void show(uint64_t generation, const Frame &frame, const PixelRegion &tile,
            int scale, PictureMode mode);
  bool current(uint64_t generation) const { return generation == requested_; }
  double sinceChange() const;

  EditDocument &document_;
  int threads_;
  RenderRequest request_;
  const std::function<void()> news_;

  // The scene: held by a render job while it runs, by a Hold otherwise.
  std::mutex sceneLock_;
  // Starts: requested_ grows with each; the thread takes the latest.
  mutable std::mutex jobLock_;
  std::condition_variable jobWake_;
  std::atomic<uint64_t> requested_{1};
  uint64_t started_ = 0;
  int holds_ = 0;
  bool running_ = false; // a job has started and its frame is not complete
  bool quit_ = false;
  std::atomic<bool> stop_{false};
  std::chrono::steady_clock::time_point changed_ =
      std::chrono::steady_clock::now();

  mutable std::mutex pictureLock_;
  ScreenPicture picture_;
  RenderStatus status_;

  std::thread thread_; // last: it starts once everything above exists
};

} // namespace umbrafold::host::editor
