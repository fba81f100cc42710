// Saving: the scene model block by block, every field written, and each
// plug-in instance's own data inside its Data block.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "host/io/atomic_file.h"
#include "host/scenefile/plugin_data_block.h"
#include "host/scenefile/scene_blocks.h"
#include "host/scenefile/scene_file.h"
#include "host/scenefile/scene_values.h"

namespace umbrafold::host {
namespace {

namespace blk = sceneblocks;

// Thin layer over the save state that lets the functions below write blocks by C++ type: the put
// overload chosen decides how a value is stored, so changing a scene field's type changes the
// file. Each begin needs its end. out_ is kept beside s_ because plug-in data needs the block
// depth, which only SaveState gives.
class BlockWriter {
public:
  explicit BlockWriter(SaveState &out) : out_(out), s_(out.api()) {}

  void begin(const LWBlockIdent &ident) { s_->beginBlk(s_, &ident, 0); }
  void end() { s_->endBlk(s_); }

  // Leaf blocks: one line of values in text form.
  template <class... Values>
  void leaf(const LWBlockIdent &ident, const Values &...values) {
    // The comma fold calls put from left to right, so values land in the file in argument order.
    s_->beginBlk(s_, &ident, 1);
    (put(values), ...);
    s_->endBlk(s_);
  }

  void put(int value) {
    const int32_t v = value;
    s_->writeI4(s_, &v, 1);
  }
  void put(unsigned value) {
    const uint32_t v = value;
    s_->writeU4(s_, &v, 1);
  }
  void put(double value) { writeNumber(s_, value); }
  // Needs no exactness test, unlike a double: the value already is a float.
  void put(float value) { s_->writeFP(s_, &value, 1); }
  void put(const Vec3 &v) {
    put(v.x);
    put(v.y);
    put(v.z);
  }
  void put(const std::string &text) { s_->writeStr(s_, text.c_str()); }
  // Neither vector form writes a count, so only the end of the block ends the list. A vector must
  // therefore be the last value of its leaf, as in Polygon and WeightMap, where the name goes
  // first.
  void put(const std::vector<int> &values) {
    for (int v : values)
      put(v);
  }
  void put(const std::vector<float> &values) {
    if (!values.empty())
      s_->writeFP(s_, values.data(), static_cast<int>(values.size()));
  }

