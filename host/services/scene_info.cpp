// "LW Scene Info 3": frame size, recursion depth and the render camera. The
// data fields are copied from the scene by syncSceneTables.
#include "host/services/active_scene.h"
#include "host/services/service_tables.h"

namespace umbrafold::host {

namespace {

LWItemID renderCamera(LWTime /*time*/) {
  const Scene *s = activeScene();
  return s ? s->renderCamera() : LWITEM_NULL;
}

} // namespace

LWSceneInfo sceneInfoService() {
  LWSceneInfo info{};
  info.renderCamera = renderCamera;
  return info;
}

} // namespace umbrafold::host
