// Scene files keep the whole scene model: saved and loaded again, in text and
// in binary form, every field comes back exactly; hand-written files with
// primitives load; images are found next to the scene; "Model" blocks go to
// the installed importer.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/images/image_file.h"
#include "host/scene/primitives.h"
#include "host/scenefile/model_importer.h"
#include "host/scenefile/scene_file.h"

namespace umbrafold::host {
namespace {

namespace fs = std::filesystem;

// Builds one transform key. Callers vary time, position and rotation, while scale, pivot and pivot
// rotation are set here to values away from the default, so each key carries every part of the
// transform through the file.
TransformKey keyAt(double time, Vec3 position, Vec3 rotation = {}) {
  TransformKey k;
  k.time = time;
  k.position = position;
  k.rotation = rotation;
  k.scale = {1, 2, 0.1};
  k.pivot = {0.25, 0, -1.0 / 3};
  k.pivotRotation = {0, 0.7, 0};
  return k;
}

// Every field set away from its default; values that a float cannot hold
// (0.1, 1/3) check that the text form keeps doubles exactly.
void buildFullScene(Scene &scene) {
  // The quotes inside the name force the text writer to escape them and the reader to undo it.
  scene.name = "Full \"quoted\" scene";
  scene.frameWidth = 64;
  scene.frameHeight = 48;
  scene.pixelAspect = 1.1;
  scene.framesPerSecond = 24;
  scene.frameStart = 2;
  scene.frameEnd = 5;
  scene.recursionDepth = 3;
  scene.antialiasing = 4;
  scene.ambientColor = {0.1, 0.2, 0.3};
  scene.ambientIntensity = 1.0 / 3;
  // Set by position: type, nearest and farthest distance, least and greatest amount, then a colour
  // triple. Swapping two of the numbers would still compile.
  scene.fog = {LWFOG_NONLINEAR1, 1.5, 30, 0.1, 0.9, {0.3, 0.4, 0.5}};

  Surface &ground = scene.addSurface("Ground");
  ground.color = {0.2, 0.7, 0.1};
  ground.luminosity = 0.05;
  ground.diffuse = 0.9;
  ground.specular = 0.3;
  ground.glossiness = 0.6;
  ground.mirror = 0.25;
  ground.transparency = 0.4;
  ground.refractiveIndex = 1.33;
  ground.colorHighlights = 0.5;
  ground.colorFilter = 0.75;
  ground.smoothing = true;
  ground.reflectionOptions = 2;
  ground.refractionOptions = 3;
  // The two image names need no images behind them: the round trip passes no image list and still
  // expects no warnings.
  ground.reflectionImage = "sky";
  ground.refractionImage = "under";
  // No object uses this surface, so it survives only if surfaces are saved from the scene's own
  // list and not gathered from the objects.
  scene.addSurface("Unused");

  Camera &camera = scene.addCamera("Camera");
  camera.zoomFactor = 2.5;
  camera.motion.setKey(keyAt(0, {0, 2, -5}, {0, 0.3, 0}));
  camera.motion.setKey(keyAt(1.5, {1, 2, -5}, {0.1, 0.3, 0}));
  Camera &second = scene.addCamera("Second");
  // With no choice stored, a loaded scene renders with its first camera, as the hand-written scene
  // below shows. Choosing the second camera makes a lost setting visible.
  scene.setRenderCamera(second.id);

  Light &spot = scene.addLight("Spot", LWLIGHT_SPOT);
  spot.color = {1, 0.9, 0.8};
  spot.intensity = 1.7;
  spot.falloff = LWLFALL_INV_DIST_2;
  spot.range = 12.5;
  spot.coneAngle = 0.4;
  spot.edgeAngle = 0.1;
  spot.projectionImage = "slide";
  spot.shadowType = LWLSHAD_OFF;
  spot.shadowColor = {0.1, 0, 0.2};
  spot.flags = LWLFL_NO_SPECULAR;
  spot.motion.setKey(keyAt(0, {0, 4, 0}));
  // Items live in std::deque, where appending leaves references to earlier elements valid, so spot
  // can still be used after this light is added.
  Light &fill = scene.addLight("Fill", LWLIGHT_DISTANT);

  Object &floor = scene.addObject("Floor");
  addPlane(floor, 10, 8, "Ground", &scene);
  floor.fileName = "floor.obj";
  Object &box = scene.addObject("Box");
  addBox(box, {1, 2, 3}, "Box", &scene);
  // A box has eight points and six faces, so this triangle gives the mesh polygons with different
  // numbers of corners.
  box.mesh.polygons.push_back({{0, 1, 2}, 0});
  box.fileName = "box.obj";
  box.shadowOptions = LWOSHAD_CAST;
  box.flags = LWOBJF_UNAFFECT_BY_FOG | LWOBJF_UNSEEN_BY_RAYS;
  box.fogLevel = 0.6;
  // Listed against the order of creation (spot was added before fill), so a reader that rebuilt
  // the list by walking the lights would produce a different vector.
  box.excludedLights = {fill.id, spot.id};
  // A weight map holds one value per mesh point, so it is sized only after addBox has made the
  // points. One entry is then set to 0.1f, so that the values are not all alike.
  box.weightMaps["lift"] = std::vector<float>(box.mesh.points.size(), 0.5f);
  box.weightMaps["lift"][3] = 0.1f;
  // A map of zeros whose name has a space: it must come back as a map of full length, not be
  // dropped as if it held nothing.
  box.weightMaps["empty edge"] =
      std::vector<float>(box.mesh.points.size(), 0.0f);
  box.motion.setKey(keyAt(0, {0, 1.5, 0}));
  // Parents cross item types here: the spot light hangs on the box and the box on the floor, so
  // links must be restored between separate lists of items.
  scene.setParent(box.id, floor.id);
  scene.setParent(spot.id, box.id);

  Bone *root = scene.addBone(box.id, "Root");
  root->motion.setKey(keyAt(0, {0, 0.5, 0}));
  Bone *tip = scene.addBone(box.id, "Tip");
  scene.setParent(tip->id, root->id);
  Bone *loose = scene.addBone(floor.id, "Loose");
  // A new bone starts with its object as parent. Clearing that means the file has to tell "no
  // parent" apart from "parent not mentioned", or the load would attach the bone to the floor
  // again.
  scene.setParent(loose->id, LWITEM_NULL);
}

// Compares whole values, so that a field the writer or the reader forgets
// cannot pass; each surface and item apart first, to name what differs.
template <class T>
void expectSameEach(const std::deque<T> &a, const std::deque<T> &b) {
  // Stops before b is indexed past its end. In a helper, ASSERT leaves only the helper, so
  // expectSameScene still goes on to compare the other lists.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
    EXPECT_TRUE(a[i] == b[i]) << a[i].name << " differs";
}

// Goes from the parts to the whole: the lists name the surface or item that differs, and the last
// comparison catches what belongs to no list, such as frame size, fog or render camera.
void expectSameScene(const Scene &a, const Scene &b) {
  expectSameEach(a.surfaces(), b.surfaces());
  expectSameEach(a.cameras(), b.cameras());
  expectSameEach(a.lights(), b.lights());
  expectSameEach(a.objects(), b.objects());
  expectSameEach(a.bones(), b.bones());
  EXPECT_TRUE(a == b) << "the scenes' settings differ";
}

// Gives each test an empty folder of its own and removes it afterwards. Tests written with TEST_P
// run once for each form listed at INSTANTIATE_TEST_SUITE_P and read it with GetParam.
class SceneFileModel : public testing::TestWithParam<IoMode> {
protected:
  SceneFileModel() {
    // The process id keeps test processes running side by side apart, and the static counter keeps
    // apart the fixtures within one process, since googletest builds a new one for each test.
    dir = fs::path(testing::TempDir()) /
          ("umbrafold_scenefile_" + std::to_string(getpid()) + "_" +
           std::to_string(counter++));
    fs::create_directories(dir);
  }
  ~SceneFileModel() override { fs::remove_all(dir); }