  void pluginData(PluginInstance &instance) {
    writePluginDataBlock(out_, instance);
  }

private:
  SaveState &out_;
  const LWSaveState *s_;
};

// References between items are stored by name; an ID the scene does not know gives an empty one.
std::string nameOf(const Scene &scene, LWItemID id) {
  const Item *item = scene.item(id);
  return item ? item->name : std::string();
}

void writeSettings(BlockWriter &w, const Scene &scene) {
  w.begin(blk::kSettings);
  w.leaf(blk::kName, scene.name);
  w.leaf(blk::kFrameSize, scene.frameWidth, scene.frameHeight);
  w.leaf(blk::kPixelAspect, scene.pixelAspect);
  w.leaf(blk::kFramesPerSecond, scene.framesPerSecond);
  w.leaf(blk::kFrameRange, scene.frameStart, scene.frameEnd);
  w.leaf(blk::kRecursionDepth, scene.recursionDepth);
  w.leaf(blk::kAntialiasing, scene.antialiasing);
  w.leaf(blk::kAmbientColor, scene.ambientColor);
  w.leaf(blk::kAmbientIntensity, scene.ambientIntensity);
  w.begin(blk::kFog);
  w.leaf(blk::kType, scene.fog.type);
  w.leaf(blk::kDistance, scene.fog.minDist, scene.fog.maxDist);
  w.leaf(blk::kAmount, scene.fog.minAmt, scene.fog.maxAmt);
  w.leaf(blk::kColor, scene.fog.color);
  w.end();
  // Left out when there is no render camera, rather than stored as an empty name.
  if (const LWItemID camera = scene.renderCamera())
    w.leaf(blk::kRenderCamera, nameOf(scene, camera));
  w.end();
}

void writeImages(BlockWriter &w, const ImageList *images,
                 const std::filesystem::path &folder) {
  if (!images)
    return;
  // Images without a file name are skipped, as there is no path to store for them. The others keep
  // their name beside the path, since the two can differ.
  for (LWImageID id = images->first(); id; id = images->next(id)) {
    const Image *image = images->image(id);
    if (image && !image->fileName.empty())
      w.leaf(blk::kImage, image->name, storedPath(image->fileName, folder));
  }
}

void writeSurface(BlockWriter &w, const Surface &s, const PluginSet &plugins) {
  w.begin(blk::kSurface);
  // The name is a bare value directly after the block's start, ahead of all nested blocks;
  // shaders, keys and items are laid out the same way.
  w.put(s.name);
  w.leaf(blk::kColor, s.color);
  w.leaf(blk::kLuminosity, s.luminosity);
  w.leaf(blk::kDiffuse, s.diffuse);
  w.leaf(blk::kSpecular, s.specular);
  w.leaf(blk::kGlossiness, s.glossiness);
  w.leaf(blk::kMirror, s.mirror);
  w.leaf(blk::kTransparency, s.transparency);
  w.leaf(blk::kRefractiveIndex, s.refractiveIndex);
  w.leaf(blk::kColorHighlights, s.colorHighlights);
  w.leaf(blk::kColorFilter, s.colorFilter);
  w.leaf(blk::kSmoothing, s.smoothing ? 1 : 0);
  w.leaf(blk::kReflectionOptions, s.reflectionOptions);
  w.leaf(blk::kRefractionOptions, s.refractionOptions);
  w.leaf(blk::kReflectionImage, s.reflectionImage);
  w.leaf(blk::kRefractionImage, s.refractionImage);
  // Shaders are nested in their surface in the order shadersOf gives them, each with its server
  // name before its data.
  for (PluginInstance *shader : plugins.shadersOf(s)) {
    w.begin(blk::kShader);
    w.put(shader->serverName());
    w.pluginData(*shader);
    w.end();
  }
  w.end();
}

// The time leads the block, and the five transform parts follow as leaves, written even when they
// hold default values.
void writeKey(BlockWriter &w, const TransformKey &key) {
  w.begin(blk::kKey);
  w.put(key.time);
  w.leaf(blk::kPosition, key.position);
  w.leaf(blk::kRotation, key.rotation);
  w.leaf(blk::kScale, key.scale);
  w.leaf(blk::kPivot, key.pivot);
  w.leaf(blk::kPivotRotation, key.pivotRotation);
  w.end();
}

// Name, ID (its number within its type, kept so that plug-in data naming
// the item by ID still names it when the file is edited), parent (when it is
// not the default one) and keys; the item's block stays open for its own
// fields.
void beginItem(BlockWriter &w, const Scene &scene, const LWBlockIdent &ident,
               const Item &item, LWItemID defaultParent = LWITEM_NULL) {
  w.begin(ident);
  w.put(item.name);
  w.leaf(blk::kItemId, static_cast<int>(Scene::itemNumber(item.id)));
  // For a bone the default parent is its object, so a bone directly under the object writes no
  // Parent, while one under another bone does.
  if (item.parent != defaultParent)
    w.leaf(blk::kParent, nameOf(scene, item.parent));
  for (const TransformKey &key : item.motion.keys)
    writeKey(w, key);
}

void writeCamera(BlockWriter &w, const Scene &scene, const Camera &camera) {
  beginItem(w, scene, blk::kCamera, camera);
  w.leaf(blk::kZoom, camera.zoomFactor);
  w.end();
}

void writeLight(BlockWriter &w, const Scene &scene, const Light &light) {
  beginItem(w, scene, blk::kLight, light);
  w.leaf(blk::kType, light.lightType);
  w.leaf(blk::kColor, light.color);
  w.leaf(blk::kIntensity, light.intensity);
  w.leaf(blk::kFalloff, light.falloff);
  w.leaf(blk::kRange, light.range);
  w.leaf(blk::kConeAngle, light.coneAngle);
  w.leaf(blk::kEdgeAngle, light.edgeAngle);
  w.leaf(blk::kProjectionImage, light.projectionImage);
  w.leaf(blk::kShadow, light.shadowType);
  w.leaf(blk::kShadowColor, light.shadowColor);
  w.leaf(blk::kFlags, light.flags);
  w.end();
}

// A model file that a reference can name: one on disk (the built-in demo's
// models live in the tool alone).
bool referable(const std::string &file) {
  // The error_code form makes a path that cannot be examined count as not referable instead of
  // throwing in the middle of a save.
  std::error_code error;
  return !file.empty() && std::filesystem::is_regular_file(file, error);
}

// Import blocks, before the items: the blocks of the items they bring then
// change those items.
void writeImports(BlockWriter &w, const Scene &scene,
                  const std::filesystem::path &folder) {
  for (const SceneImport &i : scene.imports) {
    if (!referable(i.file))
      continue; // its items are written whole
    w.begin(blk::kImport);
    w.put(storedPath(i.file, folder));
    // Written only when switched off, so a missing Cameras or Lights block stands for the import
    // bringing them.
    if (!i.cameras)
      w.leaf(blk::kCameras, 0);
    if (!i.lights)
      w.leaf(blk::kLights, 0);
    w.end();
  }
}

// Item fields are always written; the geometry takes one of three ways. An object from a referable
// import writes none, one built from referable model files writes Model references, and any other
// writes its surfaces and mesh in full.
void writeObject(BlockWriter &w, const Scene &scene, const Object &object,
                 const std::filesystem::path &folder) {
  beginItem(w, scene, blk::kObject, object);
  w.leaf(blk::kFile, object.fileName);
  w.leaf(blk::kShadowOptions, object.shadowOptions);
  w.leaf(blk::kFlags, object.flags);
  w.leaf(blk::kFogLevel, object.fogLevel);
  for (LWItemID light : object.excludedLights)
    w.leaf(blk::kExclude, nameOf(scene, light));
  // Geometry from model files is written as the references it came from.
  const auto &models = object.modelFiles;
  // The empty test is needed because all_of is true for an empty list. One file that cannot be
  // referred to is enough to have the whole mesh written: with a.obj on disk and b.obj gone,
  // neither is referenced.
  const bool byModels =
      !models.empty() && std::all_of(models.begin(), models.end(), referable);
  if (referable(object.importedFrom) || byModels) {
    // For an imported object the Import block already brings the geometry, so Model blocks are
    // left out.
    if (!referable(object.importedFrom))
      for (const std::string &file : models)
        w.leaf(blk::kModel, storedPath(file, folder));
    w.end();
    return;
  }
  for (const std::string &surface : object.surfaceNames)
    w.leaf(blk::kSurface, surface);
  for (const Vec3 &p : object.mesh.points)
    w.leaf(blk::kPoint, p);
  for (const Vec3 &n : object.mesh.normals)
    w.leaf(blk::kNormal, n);
  const auto &names = object.surfaceNames;
  for (const Polygon &polygon : object.mesh.polygons) {
    // Polygons name their surface instead of giving its index. With two surface names, indices 0
    // and 1 are valid; -1 or 2 gives an empty name.
    const bool named = polygon.surface >= 0 &&
                       static_cast<size_t>(polygon.surface) < names.size();
    w.leaf(blk::kPolygon, named ? names[polygon.surface] : std::string(),
           polygon.vertices);
  }
  for (const auto &[name, weights] : object.weightMaps)
    w.leaf(blk::kWeightMap, name, weights);
  w.end();
}

void writeBone(BlockWriter &w, const Scene &scene, const Bone &bone) {
  // Passes the object as default parent, and names it in its own Object leaf, so the owner is
  // stored whatever the parent is.
  beginItem(w, scene, blk::kBone, bone, bone.object);
  w.leaf(blk::kObject, nameOf(scene, bone.object));
  w.end();
}

} // namespace

// Gives a path relative to folder for files inside it, so that the folder can be moved as a whole,
// and an absolute one for files elsewhere. From /work/scene, /work/scene/img/a.png becomes
// img/a.png, while /work/b.png stays absolute. With no folder the path is returned as it was
// given.
std::string storedPath(const std::filesystem::path &file,
                       const std::filesystem::path &folder) {
  if (folder.empty())
    return file.string();
  const auto absolute = std::filesystem::absolute(file).lexically_normal();
  const auto relative = absolute.lexically_relative(
      std::filesystem::absolute(folder).lexically_normal());
  // The relative path is empty when none exists, as between two Windows drives; a leading ".."
  // means the file lies outside folder.
  if (relative.empty() || *relative.begin() == "..")
    return absolute.string();
  // Forward slashes on every platform, so the stored text does not depend on where it was saved.
  return relative.generic_string();
}

// Wraps what the plug-in saves in a Data block and makes sure the nesting around it stays intact,
// whatever blocks the plug-in leaves open. Throws SceneFileError when the plug-in reports an
// error.
void writePluginDataBlock(SaveState &out, PluginInstance &instance) {
  const LWSaveState *s = out.api();
  s->beginBlk(s, &blk::kData, 0);
  // Measured with Data already open, so this is the depth the plug-in should return to.
  const int depth = out.depth();
  if (LWError error = instance.save(*s))
    throw SceneFileError("plug-in \"" + instance.serverName() +
                         "\" could not save its data: " + error);
  // A smaller depth means that the plug-in closed Data itself or even a block around it, which
  // cannot be mended here.
  if (out.depth() < depth)
    throw SceneFileError("plug-in \"" + instance.serverName() +
                         "\" ended blocks it did not begin while saving");
  // Closes what the plug-in left open: with Data at depth 3 and a return at 5, two blocks are
  // ended here and the call after the loop ends Data.
  while (out.depth() > depth)
    s->endBlk(s);
  s->endBlk(s);
}

// Writes the blocks in the order loading relies on: surfaces first, then imports, then the items
// that may change what an import brought. Bones follow the objects they name.
void writeScene(SaveState &out, const Scene &scene, const PluginSet &plugins,
                const ImageList *images, const std::filesystem::path &folder) {
  BlockWriter w(out);
  w.begin(blk::kScene);
  w.leaf(blk::kVersion, kSceneFileVersion);
  writeSettings(w, scene);
  writeImages(w, images, folder);
  // Surfaces before objects, so that loading makes them in this order.
  for (const Surface &surface : scene.surfaces())
    writeSurface(w, surface, plugins);
  writeImports(w, scene, folder);
  for (const Camera &camera : scene.cameras())
    writeCamera(w, scene, camera);
  for (const Light &light : scene.lights())
    writeLight(w, scene, light);
  for (const Object &object : scene.objects())
    writeObject(w, scene, object, folder);
  for (const Bone &bone : scene.bones())
    writeBone(w, scene, bone);
  for (const auto &filter : plugins.pixelFilters()) {
    w.begin(blk::kPixelFilter);
    w.put(filter->serverName());
    w.pluginData(*filter);
    w.end();
  }
  w.end();
}

// Builds the whole file in memory, so an exception from a plug-in's save comes before anything on
// disk is touched.
std::vector<uint8_t> sceneFileBytes(IoMode mode, const Scene &scene,
                                    const PluginSet &plugins,
                                    const ImageList *images,
                                    const std::filesystem::path &folder) {
  SaveState out(mode);
  writeScene(out, scene, plugins, images, folder);
  return out.bytes();
}

void saveScene(const std::filesystem::path &path, IoMode mode,
               const Scene &scene, const PluginSet &plugins,
               const ImageList *images) {
  // Made absolute first, since a bare file name has an empty parent path, and storedPath would
  // then leave image and model paths unshortened.
  const auto folder = std::filesystem::absolute(path).parent_path();
  replaceFile(path, sceneFileBytes(mode, scene, plugins, images, folder));
}

// Hands the write to replaceFileAtomically and turns its FileWriteError into SceneFileError, the
// type the other save failures here use. unchangedSince is passed on as it is.
void replaceFile(const std::filesystem::path &path,
                 const std::vector<uint8_t> &bytes,
                 const FileIdentity *unchangedSince) {
  try {
    replaceFileAtomically(path, bytes, unchangedSince);
  } catch (const FileWriteError &e) {
    throw SceneFileError(e.what());
  }
}

} // namespace umbrafold::host
