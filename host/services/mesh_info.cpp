/*
 * Presents an Object's mesh through the C function table LWMeshInfo, and keeps the process-wide
 * table of weight map handles. createMeshInfo allocates a MeshView whose priv field points back to
 * itself; each function in the table recovers the view from there and reads the object in place,
 * without copying the mesh. Reading weights takes steps in order: pntVLookup turns a name into a
 * handle, pntVSelect stores the matching map in the view, and pntVGet reads from it. The selection
 * belongs to one view, while the handles are shared under a mutex.
 */
#include "host/services/mesh_info.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "host/render/handles.h"

namespace umbrafold::host {

namespace {

// ---- Weight map handles -----------------------------------------------------

// Names in the order first asked for; a handle is its place plus one.
struct WeightMapNames {
  // Guards both containers, which must grow together.
  std::mutex mutex;
  // A deque, because appending leaves references to existing elements valid: weightMapName hands
  // out pointers that are used after the lock is released.
  std::deque<std::string> names;
  // std::less<> lets find take a string_view without building a string.
  std::map<std::string, uintptr_t, std::less<>> handles;
};

WeightMapNames &weightMapNames() {
  static WeightMapNames table;
  return table;
}

// ---- The mesh ---------------------------------------------------------------

struct MeshView {
  LWMeshInfo api; // first, so that the record's address is the view's
  // Borrowed, not owned: destroy frees the view and leaves the object alone.
  const Object *object;
  const std::vector<float> *selectedMap = nullptr; // by pntVSelect
};

MeshView &view(LWMeshInfo *mesh) {
  return *static_cast<MeshView *>(mesh->priv);
}
const Mesh &meshOf(LWMeshInfo *mesh) { return view(mesh).object->mesh; }

const Vec3 *pointAt(LWMeshInfo *mesh, LWPntID point) {
  const int i = pointIndex(point);
  const auto &points = meshOf(mesh).points;
  return i >= 0 && static_cast<size_t>(i) < points.size() ? &points[i]
                                                          : nullptr;
}

const Polygon *polygonAt(LWMeshInfo *mesh, LWPolID polygon) {
  const int i = polygonIndex(polygon);
  const auto &polygons = meshOf(mesh).polygons;
  return i >= 0 && static_cast<size_t>(i) < polygons.size() ? &polygons[i]
                                                            : nullptr;
}

void destroy(LWMeshInfo *mesh) { delete &view(mesh); }

int numPoints(LWMeshInfo *mesh) {
  return static_cast<int>(meshOf(mesh).points.size());
}

int numPolygons(LWMeshInfo *mesh) {
  return static_cast<int>(meshOf(mesh).polygons.size());
}

// A nonzero result from visit ends the scan and is passed on to the caller; 0 means that all
// points were visited.
int scanPoints(LWMeshInfo *mesh, LWPntScanFunc *visit, void *data) {
  if (!visit)
    return 0;
  const int count = numPoints(mesh);
  for (int i = 0; i < count; ++i)
    if (int stop = visit(data, pointHandle(i)))
      return stop;
  return 0;
}

int scanPolys(LWMeshInfo *mesh, LWPolScanFunc *visit, void *data) {
  if (!visit)
    return 0;
  const int count = numPolygons(mesh);
  for (int i = 0; i < count; ++i)
    if (int stop = visit(data, polygonHandle(i)))
      return stop;
  return 0;
}

// Zeros for an unknown point.
void pntBasePos(LWMeshInfo *mesh, LWPntID point, LWFVector pos) {
  const Vec3 *p = pointAt(mesh, point);
  const Vec3 at = p ? *p : Vec3{};
  pos[0] = static_cast<float>(at.x);
  pos[1] = static_cast<float>(at.y);
  pos[2] = static_cast<float>(at.z);
}

void *pntVLookup(LWMeshInfo *mesh, LWID type, const char *name) {
  if (type != LWVMAP_WGHT || !name)
    return nullptr;
  const auto &maps = view(mesh).object->weightMaps;
  // The object is asked first, so a name it lacks gets null and adds no entry to the process-wide
  // table.
  return maps.count(name) ? weightMapHandle(name) : nullptr;
}

// 1 (the dimension of a weight) when the object has that map; else 0, and
// no map is selected.
int pntVSelect(LWMeshInfo *mesh, void *vmap) {
  MeshView &v = view(mesh);
  const auto &maps = v.object->weightMaps;
  const std::string *name = weightMapName(vmap);
  auto found = name ? maps.find(*name) : maps.end();
  // A failed selection also clears the previous one, so pntVGet then returns 0 instead of weights
  // from the old map.
  v.selectedMap = found != maps.end() ? &found->second : nullptr;
  return v.selectedMap ? 1 : 0;
}

// 1 with the point's weight in value[0]; 0 without a selected map or a
// value for the point.
int pntVGet(LWMeshInfo *mesh, LWPntID point, float *value) {
  const std::vector<float> *map = view(mesh).selectedMap;
  const int i = pointIndex(point);
  // Checked against the map's own size, not the mesh's point count, as a map may hold fewer values
  // than there are points.
  if (!map || !value || i < 0 || static_cast<size_t>(i) >= map->size())
    return 0;
  value[0] = (*map)[i];
  return 1;
}

LWID polType(LWMeshInfo *mesh, LWPolID polygon) {
  return polygonAt(mesh, polygon) ? kPolygonFace : 0;
}

int polSize(LWMeshInfo *mesh, LWPolID polygon) {
  const Polygon *p = polygonAt(mesh, polygon);
  return p ? static_cast<int>(p->vertices.size()) : 0;
}

LWPntID polVertex(LWMeshInfo *mesh, LWPolID polygon, int index) {
  const Polygon *p = polygonAt(mesh, polygon);
  if (!p || index < 0 || static_cast<size_t>(index) >= p->vertices.size())
    return nullptr;
  const int point = p->vertices[index];
  return point >= 0 ? pointHandle(point) : nullptr;
}

const char *polTag(LWMeshInfo *mesh, LWPolID polygon, LWID tagType) {
  const Polygon *p = polygonAt(mesh, polygon);
  const auto &names = view(mesh).object->surfaceNames;
  if (!p || tagType != LWPTAG_SURF || p->surface < 0 ||
      static_cast<size_t>(p->surface) >= names.size())
    return nullptr;
  return names[p->surface].c_str();
}

} // namespace

LWMeshInfo *createMeshInfo(const Object &object) {
  auto *v = new MeshView{};
  v->object = &object;
  // priv is set to the view itself, which view() relies on. pntBasePos fills two slots, since base
  // and other positions are the same here.
  v->api =
      LWMeshInfo{v,         destroy,    numPoints,  numPolygons, scanPoints,
                 scanPolys, pntBasePos, pntBasePos, pntVLookup,  pntVSelect,
                 pntVGet,   polType,    polSize,    polVertex,   polTag};
  return &v->api;
}

void *weightMapHandle(std::string_view name) {
  WeightMapNames &table = weightMapNames();
  std::lock_guard lock(table.mutex);
  auto found = table.handles.find(name);
  if (found == table.handles.end()) {
    table.names.emplace_back(name);
    // The size is taken after the append, so the first name gets 1, the second 2, and no handle is
    // ever null.
    found = table.handles.emplace(std::string(name), table.names.size()).first;
  }
  return reinterpret_cast<void *>(found->second);
}

const std::string *weightMapName(const void *handle) {
  const auto place = reinterpret_cast<uintptr_t>(handle);
  WeightMapNames &table = weightMapNames();
  std::lock_guard lock(table.mutex);
  // With two names known, 1 and 2 are valid, while 0 and 3 give null.
  if (place == 0 || place > table.names.size())
    return nullptr;
  return &table.names[place - 1];
}

} // namespace umbrafold::host
