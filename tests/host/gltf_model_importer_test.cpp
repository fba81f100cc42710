// Model blocks through the glTF model importer: every mesh of the file's
// scene is merged into the block's object with its node transform baked in,
// from a .gltf, a .glb or bytes in memory; the scene's own surfaces win over
// the materials, before or after the object in the file; files without
// meshes are scene file errors that name them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../support/base64.h"
#include "host/gltf/gltf_import.h"
#include "host/gltf/gltf_model_importer.h"
#include "host/host.h"
#include "host/loader/module_file.h"
#include "host/scenefile/scene_file.h"

namespace umbrafold::host {
namespace {

namespace fs = std::filesystem;

// ---- A small model ----------------------------------------------------------
//
// Node "Parent" (moved to x = 1) holds a triangle at glTF z = 1 and has a
// child "Child" (doubled, moved to z = 3) holding a quad; "Lamp" and "Cam"
// carry a light and a camera, which a model import leaves out.

const std::vector<float> kTrianglePoints = {0, 0, 1, 1, 0, 1, 0, 1, 1};
// Four shared corners; the quad's six indices make two triangles of them.
const std::vector<float> kQuadPoints = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
const std::vector<uint16_t> kTriangleIndices = {0, 1, 2, 0}; // padded to 8
const std::vector<uint16_t> kQuadIndices = {0, 1, 2, 0, 2, 3};

// Copies the elements as they lie in memory, so the bytes have the machine's own order. glTF
// buffers are little-endian, which makes a little-endian machine a precondition.
template <class T> void append(std::string &out, const std::vector<T> &v) {
  out.append(reinterpret_cast<const char *>(v.data()), v.size() * sizeof(T));
}

// The order and sizes here must agree with the bufferViews, the accessors and the byteLength of
// 104 in modelJson. The fourth triangle index lies beyond its accessor's count of 3 and just fills
// the gap up to offset 92.
std::string modelBuffer() {
  std::string bytes;
  append(bytes, kTrianglePoints);  // 0: 36 bytes
  append(bytes, kQuadPoints);      // 36: 48 bytes
  append(bytes, kTriangleIndices); // 84: 6 bytes used
  append(bytes, kQuadIndices);     // 92: 12 bytes
  return bytes;                    // 104 bytes
}

// An empty bufferUri leaves the "uri" key out, as a .glb needs for a buffer held in its binary
// chunk. Without meshes the "meshes" list is still written, but no node refers to it.
std::string modelJson(const std::string &bufferUri, bool withMeshes = true) {
  const std::string uri =
      bufferUri.empty() ? "" : R"("uri":")" + bufferUri + R"(",)";
  // Both variants write exactly two nodes and a trailing comma, so "Lamp" and "Cam" stay at
  // indices 2 and 3, which the scene's node list names.
  const std::string meshNodes =
      withMeshes ? R"({"name":"Parent","mesh":0,"translation":[1,0,0],
                       "children":[1]},
                      {"name":"Child","mesh":1,"scale":[2,2,2],
                       "translation":[0,0,3]},)"
                 : R"({"name":"Parent"},{"name":"Child"},)";
  return R"({"asset":{"version":"2.0"},
"extensionsUsed":["KHR_lights_punctual"],
"scene":0,"scenes":[{"nodes":[0,2,3]}],
"nodes":[)" +
         meshNodes +
         R"(
 {"name":"Lamp","extensions":{"KHR_lights_punctual":{"light":0}}},
 {"name":"Cam","camera":0}],
"meshes":[{"name":"Tri","primitives":[
  {"attributes":{"POSITION":0},"indices":2,"material":0}]},
 {"name":"Quad","primitives":[
  {"attributes":{"POSITION":1},"indices":3,"material":1}]}],
"materials":[
 {"name":"Paint","pbrMetallicRoughness":{"baseColorFactor":[0.9,0.1,0.1,1]}},
 {"name":"Glass","pbrMetallicRoughness":{"baseColorFactor":[0.2,0.4,0.8,1],
  "metallicFactor":0}}],
