// A progress bar on the standard error when it is a terminal; nothing
// otherwise, so that logs and pipes stay clean.
#pragma once

#include <string>

namespace umbrafold::host::cli {

class ProgressBar {
public:
  ProgressBar();
  ~ProgressBar();
  ProgressBar(const ProgressBar &) = delete;
  ProgressBar &operator=(const ProgressBar &) = delete;

  // What the bar stands for now ("frame 2/5").
  void label(std::string text) { label_ = std::move(text); }
  // The finished share, 0 to 1.
  void update(double done);

private:
  std::string label_;
  bool shown_;
  bool drawn_ = false;
};

} // namespace umbrafold::host::cli
