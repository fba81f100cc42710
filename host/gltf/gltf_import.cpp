/*
 * Turns a parsed glTF model into scene items in two phases, so that a bad file leaves the scene as
 * it was. First stage() runs a Stager, which walks the node tree with the scene held const and
 * gathers objects, lights, cameras and new surfaces in a Staged. Then importWhole() hands that to
 * commit(), which makes new scene items, or mergeInto() appends the staged meshes to one object.
 * Checks that throw GltfError for a file or a limit come before the first write to the scene, and
 * new ones belong there too.
 */
#include "host/gltf/gltf_import.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "host/gltf/gltf_accessors.h"
#include "host/gltf/gltf_file.h"
#include "host/gltf/gltf_materials.h"
#include "host/gltf/gltf_transform.h"

namespace umbrafold::host {

// The base class is initialised before the members, so the message is built while path and reason
// still hold their text; only then are they moved from.
GltfError::GltfError(std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason), path_(std::move(path)),
      reason_(std::move(reason)) {}

namespace {

constexpr double kPi = 3.14159265358979323846;
// Most points one import adds to a scene.
constexpr std::size_t kMaxImportedPoints = std::size_t(1) << 26;

// What the file adds, gathered before the scene is touched.
struct StagedObject {
  std::string name, fileName;
  TransformKey key;
  Mesh mesh;
  // A polygon's surface number is a place in this list, so its order must not change once polygons
  // are added.
  std::vector<std::string> surfaceNames;
};

struct StagedLight {
  std::string name;
  TransformKey key;
  Light light;
};

struct StagedCamera {
  std::string name;
  TransformKey key;
  double zoomFactor = 1;
};

struct Staged {
  std::vector<StagedObject> objects;
  std::vector<StagedLight> lights;
  std::vector<StagedCamera> cameras;
  // Holds just what the scene must create; a surface reused from the scene appears in surfaceNames
  // but not here.
  std::vector<Surface> newSurfaces;
  std::vector<std::string> surfaceNames; // every surface the objects use
  std::vector<std::string> warnings;
};

std::string quoted(const std::string &name) { return "'" + name + "'"; }

// Indices come straight from the file, so references go through this check before use. A negative
// or too large one throws GltfDataError, which stage() turns into a GltfError naming the file.
template <class T>
const T &element(const std::vector<T> &items, int index, const char *what) {
  if (index < 0 || std::size_t(index) >= items.size())
    throw GltfDataError(std::string(what) + " " + std::to_string(index) +
                        " does not exist");
  return items[std::size_t(index)];
}

// Gives each material used a surface name, unique within the file and, as
// the options say, new to the scene or the scene's own surface.
class SurfaceNamer {
public:
  SurfaceNamer(const tinygltf::Model &model, const Scene &scene,
               const GltfImportOptions &options, Staged &staged)
      : model_(model), scene_(scene), options_(options), staged_(staged) {}

  // material -1 is the host's default surface.
  const std::string &nameFor(int material) {
    // One name per material: primitives sharing a material share its surface, and uniqueName()
    // runs once for it. Otherwise the second use of "Paint" would find its own name taken and
    // become "Paint (2)".
    auto found = names_.find(material);
    if (found != names_.end())
      return found->second;
    const tinygltf::Material *m =
        material < 0 ? nullptr
                     : &element(model_.materials, material, "material");
    std::string base = !m ? "Default"
                       : m->name.empty()
                           ? "Material " + std::to_string(material)
                           : m->name;
    std::string name = uniqueName(base);
    usedInFile_.insert(name);
    // With reuseSurfaces a surface the scene has is left out of newSurfaces, so its settings are
    // not overwritten. A name the scene lacks is still created from the material.
    if (!(options_.reuseSurfaces && scene_.surface(name))) {
      Surface surface = m ? surfaceFromMaterial(*m) : Surface{};
      surface.name = name;
      staged_.newSurfaces.push_back(std::move(surface));
    }
    staged_.surfaceNames.push_back(name);
    // The reference stays good while further names are added, since inserting into a std::map does
    // not move its elements.
    return names_.emplace(material, std::move(name)).first->second;
  }

private:
  bool taken(const std::string &name) const {
    // Names given out in this file always count as taken, even with reuseSurfaces, so two
    // materials called "Paint" stay two surfaces. The scene's names count only when its surfaces
    // are not to be reused.
    return usedInFile_.count(name) ||
           (!options_.reuseSurfaces && scene_.surface(name));
  }
  std::string uniqueName(const std::string &base) const {
    std::string name = base;
    for (int n = 2; taken(name); ++n)
      name = base + " (" + std::to_string(n) + ")";
    return name;
  }

