// Settings stay with their light when a scene file is edited: items keep the
// IDs their file gives them, a light written in by hand takes no stored
// light's ID, lights imported from glTF can be changed and pinned by a block
// of their name, and keys refuse names that two lights share.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "../support/base64.h"
#include "../support/loaded_scene.h"
#include "../support/source_dir.h"
#include "host/gltf/gltf_model_importer.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::host {
namespace {

namespace fs = std::filesystem;
using umbrafold::testing::fileBytes;
using umbrafold::testing::sourceDir;

std::vector<uint8_t> bytesOf(const std::string &text) {
  return {text.begin(), text.end()};
}

std::string textOf(const std::vector<uint8_t> &bytes) {
  return {bytes.begin(), bytes.end()};
}

// A scene file loaded with the built module, relative paths taken from
// folder.
struct Loaded {
  // The host is declared first and so destroyed last, after the plug-ins. A refused file throws
  // out of the constructor, so no Loaded exists then and the tests catch the error around the
  // declaration.
  Host host;
  PluginSet plugins;
  SceneLoadReport report;

  explicit Loaded(const std::string &text, const fs::path &folder = {}) {
    host.activate();
    SceneLoadOptions options;
    options.module = ModuleFile::open(UMBRAFOLD_DEFAULT_MODULE);
    options.images = &host.images();
    report = loadSceneBytes(bytesOf(text), "test.scene", folder, host.scene(),
                            plugins, options);
  }

  // Builds a new SceneSettings at each call, so changes made since the last call are seen. Asking
  // the returned map for an unknown key with brackets gives an empty text and adds the key, so
  // absence has to be tested with count.
  std::map<std::string, std::string> settings() {
    std::map<std::string, std::string> values;
    for (const SettingLine &line : SceneSettings(host, plugins).list())
      values[line.key] = line.value;
    return values;
  }

  // Applies the assignments and rewrites text as `umbrafold set` does.
  std::string set(const std::string &text,
                  const std::vector<std::string> &assignments) {
    // The text must be the one this object was loaded from, because the report handed to the
    // rewrite belongs to that text. The assignments also change the loaded instances, so
    // settings() shows the new values afterwards. Each assignment adds its instance to the list,
    // even when it is there already.
    SceneSettings settings(host, plugins);
    std::vector<PluginInstance *> changed;
    for (const std::string &a : assignments)
      changed.push_back(&settings.set(a));
    return textOf(rewritePluginData(bytesOf(text), report, changed));
  }
};

// Works on a copy and uses the first place the anchor occurs. A missing anchor is recorded with
// its text, and insert then throws out_of_range, which ends the test before a wrong scene is
// loaded.
std::string insertBefore(std::string text, const std::string &anchor,
                         const std::string &inserted) {
  const size_t at = text.find(anchor);
  EXPECT_NE(at, std::string::npos) << anchor;
  return text.insert(at, inserted);
}

// Neither light declares an ID, so the test can watch set write them in. Each light starts on one
// line as { Light "Name", the form the checks and the anchors look for.
const char *const kTwoLights = R"(# two lights, written by hand
{ Scene
  { Version 1 }
  { Surface "Ground" { Shader "Mav_Umbrafold:Shader" } }
  { Light "Key" { Shadow 0 } { Key 0 { Position -2 4 0 } } }
  { Light "Spot" { Type 2 } { Shadow 0 } { Key 0 { Position 2 4 0 } } }
  { Object "Ground" { Plane 10 10 "Ground" } }
  { PixelFilter "Mav_Umbrafold:Render" }
}
)";

