/*
 * Builds a frame's file name from the output path alone.
 */
#include "host/cli/frame_paths.h"

#include <cstdio>
#include <filesystem>

namespace umbrafold::host::cli {

std::string framePath(const std::string &output, int frame, bool numbered) {
  if (!numbered)
    return output;
  std::filesystem::path p(output);
  char number[16];
  // The width pads but does not cut: frame 7 gives render-0007.png, frame 12345 gives
  // render-12345.png. The buffer has room for any 32-bit int.
  std::snprintf(number, sizeof number, "-%04d", frame);
  return (p.parent_path() /
          (p.stem().string() + number + p.extension().string()))
      .string();
}

} // namespace umbrafold::host::cli