  const tinygltf::Model &model_;
  const Scene &scene_;
  const GltfImportOptions &options_;
  Staged &staged_;
  std::map<int, std::string> names_;
  std::set<std::string> usedInFile_;
};

// A triangle primitive's points and normals (glTF coordinates; normals
// empty when the file has none) and corner indices.
struct Triangles {
  std::vector<Vec3> points, normals;
  std::vector<uint32_t> indices;
};

// Normals of another type than three floats are left out with a warning.
Triangles readTriangles(const tinygltf::Model &model,
                        const tinygltf::Primitive &p,
                        std::vector<std::string> &warnings) {
  auto position = p.attributes.find("POSITION");
  // Unsupported rather than corrupt: stageObject() skips this primitive with a warning and goes on
  // with the next.
  if (position == p.attributes.end())
    throw GltfUnsupported("no positions");
  Triangles t;
  t.points = readPositions(model, position->second);
  if (auto normal = p.attributes.find("NORMAL"); normal != p.attributes.end()) {
    // Caught here so that only the normals are lost; passed on, the exception would make
    // stageObject() skip the whole primitive. A GltfDataError is not caught and still ends the
    // import.
    try {
      t.normals = readNormals(model, normal->second);
    } catch (const GltfUnsupported &e) {
      warnings.push_back(std::string(e.what()) + "; faces shaded flat");
    }
    // Normals are matched to points by position in the list, so a differing count cannot be paired
    // up and ends the import.
    if (!t.normals.empty() && t.normals.size() != t.points.size())
      throw GltfDataError("normals " + std::to_string(t.normals.size()) +
                          " for " + std::to_string(t.points.size()) +
                          " positions");
  }
  // Without an index list the points are taken in order, each three in a row forming a triangle: 0
  // 1 2, then 3 4 5.
  if (p.indices >= 0)
    t.indices = readIndices(model, p.indices, t.points.size());
  else
    for (std::size_t i = 0; i < t.points.size(); ++i)
      t.indices.push_back(uint32_t(i));
  return t;
}

// Appends triangles to mesh with points mapped by toObject (from glTF
// points mirrored into our coordinates to object coordinates); flip reverses
// their winding.
void addTriangles(const Triangles &t, const Affine &toObject, bool flip,
                  int surface, Mesh &mesh) {
  // Checked before anything is appended, because base and the vertex numbers below are ints.
  if (mesh.points.size() + t.points.size() > std::size_t(INT_MAX))
    throw GltfDataError("too many points");
  const int base = int(mesh.points.size());
  for (Vec3 point : t.points)
    mesh.points.push_back(toObject.apply(fromGltf(point)));
  // The normal at place i belongs to the point at place i. If earlier primitives had no normals
  // the list is shorter than base, and resize fills the gap so that the new ones line up. A
  // primitive without normals adds none, so the list may end before the points do.
  if (!t.normals.empty()) {
    // Under uneven scale or shear normals do not turn as points do, hence a matrix of their own;
    // normalized() then takes out the change of length.
    const Mat3 turn = normalMatrix(toObject.linear);
    mesh.normals.resize(std::size_t(base));
    for (Vec3 normal : t.normals)
      mesh.normals.push_back(normalized(turn * fromGltf(normal)));
  }
  // One or two indices left over at the end are dropped: 7 indices give triangles at 0 and 3, and
  // at 6 the test 8 < 7 fails.
  for (std::size_t i = 0; i + 2 < t.indices.size(); i += 3) {
    // The file's indices count from this primitive's first point. With 100 points already in the
    // mesh, corners 0 1 2 become 100 101 102.
    int a = base + int(t.indices[i]), b = base + int(t.indices[i + 1]),
        c = base + int(t.indices[i + 2]);
    // Swapping the last two corners reverses the winding and keeps the first corner first.
    mesh.polygons.push_back(
        {flip ? std::vector<int>{a, c, b} : std::vector<int>{a, b, c},
         surface});
  }
}

// Whether node transforms become the objects' keys where they can, or are
// baked into the points whole (for meshes that are merged into one object).
enum class Placement { Keys, Baked };

// Walks the nodes of one model and fills a Staged. It keeps references to its constructor
// arguments, which must outlive it, and it serves for a single run().
class Stager {
public:
  Stager(const std::string &path, const tinygltf::Model &model,
         const Scene &scene, const GltfImportOptions &options,
         Placement placement = Placement::Keys)
      : path_(path), model_(model), scene_(scene), options_(options),
        placement_(placement), surfaces_(model, scene, options, staged_) {}

