// "LW Camera Info 2": a camera's zoom factor.
#include "host/services/active_scene.h"
#include "host/services/service_tables.h"

namespace umbrafold::host {

namespace {

// Half the height of the film the focal length is measured against, mm.
constexpr double kHalfFilmHeightMm = 12.0;

// 0 for no camera.
double zoomFactor(LWItemID camera, LWTime /*time*/) {
  const Camera *c = activeCamera(camera);
  return c ? c->zoomFactor : 0.0;
}

// Millimetres, for a 24 mm high film.
double focalLength(LWItemID camera, LWTime time) {
  return zoomFactor(camera, time) * kHalfFilmHeightMm;
}

} // namespace

LWCameraInfo cameraInfoService() {
  return LWCameraInfo{zoomFactor, focalLength};
}

} // namespace umbrafold::host
