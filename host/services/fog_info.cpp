// "LW Fog Info": the scene's fog. The type field is copied from the scene by
// syncSceneTables.
#include "host/services/active_scene.h"
#include "host/services/service_tables.h"

namespace umbrafold::host {

namespace {

template <double Fog::*Field> double fogValue(LWTime /*time*/) {
  const Scene *s = activeScene();
  return s ? s->fog.*Field : 0.0;
}

void color(LWTime /*time*/, LWDVector out) {
  const Scene *s = activeScene();
  store(s ? s->fog.color : Vec3{}, out);
}

} // namespace

LWFogInfo fogInfoService() {
  LWFogInfo info{};
  info.minDist = fogValue<&Fog::minDist>;
  info.maxDist = fogValue<&Fog::maxDist>;
  info.minAmt = fogValue<&Fog::minAmt>;
  info.maxAmt = fogValue<&Fog::maxAmt>;
  info.color = color;
  return info;
}

} // namespace umbrafold::host
