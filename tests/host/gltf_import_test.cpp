// glTF import: a box in three file forms (external buffer, data URI, binary)
// lands in the scene mirrored into left-handed coordinates, with outward
// triangles, surfaces, a camera and punctual lights; files without meshes
// add nothing; broken files are refused by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../support/base64.h"
#include "host/gltf/gltf_import.h"
#include "host/render/frame_renderer.h"
#include "host/render/render_world.h"

namespace umbrafold::host {
namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

// ---- Writing test files -----------------------------------------------

struct Quat {
  double x = 0, y = 0, z = 0, w = 1;
};

Quat axisAngle(Vec3 axis, double angle) {
  const double s = std::sin(angle / 2);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}

Quat operator*(Quat a, Quat b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

std::string num(double v) {
  std::ostringstream out;
  out.precision(17);
  out << v;
  return out.str();
}

std::string quatJson(Quat q) {
  return "[" + num(q.x) + "," + num(q.y) + "," + num(q.z) + "," + num(q.w) +
         "]";
}

// The box [0,1] x [0,2] x [0,3]: corner i has x = bit 0, y = 2 x bit 1,
// z = 3 x bit 2.
Vec3 corner(int i) {
  return {double(i & 1), 2.0 * (i >> 1 & 1), 3.0 * (i >> 2 & 1)};
}

// Two triangles per face, counter-clockwise seen from outside: glTF's front
// faces in its right-handed coordinates.
std::vector<uint16_t> boxTriangles() {
  std::vector<uint16_t> indices;
  const Vec3 centre{0.5, 1, 1.5};
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      const int u = 1 << (axis + 1) % 3, v = 1 << (axis + 2) % 3;
      const int base = side << axis;
      int quad[4] = {base, base | u, base | u | v, base | v};
      const Vec3 n = cross(corner(quad[1]) - corner(quad[0]),
                           corner(quad[2]) - corner(quad[0]));
      if (dot(n, corner(quad[0]) - centre) < 0)
        std::swap(quad[1], quad[3]);
      for (int k : {0, 1, 2, 0, 2, 3})
        indices.push_back(uint16_t(quad[k]));
    }
  return indices;
}

enum class Form { ExternalBuffer, DataUri, Binary };

using umbrafold::testing::base64;

void appendU32(std::string &out, uint32_t v) {
  out.append(reinterpret_cast<const char *>(&v), 4);
}

// A file with the box mesh (two triangle primitives with two materials both
// named "Paint", and a line primitive), placed twice: rotated and moved, and
// mirrored by a matrix. A rig holds a camera and a point light; a spot and a
// sun light stand on their own. Knobs break it on purpose.
struct BoxFile {
  size_t firstIndexCount = 18;
  int meshOfBox = 0;
  std::string rigPlacement = R"("translation":[10,1,0])";
  std::string camPlacement; // empty: turned to look left and down

  std::string buffer() const {
    std::string bytes;
    for (int i = 0; i < 8; ++i) {
      const Vec3 c = corner(i);
      for (float f : {float(c.x), float(c.y), float(c.z)})
        bytes.append(reinterpret_cast<const char *>(&f), 4);
    }
    const std::vector<uint16_t> indices = boxTriangles();
    bytes.append(reinterpret_cast<const char *>(indices.data()),
                 indices.size() * 2);
    return bytes; // 96 + 72 bytes
  }

