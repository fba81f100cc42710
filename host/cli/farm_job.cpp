/*
 * Derives the names of a farm job's files from the output path and cuts frames or rows into
 * inclusive ranges. It computes from its arguments alone and touches no disk, so the same inputs
 * give the same paths and tasks wherever they are asked for.
 */
#include "host/cli/farm_job.h"

#include <filesystem>

namespace umbrafold::host::cli {

namespace {

// Only the last extension is dropped: /a/frame.v2.png gives /a/frame.v2.farm.sh. Outputs that
// differ in nothing but that extension share their job files.
std::string beside(const std::string &output, const std::string &suffix) {
  const std::filesystem::path p(output);
  return (p.parent_path() / (p.stem().string() + suffix)).string();
}

} // namespace

std::string farmScriptPath(const std::string &output) {
  return beside(output, ".farm.sh");
}

std::string farmLogFolder(const std::string &output) {
  return beside(output, ".farm-logs");
}

std::string farmBandFolder(const std::string &output) {
  return beside(output, ".farm-bands");
}

std::string bandPath(const std::string &output, const FarmTask &rows) {
  return (std::filesystem::path(farmBandFolder(output)) /
          ("rows-" + std::to_string(rows.first) + "-" +
           std::to_string(rows.last) + ".png"))
      .string();
}

std::vector<FarmTask> chunkFrames(const std::vector<int> &frames, int chunk) {
  std::vector<FarmTask> tasks;
  for (const int f : frames) {
    // With chunk 3 the frames 1 2 3 4 7 become 1-3, 4-4 and 7-7: the full chunk ends the first
    // task, the gap the second.
    if (!tasks.empty() && tasks.back().last + 1 == f &&
        tasks.back().last - tasks.back().first + 1 < chunk)
      tasks.back().last = f;
    else
      tasks.push_back({f, f});
  }
  return tasks;
}

std::vector<FarmTask> splitRows(int height, int bands) {
  std::vector<FarmTask> rows;
  // Neighbouring bands take their shared border from the same product, so no row is lost or
  // doubled: height 10 in 3 bands gives 0-2, 3-5 and 6-9.
  for (int i = 0; i < bands; ++i)
    rows.push_back({int(long(height) * i / bands),
                    int(long(height) * (i + 1) / bands) - 1});
  return rows;
}

} // namespace umbrafold::host::cli
