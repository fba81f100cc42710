// "Scene Objects 4": the scene's objects by index (0 to numObjects - 1), with
// their names and meshes. Each object has one layer, layer 0. Indices out of
// range answer null or zero.
#include "host/scene/object_file.h"
#include "host/services/active_scene.h"
#include "host/services/mesh_info.h"
#include "host/services/service_tables.h"

namespace umbrafold::host {

namespace {

const Object *objectAt(int index) {
  const Scene *s = activeScene();
  if (!s || index < 0 || static_cast<size_t>(index) >= s->objects().size())
    return nullptr;
  return &s->objects()[index];
}

int numObjects() {
  const Scene *s = activeScene();
  return s ? static_cast<int>(s->objects().size()) : 0;
}

const char *filename(int index) {
  const Object *o = objectAt(index);
  return o ? objectFileName(*o).c_str() : nullptr;
}

// The item name: what Layout commands take to name an object.
const char *refName(int index) {
  const Object *o = objectAt(index);
  return o ? o->name.c_str() : nullptr;
}

const char *userName(int index) { return refName(index); }

int maxLayers(int index) { return objectAt(index) ? 1 : 0; }

int layerExists(int index, int layer) {
  return objectAt(index) && layer == 0 ? 1 : 0;
}

LWMeshInfo *layerMesh(int index, int layer) {
  const Object *o = objectAt(index);
  return o && layer == 0 ? createMeshInfo(*o) : nullptr;
}

} // namespace

LWObjectFuncs objectFuncsService() {
  return LWObjectFuncs{numObjects, filename,    refName,  userName,
                       maxLayers,  layerExists, layerMesh};
}

} // namespace umbrafold::host
