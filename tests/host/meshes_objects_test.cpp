// "Scene Objects 4" and the meshes it and "LW Object Info 4" hand out:
// objects by index, polygons with their surface tags and positions, weight
// maps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/scene/primitives.h"
#include "host/services/mesh_info.h"
#include "hostapi/services.h"

namespace umbrafold::host {
namespace {

// Owns a mesh a service handed out.
struct MeshHandle {
  explicit MeshHandle(LWMeshInfo *m) : mesh(m) {}
  // Accepts a null mesh, so a test can wrap an answer before it checks it, and also a mesh without
  // a destroy function.
  ~MeshHandle() {
    if (mesh && mesh->destroy)
      mesh->destroy(mesh);
  }
  // A copy would destroy the same mesh a second time.
  MeshHandle(const MeshHandle &) = delete;
  MeshHandle &operator=(const MeshHandle &) = delete;
  // Gives no protection against null, so check mesh before using the arrow. The functions also
  // want the mesh as an argument, hence calls such as mesh->numPoints(mesh.mesh).
  LWMeshInfo *operator->() const { return mesh; }
  LWMeshInfo *mesh;
};

struct PolygonSeen {
  std::string tag;
  LWID type;
  std::vector<std::array<float, 3>> positions;
};

// Scans every polygon, or until `stopAt` polygons were seen (then answers 7).
struct PolygonScan {
  // With the default the count is never reached, and the scan covers all polygons.
  explicit PolygonScan(LWMeshInfo *m, size_t stop = SIZE_MAX)
      : mesh(m), stopAt(stop) {}
  LWMeshInfo *mesh;
  size_t stopAt;
  std::vector<PolygonSeen> seen;

  // Static, because the service takes a plain function pointer. The scan object travels through
  // the data pointer and must outlive the scanPolys call.
  static int visit(void *data, LWPolID polygon) {
    auto &scan = *static_cast<PolygonScan *>(data);
    LWMeshInfo *m = scan.mesh;
    // Can be null for a polygon without a tag. A std::string must not be built from null, so
    // "(none)" stands in for it.
    const char *tag = m->polTag(m, polygon, LWPTAG_SURF);
    PolygonSeen p{tag ? tag : "(none)", m->polType(m, polygon), {}};
    for (int i = 0; i < m->polSize(m, polygon); ++i) {
      std::array<float, 3> pos{};
      m->pntBasePos(m, m->polVertex(m, polygon, i), pos.data());
      p.positions.push_back(pos);
    }
    scan.seen.push_back(p);
    // Compared after the polygon is stored, so a stop of 1 records one polygon and then ends the
    // scan.
    return scan.seen.size() == scan.stopAt ? 7 : 0;
  }
};

class SceneObjects : public testing::Test {
protected:
  SceneObjects() {
    Scene &scene = host.scene();
    Object &crate = scene.addObject("Crate");
    crate.fileName = "objects/crate.lwo";
    crate.surfaceNames = {"Wood", "Metal"};
    crate.mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 2}};
    // Each entry is a list of point indices and an index into surfaceNames: the first triangle has
    // 1, Metal, and the second has 0, Wood.
    crate.mesh.polygons = {{{0, 1, 2}, 1}, {{0, 2, 3}, 0}};
    crate.weightMaps["rust"] = {0.0f, 0.25f, 0.5f, 1.0f};
    // One weight for four points: only point 0 has a value in this map.
    crate.weightMaps["short"] = {0.75f};
    Object &floor = scene.addObject("Floor");
    addPlane(floor, 2, 4, "Stone", &scene);
    floor.weightMaps["wet"] = {1, 1, 1, 1};
    // Read after Floor was added, so this relies on addObject leaving references to earlier
    // objects valid.
    crateId = crate.id;
    floorId = floor.id;
    lightId = scene.addLight("Lamp").id;
    // Called once the scene is filled and before the services are asked for, and the tests depend
    // on this order.
    host.activate();
    GlobalFunc *global = host.globalFunction();
    objects = static_cast<LWObjectFuncs *>(global(LWOBJECTFUNCS_GLOBAL, 0));
    info = static_cast<LWObjectInfo *>(global(LWOBJECTINFO_GLOBAL, 0));
  }