"cameras":[{"type":"perspective","perspective":{"yfov":0.8,"znear":0.1}}],
"extensions":{"KHR_lights_punctual":{"lights":[{"type":"point"}]}},
"buffers":[{)" +
         uri +
         R"("byteLength":104}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},
 {"buffer":0,"byteOffset":36,"byteLength":48},
 {"buffer":0,"byteOffset":84,"byteLength":6},
 {"buffer":0,"byteOffset":92,"byteLength":12}],
"accessors":[
 {"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",
  "min":[0,0,1],"max":[1,1,1]},
 {"bufferView":1,"componentType":5126,"count":4,"type":"VEC3",
  "min":[0,0,0],"max":[1,1,0]},
 {"bufferView":2,"componentType":5123,"count":3,"type":"SCALAR"},
 {"bufferView":3,"componentType":5123,"count":6,"type":"SCALAR"}]})";
}

using umbrafold::testing::base64;

std::string gltfWithDataUri(bool withMeshes = true) {
  return modelJson("data:application/octet-stream;base64," +
                       base64(modelBuffer()),
                   withMeshes);
}

void appendU32(std::string &out, uint32_t v) {
  out.append(reinterpret_cast<const char *>(&v), 4);
}

// Builds the binary container: a 12-byte header of magic, version and total length, then a JSON
// chunk and a binary chunk, each led by 8 bytes of length and type.
std::string glb() {
  std::string text = modelJson("");
  // Chunks must end on a multiple of 4, and JSON is padded with spaces because they do not change
  // its meaning. A text of 1001 bytes grows to 1004. This comes before the lengths are written, as
  // they count the padding.
  text.resize((text.size() + 3) / 4 * 4, ' ');
  const std::string bin = modelBuffer(); // 104: a multiple of 4
  std::string out = "glTF";
  appendU32(out, 2);
  appendU32(out, uint32_t(12 + 8 + text.size() + 8 + bin.size()));
  appendU32(out, uint32_t(text.size()));
  appendU32(out, 0x4E4F534A); // JSON
  out += text;
  appendU32(out, uint32_t(bin.size()));
  appendU32(out, 0x004E4942); // BIN
  return out + bin;
}

// The span does not own the bytes, so the string must outlive it.
std::span<const uint8_t> asSpan(const std::string &bytes) {
  return {reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()};
}

// ---- Fixtures
// ------------------------------------------------------------------

