/*
 * Turns image positions into normalized rays from the camera, and measures a point's depth along
 * its forward vector.
 */
#include "host/render/camera_rays.h"

namespace umbrafold::host {

Ray cameraRay(const RenderCamera &camera, int width, int height,
              double pixelAspect, double x, double y) {
  const double w = width > 0 ? width : 1;
  const double h = height > 0 ? height : 1;
  const double aspect = pixelAspect > 0 ? pixelAspect : 1.0;
  const double xn = 2.0 * x / w - 1.0;
  // For a 200 by 100 frame with square pixels, y = 0 gives 0.5 and y = 100 gives -0.5.
  const double yn = (1.0 - 2.0 * y / h) * (h / w) / aspect;
  const Vec3 dir =
      camera.right * xn + camera.up * yn + camera.forward * camera.zoom;
  return {camera.position, normalized(dir)};
}

double cameraDepth(const RenderCamera &camera, Vec3 point) {
  return dot(point - camera.position, camera.forward);
}

} // namespace umbrafold::host