  // Loads a scene from a string as if it were a file in dir, so relative file names in the text
  // resolve against that folder. The plug-in set ends with the call; only the scene, the optional
  // images and the report outlive it.
  SceneLoadReport loadText(const std::string &text, Scene &scene,
                           ImageList *images = nullptr) {
    PluginSet plugins;
    SceneLoadOptions options;
    options.images = images;
    return loadSceneBytes(std::vector<uint8_t>(text.begin(), text.end()),
                          "hand.scene", dir, scene, plugins, options);
  }

  static inline int counter = 0;
  fs::path dir;
};

// Runs the full scene through save, load and a second save. The comparison of values finds lost
// fields, and the comparison of bytes finds a writer whose output depends on more than those
// values.
TEST_P(SceneFileModel, EveryFieldSurvivesSaveAndLoad) {
  Scene original;
  buildFullScene(original);
  PluginSet none;
  const fs::path file = dir / "full.scene";
  saveScene(file, GetParam(), original, none);

  Scene loaded;
  PluginSet plugins;
  SceneLoadReport report = loadScene(file, loaded, plugins, {});
  EXPECT_EQ(report.mode, GetParam());
  EXPECT_EQ(report.version, kSceneFileVersion);
  // The message is streamed only when the check fails, that is when a warning exists, so front()
  // is not called on an empty list.
  EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
  EXPECT_EQ(loaded.fileName, file.string());
  loaded.fileName = original.fileName; // where it came from, not what it holds
  expectSameScene(original, loaded);

  // Saving the loaded scene gives the same file again.
  EXPECT_EQ(sceneFileBytes(GetParam(), loaded, plugins),
            sceneFileBytes(GetParam(), original, none));
}

TEST_P(SceneFileModel, ImagesAreStoredRelativeToTheSceneAndLoaded) {
  const fs::path home = dir / "before";
  fs::create_directories(home / "maps");
  // Two RGBA pixels, red then green.
  const std::vector<float> texels = {1, 0, 0, 1, 0, 1, 0, 1};
  writePng((home / "maps" / "stripe.png").string(), 2, 1, texels);
  ImageList images;
  images.load((home / "maps" / "stripe.png").string(), "stripe");
  Scene scene;
  PluginSet none;
  saveScene(home / "with_image.scene", GetParam(), scene, none, &images);

  // The stored path is relative: the folder can move.
  fs::rename(home, dir / "after");
  // The folder has been renamed by now, so the place the image was loaded from no longer exists.
  // An absolute path in the file would lead nowhere.
  Scene loaded;
  ImageList loadedImages;
  PluginSet plugins;
  SceneLoadOptions options;
  options.images = &loadedImages;
  auto report =
      loadScene(dir / "after" / "with_image.scene", loaded, plugins, options);
  EXPECT_TRUE(report.warnings.empty());
  const Image *image = loadedImages.image(loadedImages.find("stripe"));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 2);
}

// The last argument turns the parameter into the end of the test name, which may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothForms, SceneFileModel,
                         testing::Values(IoMode::Text, IoMode::Binary),
                         [](const auto &info) {
                           return info.param == IoMode::Text ? "Text"
                                                             : "Binary";
                         });

