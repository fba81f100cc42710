// A render's progress on the standard error, across each frame's passes
// (shading, then each pixel filter) with the time taken and estimates of
// what is left of the frame and of the whole sequence: a bar redrawn in
// place on a terminal (at most ten times a second), plain lines otherwise
// (every tenth of a frame), or nothing.
//
// A frame's estimate runs from its first progress on, so the set-up before
// the first tile (plug-in init, the ray scene) is not taken for the pace of
// the work; once a frame is done, the frames after it are estimated from
// the mean time of the frames rendered.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace umbrafold::host::cli {

enum class ProgressStyle { Bar, Plain, None };

// The style for --progress=TEXT ("bar", "plain" or "none"); nothing for
// other text.
std::optional<ProgressStyle> progressStyle(const std::string &text);
// A bar on a terminal, plain lines otherwise.
ProgressStyle defaultProgressStyle();

class ProgressBar {
public:
  // Seconds from any fixed start; the steady clock unless a test gives one.
  using Clock = std::function<double()>;

  // passNames: what each pass does, in order ("shading", "area shadows");
  // frames: how many frames the render has.
  ProgressBar(ProgressStyle style, std::vector<std::string> passNames,
              int frames = 1, std::FILE *out = stderr, Clock clock = {});
  ~ProgressBar();
  ProgressBar(const ProgressBar &) = delete;
  ProgressBar &operator=(const ProgressBar &) = delete;

  // A frame (or a frame's second render) starts; label names it
  // ("frame 2/5").
  void start(std::string label);
  // The pass running and the finished share of the frame, 0 to 1.
  void update(int pass, double done);
  // The frame's render is done: the bar's line ends.
  void finish();
  // A frame of the sequence is written (its renders all done), or needs no
  // render (its image is already there).
  void frameDone();
  void skip();

  // The estimated seconds left of the frame running and of the whole
  // sequence, at share done of the frame; nothing until there is a pace.
  std::optional<double> frameLeft(double done) const;
  std::optional<double> sequenceLeft(double done) const;

private:
  void draw(int pass, double done, bool line);
  double now() const;

  ProgressStyle style_;
  std::vector<std::string> passNames_;
  std::FILE *out_;
  Clock clock_;
  std::string label_;
  int framesLeft_;                     // counting the one running
  std::optional<double> frameStarted_; // the first render of the frame
  double started_ = 0;                 // the render running
  double timedSeconds_ = 0; // frames rendered so far, their time in all
  int timedFrames_ = 0;
  std::optional<std::pair<double, double>> firstProgress_; // time, share
  std::optional<double> lastDrawn_;
  int printedTenths_ = -1;
  bool drawn_ = false;
};

} // namespace umbrafold::host::cli
