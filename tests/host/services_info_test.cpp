/*
 * Reads a small scene back through the function tables that a module gets from the host. The
 * fixture fills the scene, keeps the ids of its items, activates the host and only then looks up
 * the tables, because the global function answers for the active host. Most queries take an item
 * id and read the scene when called. Frame size, recursion depth and fog type are plain fields,
 * which follow a changed scene after syncSceneInfo. The tests also ask with null ids or ids of the
 * wrong type, which must give a neutral answer such as -1, 0 or null.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "host/host.h"
#include "hostapi/services.h"

namespace umbrafold::host {
namespace {

// An active host with a small scene, and the tables a module would look up.
class HostServices : public testing::Test {
protected:
  HostServices() {
    Scene &scene = host.scene();
    Object &box = scene.addObject("Box");
    box.fileName = "objects/box.obj";
    box.shadowOptions = LWOSHAD_CAST;
    box.flags = LWOBJF_UNAFFECT_BY_FOG;
    box.fogLevel = 0.25;
    // Sun keeps its defaults while Spot has nearly every field set, so the tests can check default
    // and chosen values side by side.
    Light &sun = scene.addLight("Sun", LWLIGHT_DISTANT);
    Light &spot = scene.addLight("Spot", LWLIGHT_SPOT);
    spot.color = {1, 0.5, 0.25};
    spot.intensity = 2;
    spot.falloff = LWLFALL_INV_DIST_2;
    spot.range = 7;
    spot.coneAngle = 0.4;
    spot.edgeAngle = 0.1;
    spot.shadowType = LWLSHAD_OFF;
    spot.shadowColor = {0.1, 0.2, 0.3};
    spot.flags = LWLFL_NO_SPECULAR;
    spot.projectionImage = "pattern.png";
    spot.motion.setKey({.position = {0, 4, 0}});
    Camera &cam = scene.addCamera("Cam");
    cam.zoomFactor = 2.5;
    Bone *bone = scene.addBone(box.id, "Lid");
    box.excludedLights = {sun.id};
    scene.ambientColor = {0.5, 1, 1};
    scene.ambientIntensity = 0.5;
    // The order must match the members of the struct below: box, sun, spot, cam, bone. All have
    // the same type, so a swap would compile.
    ids = {box.id, sun.id, spot.id, cam.id, bone->id};
    host.activate();

    GlobalFunc *global = host.globalFunction();
    items = static_cast<LWItemInfo *>(global(LWITEMINFO_GLOBAL, 0));
    lights = static_cast<LWLightInfo *>(global(LWLIGHTINFO_GLOBAL, 0));
    objects = static_cast<LWObjectInfo *>(global(LWOBJECTINFO_GLOBAL, 0));
    sceneInfo = static_cast<LWSceneInfo *>(global(LWSCENEINFO_GLOBAL, 0));
    cameras = static_cast<LWCameraInfo *>(global(LWCAMERAINFO_GLOBAL, 0));
    fog = static_cast<LWFogInfo *>(global(LWFOGINFO_GLOBAL, 0));
  }

  Host host;
  struct {
    LWItemID box, sun, spot, cam, bone;
  } ids{};
  LWItemInfo *items = nullptr;
  LWLightInfo *lights = nullptr;
  LWObjectInfo *objects = nullptr;
  LWSceneInfo *sceneInfo = nullptr;
  LWCameraInfo *cameras = nullptr;
  LWFogInfo *fog = nullptr;
};

TEST_F(HostServices, ItemInfoWalksEachTypeAndAnswersForItems) {
  std::vector<LWItemID> walked;
  // LWITEM_NULL counts as false and ends the walk. Lights come in the order they were added.
  for (LWItemID id = items->first(LWI_LIGHT, LWITEM_NULL); id;
       id = items->next(id))
    walked.push_back(id);
  EXPECT_EQ(walked, (std::vector{ids.sun, ids.spot}));
  EXPECT_EQ(items->first(LWI_CAMERA, LWITEM_NULL), ids.cam);
  // For bones the second argument is the object that owns them; for lights and cameras the tests
  // pass null.
  EXPECT_EQ(items->first(LWI_BONE, ids.box), ids.bone);
  EXPECT_EQ(items->next(ids.bone), LWITEM_NULL);

  EXPECT_EQ(items->type(ids.spot), LWI_LIGHT);
  EXPECT_EQ(items->type(ids.bone), LWI_BONE);
  EXPECT_EQ(items->type(LWITEM_NULL), -1);
  EXPECT_STREQ(items->name(ids.cam), "Cam");
  EXPECT_EQ(items->name(LWITEM_NULL), nullptr);
  EXPECT_EQ(items->parent(ids.bone), ids.box);
  EXPECT_EQ(items->firstChild(ids.box), ids.bone);
  EXPECT_EQ(items->nextChild(ids.box, ids.bone), LWITEM_NULL);

  // Filled with 9 so that a call that writes nothing is noticed. The expected 4 is the height in
  // the spot light's only key.
  LWDVector out = {9, 9, 9};
  items->param(ids.spot, LWIP_W_POSITION, 0, out);
  EXPECT_EQ(out[1], 4);
  items->param(ids.spot, 13, 0, out);
  EXPECT_EQ(out[0], 0);
}

TEST_F(HostServices, SceneInfoFollowsTheScene) {
  // The fixture sets none of these three values, so they are the scene's defaults.
  EXPECT_EQ(sceneInfo->frameWidth, 320);
  EXPECT_EQ(sceneInfo->frameHeight, 240);
  EXPECT_EQ(sceneInfo->recursionDepth, 16);
  EXPECT_EQ(sceneInfo->renderCamera(0), ids.cam);

  host.scene().frameWidth = 3;
  host.scene().frameHeight = 2;
  host.scene().recursionDepth = 4;
  // Copies the scene's settings into the table already handed out: the same sceneInfo pointer
  // shows the new values without another lookup.
  host.syncSceneInfo();
  EXPECT_EQ(sceneInfo->frameWidth, 3);
  EXPECT_EQ(sceneInfo->frameHeight, 2);
  EXPECT_EQ(sceneInfo->recursionDepth, 4);
}

// Colour and intensity come multiplied: (1, 0.5, 0.25) at intensity 2 gives (2, 1, 0.5), and
// ambient (0.5, 1, 1) at 0.5 starts with 0.25 and 0.5. The shadow colour is not scaled: its blue
// stays 0.3, not 0.6.
TEST_F(HostServices, LightInfoScalesColoursByIntensity) {
  LWDVector c = {};
  lights->color(ids.spot, 0, c);
  EXPECT_EQ(c[0], 2);
  EXPECT_EQ(c[1], 1);
  EXPECT_EQ(c[2], 0.5);
  lights->ambient(0, c);
  EXPECT_EQ(c[0], 0.25);
  EXPECT_EQ(c[1], 0.5);
  lights->shadowColor(ids.spot, 0, c);
  EXPECT_EQ(c[2], 0.3);

  EXPECT_EQ(lights->type(ids.sun), LWLIGHT_DISTANT);
  EXPECT_EQ(lights->type(ids.spot), LWLIGHT_SPOT);
  EXPECT_EQ(lights->type(ids.box), -1);
  EXPECT_EQ(lights->shadowType(ids.spot), LWLSHAD_OFF);
  // The fixture gives Sun no shadow type, so this is the default of a new light.
  EXPECT_EQ(lights->shadowType(ids.sun), LWLSHAD_RAYTRACE);
  EXPECT_EQ(lights->falloff(ids.spot), LWLFALL_INV_DIST_2);
  EXPECT_EQ(lights->range(ids.spot, 0), 7);
  EXPECT_EQ(lights->flags(ids.spot), unsigned(LWLFL_NO_SPECULAR));
  double radius = 0, edge = 0;
  lights->coneAngles(ids.spot, 0, &radius, &edge);
  EXPECT_EQ(radius, 0.4);
  EXPECT_EQ(edge, 0.1);
  EXPECT_EQ(lights->projImage(ids.spot), nullptr); // no images served yet
}

TEST_F(HostServices, ObjectInfoAnswersFromTheObject) {
  EXPECT_STREQ(objects->filename(ids.box), "objects/box.obj");
  EXPECT_EQ(objects->shadowOpts(ids.box), unsigned(LWOSHAD_CAST));
  EXPECT_EQ(objects->flags(ids.box), unsigned(LWOBJF_UNAFFECT_BY_FOG));
  EXPECT_EQ(objects->fog(ids.box, 0), 0.25);
  // Only zero or not zero carries meaning here, so the test does not ask for exactly 1.
  EXPECT_NE(objects->excluded(ids.box, ids.sun), 0);
  EXPECT_EQ(objects->excluded(ids.box, ids.spot), 0);
  EXPECT_EQ(objects->filename(ids.spot), nullptr);
  EXPECT_EQ(objects->meshInfo(ids.spot, 0), nullptr); // no object
}

TEST_F(HostServices, CameraAndFogInfo) {
  EXPECT_EQ(cameras->zoomFactor(ids.cam, 0), 2.5);
  // A light is no camera, so the answer is 0.
  EXPECT_EQ(cameras->zoomFactor(ids.spot, 0), 0);

  EXPECT_EQ(fog->type, LWFOG_NONE);
  host.scene().fog = {.type = LWFOG_NONLINEAR2,
                      .minDist = 1,
                      .maxDist = 9,
                      .minAmt = 0.1,
                      .maxAmt = 0.8};
  // Needed for the type, which is a plain field of the table; the distances and amounts are asked
  // through functions that take a time.
  host.syncSceneInfo();
  EXPECT_EQ(fog->type, LWFOG_NONLINEAR2);
  EXPECT_EQ(fog->minDist(0), 1);
  EXPECT_EQ(fog->maxDist(0), 9);
  EXPECT_EQ(fog->minAmt(0), 0.1);
  EXPECT_EQ(fog->maxAmt(0), 0.8);
}

} // namespace
} // namespace umbrafold::host
