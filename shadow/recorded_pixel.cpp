/*
 * Clamps a pixel's position to an index that recordShowsPixel can use unchecked, then compares two
 * camera depths: the host's buffer and one computed from the recorded world spot.
 */
#include "shadow/recorded_pixel.h"

#include <cmath>

#include "module/host_services.h"
#include "shadow/view_projection.h"

namespace umbrafold {

namespace {

// How far a recorded spot's camera depth may lie from the finished pixel's.
constexpr double kDepthTolerance = 0.001;

} // namespace

// For size 160, 0.4 gives 0, 2.5 gives 3 and 159.5 gives 159.
int recordCoordinate(double position, int size) {
  const double rounded = position + 0.5;
  if (!(rounded >= 1.0)) // also catches NaN
    return 0;
  // Tested before the cast, so infinity never reaches int.
  if (rounded >= double(size))
    return size - 1;
  return int(rounded);
}

RecordedPixel recordedPixel(const StInfo &st, const LWPixelAccess &pa) {
  const int x = recordCoordinate(pa.sx, st.width);
  const int y = recordCoordinate(pa.sy, st.height);
  return {x, y, st.index(x, y)};
}

bool recordShowsPixel(const StInfo &st, int index, const LWPixelAccess &pa) {
  const LWSceneInfo *scene = hostServices().sceneInfo;
  if (st.buff1[index] == LWITEM_NULL || !scene || !scene->renderCamera)
    return false;
  float depth = 0.0f;
  pa.getVal(LWBUF_DEPTH, 1, &depth);
  const LWItemID camera = scene->renderCamera(currentRenderTime());
  const double recorded = cameraDepth(camera, st.buff2[index]);
  // A NaN depth compares false, so the record is rejected.
  return std::fabs(depth - recorded) <= kDepthTolerance;
}

} // namespace umbrafold