  Host host;
  LWItemID crateId = 0, floorId = 0, lightId = 0;
  LWObjectFuncs *objects = nullptr;
  LWObjectInfo *info = nullptr;
};

TEST_F(SceneObjects, ListsTheObjectsByIndexWithOneLayerEach) {
  ASSERT_NE(objects, nullptr);
  EXPECT_EQ(objects->numObjects(), 2);
  EXPECT_STREQ(objects->filename(0), "objects/crate.lwo");
  EXPECT_STREQ(objects->refName(1), "Floor");
  EXPECT_STREQ(objects->userName(0), "Crate");
  const struct {
    // Object 0 and 1 exist with layer 0 only. The other rows step just outside the range on either
    // side, for the layer and for the object.
    int object, layer, exists;
  } layers[] = {{0, 0, 1},  {1, 0, 1}, {0, 1, 0},
                {0, -1, 0}, {2, 0, 0}, {-1, 0, 0}};
  for (const auto &c : layers) {
    EXPECT_EQ(objects->layerExists(c.object, c.layer), c.exists)
        << c.object << "/" << c.layer;
    MeshHandle mesh(objects->layerMesh(c.object, c.layer));
    // layerMesh must agree with layerExists: a mesh for the first two rows and null for the rest.
    EXPECT_EQ(mesh.mesh != nullptr, c.exists == 1);
  }
  EXPECT_EQ(objects->maxLayers(0), 1);
  EXPECT_EQ(objects->maxLayers(2), 0);
  EXPECT_EQ(objects->filename(2), nullptr);
  EXPECT_EQ(objects->refName(-1), nullptr);
}

TEST_F(SceneObjects, LayerMeshGivesPolygonsWithTagsAndPositions) {
  MeshHandle mesh(objects->layerMesh(0, 0));
  EXPECT_EQ(mesh->numPoints(mesh.mesh), 4);
  EXPECT_EQ(mesh->numPolygons(mesh.mesh), 2);
  PolygonScan scan(mesh.mesh);
  EXPECT_EQ(mesh->scanPolys(mesh.mesh, PolygonScan::visit, &scan), 0);
  ASSERT_EQ(scan.seen.size(), 2u);
  EXPECT_EQ(scan.seen[0].tag, "Metal");
  EXPECT_EQ(scan.seen[1].tag, "Wood");
  EXPECT_EQ(scan.seen[0].type, LWID_('F', 'A', 'C', 'E'));
  using P = std::array<float, 3>;
  // The corners 0, 2 and 3 of the second triangle, looked up in the points of the crate and in the
  // order the polygon lists them.
  EXPECT_EQ(scan.seen[1].positions,
            (std::vector<P>{{0, 0, 0}, {1, 1, 0}, {0, 1, 2}}));

  // A nonzero answer stops the scan and is returned.
  PolygonScan first(mesh.mesh, 1);
  EXPECT_EQ(mesh->scanPolys(mesh.mesh, PolygonScan::visit, &first), 7);
  EXPECT_EQ(first.seen.size(), 1u);
}

TEST_F(SceneObjects, HandlesAreNonNullAndForeignOnesAnswerNothing) {
  MeshHandle mesh(objects->layerMesh(0, 0));
  std::vector<LWPntID> points;
  mesh->scanPoints(
      mesh.mesh,
      [](void *data, LWPntID p) {
        static_cast<std::vector<LWPntID> *>(data)->push_back(p);
        return 0;
      },
      &points);
  ASSERT_EQ(points.size(), 4u);
  // The point with index 0 is the one at risk, as a handle made from the bare index would be null.
  for (LWPntID p : points)
    EXPECT_NE(p, nullptr);

  // The crate has two polygons, so 99 names none of them. The functions have to check the handle
  // and answer 0 or null instead of using it as an index.
  LWPolID unknown = reinterpret_cast<LWPolID>(uintptr_t{99});
  EXPECT_EQ(mesh->polSize(mesh.mesh, unknown), 0);
  EXPECT_EQ(mesh->polVertex(mesh.mesh, unknown, 0), nullptr);
  EXPECT_EQ(mesh->polTag(mesh.mesh, unknown, LWPTAG_SURF), nullptr);
  EXPECT_EQ(mesh->polType(mesh.mesh, nullptr), 0u);
  float pos[3] = {5, 5, 5};
  mesh->pntBasePos(mesh.mesh, nullptr, pos);
  // For an unknown point the position is set to zero. The 5 put in before shows that it was really
  // written.
  EXPECT_EQ(pos[0], 0.0f);
}