// A class of its own, so that its tests run once with TEST_F instead of once per form. They have
// no parameter and must not call GetParam.
class HandWrittenScene : public SceneFileModel {};

TEST_F(HandWrittenScene, ShortSceneWithPrimitivesLoads) {
  Scene scene;
  auto report = loadText(R"(
# A ball on a table, lit from above.
{ Scene
  { Version 1 }
  { Settings { FrameSize 80 60 } { Antialiasing 2 } }
  { Surface "Wood" { Color 0.6 0.4 0.2 } }
  { Camera "Cam" { Key 0 { Position 0 1 -4 } } { Zoom 2 } }
  { Light "Sun" { Type 0 } { Key 0 { Rotation 0 1.2 0 } } }
  { Light "Lamp" { Type "Spot" } }
  { Object "Table" { Box 2 0.1 1 "Wood" } { Key 0 { Position 0 0.5 0 } } }
  { Object "Ball" { Parent "Table" } { Sphere 0.25 12 6 "Ball" } }
  { Object "Leg" { Cylinder 0.05 0.5 8 "Wood" } }
  { Object "Floor" { Plane 10 10 "Floor" } { Exclude "Sun" } }
}
)",
                         scene);
  EXPECT_TRUE(report.warnings.empty());
  EXPECT_EQ(report.mode, IoMode::Text);
  EXPECT_EQ(scene.frameWidth, 80);
  EXPECT_EQ(scene.antialiasing, 2);
  ASSERT_EQ(scene.objects().size(), 4u);
  EXPECT_EQ(scene.objects()[0].mesh.points.size(), 8u);
  EXPECT_EQ(scene.objects()[1].parent, scene.objects()[0].id);
  EXPECT_EQ(scene.objects()[1].surfaceNames, std::vector<std::string>{"Ball"});
  EXPECT_EQ(scene.objects()[3].excludedLights,
            std::vector<LWItemID>{scene.lights()[0].id});
  EXPECT_EQ(scene.lights()[0].lightType, LWLIGHT_DISTANT);
  EXPECT_EQ(scene.lights()[1].lightType, LWLIGHT_SPOT); // by name
  // Plain numbers are read as floats and then widened: 1.2 becomes about 1.20000005, so comparing
  // with the double 1.2 would fail.
  EXPECT_EQ(scene.lights()[0].motion.at(0).rotation.y, 1.2f);
  ASSERT_NE(scene.surface("Wood"), nullptr);
  EXPECT_EQ(scene.surface("Wood")->color.x, 0.6f); // plain numbers: floats
  EXPECT_NE(scene.surface("Floor"), nullptr);
  // Wood comes from its own block, Ball and Floor from the primitives that name them. Using Wood
  // again adds no second surface.
  EXPECT_EQ(scene.surfaces().size(), 3u);
  EXPECT_EQ(scene.renderCamera(), scene.cameras()[0].id);
}