// Edits two forms of the same scene, the rewritten original and the scene saved whole, and expects
// the same result from both. The stored list knows lights by ID, so a light that took over an ID
// would take over its settings.
TEST(ItemIds, ALightInsertedAboveAnotherTakesNoneOfItsSettings) {
  Loaded first(kTwoLights);
  const std::string set =
      first.set(kTwoLights, {"light.Key.size=0.3", "light.Spot.size=1.5",
                             "light.Spot.area_shadow=on"});
  // set pins the IDs the stored list names.
  EXPECT_NE(set.find("{ Light \"Key\" { ID 1 }"), std::string::npos) << set;
  EXPECT_NE(set.find("{ Light \"Spot\" { ID 2 }"), std::string::npos) << set;
  // The same scene saved whole carries the IDs too.
  Loaded again(set);
  const std::string saved =
      textOf(sceneFileBytes(IoMode::Text, again.host.scene(), again.plugins));

  // The anchors differ because the rewrite keeps the layout written by hand, while a scene saved
  // whole puts the light's name on a line of its own.
  for (const auto &[file, spot] : {std::pair{set, "{ Light \"Spot\""},
                                   std::pair{saved, "{ Light\n    \"Spot\""}}) {
    // Fill comes between Key and Spot without an ID. Numbered by place it would become light 2 and
    // get Spot's size of 1.5.
    const std::string edited =
        insertBefore(file, spot, "{ Light \"Fill\" { Shadow 0 } }\n  ");
    Loaded loaded(edited);
    auto values = loaded.settings();
    EXPECT_EQ(values["light.Key.size"], "0.3");
    EXPECT_EQ(values["light.Spot.size"], "1.5");
    EXPECT_EQ(values["light.Spot.area_shadow"], "on");
    EXPECT_EQ(values["light.Key.area_shadow"], "off");
    EXPECT_EQ(values["light.Fill.area_shadow"], "off"); // the defaults
    EXPECT_EQ(values["light.Fill.size"], "1");
    const Scene &scene = loaded.host.scene();
    EXPECT_EQ(scene.itemByName("Spot"), Scene::itemId(LWI_LIGHT, 2));
    // Fill gets 3, one above the highest declared ID, although Spot's ID 2 stands further down in
    // the file. IDs therefore cannot be handed out from the blocks read so far alone.
    EXPECT_EQ(scene.itemByName("Fill"), Scene::itemId(LWI_LIGHT, 3));
  }
}

TEST(ItemIds, DeclaredIdsHoldAndTwiceTheSameIsRefused) {
  Loaded loaded(R"({ Scene { Version 1 }
    { Light "A" { ID 7 } } { Light "B" } { Light "C" { ID 2 } }
    { Object "O" { ID 4 } { Box 1 1 1 "S" } }
    { Bone "Arm" { Object "O" } { ID 3 } } })");
  const Scene &scene = loaded.host.scene();
  EXPECT_EQ(scene.itemByName("A"), Scene::itemId(LWI_LIGHT, 7));
  // B declares nothing and gets 8, the number after the highest declared light ID, although 1 is
  // free. The object's 4 and the bone's 3 play no part, since each kind of item has its own
  // numbers.
  EXPECT_EQ(scene.itemByName("B"), Scene::itemId(LWI_LIGHT, 8));
  EXPECT_EQ(scene.itemByName("C"), Scene::itemId(LWI_LIGHT, 2));
  EXPECT_EQ(scene.bone(Scene::itemId(LWI_BONE, 3))->object,
            Scene::itemId(LWI_OBJECT, 4));
  // Iteration keeps the file's order.
  EXPECT_EQ(scene.firstItem(LWI_LIGHT), Scene::itemId(LWI_LIGHT, 7));
  EXPECT_EQ(scene.nextItem(Scene::itemId(LWI_LIGHT, 7)),
            Scene::itemId(LWI_LIGHT, 8));

  try {
    Loaded twice(R"({ Scene { Version 1 }
      { Light "A" { ID 2 } }
      { Light "B" { ID 2 } } })");
    ADD_FAILURE() << "two lights with ID 2 were accepted";
  } catch (const SceneFileError &e) {
    EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("\"B\" is given ID 2, which light "
                                         "\"A\" has already"),
              std::string::npos)
        << e.what();
  }
}

TEST(ItemIds, KeysRefuseANameTwoLightsShare) {
  const std::string text = R"({ Scene { Version 1 }
    { Light "Lamp" { Key 0 { Position 0 4 0 } } }
    { Light "Lamp" { Type 2 } { Key 0 { Position 3 4 0 } } }
    { PixelFilter "Mav_Umbrafold:Render" } })";
  // The lamps declare no IDs and get 1 and 2 in the order of the file. The first has no Type and
  // is listed as a point light.
  Loaded loaded(text);
  SceneSettings settings(loaded.host, loaded.plugins);
  try {
    settings.set("light.Lamp.size=2");
    ADD_FAILURE() << "a shared name was accepted";
  } catch (const SettingError &e) {
    const std::string message = e.what();
    // The message has to offer a key by number for each lamp, with its kind and place, so that the
    // user can tell the two apart and go on without renaming.
    for (const char *part :
         {"2 lights are named \"Lamp\"", "light.#1.size  (ID 1, point light",
          "light.#2.size  (ID 2, spot light at 3 4 0)", "rename one"})
      EXPECT_NE(message.find(part), std::string::npos) << message;
  }
  // The same SceneSettings is used again after the refusal, so a refused assignment must leave it
  // working.
  settings.set("light.#2.size=2");
  auto values = loaded.settings();
  EXPECT_EQ(values["light.#2.size"], "2");
  // Lights that share a name are listed only under their numbers. Reading the key with brackets
  // would create it, hence count.
  EXPECT_EQ(values.count("light.Lamp.size"), 0u);
}