  // Call once: the result is moved out of staged_ at the end.
  Staged run() {
    std::vector<bool> visited(model_.nodes.size(), false);
    // Depth first, in the file's order: the last pushed is taken first.
    std::vector<std::pair<int, Affine>> pending;
    const std::vector<int> roots = rootNodes();
    // Pushed in reverse because the stack hands back the last entry first: roots 4 and 7 are
    // pushed as 7, 4 and visited as 4, 7.
    for (auto root = roots.rbegin(); root != roots.rend(); ++root)
      pending.emplace_back(*root, Affine{});
    while (!pending.empty()) {
      // Copies the entry, as pop_back() destroys the original.
      auto [index, parent] = pending.back();
      pending.pop_back();
      // Must come before visited is read, since this is what proves the index in range.
      const tinygltf::Node &node = element(model_.nodes, index, "node");
      // Also what ends the walk when a node lists one of its own ancestors as a child.
      if (visited[std::size_t(index)]) {
        warn("node " + std::to_string(index) +
             " is reached twice; imported once");
        continue;
      }
      visited[std::size_t(index)] = true;
      // World transforms stay in glTF coordinates all the way down the tree; only the copy given
      // to stageNode() is mirrored. Passing the mirrored one on to the children would mix the two
      // systems.
      const Affine world = compose(parent, nodeTransform(node));
      stageNode(index, node, fromGltf(world));
      for (auto child = node.children.rbegin(); child != node.children.rend();
           ++child)
        pending.emplace_back(*child, world);
    }
    return std::move(staged_);
  }

private:
  void warn(std::string message) {
    staged_.warnings.push_back(std::move(message));
  }

  // The default scene's nodes; without scenes every node no other node
  // holds.
  std::vector<int> rootNodes() const {
    // A file with scenes but no default uses the first one. An index that does not exist throws.
    if (!model_.scenes.empty()) {
      int scene = model_.defaultScene >= 0 ? model_.defaultScene : 0;
      return element(model_.scenes, scene, "scene").nodes;
    }
    // A child index out of range is passed over here and throws in run() once its parent is
    // visited. Nodes that form a closed loop are all children, so none of them becomes a root.
    std::vector<bool> isChild(model_.nodes.size(), false);
    for (const tinygltf::Node &node : model_.nodes)
      for (int child : node.children)
        if (child >= 0 && std::size_t(child) < isChild.size())
          isChild[std::size_t(child)] = true;
    std::vector<int> roots;
    for (std::size_t i = 0; i < isChild.size(); ++i)
      if (!isChild[i])
        roots.push_back(int(i));
    return roots;
  }

  // Takes the node's name, else that of its mesh, camera or light, else kind and node index, as in
  // "Light 5".
  std::string itemName(const tinygltf::Node &node, const std::string &other,
                       const char *kind, int index) const {
    if (!node.name.empty())
      return node.name;
    return other.empty() ? std::string(kind) + " " + std::to_string(index)
                         : other;
  }

  // The three tests are independent: one node may give an object, a camera and a light, all with
  // the same world transform.
  void stageNode(int index, const tinygltf::Node &node, const Affine &world) {
    if (node.mesh >= 0)
      stageObject(index, node, world);
    if (node.camera >= 0 && options_.cameras)
      stageCamera(index, node, world);
    auto light = node.extensions.find("KHR_lights_punctual");
    if (light != node.extensions.end() && options_.lights)
      stageLight(index, node, light->second, world);
  }

