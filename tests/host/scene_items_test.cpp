/*
 * Checks how a scene hands out item IDs, walks its items, finds them by name, links parents and
 * picks the render camera. A fixture adds objects, lights, cameras and bones in mixed order and
 * keeps only their IDs, so each test looks the items up again through the scene. The walks go
 * through one helper that chains firstItem and nextItem until a null ID.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/scene/scene.h"

namespace umbrafold::host {
namespace {

// Collects a whole chain in visiting order, so a test can compare it with a list. The parent
// matters for bones only.
std::vector<LWItemID> iterate(const Scene &scene, LWItemType type,
                              LWItemID parent = LWITEM_NULL) {
  std::vector<LWItemID> ids;
  // The cap of 100 turns a chain that loops back on itself into a failed comparison instead of a
  // hang.
  for (LWItemID id = scene.firstItem(type, parent); id && ids.size() < 100;
       id = scene.nextItem(id))
    ids.push_back(id);
  return ids;
}

// Items added interleaved: two objects with bones, two lights, two cameras.
class SceneItems : public testing::Test {
protected:
  // The order of these calls fixes the expected IDs below. addBone returns a pointer, null when
  // the parent is no object, so both bone owners must exist first.
  SceneItems() {
    box = scene.addObject("Box").id;
    key = scene.addLight("Key", LWLIGHT_SPOT).id;
    main = scene.addCamera("Main").id;
    figure = scene.addObject("Figure").id;
    fill = scene.addLight("Fill").id;
    hip = scene.addBone(figure, "Hip")->id;
    lid = scene.addBone(box, "Lid")->id;
    knee = scene.addBone(figure, "Knee")->id;
    side = scene.addCamera("Side").id;
  }

  Scene scene;
  LWItemID box, key, main, figure, fill, hip, lid, knee, side;
};

// The top hex digit is the type and the rest counts from 1 within it. Bones count across the
// scene, so Lid in Box gets 2 between Hip and Knee of Figure.
TEST_F(SceneItems, IdsEncodeTypeAndOrderAndAreNeverNull) {
  EXPECT_EQ(box, 0x10000001u);
  EXPECT_EQ(figure, 0x10000002u);
  EXPECT_EQ(key, 0x20000001u);
  EXPECT_EQ(fill, 0x20000002u);
  EXPECT_EQ(main, 0x30000001u);
  EXPECT_EQ(side, 0x30000002u);
  EXPECT_EQ(hip, 0x40000001u);
  EXPECT_EQ(lid, 0x40000002u);
  EXPECT_EQ(knee, 0x40000003u);
  EXPECT_EQ(scene.item(LWITEM_RADIOSITY), nullptr);
  EXPECT_EQ(scene.item(LWITEM_NULL), nullptr);
  EXPECT_EQ(scene.item(0x10000003), nullptr);
  EXPECT_EQ(scene.light(box), nullptr);
}

TEST_F(SceneItems, IterateInOrderOfAdditionPerType) {
  EXPECT_EQ(iterate(scene, LWI_OBJECT), (std::vector{box, figure}));
  EXPECT_EQ(iterate(scene, LWI_LIGHT), (std::vector{key, fill}));
  EXPECT_EQ(iterate(scene, LWI_CAMERA), (std::vector{main, side}));
  // The parent is ignored for non-bones.
  EXPECT_EQ(iterate(scene, LWI_LIGHT, box), (std::vector{key, fill}));
}

TEST_F(SceneItems, BonesIterateWithinTheirObject) {
  EXPECT_EQ(iterate(scene, LWI_BONE, figure), (std::vector{hip, knee}));
  EXPECT_EQ(iterate(scene, LWI_BONE, box), (std::vector{lid}));
  EXPECT_TRUE(iterate(scene, LWI_BONE, LWITEM_NULL).empty());
  EXPECT_TRUE(iterate(scene, LWI_BONE, key).empty());
  EXPECT_EQ(scene.bone(knee)->parent, figure);
  EXPECT_EQ(scene.addBone(key, "Nowhere"), nullptr);
}

TEST_F(SceneItems, ItemsKeepTypeAndName) {
  EXPECT_EQ(scene.item(key)->type, LWI_LIGHT);
  EXPECT_EQ(scene.light(key)->lightType, LWLIGHT_SPOT);
  EXPECT_EQ(scene.item(knee)->type, LWI_BONE);
  EXPECT_EQ(scene.item(side)->name, "Side");
}

TEST_F(SceneItems, FindByName) {
  EXPECT_EQ(scene.itemByName("Fill"), fill);
  EXPECT_EQ(scene.itemByName("Knee"), knee);
  EXPECT_EQ(scene.itemByName("Fill", LWI_OBJECT), LWITEM_NULL);
  EXPECT_EQ(scene.itemByName("Missing"), LWITEM_NULL);
  // The camera shares its name with the older object, so a search without a type must give the
  // object and one with a type the camera.
  LWItemID twin = scene.addCamera("Box").id;
  EXPECT_EQ(scene.itemByName("Box"), box);
  EXPECT_EQ(scene.itemByName("Box", LWI_CAMERA), twin);
}

// A refused call must leave the old parent in place, as the last line checks for Box.
TEST_F(SceneItems, ParentsRefuseCyclesAndUnknownItems) {
  EXPECT_TRUE(scene.setParent(fill, box));
  EXPECT_TRUE(scene.setParent(box, main));
  EXPECT_FALSE(scene.setParent(main, fill)); // main > box > fill
  EXPECT_FALSE(scene.setParent(box, box));
  EXPECT_FALSE(scene.setParent(box, 0x10000009));
  EXPECT_FALSE(scene.setParent(0x10000009, box));
  EXPECT_TRUE(scene.setParent(fill, LWITEM_NULL));
  EXPECT_EQ(scene.item(fill)->parent, LWITEM_NULL);
  EXPECT_EQ(scene.item(box)->parent, main);
}

TEST_F(SceneItems, RenderCameraDefaultsToTheFirst) {
  EXPECT_EQ(scene.renderCamera(), main);
  scene.setRenderCamera(side);
  EXPECT_EQ(scene.renderCamera(), side);
  scene.setRenderCamera(key); // not a camera
  EXPECT_EQ(scene.renderCamera(), main);
  EXPECT_EQ(Scene().renderCamera(), LWITEM_NULL);
}

} // namespace
} // namespace umbrafold::host