// A glTF file with a 1 m block 1 m above the origin and a point light
// "Lamp" 4 m above it, whose shadows are on as glTF cannot say otherwise.
struct LampFile {
  // The process ID keeps test programs that run at the same time out of each other's folder.
  fs::path dir =
      fs::temp_directory_path() / ("umbrafold-ids-" + std::to_string(getpid()));
  LampFile() {
    fs::create_directories(dir);
    std::string buffer;
    // Two squares of corners at heights 1 and 2. Eight points of three 4-byte floats make the 96
    // bytes that the first buffer view and the offset of the second name below.
    const float points[8][3] = {
        {-.5f, 1, -.5f}, {.5f, 1, -.5f}, {.5f, 1, .5f}, {-.5f, 1, .5f},
        {-.5f, 2, -.5f}, {.5f, 2, -.5f}, {.5f, 2, .5f}, {-.5f, 2, .5f}};
    buffer.append(reinterpret_cast<const char *>(points), sizeof points);
    // Two triangles for the bottom and two for the top, without sides, wound so that the bottom
    // faces down and the top up. Twelve 2-byte indices are 24 bytes, which brings the buffer to
    // 120. A change to either array needs the lengths, counts and bounds in the JSON changed with
    // it.
    const uint16_t faces[12] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6};
    buffer.append(reinterpret_cast<const char *>(faces), sizeof faces);
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before any importer opens it.
    std::ofstream(dir / "lamp.gltf") << R"({"asset":{"version":"2.0"},
"extensionsUsed":["KHR_lights_punctual"],
"scene":0,"scenes":[{"nodes":[0,1]}],
"nodes":[{"name":"Block","mesh":0},
 {"name":"Lamp","translation":[0,5,0],
  "extensions":{"KHR_lights_punctual":{"light":0}}}],
"meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],
"extensions":{"KHR_lights_punctual":{"lights":[
 {"type":"point","intensity":600}]}},
"buffers":[{"uri":"data:application/octet-stream;base64,)" +
                                            umbrafold::testing::base64(buffer) +
                                            R"(","byteLength":120}],
"bufferViews":[{"buffer":0,"byteLength":96},
 {"buffer":0,"byteOffset":96,"byteLength":24}],
"accessors":[{"bufferView":0,"componentType":5126,"count":8,"type":"VEC3",
  "min":[-0.5,1,-0.5],"max":[0.5,2,0.5]},
 {"bufferView":1,"componentType":5123,"count":12,"type":"SCALAR"}]})";
  }
  // Removes the folder with all that a test has put in it. The object has to outlive every load
  // that names lamp.gltf, so tests declare it first.
  ~LampFile() { fs::remove_all(dir); }
};

// The path of the Import is relative and needs the LampFile's folder at loading. The camera is 6
// up and 6 back and pitched by 0.785, about 45 degrees, so the middle of the picture falls on the
// ground at the origin, right below the block.
const char *const kImportScene = R"({ Scene
  { Version 1 }
  { Settings { FrameSize 40 30 } }
  { Surface "Ground" { Shader "Mav_Umbrafold:Shader" } }
  { Camera "Camera" { Key 0 { Position 0 6 -6 } { Rotation 0 0.785 0 } } }
  { Object "Ground" { Plane 20 20 "Ground" } }
  { Import "lamp.gltf" { Cameras 0 } { Shadow 0 } }
  { PixelFilter "Mav_Umbrafold:Render" }
}
)";