  // Gathers the node's triangle primitives into one object. A GltfUnsupported costs a single
  // primitive and a warning; a GltfDataError is thrown on with the mesh and primitive added to its
  // text.
  void stageObject(int index, const tinygltf::Node &node, const Affine &world) {
    const tinygltf::Mesh &mesh = element(model_.meshes, node.mesh, "mesh");
    const std::string meshName =
        mesh.name.empty() ? "mesh " + std::to_string(node.mesh) : mesh.name;
    StagedObject object;
    object.name = itemName(node, mesh.name, "Object", index);
    object.fileName = path_ + "#" + meshName;

    // Points are mirrored out of glTF; with the rest of the transform kept
    // in the key or baked in, the triangles turn inside out unless what is
    // baked in mirrors them back.
    Affine toObject;
    // Three cases: baked whole, leaving the key at its default; a world transform that fits a key,
    // leaving the points as they are; or linear part in the points and offset in the key. Each
    // part must go to exactly one of the two, or it would be applied twice or lost.
    if (placement_ == Placement::Baked) {
      toObject = world;
    } else if (auto key = pureKey(world)) {
      object.key = *key;
    } else {
      toObject.linear = world.linear;
      object.key.position = world.offset;
    }
    // The points are already mirrored once by fromGltf(). With nothing baked in the determinant is
    // 1 and the winding is reversed; with a baked scale of -1 along one axis it is negative, the
    // two mirrors cancel, and the file's order stays.
    const bool flip = determinant(toObject.linear) > 0;

    std::map<std::string, int> surfaceIndex;
    for (std::size_t i = 0; i < mesh.primitives.size(); ++i) {
      const tinygltf::Primitive &p = mesh.primitives[i];
      const std::string where =
          "mesh " + quoted(meshName) + " primitive " + std::to_string(i);
      // A negative mode means the file gave none, and triangles are glTF's default.
      const int mode = p.mode < 0 ? TINYGLTF_MODE_TRIANGLES : p.mode;
      if (mode != TINYGLTF_MODE_TRIANGLES) {
        warn(where + ": mode " + std::to_string(mode) +
             " skipped, only triangles are imported");
        continue;
      }
      try {
        // readTriangles() does not know which mesh it reads, so its notes are collected and given
        // their place here.
        std::vector<std::string> notes;
        const Triangles triangles = readTriangles(model_, p, notes);
        for (const std::string &note : notes)
          warn(where + ": " + note);
        // Many nodes may share one large mesh: cap what the copies add up to.
        totalPoints_ += triangles.points.size();
        if (totalPoints_ > kMaxImportedPoints)
          throw GltfDataError("more than " +
                              std::to_string(kMaxImportedPoints) + " points");
        // Asked for only once the triangles are read, so that a primitive skipped as unsupported
        // leaves no surface behind.
        const std::string &surface = surfaces_.nameFor(p.material);
        // emplace keeps an existing entry, so primitives with surfaces Red, Blue, Red get numbers
        // 0, 1, 0 and the object lists each name once.
        auto [at, added] =
            surfaceIndex.emplace(surface, int(object.surfaceNames.size()));
        if (added)
          object.surfaceNames.push_back(surface);
        addTriangles(triangles, toObject, flip, at->second, object.mesh);
      } catch (const GltfUnsupported &e) {
        warn(where + " skipped: " + e.what());
      } catch (const GltfDataError &e) {
        throw GltfDataError(where + ": " + e.what());
      }
    }
    // Reached when the primitives were all skipped or held fewer than three indices.
    if (object.mesh.polygons.empty()) {
      warn("node " + quoted(object.name) + ": no triangles, no object");
      return;
    }
    staged_.objects.push_back(std::move(object));
  }

