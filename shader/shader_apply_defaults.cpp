/*
 * Keeps one record, built on the first call and shared by every caller.
 */
#include "shader/shader_apply_defaults.h"

namespace umbrafold {

ShaderApplyDefaults &shaderApplyDefaults() {
  static ShaderApplyDefaults defaults;
  return defaults;
}

} // namespace umbrafold
