// "LW Object Info 4": an object's file name, shadow options, flags, fog
// level, excluded lights and mesh. Asked about an item that is no object, the
// functions answer zero or null.
#include "host/scene/object_file.h"
#include "host/services/active_scene.h"
#include "host/services/mesh_info.h"
#include "host/services/service_tables.h"

namespace umbrafold::host {

namespace {

const char *filename(LWItemID object) {
  const Object *o = activeObject(object);
  return o ? objectFileName(*o).c_str() : nullptr;
}

unsigned int shadowOpts(LWItemID object) {
  const Object *o = activeObject(object);
  return o ? o->shadowOptions : 0u;
}

unsigned int flags(LWItemID object) {
  const Object *o = activeObject(object);
  return o ? o->flags : 0u;
}

double fog(LWItemID object, LWTime /*time*/) {
  const Object *o = activeObject(object);
  return o ? o->fogLevel : 0.0;
}

int excluded(LWItemID object, LWItemID light) {
  const Object *o = activeObject(object);
  return o && o->excludes(light) ? 1 : 0;
}

// The host does not deform meshes: frozen or not, the mesh is the same.
LWMeshInfo *meshInfo(LWItemID object, int /*frozen*/) {
  const Object *o = activeObject(object);
  return o ? createMeshInfo(*o) : nullptr;
}

} // namespace

LWObjectInfo objectInfoService() {
  return LWObjectInfo{filename, shadowOpts, flags, fog, excluded, meshInfo};
}

} // namespace umbrafold::host