class TempDir {
public:
  TempDir() {
    // The process id and test name keep tests that run at the same time apart. A parameterized
    // test's name contains a slash, so the path can be two levels deep, which create_directories
    // handles.
    path = fs::path(::testing::TempDir()) /
           ("umbrafold_model_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path write(const std::string &name, const std::string &bytes) const {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is handed out.
    std::ofstream(path / name, std::ios::binary) << bytes;
    return path / name;
  }
  fs::path path;
};

// The model's triangles in the scene's coordinates: each node's transform
// applied, Z mirrored, every triangle still facing glTF's front side (-Z
// here).
const std::vector<Vec3> kMergedPoints = {
    {1, 0, -1}, {2, 0, -1}, {1, 1, -1},              // triangle, x + 1
    {1, 0, -3}, {3, 0, -3}, {3, 2, -3}, {1, 2, -3}}; // quad, 2 p + (1, 0, 3)

// Exact comparison works because the coordinates are small whole numbers. They hold the node
// transforms but not the object's own position, which belongs to its motion.
void expectMergedModel(const Scene &scene, const Object &object) {
  EXPECT_EQ(object.mesh.points, kMergedPoints);
  ASSERT_EQ(object.mesh.polygons.size(), 3u);
  EXPECT_EQ(object.surfaceNames, (std::vector<std::string>{"Paint", "Glass"}));
  // A polygon's surface is an index into surfaceNames: the triangle uses "Paint", the quad's two
  // triangles use "Glass".
  const int surfaces[] = {0, 1, 1};
  for (size_t i = 0; i < 3; ++i) {
    const Polygon &p = object.mesh.polygons[i];
    ASSERT_EQ(p.vertices.size(), 3u);
    EXPECT_EQ(p.surface, surfaces[i]);
    const auto &pts = object.mesh.points;
    // Mirroring Z leaves x and y alone, so the file's vertex order would still give a normal
    // towards +Z: for the triangle, (1, 0, 0) x (0, 1, 0) = (0, 0, 1). A negative z therefore
    // shows that the order was reversed along with the mirroring.
    const Vec3 n = cross(pts[p.vertices[1]] - pts[p.vertices[0]],
                         pts[p.vertices[2]] - pts[p.vertices[0]]);
    EXPECT_LT(n.z, 0) << "polygon " << i;
  }
  EXPECT_TRUE(scene.lights().empty());
  EXPECT_TRUE(scene.cameras().empty());
}

enum class Source { GltfFile, GlbFile, GlbInMemory };

class GltfModelImport : public ::testing::TestWithParam<Source> {
protected:
  // Imports the model into an object placed at x = 5.
  void importModel() {
    Object &object = scene.addObject("Model");
    TransformKey key;
    key.position = {5, 0, 0};
    object.motion.setKey(key);
    // The lookup below captures this string by reference and returns a view of it, so it has to
    // live until importGltfModel returns.
    const std::string bytes = glb();
    ModelBytesLookup inMemory;
    fs::path file;
    switch (GetParam()) {
    case Source::GltfFile:
      file = dir.write("model.gltf", gltfWithDataUri());
      break;
    case Source::GlbFile:
      file = dir.write("model.glb", bytes);
      break;
    case Source::GlbInMemory: // no such file on disk
      // The "built-in" folder is never created, so a read from disk would fail and the content can
      // come from the lookup alone.
      file = dir.path / "built-in" / "model.glb";
      inMemory =
          [&](const fs::path &p) -> std::optional<std::span<const uint8_t>> {
        if (p == file)
          return asSpan(bytes);
        return std::nullopt;
      };
      break;
    }
    importGltfModel({file, scene, object, nullptr}, inMemory);
    path = file;
  }