TEST_F(SceneObjects, MeshInfoReadsTheObjectsWeightMaps) {
  ASSERT_NE(info, nullptr);
  MeshHandle mesh(info->meshInfo(crateId, 1));
  ASSERT_NE(mesh.mesh, nullptr);
  void *rust = mesh->pntVLookup(mesh.mesh, LWVMAP_WGHT, "rust");
  ASSERT_NE(rust, nullptr);
  // The handle follows from the name alone, so code without a mesh at hand can make the same one.
  EXPECT_EQ(rust, weightMapHandle("rust"));
  EXPECT_LE(reinterpret_cast<uintptr_t>(rust), UINT32_MAX); // an item ID
  // The map exists, but on Floor, and a lookup covers only the object the mesh came from.
  EXPECT_EQ(mesh->pntVLookup(mesh.mesh, LWVMAP_WGHT, "wet"), nullptr);
  EXPECT_EQ(mesh->pntVLookup(mesh.mesh, LWID_('T', 'X', 'U', 'V'), "rust"),
            nullptr);

  PolygonScan scan(mesh.mesh);
  mesh->scanPolys(mesh.mesh, PolygonScan::visit, &scan);
  EXPECT_EQ(scan.seen.size(), 2u);

  // The choice is kept in the mesh: pntVGet takes no map and reads the one selected last.
  EXPECT_EQ(mesh->pntVSelect(mesh.mesh, rust), 1);
  const struct {
    const char *map;
    int point;
    int found;
    // For cases that find nothing this is -1, the value set before the call, so it also checks
    // that the variable was not written. A found weight of 0 is thus distinct from no weight.
    float weight;
  } cases[] = {{"rust", 0, 1, 0.0f},   {"rust", 3, 1, 1.0f},
               {"rust", 1, 1, 0.25f},  {"short", 0, 1, 0.75f},
               {"short", 2, 0, -1.0f}, // the map ends before the point
               {"wet", 0, 0, -1.0f}};  // a map of another object
  for (const auto &c : cases) {
    mesh->pntVSelect(mesh.mesh, weightMapHandle(c.map));
    float value = -1.0f;
    // Point handles are the index plus one, so point 0 is handle 1 and point 3 is handle 4.
    LWPntID point = reinterpret_cast<LWPntID>(uintptr_t(c.point) + 1);
    EXPECT_EQ(mesh->pntVGet(mesh.mesh, point, &value), c.found) << c.map;
    EXPECT_EQ(value, c.weight) << c.map << " " << c.point;
  }
  EXPECT_EQ(mesh->pntVSelect(mesh.mesh, nullptr), 0);
}

TEST_F(SceneObjects, MeshInfoIsForObjectsOnly) {
  MeshHandle floor(info->meshInfo(floorId, 0));
  ASSERT_NE(floor.mesh, nullptr);
  // The plane is a single polygon, which also tells this mesh from the crate with its two.
  EXPECT_EQ(floor->numPolygons(floor.mesh), 1);
  // A light has a valid item ID but no mesh, so the answer is null, as it is for the null item.
  EXPECT_EQ(info->meshInfo(lightId, 1), nullptr);
  EXPECT_EQ(info->meshInfo(LWITEM_NULL, 1), nullptr);
}

} // namespace
} // namespace umbrafold::host