// Covers both orders of surface block and primitive. "Given flat" is set before a sphere uses it
// and stays flat; "Can" gets its block after the cylinder, and that block, giving only a colour,
// must not undo the smoothing. A box leaves its surface flat.
TEST_F(HandWrittenScene, SpheresAndCylindersAreSmoothUnlessTheSurfaceSays) {
  Scene scene;
  loadText(R"({ Scene { Version 1 }
  { Surface "Given flat" { Smoothing 0 } }
  { Object "A" { Sphere 1 8 4 "Ball" } { Cylinder 1 1 8 "Can" } }
  { Object "B" { Sphere 1 8 4 "Given flat" } { Box 1 1 1 "Crate" } }
  { Surface "Can" { Color 0.2 0.2 0.2 } }
})",
           scene);
  const std::pair<const char *, bool> expected[] = {
      {"Ball", true}, {"Can", true}, {"Given flat", false}, {"Crate", false}};
  for (const auto &[name, smooth] : expected) {
    ASSERT_NE(scene.surface(name), nullptr) << name;
    EXPECT_EQ(scene.surface(name)->smoothing, smooth) << name;
  }
}

TEST_F(HandWrittenScene, ModelBlocksGoToTheInstalledImporter) {
  const std::string text =
      R"({ Scene { Version 1 } { Object "Car" { Model "car.gltf" } } })";
  Scene first;
  // No importer is installed at this point, so a Model block is an error instead of an object
  // without a mesh.
  EXPECT_THROW(loadText(text, first), SceneFileError);

  fs::path asked;
  // Setting an importer hands back the one before it. The lambda holds a reference to the local
  // variable asked, so it must not stay installed after this test.
  ModelImporter before = setModelImporter([&](const ModelImportRequest &r) {
    asked = r.file;
    addBox(r.object, {1, 1, 1}, "Paint", &r.scene);
    r.scene.addLight("Headlight");
  });
  Scene scene;
  loadText(text, scene);
  setModelImporter(before);
  // The importer gets the full path, already joined with the scene's folder.
  EXPECT_EQ(asked, dir / "car.gltf");
  EXPECT_EQ(scene.objects()[0].mesh.polygons.size(), 6u);
  EXPECT_EQ(scene.lights().size(), 1u);
}

} // namespace
} // namespace umbrafold::host