  TempDir dir;
  Scene scene;
  fs::path path;
};

TEST_P(GltfModelImport, MergesEveryMeshWithItsNodeTransformBakedIn) {
  importModel();
  const Object &object = scene.objects()[0];
  expectMergedModel(scene, object);
  // The node translations went into the points; the placement the object had before the import is
  // untouched.
  EXPECT_EQ(object.motion.at(0).position, (Vec3{5, 0, 0}));
  EXPECT_EQ(object.fileName, path.string());
  EXPECT_EQ(scene.objects().size(), 1u);
  ASSERT_NE(scene.surface("Glass"), nullptr);
  EXPECT_EQ(scene.surface("Glass")->color, (Vec3{0.2, 0.4, 0.8}));
}

TEST_P(GltfModelImport, SurfacesTheSceneHasAreUsedAsTheyAre) {
  // The file's own "Paint" is (0.9, 0.1, 0.1) and is expected to give way to this one. The surface
  // must exist before importModel runs for that to be tested.
  Surface &paint = scene.addSurface("Paint");
  paint.color = {0.1, 0.2, 0.3};
  paint.mirror = 0.5;
  importModel();
  // "Paint" is reused rather than added a second time, and "Glass" is new, which makes two.
  EXPECT_EQ(scene.surfaces().size(), 2u);
  EXPECT_EQ(scene.surface("Paint")->color, (Vec3{0.1, 0.2, 0.3}));
  EXPECT_EQ(scene.surface("Paint")->mirror, 0.5);
  EXPECT_EQ(scene.surface("Glass")->color, (Vec3{0.2, 0.4, 0.8}));
}

// Names the test instances. GoogleTest wants these names unique and made of letters, digits and
// underscores, so no dots as in ".gltf".
std::string sourceName(const ::testing::TestParamInfo<Source> &info) {
  switch (info.param) {
  case Source::GltfFile:
    return "Gltf";
  case Source::GlbFile:
    return "Glb";
  case Source::GlbInMemory:
    break;
  }
  return "InMemory";
}

INSTANTIATE_TEST_SUITE_P(Sources, GltfModelImport,
                         ::testing::Values(Source::GltfFile, Source::GlbFile,
                                           Source::GlbInMemory),
                         sourceName);

// Content in memory reads no file, even one that lies where its buffer
// points.
TEST(GltfModelInMemory, ReadsNoExternalFile) {
  TempDir dir;
  // The buffer on disk is complete and lies where the JSON points, so a missing or damaged file
  // cannot be what makes the import throw.
  dir.write("model.bin", modelBuffer());
  const std::string text = modelJson("model.bin");
  Scene scene;
  Object &object = scene.addObject("Model");
  const fs::path file = dir.path / "model.gltf";
  EXPECT_THROW(importGltfModel({file, scene, object, nullptr},
                               [&](const fs::path &) {
                                 // Answers whatever path is asked for with the JSON text;
                                 // model.gltf itself is not written to the folder.
                                 return std::optional(asSpan(text));
                               }),
               GltfError);
  // A failed import leaves the object without points and the scene without new surfaces.
  EXPECT_TRUE(object.mesh.points.empty());
  EXPECT_TRUE(scene.surfaces().empty());
}

// ---- Through scene files
// ----------------------------------------------------------

SceneLoadReport loadText(const std::string &text, const fs::path &folder,
                         Host &host, PluginSet &plugins,
                         std::shared_ptr<const ModuleFile> module = nullptr) {
  // The importers are installed for the length of this call, so they have to be constructed before
  // the scene is loaded. The last part of the Import block test relies on their being gone again
  // afterwards.
  ScopedGltfImporters importers;
  SceneLoadOptions options;
  options.module = std::move(module);
  return loadSceneBytes({text.begin(), text.end()}, "model.scene", folder,
                        host.scene(), plugins, options);
}

TEST(GltfModelBlock, FileWithoutMeshesIsASceneFileErrorNamingIt) {
  TempDir dir;
  // The file still lists two meshes, but no node holds one, and that counts as having none.
  const fs::path file = dir.write("empty.gltf", gltfWithDataUri(false));
  Host host;
  PluginSet plugins;
  try {
    loadText(R"({ Scene { Version 1 }
  { Object "Model" { Model "empty.gltf" } } })",
             dir.path, host, plugins);
    FAIL() << "no error";
  } catch (const SceneFileError &e) {
    const std::string message = e.what();
    // The message has to name the scene file, the full path of the model, and the reason.
    EXPECT_NE(message.find("model.scene"), std::string::npos) << message;
    EXPECT_NE(message.find(file.string()), std::string::npos) << message;
    EXPECT_NE(message.find("no meshes"), std::string::npos) << message;
  }
}

// An Import block makes items of the file's nodes: an object per mesh
// node, and the cameras and lights unless the block turns them off.
TEST(GltfImportBlock, BringsObjectsAndOptionallyCamerasAndLights) {
  TempDir dir;
  dir.write("model.gltf", gltfWithDataUri());
  struct Case {
    const char *parts;
    size_t cameras, lights;
  };
  for (const Case &c : {Case{"", 1, 1}, Case{"{ Lights 0 }", 1, 0},
                        Case{"{ Cameras 0 } { Lights 0 }", 0, 0}}) {
    // A fresh host for each case, so that the counts start from an empty scene.
    Host host;
    PluginSet plugins;
    const SceneLoadReport report = loadText(
        std::string(R"({ Scene { Version 1 } { Import "model.gltf" )") +
            c.parts + " } }",
        dir.path, host, plugins);
    EXPECT_TRUE(report.warnings.empty()) << c.parts;
    const Scene &scene = host.scene();
    // "Parent" and "Child" become two objects here, where a Model block would merge them into one.
    ASSERT_EQ(scene.objects().size(), 2u) << c.parts;
    EXPECT_EQ(scene.objects()[0].name, "Parent");
    EXPECT_EQ(scene.cameras().size(), c.cameras) << c.parts;
    EXPECT_EQ(scene.lights().size(), c.lights) << c.parts;
    EXPECT_NE(scene.surface("Paint"), nullptr);
  }
  Host host;
  PluginSet plugins;
  const std::string text = R"({ Scene { Version 1 } { Import "model.gltf" } })";
  // Calls the loader directly, without loadText, so that no importer is installed. The same text
  // and file load without trouble in the first case above.
  EXPECT_THROW(loadSceneBytes({text.begin(), text.end()}, "model.scene",
                              dir.path, host.scene(), plugins, {}),
               SceneFileError); // no importer installed
}

