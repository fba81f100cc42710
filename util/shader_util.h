// The shader utility's command pass, for the utility's activation and its
// tests.
#pragma once

#include <string>
#include <vector>

#include "hostapi/handler.h"

namespace umbrafold {

// Issues, for every surface of every object (or of the objects whose file
// name is in selection, letter case aside), "Surf_SetSurf" and then
// "Surf_AddShader" (apply) or "Surf_RemShader" with the shader's server
// name, with the shader-apply defaults' applying set meanwhile.
void runShaderCommandPass(const LWLayoutGeneric &layout, bool apply,
                          const std::vector<std::string> *selection);

} // namespace umbrafold
