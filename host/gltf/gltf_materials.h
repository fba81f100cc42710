// glTF materials as host surfaces (the mapping is described in
// gltf_import.h).
#pragma once

#include <tiny_gltf.h>

#include "host/scene/surface.h"

namespace umbrafold::host {

// The surface values of a material; the name is left to the caller.
Surface surfaceFromMaterial(const tinygltf::Material &material);

} // namespace umbrafold::host
