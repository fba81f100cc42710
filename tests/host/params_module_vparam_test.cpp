// The module's Vparam on the reference host: its box event computed through
// "Scene Objects 4", "Surface Functions 2" and the host's meshes, its channel
// group under the surface's, and its block round trip with envelopes.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "host/host.h"
#include "host/io/block_state.h"
#include "host/render/handles.h"
#include "module/host_services.h"
#include "params/param_services.h"
#include "params/vparam.h"

namespace umbrafold::host {
namespace {

using Box = std::array<double, 6>;
// The six numbers are the low and high end of x, then of y, then of z.
const Box kUnitBox = {-0.5, 0.5, -0.5, 0.5, -0.5, 0.5};

// Appends a triangle of the object's surface number `surface`.
void addTriangle(Object &object, std::vector<Vec3> points, int surface) {
  // Every triangle brings its own three points, even where corners coincide. An index is taken
  // before its point is pushed, so the first triangle of an object uses 0, 1, 2 and the second 3,
  // 4, 5.
  Polygon polygon;
  polygon.surface = surface;
  for (const Vec3 &p : points) {
    polygon.vertices.push_back(static_cast<int>(object.mesh.points.size()));
    object.mesh.points.push_back(p);
  }
  object.mesh.polygons.push_back(polygon);
}

// Two objects loaded from one file share "Wood"; a third object of another
// file also has it. "Glass" belongs to no object.
class ModuleVparamOnHost : public testing::Test {
protected:
  ModuleVparamOnHost() {
    Scene &scene = host.scene();
    wood = &scene.addSurface("Wood");
    scene.addSurface("Metal");
    glass = &scene.addSurface("Glass");

    // The two crates list their surfaces in opposite order: Wood is number 0 in CrateA and number
    // 1 in CrateB. A box found with one object's number in the other would take in the wrong
    // triangles.
    Object &a = scene.addObject("CrateA");
    a.fileName = "objects/crate.lwo";
    a.surfaceNames = {"Wood", "Metal"};
    addTriangle(a, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 0);
    addTriangle(a, {{5, 5, 5}, {6, 5, 5}, {6, 6, 5}}, 1); // Metal

    Object &b = scene.addObject("CrateB");
    b.fileName = "objects/crate.lwo";
    b.surfaceNames = {"Metal", "Wood"};
    addTriangle(b, {{-2, 3, 1}, {-1, 3, 1}, {-1, 4, 1}}, 1);

    Object &other = scene.addObject("Shelf");
    other.fileName = "objects/shelf.lwo";
    other.surfaceNames = {"Wood"};
    addTriangle(other, {{0, -7, 0}, {1, -7, 0}, {1, -6, 0}}, 0);

    // The host must be active before the module picks up its services from it, and the parameter
    // services are reset after that so that nothing from an earlier test's host is used.
    host.activate();
    acquireHostServices(host.globalFunction());
    resetParamServices();
  }
  // A destructor body runs before the members are destroyed, so the module is detached while host
  // still exists. Its services outlive the fixture and would otherwise point into a dead host.
  ~ModuleVparamOnHost() override {
    acquireHostServices(nullptr);
    resetParamServices();
  }

  // The channel group and the parameter must get the same context, because both the group's place
  // and the box depend on it. A null surface stands for an instance without one.
  std::unique_ptr<Vparam> boostOn(const Surface *surface) {
    void *context = surface ? surfaceHandle(*surface) : nullptr;
    LWChanGroupID group =
        createInstanceChannelGroup("Mav_Umbrafold:Shader", context);
    return std::make_unique<Vparam>("shadow_boost", LWVP_PERCENT, 2, group,
                                    "Mav_Umbrafold:Shader", context);
  }

  Host host;
  Surface *wood = nullptr;
  Surface *glass = nullptr;
};

TEST_F(ModuleVparamOnHost,
       TheBoxSpansTheSurfacesPolygonsOfEveryObjectOfTheFile) {
  // Shelf lists Wood too: the box takes in every object that uses it.
  auto boost = boostOn(wood);
  ASSERT_NE(boost->parm, nullptr);
  // CrateB gives the low x of -2, the high y of 4 and the high z of 1; Shelf gives the low y of
  // -7. The Metal triangle at 5 to 6 must stay out.
  EXPECT_EQ(host.variantParams().boundingBox(boost->parm),
            (Box{-2, 1, -7, 4, 0, 1}));
}

TEST_F(ModuleVparamOnHost, WithoutGeometryTheBoxIsTheUnitBox) {
  // The temporary Vparam lives until the end of the whole expression, so its parm is still valid
  // during the call. Glass has a context but no polygons; the null surface has no context at all.
  EXPECT_EQ(host.variantParams().boundingBox(boostOn(glass)->parm), kUnitBox);
  EXPECT_EQ(host.variantParams().boundingBox(boostOn(nullptr)->parm), kUnitBox);
}

TEST_F(ModuleVparamOnHost, TheInstanceGroupLivesUnderTheSurfaceGroup) {
  auto boost = boostOn(wood);
  auto *channels = static_cast<LWChannelInfo *>(
      host.globalFunction()(LWCHANNELINFO_GLOBAL, 0));
  auto *surfaces = static_cast<LWSurfaceFuncs *>(
      host.globalFunction()(LWSURFACEFUNCS_GLOBAL, 0));
  LWChanGroupID surfaceGroup = surfaces->chanGrp(surfaceHandle(*wood));
  // The instance's group is the first child of the surface's group, and the parent link checked
  // next must agree with that from the other side.
  EXPECT_EQ(boost->group, channels->nextGroup(surfaceGroup, nullptr));
  EXPECT_EQ(channels->groupParent(boost->group), surfaceGroup);
  EXPECT_STREQ(channels->groupName(boost->group), "Mav_Umbrafold:Shader");
  EXPECT_STREQ(channels->groupName(surfaceGroup), "Wood");
}

TEST_F(ModuleVparamOnHost, AnAnimatedBoostSurvivesTheBlockRoundTrip) {
  const std::vector<EnvelopeKey> ramp = {{0.0, 0.25}, {1.0, 0.75}};
  for (IoMode mode : {IoMode::Binary, IoMode::Text}) {
    auto saved = boostOn(wood);
    // The constant is set before component 0 is animated, so components 1 and 2 keep 0.8 while the
    // first follows the ramp.
    double value[3] = {0.8, 0.8, 0.8};
    auto *vp = static_cast<LWVParmFuncs *>(
        host.globalFunction()(LWVPARMFUNCS_GLOBAL, 0));
    vp->setVal(saved->parm, value);
    host.variantParams().animate(saved->parm, 0, ramp);
    SaveState save(mode);
    saved->save(save.api());

    auto loaded = boostOn(wood);
    LoadState load(mode, save.bytes());
    loaded->load(load.api());
    EXPECT_TRUE(load.searchesBalanced());
    // Before, inside and after the ramp: the first component is 0.25, 0.5 and 0.75. The second
    // shows that a constant beside an envelope is stored as well.
    for (double t : {-1.0, 0.5, 2.0}) {
      double expected[3], got[3];
      vp->getVal(saved->parm, t, nullptr, expected);
      vp->getVal(loaded->parm, t, nullptr, got);
      EXPECT_EQ(got[0], expected[0]);
      EXPECT_EQ(got[1], 0.8);
    }
    // Equality, not a mask: after loading, the envelope flag is the one flag set.
    EXPECT_EQ(vp->getState(loaded->parm), LWVPSF_ENV);
  }
}

} // namespace
} // namespace umbrafold::host
