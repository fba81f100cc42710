// A named surface: how the host shades the polygons that carry it, and the
// plug-in shaders applied to it, in order.
#pragma once

#include <string>
#include <vector>

#include "host/scene/vec_math.h"
#include "hostapi/handler.h"

namespace umbrafold::host {

// One shader applied to a surface: the handler the module filled at
// activation and the instance it created. Owned by the host's plug-in
// bookkeeping, which outlives every render.
struct SurfaceShader {
  const LWShaderHandler *handler = nullptr;
  LWInstance instance = nullptr;

  friend bool operator==(const SurfaceShader &,
                         const SurfaceShader &) = default;
};

struct Surface {
  std::string name;
  Vec3 color{0.8, 0.8, 0.8};
  double luminosity = 0.0;
  double diffuse = 1.0;
  double specular = 0.0;
  double glossiness = 0.4; // Phong exponent 2^(10 glossiness + 2)
  double mirror = 0.0;     // reflection
  double transparency = 0.0;
  double refractiveIndex = 1.0;
  double colorHighlights = 0.0;
  double colorFilter = 0.0;
  bool smoothing = false; // interpolate normals across polygons
  // 0 backdrop only, 1 ray trace and backdrop, 2 spherical image, 3 ray trace
  // and spherical image.
  int reflectionOptions = 1;
  int refractionOptions = 1;
  std::string reflectionImage, refractionImage; // image names; empty: none
  std::vector<SurfaceShader> shaders;

  friend bool operator==(const Surface &, const Surface &) = default;
};

} // namespace umbrafold::host
