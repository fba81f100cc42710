// Small measuring tools the benchmark programs share: the median of
// repeated figures, and the CPU time of a command run as a child process.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace umbrafold::bench {

inline double median(std::vector<double> v) {
  if (v.empty())
    return NAN;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// Runs command through the shell; the CPU seconds (user and system) it
// took, or nothing when it failed.
inline std::optional<double> childCpuSeconds(const std::string &command) {
  rusage before{}, after{};
  getrusage(RUSAGE_CHILDREN, &before);
  if (std::system(command.c_str()) != 0)
    return std::nullopt;
  getrusage(RUSAGE_CHILDREN, &after);
  auto seconds = [](const timeval &t) { return t.tv_sec + 1e-6 * t.tv_usec; };
  return seconds(after.ru_utime) - seconds(before.ru_utime) +
         seconds(after.ru_stime) - seconds(before.ru_stime);
}

} // namespace umbrafold::bench
