// The boost and transparency link that shader instances made by the shader
// utility start with. The utility sets them, and sets applying while it
// issues the commands that add the shader to surfaces; the shader's create
// reads them. Atomics, since render threads may run while the editing thread
// writes.
#pragma once

#include <atomic>

namespace umbrafold {

struct ShaderApplyDefaults {
  std::atomic<bool> applying{false};
  std::atomic<double> shadowBoost{1.0}; // a fraction: 1.0 is 100 %
  std::atomic<int> linkToTransparency{1};
};

// The one module-wide record.
ShaderApplyDefaults &shaderApplyDefaults();

} // namespace umbrafold