  std::string json(const std::string &bufferUri) const {
    const Quat boxTurn = axisAngle({0, 1, 0}, kPi / 2);
    const Quat cameraTurn =
        axisAngle({0, 1, 0}, kPi / 2) * axisAngle({1, 0, 0}, -kPi / 6);
    const Quat spotDown = axisAngle({1, 0, 0}, -kPi / 2);
    const std::string uri =
        bufferUri.empty() ? "" : "\"uri\":\"" + bufferUri + "\",";
    return R"({"asset":{"version":"2.0"},
"extensionsUsed":["KHR_lights_punctual"],
"scene":0,"scenes":[{"nodes":[0,1,2,5,6]}],
"nodes":[
 {"name":"Box","mesh":)" +
           std::to_string(meshOfBox) +
           R"(,"translation":[2,0,-3],"rotation":)" + quatJson(boxTurn) +
           R"(},
 {"name":"Mirrored","mesh":0,"matrix":[-1,0,0,0, 0,1,0,0, 0,0,1,0, 0,5,0,1]},
 {"name":"Rig",)" +
           rigPlacement + R"(,"children":[3,4]},
 {"name":"Cam","camera":0,)" +
           (camPlacement.empty() ? "\"rotation\":" + quatJson(cameraTurn)
                                 : camPlacement) +
           R"(},
 {"name":"Lamp","translation":[0,3,0],
  "extensions":{"KHR_lights_punctual":{"light":0}}},
 {"name":"Spot","translation":[0,4,-2],"rotation":)" +
           quatJson(spotDown) + R"(,
  "extensions":{"KHR_lights_punctual":{"light":1}}},
 {"name":"Sun","extensions":{"KHR_lights_punctual":{"light":2}}}],
"meshes":[{"name":"BoxMesh","primitives":[
 {"attributes":{"POSITION":0},"indices":1,"material":0},
 {"attributes":{"POSITION":0},"indices":2,"material":1},
 {"attributes":{"POSITION":0},"mode":1}]}],
"materials":[
 {"name":"Paint","pbrMetallicRoughness":{"baseColorFactor":[0.8,0.1,0.1,1],
  "metallicFactor":0,"roughnessFactor":0.5}},
 {"name":"Paint","pbrMetallicRoughness":{"baseColorFactor":[0.1,0.1,0.8,1],
  "metallicFactor":0}}],
"cameras":[{"type":"perspective",
 "perspective":{"yfov":0.8,"aspectRatio":1.5,"znear":0.1}}],
"extensions":{"KHR_lights_punctual":{"lights":[
 {"type":"point","color":[1,0.5,0.25],"intensity":20},
 {"type":"spot","intensity":50,"range":5,
  "spot":{"innerConeAngle":0.2,"outerConeAngle":0.5}},
 {"type":"directional","intensity":3}]}},
"buffers":[{)" +
           uri +
           R"("byteLength":168}],
"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":96},
 {"buffer":0,"byteOffset":96,"byteLength":36},
 {"buffer":0,"byteOffset":132,"byteLength":36}],
"accessors":[
 {"bufferView":0,"componentType":5126,"count":8,"type":"VEC3",
  "min":[0,0,0],"max":[1,2,3]},
 {"bufferView":1,"componentType":5123,"count":)" +
           std::to_string(firstIndexCount) + R"(,"type":"SCALAR"},
 {"bufferView":2,"componentType":5123,"count":18,"type":"SCALAR"}]})";
  }

  // Writes the file (and its buffer) into dir; returns the file's path.
  std::string write(const fs::path &dir, Form form) const {
    switch (form) {
    case Form::ExternalBuffer:
      std::ofstream(dir / "box.bin", std::ios::binary) << buffer();
      std::ofstream(dir / "box.gltf") << json("box.bin");
      return dir / "box.gltf";
    case Form::DataUri:
      std::ofstream(dir / "box_inline.gltf")
          << json("data:application/octet-stream;base64," + base64(buffer()));
      return dir / "box_inline.gltf";
    case Form::Binary:
      break;
    }
    std::string text = json("");
    text.resize((text.size() + 3) / 4 * 4, ' ');
    std::string bin = buffer();
    bin.resize((bin.size() + 3) / 4 * 4, '\0');
    std::string glb = "glTF";
    appendU32(glb, 2);
    appendU32(glb, uint32_t(12 + 8 + text.size() + 8 + bin.size()));
    appendU32(glb, uint32_t(text.size()));
    appendU32(glb, 0x4E4F534A); // JSON
    glb += text;
    appendU32(glb, uint32_t(bin.size()));
    appendU32(glb, 0x004E4942); // BIN
    glb += bin;
    std::ofstream(dir / "box.glb", std::ios::binary) << glb;
    return dir / "box.glb";
  }
};

// ---- Checking the scene -------------------------------------------------

