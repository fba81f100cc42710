/*
 * Shows the progress of a render on a stream, as a bar redrawn in place or as plain lines, with an
 * estimate of the time left. start begins a labelled stretch, update reports its progress and
 * draws when due, and frameDone or skip moves the count on to the next frame. Finished frames feed
 * an average that serves when the current frame has no pace of its own yet. Times are read from
 * one clock, which the constructor can be given.
 */
#include "host/cli/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace umbrafold::host::cli {
namespace {

constexpr int kBarWidth = 30;
constexpr int kPlainSteps = 10; // lines per frame in plain form
// The bar is redrawn at most this often, seconds apart.
constexpr double kRedrawInterval = 0.1;
// The pace is measured over at least this share of the frame.
constexpr double kEstimateOver = 0.02;

// 75.4 seconds become "1 min 15 s"; the fraction is dropped from a minute on.
std::string seconds(double s) {
  char text[32];
  if (s < 60)
    std::snprintf(text, sizeof text, "%.1f s", s);
  else
    std::snprintf(text, sizeof text, "%d min %02d s", int(s) / 60, int(s) % 60);
  return text;
}

// A steady clock does not jump when the system time is set, which would spoil the estimates.
double steadySeconds() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

std::optional<ProgressStyle> progressStyle(const std::string &text) {
  if (text == "bar")
    return ProgressStyle::Bar;
  if (text == "plain")
    return ProgressStyle::Plain;
  if (text == "none")
    return ProgressStyle::None;
  return std::nullopt;
}

ProgressStyle defaultProgressStyle() {
  // Descriptor 2 is standard error: a terminal can redraw a line, while a log file would fill with
  // control codes.
  return isatty(2) ? ProgressStyle::Bar : ProgressStyle::Plain;
}

ProgressBar::ProgressBar(ProgressStyle style,
                         std::vector<std::string> passNames, int frames,
                         std::FILE *out, Clock clock)
    : style_(style), passNames_(std::move(passNames)), out_(out),
      clock_(clock ? std::move(clock) : Clock(steadySeconds)),
      framesLeft_(std::max(frames, 1)) {}

ProgressBar::~ProgressBar() { finish(); }

double ProgressBar::now() const { return clock_(); }

void ProgressBar::start(std::string label) {
  finish();
  label_ = std::move(label);
  started_ = now();
  // Several starts within one frame keep the first time, so the frame is timed as a whole until
  // frameDone or skip clears it.
  if (!frameStarted_)
    frameStarted_ = started_;
  firstProgress_.reset();
  lastDrawn_.reset();
  // Below the first step, so that progress 0 also prints a line.
  printedTenths_ = -1;
}

void ProgressBar::update(int pass, double done) {
  done = std::clamp(done, 0.0, 1.0);
  if (!firstProgress_ && done > 0)
    firstProgress_ = std::pair{now(), done};
  if (style_ == ProgressStyle::Bar) {
    const double t = now();
    // A finished update is drawn however soon it comes, so the bar does not stop short of 100%.
    if (done < 1 && lastDrawn_ && t - *lastDrawn_ < kRedrawInterval)
      return;
    lastDrawn_ = t;
    draw(pass, done, false);
    return;
  }
  // In plain form 0.31, 0.38 and 0.52 are steps 3, 3 and 5, and only the first and last print a
  // line.
  const int step = int(done * kPlainSteps);
  if (style_ == ProgressStyle::Plain && step > printedTenths_) {
    printedTenths_ = step;
    draw(pass, done, true);
  }
}

void ProgressBar::finish() {
  // Ends the bar's line so that later output starts on a fresh one. Clearing drawn_ makes a second
  // call do nothing.
  if (drawn_ && style_ == ProgressStyle::Bar)
    std::fputc('\n', out_);
  drawn_ = false;
}

void ProgressBar::frameDone() {
  if (frameStarted_) {
    timedSeconds_ += now() - *frameStarted_;
    ++timedFrames_;
  }
  frameStarted_.reset();
  // The count includes the current frame, so it stays at 1 or more and the number of frames after
  // it cannot turn negative.
  framesLeft_ = std::max(framesLeft_ - 1, 1);
}

// A skipped frame lowers the count but stays out of the timed totals, where its short time would
// pull the average down.
void ProgressBar::skip() {
  frameStarted_.reset();
  framesLeft_ = std::max(framesLeft_ - 1, 1);
}

std::optional<double> ProgressBar::frameLeft(double done) const {
  if (done >= 1)
    return 0.0;
  // The pace of the work since its first progress: the set-up before it
  // is done once, whatever is left.
  if (firstProgress_ && done - firstProgress_->second >= kEstimateOver) {
    // First progress of 0.1 at 2 s and 0.4 at 8 s give 6 / 0.3 = 20 s for a whole frame, so 20 *
    // 0.6 = 12 s are left.
    const double pace =
        (now() - firstProgress_->first) / (done - firstProgress_->second);
    return pace * (1 - done);
  }
  // Too early for a pace of its own: as long as the frames before took.
  if (timedFrames_ > 0)
    return std::max(0.0, timedSeconds_ / timedFrames_ -
                             (now() - frameStarted_.value_or(started_)));
  return std::nullopt;
}

std::optional<double> ProgressBar::sequenceLeft(double done) const {
  const std::optional<double> frame = frameLeft(done);
  if (!frame)
    return std::nullopt;
  const int after = framesLeft_ - 1;
  if (after == 0)
    return frame;
  // Before any frame is timed, this one's elapsed and remaining time stand for the others. With 12
  // s left here, 2 frames after it and 20 s per frame, the total is 52 s.
  const double perFrame =
      timedFrames_ > 0 ? timedSeconds_ / timedFrames_
                       : now() - frameStarted_.value_or(started_) + *frame;
  return *frame + after * perFrame;
}

void ProgressBar::draw(int pass, double done, bool line) {
  const double elapsed = now() - started_;
  std::string left;
  if (done >= 1)
    left = ", done";
  else if (const auto frame = frameLeft(done))
    left = ", about " + seconds(*frame) + " left";
  if (framesLeft_ > 1)
    if (const auto all = sequenceLeft(done))
      left += " (all frames: " + seconds(*all) + ")";
  // A pass number outside the list prints an empty name.
  const std::string what =
      pass >= 0 && size_t(pass) < passNames_.size() ? passNames_[pass] : "";
  if (line) {
    std::fprintf(out_, "%s: %3d%% %s, %s%s\n", label_.c_str(), int(done * 100),
                 what.c_str(), seconds(elapsed).c_str(), left.c_str());
  } else {
    // update keeps done within 0 to 1, so neither part of the bar gets a negative length; 0.5
    // fills 15 of 30. The line starts with a carriage return and ends by erasing what a longer one
    // left behind.
    const int filled = int(done * kBarWidth);
    std::fprintf(out_, "\r%s [%s%s] %3d%% %-16s %s%s\033[K", label_.c_str(),
                 std::string(filled, '#').c_str(),
                 std::string(kBarWidth - filled, '.').c_str(), int(done * 100),
                 what.c_str(), seconds(elapsed).c_str(), left.c_str());
  }
  // The bar ends without a newline, so a buffered stream would hold it back.
  std::fflush(out_);
  drawn_ = true;
}

} // namespace umbrafold::host::cli
