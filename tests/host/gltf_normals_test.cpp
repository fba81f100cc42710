// glTF normals: a square whose file normals all lean the same known way is
// shaded with them (mirrored into our coordinates, turned with the node's
// transform as normals turn), on a surface without smoothing; the same
// square without normals is shaded flat. Both as objects of their own and
// merged into one object, and kept through a saved scene file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "../support/base64.h"
#include "host/gltf/gltf_import.h"
#include "host/render/render_world.h"
#include "host/render/spot.h"
#include "host/scenefile/scene_file.h"

namespace umbrafold::host {
namespace {

// Every corner's normal in the file, glTF coordinates: leaning +X and
// towards the viewer (+Z), a unit vector.
constexpr Vec3 kLean{1.0 / 3, 2.0 / 3, 2.0 / 3};

// The square [-1,1] x [-1,1] in glTF's XZ plane, facing +Y. Node "Leaning"
// has the normals, node "Flat" (at x = 5) the same square without them,
// node "Stretched" (z = 10) the leaning one scaled 2 along X, and node
// "Mirrored" (x = -5) the leaning one mirrored in X by its matrix.
std::string squareFile() {
  std::string bytes;
  auto put = [&](const void *data, std::size_t size) {
    bytes.append(static_cast<const char *>(data), size);
  };
  const float points[] = {-1, 0, -1, 1, 0, -1, 1, 0, 1, -1, 0, 1};
  put(points, sizeof points);
  for (int i = 0; i < 4; ++i) {
    const float n[] = {float(kLean.x), float(kLean.y), float(kLean.z)};
    put(n, sizeof n);
  }
  const uint16_t indices[] = {0, 3, 2, 0, 2, 1}; // counter-clockwise from +Y
  put(indices, sizeof indices);
  return R"({"asset":{"version":"2.0"},"scene":0,
"scenes":[{"nodes":[0,1,2,3]}],
"nodes":[{"name":"Leaning","mesh":0},
 {"name":"Flat","mesh":1,"translation":[5,0,0]},
 {"name":"Stretched","mesh":0,"translation":[0,0,10],"scale":[2,1,1]},
 {"name":"Mirrored","mesh":0,
  "matrix":[-1,0,0,0, 0,1,0,0, 0,0,1,0, -5,0,0,1]}],
"meshes":[
 {"name":"Leaning","primitives":[
  {"attributes":{"POSITION":0,"NORMAL":1},"indices":2}]},
 {"name":"Flat","primitives":[{"attributes":{"POSITION":0},"indices":2}]}],
"buffers":[{"uri":"data:application/octet-stream;base64,)" +
         umbrafold::testing::base64(bytes) + R"(","byteLength":108}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},
 {"buffer":0,"byteOffset":48,"byteLength":48},
 {"buffer":0,"byteOffset":96,"byteLength":12}],
"accessors":[
 {"bufferView":0,"componentType":5126,"count":4,"type":"VEC3",
  "min":[-1,0,-1],"max":[1,0,1]},
 {"bufferView":1,"componentType":5126,"count":4,"type":"VEC3"},
 {"bufferView":2,"componentType":5123,"count":6,"type":"SCALAR"}]})";
}

std::span<const unsigned char> asBytes(const std::string &text) {
  return {reinterpret_cast<const unsigned char *>(text.data()), text.size()};
}

// The normal shading sees where a ray straight down meets the square whose
// centre is at (x, z) in our coordinates.
Vec3 shadingNormalAt(const Scene &scene, double x, double z) {
  const RenderWorld world(scene, 0);
  const Vec3 origin{x + 0.3, 5, z + 0.2}, down{0, -1, 0};
  const WorldHit hit = world.intersect(origin, down);
  EXPECT_TRUE(hit.hit()) << "nothing under " << x << ", " << z;
  if (!hit.hit())
    return {};
  return makeSpot(world, hit, origin, down).normal;
}

void expectNear(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-5);
  EXPECT_NEAR(a.y, b.y, 1e-5);
  EXPECT_NEAR(a.z, b.z, 1e-5);
}

// Known answers: glTF's z is mirrored; a stretch of 2 along X turns a
// normal by the inverse, halving its X before it is made unit again; a
// mirror in X mirrors its X.
struct Case {
  const char *node;
  double x, z; // the square's centre, our coordinates
  Vec3 normal;
};
const Case kCases[] = {
    {"Leaning", 0, 0, {1.0 / 3, 2.0 / 3, -2.0 / 3}},
    {"Flat", 5, 0, {0, 1, 0}},
    {"Stretched", 0, -10, normalized({1.0 / 6, 2.0 / 3, -2.0 / 3})},
    {"Mirrored", -5, 0, {-1.0 / 3, 2.0 / 3, -2.0 / 3}},
};

void expectKnownNormals(const Scene &scene) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.node);
    expectNear(shadingNormalAt(scene, c.x, c.z), c.normal);
  }
}

TEST(GltfNormals, ObjectsOfTheirOwnAreShadedWithTheFilesNormals) {
  Scene scene;
  importGltf(asBytes(squareFile()), "square.gltf", scene);
  ASSERT_FALSE(scene.surface("Default")->smoothing);
  expectKnownNormals(scene);
}

TEST(GltfNormals, AModelMergedIntoAnObjectKeepsThemPerPoint) {
  Scene scene;
  Object &object = scene.addObject("Squares");
  importGltfInto(asBytes(squareFile()), "square.gltf", scene, object);
  // The flat square's points have none: normals stop short or are zero.
  const Mesh &mesh = scene.objects().front().mesh;
  ASSERT_EQ(mesh.points.size(), 16u);
  ASSERT_LE(mesh.normals.size(), mesh.points.size());
  expectKnownNormals(scene);
}

TEST(GltfNormals, ASavedSceneKeepsThem) {
  Scene scene;
  Object &object = scene.addObject("Squares");
  importGltfInto(asBytes(squareFile()), "square.gltf", scene, object);
  // The model is in memory alone, so its mesh is written out whole.
  for (IoMode mode : {IoMode::Text, IoMode::Binary}) {
    SCOPED_TRACE(mode == IoMode::Text ? "text" : "binary");
    PluginSet plugins;
    Scene again;
    loadSceneBytes(sceneFileBytes(mode, scene, plugins), "saved.scene",
                   ::testing::TempDir(), again, plugins, {});
    expectKnownNormals(again);
  }
}

} // namespace
} // namespace umbrafold::host