class TempDir {
public:
  TempDir() {
    std::string name =
        ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_'); // parameterised names
    path = fs::path(::testing::TempDir()) /
           ("umbrafold_gltf_" + std::to_string(getpid()) + "_" + name);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

void expectNear(Vec3 a, Vec3 b, double tolerance = 1e-6) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

std::vector<Vec3> worldPoints(const Scene &scene, const Object &object) {
  const Affine toWorld = scene.worldFrame(object.id, 0).toWorld;
  std::vector<Vec3> points;
  for (Vec3 p : object.mesh.points)
    points.push_back(toWorld.apply(p));
  return points;
}

// Every triangle's cross(p1 - p0, p2 - p0) points away from the centre of
// the points, in world coordinates.
void expectOutward(const std::vector<Vec3> &points, const Mesh &mesh) {
  Vec3 centre;
  for (Vec3 p : points)
    centre = centre + p * (1.0 / points.size());
  for (const Polygon &polygon : mesh.polygons) {
    ASSERT_EQ(polygon.vertices.size(), 3u);
    const Vec3 &p0 = points[polygon.vertices[0]];
    const Vec3 n = cross(points[polygon.vertices[1]] - p0,
                         points[polygon.vertices[2]] - p0);
    const Vec3 middle =
        (p0 + points[polygon.vertices[1]] + points[polygon.vertices[2]]) *
        (1.0 / 3);
    EXPECT_GT(dot(n, middle - centre), 0);
  }
}

void expectBounds(const std::vector<Vec3> &points, Vec3 low, Vec3 high) {
  Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (Vec3 p : points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  expectNear(lo, low);
  expectNear(hi, high);
}

const Object &objectNamed(const Scene &scene, const std::string &name) {
  return *scene.object(scene.itemByName(name, LWI_OBJECT));
}

// ---- The box in every form ----------------------------------------------

class GltfBoxImport : public ::testing::TestWithParam<Form> {
protected:
  GltfBoxImport() {
    path = BoxFile{}.write(dir.path, GetParam());
    summary = importGltf(path, scene);
  }

  TempDir dir;
  std::string path;
  Scene scene;
  GltfImportSummary summary;
};

TEST_P(GltfBoxImport, MeshNodesBecomeObjectsWithTheirTrianglesAndSurfaces) {
  ASSERT_EQ(summary.objects.size(), 2u);
  ASSERT_EQ(scene.objects().size(), 2u);
  EXPECT_EQ(summary.surfaces, (std::vector<std::string>{"Paint", "Paint (2)"}));
  for (const Object &object : scene.objects()) {
    SCOPED_TRACE(object.name);
    EXPECT_EQ(object.fileName, path + "#BoxMesh");
    EXPECT_EQ(object.mesh.polygons.size(), 12u);
    EXPECT_EQ(object.surfaceNames,
              (std::vector<std::string>{"Paint", "Paint (2)"}));
    EXPECT_EQ(object.mesh.polygons[0].surface, 0);
    EXPECT_EQ(object.mesh.polygons[11].surface, 1);
  }
  EXPECT_EQ(scene.objects()[0].name, "Box");
  EXPECT_EQ(scene.objects()[1].name, "Mirrored");
  ASSERT_NE(scene.surface("Paint"), nullptr);
  ASSERT_NE(scene.surface("Paint (2)"), nullptr);
  expectNear(scene.surface("Paint")->color, {0.8, 0.1, 0.1});
  expectNear(scene.surface("Paint (2)")->color, {0.1, 0.1, 0.8});
  // The line primitive is skipped once per object, and said so.
  int lineWarnings = 0;
  for (const std::string &w : summary.warnings)
    lineWarnings += w.find("mode 1") != std::string::npos;
  EXPECT_EQ(lineWarnings, 2);
}

TEST_P(GltfBoxImport, MirroredIntoLeftHandedCoordinatesFacingOutwards) {
  // Box: rotated a quarter turn about glTF's +Y (z -> x, x -> -z), moved
  // to (2, 0, -3); Z mirrored afterwards.
  const Object &box = objectNamed(scene, "Box");
  expectBounds(worldPoints(scene, box), {2, 0, 3}, {5, 2, 4});
  expectOutward(worldPoints(scene, box), box.mesh);
  // A pure rotation stays in the key: the mirror turns it the other way.
  const TransformKey key = box.motion.at(0);
  expectNear(key.position, {2, 0, 3});
  expectNear(key.rotation, {-kPi / 2, 0, 0});

  // Mirrored in X by its matrix: baked into the points, yet outward.
  const Object &mirrored = objectNamed(scene, "Mirrored");
  expectBounds(worldPoints(scene, mirrored), {-1, 5, -3}, {0, 7, 0});
  expectOutward(worldPoints(scene, mirrored), mirrored.mesh);
  expectNear(mirrored.motion.at(0).rotation, {0, 0, 0});
}

TEST_P(GltfBoxImport, CameraKeepsWhereItLooksAndItsFieldOfView) {
  ASSERT_EQ(summary.cameras.size(), 1u);
  const Camera &camera = *scene.camera(summary.cameras[0]);
  EXPECT_EQ(camera.name, "Cam");
  // Turned a quarter about +Y after tilting 30 degrees down: glTF's -Z view
  // goes to -X and down, which the mirror leaves alone; its right (glTF
  // +X, turned to -Z) becomes +Z.
  const WorldFrame frame = scene.worldFrame(camera.id, 0);
  expectNear(frame.toWorld.apply({}), {10, 1, 0});
  expectNear(frame.axes.column(2), {-std::cos(kPi / 6), -0.5, 0});
  expectNear(frame.axes.column(1), {-0.5, std::cos(kPi / 6), 0});
  expectNear(frame.axes.column(0), {0, 0, 1});
  // The frame's edge is half the horizontal field of view off the axis.
  const double halfWidth = std::atan(1.5 * std::tan(0.4));
  EXPECT_NEAR(camera.zoomFactor, 1 / std::tan(halfWidth), 1e-9);
}

TEST_P(GltfBoxImport, PunctualLightsBecomeLightsOfTheirType) {
  ASSERT_EQ(summary.lights.size(), 3u);
  const Light &lamp = *scene.light(scene.itemByName("Lamp", LWI_LIGHT));
  EXPECT_EQ(lamp.lightType, LWLIGHT_POINT);
  expectNear(lamp.color, {1, 0.5, 0.25});
  // 20 cd at 1 m is 20 lux, and 10 lux is intensity 1.
  EXPECT_DOUBLE_EQ(lamp.intensity, 2);
  EXPECT_EQ(lamp.falloff, LWLFALL_INV_DIST_2);
  EXPECT_DOUBLE_EQ(lamp.range, 1);
  expectNear(scene.worldFrame(lamp.id, 0).toWorld.apply({}), {10, 4, 0});

  // 50 cd with a 5 m range: 2 lux at 5 m, intensity 0.2 there, falling
  // off as glTF's does.
  const Light &spot = *scene.light(scene.itemByName("Spot", LWI_LIGHT));
  EXPECT_EQ(spot.lightType, LWLIGHT_SPOT);
  EXPECT_DOUBLE_EQ(spot.intensity, 0.2);
  EXPECT_DOUBLE_EQ(spot.range, 5);
  EXPECT_DOUBLE_EQ(spot.coneAngle, 0.5);
  EXPECT_DOUBLE_EQ(spot.edgeAngle, 0.3);
  const WorldFrame spotFrame = scene.worldFrame(spot.id, 0);
  expectNear(spotFrame.toWorld.apply({}), {0, 4, 2});
  expectNear(spotFrame.axes.column(2), {0, -1, 0});

  // Shining down glTF's -Z: down our +Z.
  const Light &sun = *scene.light(scene.itemByName("Sun", LWI_LIGHT));
  EXPECT_EQ(sun.lightType, LWLIGHT_DISTANT);
  EXPECT_DOUBLE_EQ(sun.intensity, 0.3); // 3 lux
  expectNear(scene.worldFrame(sun.id, 0).axes.column(2), {0, 0, 1});
}

INSTANTIATE_TEST_SUITE_P(Forms, GltfBoxImport,
                         ::testing::Values(Form::ExternalBuffer, Form::DataUri,
                                           Form::Binary));

// The renderer sees through the imported camera what glTF's would: the
// box's near face (glTF z = -3) 13 m ahead, to the right of a camera at
// x = 2.5 and not to its left.
TEST(GltfImport, RendersWhatTheFilesCameraSees) {
  TempDir dir;
  BoxFile file;
  file.rigPlacement = R"("translation":[0,0,0])";
  file.camPlacement = R"("translation":[2.5,1,10])";
  Scene scene;
  scene.frameWidth = scene.frameHeight = 9;
  const GltfImportSummary summary =
      importGltf(file.write(dir.path, Form::Binary), scene);
  ASSERT_EQ(summary.cameras.size(), 1u);
  scene.setRenderCamera(summary.cameras[0]);
  const RenderWorld world(scene, 0);
  const Frame frame = renderFrame(world, {.threads = 1});
  for (int x = 2; x <= 6; ++x) {
    const bool box = x == 4 || x == 5;
    EXPECT_NEAR(frame.depth[frame.index(x, 4)], box ? 13 : kMissDepth, 1e-4)
        << "column " << x;
  }
}

// ---- Options, empty and broken files ------------------------------------

TEST(GltfImport, CamerasAndLightsOnlyWhenAskedFor) {
  TempDir dir;
  Scene scene;
  GltfImportOptions options;
  options.cameras = false;
  options.lights = false;
  options.lightIntensityScale = 2;
  const GltfImportSummary summary =
      importGltf(BoxFile{}.write(dir.path, Form::Binary), scene, options);
  EXPECT_EQ(summary.objects.size(), 2u);
  EXPECT_TRUE(scene.cameras().empty());
  EXPECT_TRUE(scene.lights().empty());

  options.lights = true;
  importGltf(BoxFile{}.write(dir.path, Form::Binary), scene, options);
  EXPECT_DOUBLE_EQ(scene.light(scene.itemByName("Sun"))->intensity, 6);
}

// A scene that has a "Paint" surface already: new names, or its own.
TEST(GltfImport, SurfaceNamesMeetTheScenesSurfaces) {
  struct Case {
    bool reuse;
    std::vector<std::string> used;
  };
  for (const Case &c : {Case{false, {"Paint (2)", "Paint (3)"}},
                        Case{true, {"Paint", "Paint (2)"}}}) {
    SCOPED_TRACE(c.reuse);
    TempDir dir;
    Scene scene;
    scene.addSurface("Paint").color = {0, 1, 0};
    GltfImportOptions options;
    options.reuseSurfaces = c.reuse;
    importGltf(BoxFile{}.write(dir.path, Form::Binary), scene, options);
    EXPECT_EQ(scene.objects()[0].surfaceNames, c.used);
    expectNear(scene.surface("Paint")->color, {0, 1, 0});
    EXPECT_EQ(scene.surfaces().size(), 3u - c.reuse);
  }
}

TEST(GltfImport, NoMeshesWarnsAndAddsNothing) {
  TempDir dir;
  const std::string path = dir.path / "camera_only.gltf";
  std::ofstream(path) << R"({"asset":{"version":"2.0"},
    "scenes":[{"nodes":[0]}],"nodes":[{"name":"Cam","camera":0}],
    "cameras":[{"type":"perspective","perspective":{"yfov":1,"znear":0.1}}]})";
  Scene scene;
  const GltfImportSummary summary = importGltf(path, scene);
  EXPECT_TRUE(scene.objects().empty());
  EXPECT_TRUE(scene.cameras().empty());
  EXPECT_TRUE(summary.objects.empty() && summary.cameras.empty());
  ASSERT_FALSE(summary.warnings.empty());
  EXPECT_NE(summary.warnings.back().find("no meshes"), std::string::npos);
}

TEST(GltfImport, BrokenFilesAreRefusedByNameAndChangeNothing) {
  TempDir dir;
  BoxFile pastBuffer; // indices beyond their buffer view
  pastBuffer.firstIndexCount = 19;
  BoxFile noSuchMesh;
  noSuchMesh.meshOfBox = 7;

  struct Case {
    std::string name, contents;
  };
  const Case cases[] = {
      {"garbage.gltf", "{ this is not json"},
      {"truncated.glb", std::string("glTF\x02\0\0\0\xff\0\0\0", 12)},
      {"past_buffer.gltf", pastBuffer.json("data:application/octet-stream;"
                                           "base64," +
                                           base64(pastBuffer.buffer()))},
      {"no_such_mesh.gltf", noSuchMesh.json("data:application/octet-stream;"
                                            "base64," +
                                            base64(noSuchMesh.buffer()))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path / c.name;
    std::ofstream(path, std::ios::binary) << c.contents;
    Scene scene;
    try {
      importGltf(path, scene);
      ADD_FAILURE() << "no error";
    } catch (const GltfError &e) {
      EXPECT_EQ(e.path(), path);
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
    EXPECT_TRUE(scene.objects().empty());
    EXPECT_TRUE(scene.surfaces().empty());
  }
  Scene scene;
  const std::string missing = dir.path / "missing.glb";
  EXPECT_THROW(
      {
        try {
          importGltf(missing, scene);
        } catch (const GltfError &e) {
          EXPECT_EQ(e.path(), missing);
          throw;
        }
      },
      GltfError);
}

} // namespace
} // namespace umbrafold::host