TEST(ItemIds, ImportedLightsKeepTheirSettingsAndCastAreaShadows) {
  LampFile file;
  ScopedGltfImporters importers;
  Loaded first(kImportScene, file.dir);
  ASSERT_EQ(first.host.scene().lights().size(), 1u);
  EXPECT_EQ(first.host.scene().lights()[0].shadowType, LWLSHAD_OFF);
  const std::string set = first.set(
      kImportScene, {"light.Lamp.area_shadow=on", "light.Lamp.size=2"});
  // The imported lamp has no block of its own in the text, so set has to add one that holds
  // nothing but its ID.
  EXPECT_NE(set.find("{ Light \"Lamp\" { ID 1 } }"), std::string::npos) << set;

  // A light written in above the Import, shadows off, area shadows off.
  const std::string edited = insertBefore(
      set, "{ Import", "{ Light \"Fill\" { Shadow 0 } { Intensity 0.2 } }\n  ");
  Loaded loaded(edited, file.dir);
  auto values = loaded.settings();
  EXPECT_EQ(values["light.Lamp.area_shadow"], "on");
  EXPECT_EQ(values["light.Lamp.size"], "2");
  EXPECT_EQ(values["light.Fill.area_shadow"], "off");

  // The block under the ground sees no direct light from the lamp: the
  // only darkening there is the module's area shadow.
  auto brightnessBelowBlock = [](Loaded &scene) {
    RenderSettings settings;
    settings.threads = 2;
    const Frame frame = Renderer(scene.host, scene.plugins, settings).render(1);
    const float *c = frame.pixel(20, 15);
    return c[0] + c[1] + c[2];
  };
  // Inserting an empty text leaves the scene as it is, so both renders come from the same file.
  // The area shadow is then switched off in memory only, which makes it the one difference between
  // them.
  Loaded off(insertBefore(edited, "{ PixelFilter", ""), file.dir);
  SceneSettings(off.host, off.plugins).set("light.Lamp.area_shadow=off");
  // The shadow has to take away more than 30 percent: if the unshadowed point gives 1.0, the
  // shadowed one must stay below 0.7. A slight difference between two renders cannot pass for a
  // shadow.
  EXPECT_LT(brightnessBelowBlock(loaded), 0.7 * brightnessBelowBlock(off));
}

TEST(ItemIds, ABlockOfAnImportedName) {
  LampFile file;
  ScopedGltfImporters importers;
  // After the Import it changes the imported light.
  Loaded changed(insertBefore(kImportScene, "{ PixelFilter",
                              "{ Light \"Lamp\" { Intensity 0.5 } }\n  "),
                 file.dir);
  ASSERT_EQ(changed.host.scene().lights().size(), 1u);
  EXPECT_DOUBLE_EQ(changed.host.scene().lights()[0].intensity, 0.5);
  // The block names only an intensity, so the shadow type set by the Import has to stay as it was.
  EXPECT_EQ(changed.host.scene().lights()[0].shadowType, LWLSHAD_OFF);
  // Above it, it is refused: the Import would make a second "Lamp".
  try {
    Loaded refused(insertBefore(kImportScene, "{ Import",
                                "{ Light \"Lamp\" { Intensity 0.5 } }\n  "),
                   file.dir);
    ADD_FAILURE() << "a second \"Lamp\" was made";
  } catch (const SceneFileError &e) {
    EXPECT_NE(std::string(e.what()).find(
                  "brings light \"Lamp\", and a block above makes a light of "
                  "that name: move that block below the Import"),
              std::string::npos)
        << e.what();
  }
}

TEST(SceneFileRewrite, KeepsTheCommentsOfTheBlocksItRewrites) {
  ScopedGltfImporters importers; // for the demo's model
  const std::string original =
      textOf(fileBytes(sourceDir() / "scenes" / "demo.scene"));
  Loaded loaded(original, sourceDir() / "scenes");
  // The assignments go to a light, the noise filter and a surface, so that several blocks in
  // different parts of the file are rewritten at once.
  const std::string set =
      loaded.set(original, {"light.Spot.size=2.5", "NoiseReduction.fpix=3",
                            "surface.Mirror.trace_f=off"});
  const std::regex comment("#[^\n]*");
  int comments = 0;
  // Looks for the text of each comment anywhere in the result. Their order is not checked, nor how
  // often a comment that occurs twice comes back.
  for (auto it =
           std::sregex_iterator(original.begin(), original.end(), comment);
       it != std::sregex_iterator(); ++it, ++comments)
    EXPECT_NE(set.find(it->str()), std::string::npos) << it->str();
  // Guards the loop above, which would pass without checking anything if the pattern found no
  // comments.
  EXPECT_GT(comments, 60);
  // A trailing comment stays on its value's line.
  EXPECT_NE(set.find("2                           # two lights:"),
            std::string::npos);
  Loaded reloaded(set, sourceDir() / "scenes");
  EXPECT_TRUE(reloaded.report.warnings.empty());
  EXPECT_EQ(reloaded.settings()["light.Spot.size"], "2.5");
  // The Key light was not assigned, so its stored size must come through the rewrite unchanged.
  EXPECT_EQ(reloaded.settings()["light.Key.size"], "0.3");
}

} // namespace
} // namespace umbrafold::host

