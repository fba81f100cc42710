#include "host/cli/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace umbrafold::host::cli {
namespace {

constexpr int kBarWidth = 30;
constexpr int kPlainSteps = 10; // lines per frame in plain form
// Below this share of a frame, the time left is not estimated yet.
constexpr double kEstimateFrom = 0.02;

std::string seconds(double s) {
  char text[32];
  if (s < 60)
    std::snprintf(text, sizeof text, "%.1f s", s);
  else
    std::snprintf(text, sizeof text, "%d min %02d s", int(s) / 60, int(s) % 60);
  return text;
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
  return isatty(2) ? ProgressStyle::Bar : ProgressStyle::Plain;
}

ProgressBar::ProgressBar(ProgressStyle style,
                         std::vector<std::string> passNames)
    : style_(style), passNames_(std::move(passNames)) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::start(std::string label) {
  finish();
  label_ = std::move(label);
  started_ = std::chrono::steady_clock::now();
  printedTenths_ = -1;
}

void ProgressBar::update(int pass, double done) {
  done = std::clamp(done, 0.0, 1.0);
  if (style_ == ProgressStyle::Bar) {
    draw(pass, done, false);
    return;
  }
  const int step = int(done * kPlainSteps);
  if (style_ == ProgressStyle::Plain && step > printedTenths_) {
    printedTenths_ = step;
    draw(pass, done, true);
  }
}

void ProgressBar::finish() {
  if (drawn_ && style_ == ProgressStyle::Bar)
    std::fputc('\n', stderr);
  drawn_ = false;
}

void ProgressBar::draw(int pass, double done, bool line) {
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started_)
          .count();
  std::string left;
  if (done >= 1)
    left = ", done";
  else if (done >= kEstimateFrom)
    left = ", about " + seconds(elapsed * (1 - done) / done) + " left";
  const std::string what =
      pass >= 0 && size_t(pass) < passNames_.size() ? passNames_[pass] : "";
  if (line) {
    std::fprintf(stderr, "%s: %3d%% %s, %s%s\n", label_.c_str(),
                 int(done * 100), what.c_str(), seconds(elapsed).c_str(),
                 left.c_str());
  } else {
    const int filled = int(done * kBarWidth);
    std::fprintf(stderr, "\r%s [%s%s] %3d%% %-16s %s%s\033[K", label_.c_str(),
                 std::string(filled, '#').c_str(),
                 std::string(kBarWidth - filled, '.').c_str(), int(done * 100),
                 what.c_str(), seconds(elapsed).c_str(), left.c_str());
  }
  std::fflush(stderr);
  drawn_ = true;
}

} // namespace umbrafold::host::cli