// What the import skips reaches the scene's warnings, naming the model.
TEST(GltfModelBlock, SkippedPartsAreWarnedAbout) {
  TempDir dir;
  std::string model = gltfWithDataUri();
  // Must match the text in modelJson character for character: if find fails, replace throws
  // std::out_of_range.
  const std::string quad =
      R"({"attributes":{"POSITION":1},"indices":3,"material":1})";
  // Gives the "Quad" mesh a second primitive in mode 0, which is points and has no faces to
  // import.
  model.replace(model.find(quad), quad.size(),
                quad + R"(,{"attributes":{"POSITION":1},"mode":0})");
  dir.write("points.gltf", model);
  Host host;
  PluginSet plugins;
  const SceneLoadReport report = loadText(
      R"({ Scene { Version 1 } { Object "Model" { Model "points.gltf" } } })",
      dir.path, host, plugins);
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_NE(report.warnings[0].find("model \"points.gltf\""), std::string::npos)
      << report.warnings[0];
  EXPECT_NE(report.warnings[0].find("mode 0"), std::string::npos)
      << report.warnings[0];
  // One triangle and the quad's two: the skipped primitive adds nothing and costs nothing.
  EXPECT_EQ(host.scene().objects()[0].mesh.polygons.size(), 3u);
}

// A Surface block before the object replaces the material's values; one
// after it changes only what it names. Both get their shaders.
TEST(GltfModelBlock, SceneSurfacesWithShadersApplyBeforeOrAfterTheObject) {
  TempDir dir;
  dir.write("model.glb", glb());
  Host host;
  host.activate();
  PluginSet plugins;
  const SceneLoadReport report = loadText(
      R"({ Scene { Version 1 }
  { Surface "Paint" { Color 0.5 0.5 0.5 } { Shader "Mav_Umbrafold:Shader" } }
  { Object "Model" { Model "model.glb" } { Key 0 { Position 0 1 0 } } }
  { Surface "Glass" { Diffuse 0.25 } { Shader "Mav_Umbrafold:Shader" } }
})",
      dir.path, host, plugins, ModuleFile::open(UMBRAFOLD_DEFAULT_MODULE));
  // The streamed text is evaluated on failure alone, so front() is not called on an empty list.
  EXPECT_TRUE(report.warnings.empty()) << report.warnings.front();
  const Scene &scene = host.scene();
  ASSERT_EQ(scene.objects().size(), 1u);
  expectMergedModel(scene, scene.objects()[0]);
  EXPECT_EQ(scene.objects()[0].motion.at(0).position, (Vec3{0, 1, 0}));

  const Surface &paint = *scene.surface("Paint");
  EXPECT_EQ(paint.color, (Vec3{0.5, 0.5, 0.5}));
  // The material "Paint" gives no metallicFactor, which glTF takes as 1, and a full metal has
  // diffuse 0. A diffuse of 1 thus shows that none of the material's values were mixed into the
  // block's surface.
  EXPECT_EQ(paint.diffuse, 1.0);
  const Surface &glass = *scene.surface("Glass");
  EXPECT_EQ(glass.color, (Vec3{0.2, 0.4, 0.8}));
  // The material alone would give diffuse 1, as its metallicFactor is 0. The later block changes
  // that value and leaves the imported colour standing.
  EXPECT_EQ(glass.diffuse, 0.25);
  for (const Surface *s : {&paint, &glass}) {
    ASSERT_EQ(plugins.shadersOf(*s).size(), 1u) << s->name;
    EXPECT_EQ(plugins.shadersOf(*s)[0]->serverName(), "Mav_Umbrafold:Shader");
  }
}

} // namespace
} // namespace umbrafold::host