namespace umbrafold::host {
namespace {

// Saving keeps the Model and Import references; their items come back as
// they were, with their IDs.
TEST(SceneFileReferences, SavingKeepsModelAndImportReferences) {
  LampFile file;
  ScopedGltfImporters importers;
  // Both kinds of reference are in one scene: a whole file brought in by Import and one object's
  // Model, given by a path outside the scene's folder.
  const std::string text = insertBefore(
      kImportScene, "{ PixelFilter",
      "{ Light \"Lamp\" { Intensity 0.5 } }\n  "
      "{ Object \"Knot\" { Model \"" +
          (sourceDir() / "scenes" / "models" / "knot.glb").string() +
          "\" } }\n  ");
  Loaded loaded(text, file.dir);
  const std::string saved = textOf(sceneFileBytes(
      IoMode::Text, loaded.host.scene(), loaded.plugins, nullptr, file.dir));
  EXPECT_NE(saved.find("{ Import\n    \"lamp.gltf\"\n    { Cameras 0 }"),
            std::string::npos)
      << saved;
  EXPECT_NE(saved.find("{ Model \"" +
                       (sourceDir() / "scenes" / "models" / "knot.glb")
                           .lexically_normal()
                           .string() +
                       "\" }"),
            std::string::npos);
  // Only the hand-written ground's points are written out.
  size_t points = 0;
  // The ground plane has four corners. Points of the imported block or of the knot would raise the
  // count and show that a mesh was copied into the file instead of being referred to.
  for (size_t at = saved.find("{ Point"); at != std::string::npos;
       at = saved.find("{ Point", at + 1))
    ++points;
  EXPECT_EQ(points, 4u);

  Loaded reloaded(saved, file.dir);
  const Scene &before = loaded.host.scene(), &after = reloaded.host.scene();
  ASSERT_EQ(after.objects().size(), before.objects().size());
  ASSERT_EQ(after.lights().size(), 1u);
  // The 0.5 comes from the Light block below the Import, so the saved file has to carry that
  // change as well as the reference.
  EXPECT_DOUBLE_EQ(after.lights()[0].intensity, 0.5);
  EXPECT_EQ(after.lights()[0].shadowType, LWLSHAD_OFF);
  for (const Object &o : before.objects()) {
    // Looking each object up by its old ID tests that the IDs came back. The check for null must
    // stop the test, as the next lines read through the pointer.
    const Object *again = after.object(o.id);
    ASSERT_TRUE(again) << o.name;
    EXPECT_EQ(again->name, o.name);
    EXPECT_EQ(again->mesh.polygons.size(), o.mesh.polygons.size()) << o.name;
  }
}

// set -o into another folder: the paths name the same files from there.
TEST(SceneFileReferences, RewritingForAnotherFolderKeepsPathsWorking) {
  LampFile file;
  ScopedGltfImporters importers;
  Loaded loaded(kImportScene, file.dir);
  // Lies inside the LampFile's folder, so it is removed with it.
  const fs::path elsewhere = file.dir / "sub" / "dir";
  fs::create_directories(elsewhere);
  SceneSettings settings(loaded.host, loaded.plugins);
  std::vector<PluginInstance *> changed{
      &settings.set("light.Lamp.area_shadow=on")};
  // Passing the target folder makes the rewrite adapt the paths. Left as "lamp.gltf", the Import
  // would be looked for in sub/dir, where there is no such file.
  const std::string moved = textOf(rewritePluginData(
      bytesOf(kImportScene), loaded.report, changed, elsewhere));
  EXPECT_NE(
      moved.find("{ Import \"" + (file.dir / "lamp.gltf").string() + "\""),
      std::string::npos)
      << moved;
  Loaded reloaded(moved, elsewhere);
  EXPECT_EQ(reloaded.host.scene().lights().size(), 1u);
  EXPECT_EQ(reloaded.settings()["light.Lamp.area_shadow"], "on");
}

} // namespace
} // namespace umbrafold::host
