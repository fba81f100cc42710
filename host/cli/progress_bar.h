// A frame's progress on the standard error, across all its passes (shading,
// then each pixel filter) with the time taken and an estimate of what is
// left: a bar redrawn in place on a terminal, plain lines otherwise (every
// tenth of the frame), or nothing.
#pragma once

#include <chrono>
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
  // passNames: what each pass does, in order ("shading", "area shadows").
  ProgressBar(ProgressStyle style, std::vector<std::string> passNames);
  ~ProgressBar();
  ProgressBar(const ProgressBar &) = delete;
  ProgressBar &operator=(const ProgressBar &) = delete;

  // A frame starts; label names it ("frame 2/5").
  void start(std::string label);
  // The pass running and the finished share of the frame, 0 to 1.
  void update(int pass, double done);
  // The frame is done: the bar's line ends.
  void finish();

private:
  void draw(int pass, double done, bool line);

  ProgressStyle style_;
  std::vector<std::string> passNames_;
  std::string label_;
  std::chrono::steady_clock::time_point started_;
  int printedTenths_ = -1;
  bool drawn_ = false;
};

} // namespace umbrafold::host::cli