  void stageCamera(int index, const tinygltf::Node &node, const Affine &world) {
    const tinygltf::Camera &camera =
        element(model_.cameras, node.camera, "camera");
    StagedCamera staged;
    staged.name = itemName(node, camera.name, "Camera", index);
    const tinygltf::PerspectiveCamera &p = camera.perspective;
    if (camera.type != "perspective") {
      warn("camera " + quoted(staged.name) + " skipped: not perspective");
      return;
    }
    // Written as a negated range so that NaN fails too. Inside the range the tangent below is
    // positive.
    if (!(p.yfov > 0 && p.yfov < kPi)) {
      warn("camera " + quoted(staged.name) + " skipped: bad field of view");
      return;
    }
    // Without an aspect ratio the camera fills the scene's frame.
    double aspect = p.aspectRatio;
    // A missing or unusable aspect ratio is replaced by that of the scene's frame; max() avoids
    // dividing by a zero height, and 1 is the last resort.
    if (!(aspect > 0 && std::isfinite(aspect)))
      aspect = scene_.frameWidth * scene_.pixelAspect /
               std::max(1, scene_.frameHeight);
    if (!(aspect > 0 && std::isfinite(aspect)))
      aspect = 1;
    // At distance 1 half the frame is tan(yfov / 2) high and aspect times that wide; the zoom is
    // one over the half width. A field of 90 degrees with aspect 2 gives 1 / (2 * 1) = 0.5.
    staged.zoomFactor = 1 / (aspect * std::tan(p.yfov / 2));
    staged.key = orientationKey(world);
    staged_.cameras.push_back(std::move(staged));
  }

  void stageLight(int index, const tinygltf::Node &node,
                  const tinygltf::Value &extension, const Affine &world) {
    // A broken reference ends the import, unlike a light of unknown type, which is only skipped
    // with a warning.
    if (!extension.Has("light") || !extension.Get("light").IsNumber())
      throw GltfDataError("node " + std::to_string(index) +
                          ": light reference is no number");
    const double ref = extension.Get("light").GetNumberAsDouble();
    // Tested as a double before the conversion, since converting a negative or too large value to
    // size_t is undefined. NaN fails the test as well.
    if (!(ref >= 0 && ref < double(model_.lights.size())))
      throw GltfDataError("node " + std::to_string(index) +
                          ": its light does not exist");
    const tinygltf::Light &light = model_.lights[std::size_t(ref)];

    StagedLight staged;
    staged.name = itemName(node, light.name, "Light", index);
    Light &l = staged.light;
    if (light.type == "directional")
      l.lightType = LWLIGHT_DISTANT;
    else if (light.type == "point")
      l.lightType = LWLIGHT_POINT;
    else if (light.type == "spot")
      l.lightType = LWLIGHT_SPOT;
    else {
      warn("light " + quoted(staged.name) + " skipped: type " +
           quoted(light.type));
      return;
    }
    // Any other number of components leaves the light's default colour.
    if (light.color.size() == 3)
      l.color = {nonNegative(light.color[0]), nonNegative(light.color[1]),
                 nonNegative(light.color[2])};
    const double intensity =
        nonNegative(light.intensity) * options_.lightIntensityScale;
    if (l.lightType == LWLIGHT_DISTANT) {
      l.falloff = LWLFALL_OFF;
      l.intensity = intensity;
    } else {
      l.falloff = LWLFALL_INV_DIST_2;
      // Falloff is relative to range, so the intensity is the one reached at that distance. With
      // scale 0.1, 100 cd and range 5 give 10 / 25 = 0.4; at half the distance the inverse square
      // makes it 1.6.
      l.range = light.range > 0 && std::isfinite(light.range) ? light.range : 1;
      l.intensity = intensity / (l.range * l.range);
    }
    if (l.lightType == LWLIGHT_SPOT) {
      // Angles are in radians. The outer one is settled first because it bounds the inner one,
      // which keeps the soft edge from going negative: outer 0.5 and inner 0.3 give an edge of
      // 0.2.
      const double outer = std::clamp(
          finiteOr(light.spot.outerConeAngle, kPi / 4), 0.0, kPi / 2);
      const double inner =
          std::clamp(finiteOr(light.spot.innerConeAngle, 0), 0.0, outer);
      l.coneAngle = outer;
      l.edgeAngle = outer - inner;
    }
    staged.key = orientationKey(world);
    staged_.lights.push_back(std::move(staged));
  }

  static double finiteOr(double v, double fallback) {
    return std::isfinite(v) ? v : fallback;
  }
  // Negative, infinite and NaN values all become 0.
  static double nonNegative(double v) {
    return std::isfinite(v) && v > 0 ? v : 0;
  }

