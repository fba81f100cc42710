#include "host/cli/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace umbrafold::host::cli {

ProgressBar::ProgressBar() : shown_(isatty(2)) {}

ProgressBar::~ProgressBar() {
  if (drawn_)
    std::fputc('\n', stderr);
}

void ProgressBar::update(double done) {
  if (!shown_)
    return;
  constexpr int width = 40;
  const int filled = std::clamp(int(done * width), 0, width);
  std::fprintf(stderr, "\r%s [%s%s] %3d%%", label_.c_str(),
               std::string(filled, '#').c_str(),
               std::string(width - filled, '.').c_str(), int(done * 100));
  std::fflush(stderr);
  drawn_ = true;
}

} // namespace umbrafold::host::cli
