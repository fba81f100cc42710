// The scene of the active host, for the context-free service functions.
#pragma once

#include "host/host.h"

namespace umbrafold::host {

// Null while no host is active.
inline const Scene *activeScene() {
  Host *host = Host::active();
  return host ? &host->scene() : nullptr;
}

// The item id of that kind in the active scene, or null.
inline const Light *activeLight(LWItemID id) {
  const Scene *s = activeScene();
  return s ? s->light(id) : nullptr;
}
inline const Object *activeObject(LWItemID id) {
  const Scene *s = activeScene();
  return s ? s->object(id) : nullptr;
}
inline const Camera *activeCamera(LWItemID id) {
  const Scene *s = activeScene();
  return s ? s->camera(id) : nullptr;
}

inline void store(Vec3 v, LWDVector out) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

} // namespace umbrafold::host