  const std::string &path_;
  const tinygltf::Model &model_;
  const Scene &scene_;
  const GltfImportOptions &options_;
  Placement placement_;
  // Must be declared before surfaces_, which is built with a reference to it. That reference would
  // still point at the old object if a Stager were copied or moved.
  Staged staged_;
  SurfaceNamer surfaces_;
  // Counts over the whole run, not per object.
  std::size_t totalPoints_ = 0;
};

// Throws GltfError itself because it runs after stage(), outside the handler that converts
// GltfDataError. Reaching the limit exactly is allowed.
void checkRoom(const std::string &path, std::size_t have, std::size_t adding,
               const char *what) {
  if (have + adding > Scene::kMaxItemsPerType)
    throw GltfError(path, std::string("too many ") + what + " for the scene");
}

void addSurfaces(std::vector<Surface> &made, Scene &scene) {
  for (Surface &values : made) {
    Surface &surface = scene.addSurface(values.name);
    // Replaces the whole surface, name included; nameFor() stored the same name in the values, so
    // the surface keeps it.
    surface = std::move(values);
  }
}

// Makes no checks of its own: the caller must have called checkRoom() for each kind of item, as a
// throw halfway would leave part of the file in the scene.
GltfImportSummary commit(Staged staged, Scene &scene) {
  GltfImportSummary summary;
  summary.warnings = std::move(staged.warnings);
  summary.surfaces = std::move(staged.surfaceNames);
  addSurfaces(staged.newSurfaces, scene);
  // Inside the loops staged is the single item, while the range after the colon still means the
  // whole Staged.
  for (StagedObject &staged : staged.objects) {
    Object &object = scene.addObject(staged.name);
    object.fileName = std::move(staged.fileName);
    object.mesh = std::move(staged.mesh);
    object.surfaceNames = std::move(staged.surfaceNames);
    object.motion.setKey(staged.key);
    summary.objects.push_back(object.id);
  }
  for (StagedLight &staged : staged.lights) {
    Light &light = scene.addLight(staged.name, staged.light.lightType);
    const Light &v = staged.light;
    // Copied field by field, since assigning the whole light would overwrite the id the scene gave
    // it. A further field set in stageLight() has to be added here as well.
    light.color = v.color;
    light.intensity = v.intensity;
    light.falloff = v.falloff;
    light.range = v.range;
    light.coneAngle = v.coneAngle;
    light.edgeAngle = v.edgeAngle;
    light.motion.setKey(staged.key);
    summary.lights.push_back(light.id);
  }
  for (StagedCamera &staged : staged.cameras) {
    Camera &camera = scene.addCamera(staged.name);
    camera.zoomFactor = staged.zoomFactor;
    camera.motion.setKey(staged.key);
    summary.cameras.push_back(camera.id);
  }
  return summary;
}

Staged stage(const GltfFile &file, const std::string &name, const Scene &scene,
             const GltfImportOptions &options,
             Placement placement = Placement::Keys) {
  Staged staged;
  try {
    staged = Stager(name, file.model, scene, options, placement).run();
  } catch (const GltfDataError &e) {
    throw GltfError(name, std::string("corrupt: ") + e.what());
  }
  // Warnings from reading the file go ahead of those from staging.
  staged.warnings.insert(staged.warnings.begin(), file.warnings.begin(),
                         file.warnings.end());
  return staged;
}

// The place of a surface name in the object's list, appended when new.
int surfaceSlot(Object &object, const std::string &name) {
  auto &names = object.surfaceNames;
  auto found = std::find(names.begin(), names.end(), name);
  if (found != names.end())
    return int(found - names.begin());
  names.push_back(name);
  return int(names.size()) - 1;
}

// Appends a staged mesh to the object's, its surface indices moved to the
// object's list.
void appendMesh(const StagedObject &from, Object &to) {
  // Translates the staged mesh's surface numbers. If the object lists Red, Blue and the mesh Blue,
  // Green, slot is {1, 2} and the object then lists Red, Blue, Green.
  std::vector<int> slot;
  for (const std::string &name : from.surfaceNames)
    slot.push_back(surfaceSlot(to, name));
  // Taken before the points are appended, as it is the number of the first new point. It fits an
  // int because mergeInto() has capped the total.
  const int base = int(to.mesh.points.size());
  to.mesh.points.insert(to.mesh.points.end(), from.mesh.points.begin(),
                        from.mesh.points.end());
  if (!from.mesh.normals.empty()) {
    // Fills up for earlier points without normals, as addTriangles() does, so that new normals
    // stay level with their points.
    to.mesh.normals.resize(std::size_t(base));
    to.mesh.normals.insert(to.mesh.normals.end(), from.mesh.normals.begin(),
                           from.mesh.normals.end());
  }
  for (const Polygon &p : from.mesh.polygons) {
    Polygon moved{p.vertices, slot[std::size_t(p.surface)]};
    for (int &v : moved.vertices)
      v += base;
    to.mesh.polygons.push_back(std::move(moved));
  }
}

GltfImportSummary mergeInto(const GltfFile &file, const std::string &name,
                            Scene &scene, Object &object,
                            GltfImportOptions options) {
  // The options are a copy, so the caller's stay as they are.
  options.cameras = options.lights = false;
  Staged staged = stage(file, name, scene, options, Placement::Baked);
  if (staged.objects.empty())
    throw GltfError(name, "no meshes");
  std::size_t adding = 0;
  for (const StagedObject &o : staged.objects)
    adding += o.mesh.points.size();
  // stage() has limited what the file brings; this limit counts the points the object already has
  // as well. Nothing has been written yet, so throwing here leaves object and scene unchanged.
  if (object.mesh.points.size() + adding > kMaxImportedPoints)
    throw GltfError(name, "more than " + std::to_string(kMaxImportedPoints) +
                              " points in the object");

  GltfImportSummary summary;
  summary.warnings = std::move(staged.warnings);
  summary.surfaces = std::move(staged.surfaceNames);
  summary.objects.push_back(object.id);
  addSurfaces(staged.newSurfaces, scene);
  for (const StagedObject &o : staged.objects)
    appendMesh(o, object);
  // Must follow the appending, as it uses the final point count. New points lie at the end, so
  // existing weights keep their places.
  for (auto &[mapName, weights] : object.weightMaps)
    weights.resize(object.mesh.points.size(), 0.0f);
  if (object.fileName.empty())
    object.fileName = name;
  return summary;
}

GltfImportSummary importWhole(const GltfFile &file, const std::string &path,
                              Scene &scene, const GltfImportOptions &options) {
  Staged staged = stage(file, path, scene, options);
  // Staged lights and cameras are dropped here too, so a file with only those adds nothing; the
  // warnings gathered so far are still returned.
  if (staged.objects.empty()) {
    GltfImportSummary summary;
    summary.warnings = std::move(staged.warnings);
    summary.warnings.push_back(path + ": no meshes, nothing imported");
    return summary;
  }
  // All three are checked before commit() starts, so a lack of room for cameras cannot leave
  // objects behind.
  checkRoom(path, scene.objects().size(), staged.objects.size(), "objects");
  checkRoom(path, scene.lights().size(), staged.lights.size(), "lights");
  checkRoom(path, scene.cameras().size(), staged.cameras.size(), "cameras");
  return commit(std::move(staged), scene);
}

} // namespace

GltfImportSummary importGltfInto(const std::string &path, Scene &scene,
                                 Object &object,
                                 const GltfImportOptions &options) {
  // The file's model is a temporary that lives until mergeInto() returns, which covers the
  // references the Stager holds.
  return mergeInto(readGltfFile(path), path, scene, object, options);
}

GltfImportSummary importGltfInto(std::span<const unsigned char> bytes,
                                 const std::string &name, Scene &scene,
                                 Object &object,
                                 const GltfImportOptions &options) {
  return mergeInto(readGltfBytes(bytes, name), name, scene, object, options);
}

GltfImportSummary importGltf(const std::string &path, Scene &scene,
                             const GltfImportOptions &options) {
  return importWhole(readGltfFile(path), path, scene, options);
}

GltfImportSummary importGltf(std::span<const unsigned char> bytes,
                             const std::string &name, Scene &scene,
                             const GltfImportOptions &options) {
  return importWhole(readGltfBytes(bytes, name), name, scene, options);
}

} // namespace umbrafold::host
