// "LW Backdrop Info 2": what rays that leave the scene see. The host's
// backdrop is a solid colour (type 0), black, as camera rays and traced
// rays that hit nothing bring back.
#include "host/services/service_tables.h"

namespace umbrafold::host {

namespace {

constexpr int kSolidBackdrop = 0;

void backdrop(LWTime, const LWDVector, LWDVector color) {
  if (color)
    color[0] = color[1] = color[2] = 0.0;
}

} // namespace

LWBackdropInfo backdropInfoService() {
  return LWBackdropInfo{backdrop, kSolidBackdrop};
}

} // namespace umbrafold::host
