// What a farm job renders and where everything goes: a sequence cut into
// chunks of frames, or one frame cut into bands of rows, each the work of
// one task of a Slurm job array.
#pragma once

#include <string>
#include <vector>

namespace umbrafold::host::cli {

// One array task's share: frames first to last, or rows first to last of
// the frame for a band job.
struct FarmTask {
  int first = 0, last = 0;
  bool operator==(const FarmTask &) const = default;
};

enum class FarmKind { Frames, Bands };

struct FarmJob {
  FarmKind kind = FarmKind::Frames;
  // Absolute paths, on a file system every node shares.
  std::string tool, module, scene, output;
  int frame = 0;                  // Bands: the frame
  bool numbered = false;          // Frames: output names carry the frame number
  std::vector<FarmTask> tasks;    // what the array's tasks render
  std::vector<FarmTask> allBands; // Bands: every band, for the assembly
  int cpus = 1;                   // per task
  std::string partition, timeLimit; // empty: the cluster's default
  // Given to every render as they are (--size, --level, --set ...).
  std::vector<std::string> renderOptions;
};

// The job's files, kept beside the outputs: for OUT = /a/frame.png the
// script /a/frame.farm.sh, the task logs in /a/frame.farm-logs and the
// bands in /a/frame.farm-bands.
std::string farmScriptPath(const std::string &output);
std::string farmLogFolder(const std::string &output);
std::string farmBandFolder(const std::string &output);
// Where a band's rows are written.
std::string bandPath(const std::string &output, const FarmTask &rows);

// The frames cut into tasks of at most chunk consecutive frames; a gap in
// the frames starts a new task. frames ascending.
std::vector<FarmTask> chunkFrames(const std::vector<int> &frames, int chunk);
// A frame of height rows cut into bands of as equal heights as can be, top
// first. 1 <= bands <= height.
std::vector<FarmTask> splitRows(int height, int bands);

} // namespace umbrafold::host::cli
