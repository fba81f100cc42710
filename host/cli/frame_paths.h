// Where umbrafold render writes a frame: OUT itself for one frame, the frame
// number added before the extension for several (out/render-0001.png).
#pragma once

#include <string>

namespace umbrafold::host::cli {

std::string framePath(const std::string &output, int frame, bool numbered);

} // namespace umbrafold::host::cli
