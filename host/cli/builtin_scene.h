// The demo scene built into the tool: scenes/study.scene, compiled in.
#pragma once

#include <cstdint>
#include <vector>

namespace umbrafold::host::cli {

std::vector<uint8_t> builtinDemoScene();

} // namespace umbrafold::host::cli
