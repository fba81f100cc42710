// Loading, first pass: the scene model.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/scene/light_types.h"
#include "host/scene/primitives.h"
#include "host/scenefile/item_ids.h"
#include "host/scenefile/model_importer.h"
#include "host/scenefile/scene_blocks.h"
#include "host/scenefile/scene_passes.h"

namespace umbrafold::host {
namespace {

namespace blk = sceneblocks;

// Upper bounds handed to the ranged readers, so that a typing slip in a hand-written file is
// refused instead of asking for an enormous frame or an endless render.
constexpr int kMaxFrameSide = 16384;
constexpr int kMaxRecursion = 1024;
constexpr int kMaxAntialiasing = 1024;
constexpr double kLargest = 1e30; // beyond any sensible length or factor

// The lists name the blocks accepted at each level; others are passed over with a warning. A block
// added to a list needs a branch in the matching reader too, because several readers take whatever
// is left over as one particular block: here, whatever is neither Shadow nor Cameras is read as
// Lights.
const BlockList kImportParts{blk::kCameras, blk::kLights, blk::kShadow};
// PixelFilter is listed although this pass does nothing with it, so that it is not reported as
// unknown; Shader in the surface list is there for the same reason.
const BlockList kSceneParts{blk::kImport,     blk::kVersion, blk::kSettings,
                            blk::kImage,      blk::kSurface, blk::kCamera,
                            blk::kLight,      blk::kObject,  blk::kBone,
                            blk::kPixelFilter};
const BlockList kSettingsParts{blk::kName,
                               blk::kFrameSize,
                               blk::kPixelAspect,
                               blk::kFramesPerSecond,
                               blk::kFrameRange,
                               blk::kRecursionDepth,
                               blk::kAntialiasing,
                               blk::kAmbientColor,
                               blk::kAmbientIntensity,
                               blk::kRenderCamera,
                               blk::kFog};
const BlockList kFogParts{blk::kType, blk::kDistance, blk::kAmount,
                          blk::kColor};
const BlockList kSurfaceParts{blk::kColor,
                              blk::kLuminosity,
                              blk::kDiffuse,
                              blk::kSpecular,
                              blk::kGlossiness,
                              blk::kMirror,
                              blk::kTransparency,
                              blk::kRefractiveIndex,
                              blk::kColorHighlights,
                              blk::kColorFilter,
                              blk::kSmoothing,
                              blk::kReflectionOptions,
                              blk::kRefractionOptions,
                              blk::kReflectionImage,
                              blk::kRefractionImage,
                              blk::kShader};
const BlockList kKeyParts{blk::kPosition, blk::kRotation, blk::kScale,
                          blk::kPivot, blk::kPivotRotation};
// Zoom is the one block here that itemPart does not handle, and camera() relies on that.
const BlockList kCameraParts{blk::kItemId, blk::kParent, blk::kKey, blk::kZoom};
const BlockList kLightParts{blk::kItemId,
                            blk::kParent,
                            blk::kKey,
                            blk::kType,
                            blk::kColor,
                            blk::kIntensity,
                            blk::kFalloff,
                            blk::kRange,
                            blk::kConeAngle,
                            blk::kEdgeAngle,
                            blk::kProjectionImage,
                            blk::kShadow,
                            blk::kShadowColor,
                            blk::kFlags};
// The four primitives have no case of their own in objectPart; they reach primitive() through its
// default branch.
const BlockList kObjectParts{
    blk::kItemId,        blk::kParent, blk::kKey,      blk::kFile,
    blk::kShadowOptions, blk::kFlags,  blk::kFogLevel, blk::kExclude,
    blk::kSurface,       blk::kPoint,  blk::kNormal,   blk::kPolygon,
    blk::kWeightMap,     blk::kPlane,  blk::kBox,      blk::kSphere,
    blk::kCylinder,      blk::kModel};
const BlockList kBoneParts{blk::kItemId, blk::kParent, blk::kKey, blk::kObject};
// A reference by name, resolved once every item exists.
struct NameLink {
  // The item that holds the reference, not the one named. It is 0 for the render camera, which
  // belongs to the scene, and for a bone's parent until the bone is made.
  LWItemID item;
  std::string name;
  FilePosition at;
};

// What a Bone block said, kept until makeBones, because the object that owns the bone may stand
// further down in the file.
struct PendingBone {
  std::string name;
  std::string object;
  std::optional<NameLink> parent; // item filled in once the bone exists
  Transform motion;
  FilePosition at;
  // The number of the ID block with its place, so that an error about it can still point there
  // once reading is over.
  std::optional<std::pair<int, FilePosition>> declaredId;
  // Offset just after the bone's name, where an ID block can be inserted in a text file.
  std::size_t nameEnd = 0;
};

// An item an Import block brought, which a later block of its name and
// type changes.
struct ImportedItem {
  // Kept as an ID and looked up again at each use, so no pointer into the scene has to stay valid
  // while more items are added.
  LWItemID id;
  std::size_t importEnd; // text form: just after the Import block
  std::string indent;    // of the Import block's line
  // Stays false when no later block changes the item. A light left that way has no block to hold
  // its ID, so run() asks for one after the Import block.
  bool named = false;    // a block names it
};

// Makes what each block describes as it comes; what refers to other items
// by name is kept and linked at the end.
class ModelPass {
public:
  // The reader, the scene and the options are held by reference and must outlive the pass; the
  // folder is copied.
  ModelPass(BlockReader &r, Scene &scene, const SceneLoadOptions &options,
            const std::filesystem::path &folder)
      : r_(r), scene_(scene), options_(options), folder_(folder) {}

  // Reads the content of the Scene block; returns the file's version.
  int run(FilePosition sceneStart) {
    // Items, surfaces and images are made during this walk, while bones, parents, excluded lights
    // and the render camera are only noted down. The steps after it depend on their order: bones
    // must exist before links are resolved, and IDs are assigned once every item is known.
    r_.forEachBlock(kSceneParts, Passed::Warn,
                    [&](LWID id, FilePosition at) { scenePart(id, at); });
    // 0 can only mean that no Version block came, since the number is read with a lower bound of
    // 1. The block may stand anywhere in the scene, so this is checked after the walk.
    if (version_ == 0)
      r_.fail("the scene has no Version block", sceneStart);
    // Must come before resolveLinks: it adds the bones' parents to parents_, and other items may
    // name a bone as their parent.
    makeBones();
    resolveLinks();
    // Waits for the whole file, because a Surface block with a Smoothing value may follow the
    // object that uses the surface.
    smoothRoundSurfaces();
    // Only lights are looked up here; imported objects and cameras that no block names get no ID
    // block. The text goes after the Import block with its indentation.
    for (const ImportedItem &imported : imported_)
      if (!imported.named)
        if (const Light *light = scene_.light(imported.id))
          ids_.missingForImport(*light, imported.importEnd, imported.indent);
    // Comes last, when every declared number and every item without one has been handed to ids_.
    idInsertions_ = ids_.assign(r_, scene_);
    return version_;
  }

  // Moves the result out, so it is to be called once, after run(); the same holds for paths().
  std::vector<TextInsertion> idInsertions() { return std::move(idInsertions_); }
  std::vector<PathReference> paths() { return std::move(paths_); }

private:
  void scenePart(LWID id, FilePosition at) {
    switch (id) {
    case blk::kVersion.id:
      version_ = r_.readIntIn("Version", 1, 1 << 30);
      r_.expectBlockEnd("Version");
      // A later version is no error: the blocks this code knows are still read and the rest are
      // passed over with warnings.
      if (version_ > kSceneFileVersion)
        r_.warn("written by a newer version (" + std::to_string(version_) +
                    "); parts it added are skipped",
                at);
      break;
    case blk::kSettings.id:
      // No expectBlockEnd follows, because forEachBlock itself reads the nested blocks through to
      // the end.
      r_.forEachBlock(
          kSettingsParts, Passed::Warn,
          [&](LWID part, FilePosition partAt) { setting(part, partAt); });
      break;
    case blk::kImage.id:
      image(at);
      break;
    case blk::kSurface.id:
      surface();
      break;
    case blk::kCamera.id:
      camera(at);
      break;
    case blk::kLight.id:
      light(at);
      break;
    case blk::kObject.id:
      object(at);
      break;
    case blk::kBone.id:
      bone(at);
      break;
    case blk::kImport.id:
      import(at);
      break;
    default: // pixel filters: the second pass
      break;
    }
  }

  void setting(LWID id, FilePosition at) {
    Scene &s = scene_;
    switch (id) {
    case blk::kName.id:
      s.name = r_.readString("Name");
      break;
    case blk::kFrameSize.id:
      // Values are read in the order they stand in the file, so { FrameSize 320 240 } gives a
      // width of 320 and a height of 240. Swapping the two lines would swap the frame's sides.
      s.frameWidth = r_.readIntIn("FrameSize", 1, kMaxFrameSide);
      s.frameHeight = r_.readIntIn("FrameSize", 1, kMaxFrameSide);
      break;
    case blk::kPixelAspect.id:
      // The lower bound keeps out zero and negative values, as it does for the frame rate below.
      s.pixelAspect = r_.readNumberIn("PixelAspect", 1e-6, 1e6);
      break;
    case blk::kFramesPerSecond.id:
      s.framesPerSecond = r_.readNumberIn("FramesPerSecond", 1e-6, 1e6);
      break;
    case blk::kFrameRange.id:
      s.frameStart = r_.readInt("FrameRange");
      s.frameEnd = r_.readInt("FrameRange");
      break;
    case blk::kRecursionDepth.id:
      s.recursionDepth = r_.readIntIn("RecursionDepth", 0, kMaxRecursion);
      break;
    case blk::kAntialiasing.id:
      s.antialiasing = r_.readIntIn("Antialiasing", 1, kMaxAntialiasing);
      break;
    case blk::kAmbientColor.id:
      s.ambientColor = r_.readVec3("AmbientColor");
      break;
    case blk::kAmbientIntensity.id:
      s.ambientIntensity = r_.readNumber("AmbientIntensity");
      break;
    case blk::kRenderCamera.id:
      // Kept by name, because the camera may be described further down; resolveLinks looks it up.
      // With several such blocks the last one counts.
      renderCamera_ = NameLink{0, r_.readString("RenderCamera"), at};
      break;
    case blk::kFog.id:
      r_.forEachBlock(kFogParts, Passed::Warn,
                      [&](LWID part, FilePosition) { fogPart(part); });
      return; // a block of blocks: nothing of its own to end
    }
    // Shared by the cases that read plain values: anything left in the block after them is an
    // error.
    r_.expectBlockEnd("a setting");
  }

  void fogPart(LWID id) {
    Fog &f = scene_.fog;
    switch (id) {
    case blk::kType.id:
      f.type = r_.readIntIn("Fog Type", LWFOG_NONE, LWFOG_NONLINEAR2);
      break;
    case blk::kDistance.id:
      // The nearer distance comes first, then the farther one; the amounts below pair up with them
      // in the same order.
      f.minDist = r_.readNumberIn("Fog Distance", 0, kLargest);
      f.maxDist = r_.readNumberIn("Fog Distance", 0, kLargest);
      break;
    case blk::kAmount.id:
      f.minAmt = r_.readNumber("Fog Amount");
      f.maxAmt = r_.readNumber("Fog Amount");
      break;
    case blk::kColor.id:
      f.color = r_.readVec3("Fog Color");
      break;
    }
    r_.expectBlockEnd("the fog");
  }

  // A file name; in text form, where it lies is kept for rewriting.
  std::string readPath(const char *what) {
    // Taken before the string is read, because tokenAt needs a position from which to find the
    // string's bounds afterwards.
    const std::size_t from = r_.state().offset();
    std::string file = r_.readString(what);
    if (r_.text()) {
      // The path is kept with its bounds so that a rewrite for another folder can replace just
      // that string. It is normalized as text only, so the file need not exist: in folder /s,
      // "maps/../wood.png" is kept as /s/wood.png.
      const auto [begin, end] = r_.tokenAt(from);
      paths_.push_back(
          {begin, end,
           std::filesystem::absolute(resolve(file)).lexically_normal()});
    }
    // The name is returned as written, for messages; callers pass it through resolve() before
    // opening the file.
    return file;
  }

  std::filesystem::path resolve(const std::string &file) const {
    std::filesystem::path path(file);
    // A relative path is taken from the scene file's folder, not from the process's current one.
    return path.is_relative() ? folder_ / path : path;
  }

  // A missing or unreadable image is not fatal: what names it renders
  // without it.
  void image(FilePosition at) {
    const std::string name = r_.readString("Image name");
    const std::string file = readPath("Image file");
    r_.expectBlockEnd("Image");
    // Tested only after both strings are read, so that the path is in paths_ for a later rewrite
    // even when the image itself is skipped.
    if (!options_.images) {
      r_.warn("image \"" + name + "\" skipped: no image list to load into", at);
      return;
    }
    // Any failure becomes a warning here, unlike in model() and import(), where a failing importer
    // ends the load.
    try {
      options_.images->load(resolve(file).string(), name);
    } catch (const std::exception &e) {
      r_.warn("image \"" + name + "\" not loaded: " + e.what(), at);
    }
  }

  void surface() {
    Surface &s = scene_.addSurface(r_.readString("Surface name"));
    // Shader blocks are left unread here; their instances are made in the second pass, when the
    // items exist.
    r_.forEachBlock(kSurfaceParts, Passed::Warn, [&](LWID id, FilePosition) {
      if (id != blk::kShader.id) // the second pass
        surfacePart(s, id);
    });
  }

  void surfacePart(Surface &s, LWID id) {
    switch (id) {
    case blk::kColor.id:
      s.color = r_.readVec3("Color");
      break;
    case blk::kLuminosity.id:
      s.luminosity = r_.readNumber("Luminosity");
      break;
    case blk::kDiffuse.id:
      s.diffuse = r_.readNumber("Diffuse");
      break;
    case blk::kSpecular.id:
      s.specular = r_.readNumber("Specular");
      break;
    case blk::kGlossiness.id:
      s.glossiness = r_.readNumber("Glossiness");
      break;
    case blk::kMirror.id:
      s.mirror = r_.readNumber("Mirror");
      break;
    case blk::kTransparency.id:
      s.transparency = r_.readNumber("Transparency");
      break;
    case blk::kRefractiveIndex.id:
      s.refractiveIndex = r_.readNumberIn("RefractiveIndex", 1e-6, kLargest);
      break;
    case blk::kColorHighlights.id:
      s.colorHighlights = r_.readNumber("ColorHighlights");
      break;
    case blk::kColorFilter.id:
      s.colorFilter = r_.readNumber("ColorFilter");
      break;
    case blk::kSmoothing.id:
      s.smoothing = r_.readIntIn("Smoothing", 0, 1) != 0;
      // Remembers that the file decided about smoothing, even with { Smoothing 0 }, so that
      // smoothRoundSurfaces does not turn it back on.
      smoothingGiven_.insert(s.name);
      break;
    case blk::kReflectionOptions.id:
      s.reflectionOptions = r_.readIntIn("ReflectionOptions", 0, 3);
      break;
    case blk::kRefractionOptions.id:
      s.refractionOptions = r_.readIntIn("RefractionOptions", 0, 3);
      break;
    case blk::kReflectionImage.id:
      s.reflectionImage = r_.readString("ReflectionImage");
      break;
    case blk::kRefractionImage.id:
      s.refractionImage = r_.readString("RefractionImage");
      break;
    }
    // Each case reads exactly its own values, so a surplus one, such as a fourth number after
    // Color, is caught here.
    r_.expectBlockEnd("a surface value");
  }

  // ID, Parent and Key, which every item has; false for other blocks.
  bool itemPart(Item &item, LWID id, FilePosition at) {
    if (id == blk::kItemId.id) {
      ids_.declare(r_, item, itemNumber(), at);
      // Tells itemBlockDone that this block needs no ID block inserted.
      idInBlock_ = true;
      r_.expectBlockEnd("ID");
      return true;
    }
    if (id == blk::kParent.id) {
      // Only noted down: the parent may come later in the file, and a bone does not exist before
      // makeBones. The place is kept for the error message.
      parents_.push_back({item.id, r_.readString("Parent"), at});
      r_.expectBlockEnd("Parent");
      return true;
    }
    if (id == blk::kKey.id) {
      // key() walks the nested blocks to their end, so there is nothing left here for
      // expectBlockEnd to check.
      item.motion.setKey(key());
      return true;
    }
    return false;
  }

  TransformKey key() {
    // Parts the block does not mention keep the defaults of TransformKey; they are not taken from
    // the key before.
    TransformKey k;
    k.time = r_.readNumber("Key time");
    r_.forEachBlock(kKeyParts, Passed::Warn, [&](LWID id, FilePosition) {
      // Every part of a key is a triple, so it can be read before the switch decides where it
      // goes. A part given twice keeps its last value.
      const Vec3 v = r_.readVec3("a key value");
      r_.expectBlockEnd("a key value");
      switch (id) {
      case blk::kPosition.id:
        k.position = v;
        break;
      case blk::kRotation.id:
        k.rotation = v;
        break;
      case blk::kScale.id:
        k.scale = v;
        break;
      case blk::kPivot.id:
        k.pivot = v;
        break;
      case blk::kPivotRotation.id:
        k.pivotRotation = v;
        break;
      }
    });
    return k;
  }

  // The number of an ID block.
  uint32_t itemNumber() {
    // The range starts at 1, which leaves 0 free to mean no item and makes the cast to unsigned
    // harmless.
    return static_cast<uint32_t>(
        r_.readIntIn("ID", 1, static_cast<int>(Scene::kMaxItemsPerType)));
  }

  // The item a block of that name and type changes, when an Import brought
  // one of that name; null when the block makes an item of its own. The
  // item's name has just been read.
  Item *importedItem(const std::string &name, LWItemType type,
                     FilePosition at) {
    // Both members describe the item block now being read. This call resets them, so it must come
    // right after the name is read and before any of the block's parts: nameEnd_ is simply the
    // reader's offset at this moment.
    idInBlock_ = false;
    nameEnd_ = r_.state().offset();
    ImportedItem *match = nullptr;
    // Goes on after the first match, because a second imported item of the same type and name
    // makes the block ambiguous and must be an error, not a silent choice.
    for (ImportedItem &imported : imported_) {
      const Item *item = scene_.item(imported.id);
      if (!item || item->type != type || item->name != name)
        continue;
      if (match)
        r_.fail("two imported " + typeName(type) + "s are named \"" + name +
                    "\": this block cannot tell which one it changes; "
                    "rename one in its file",
                at);
      match = &imported;
    }
    // Noted whether or not an imported item matched, since a later Import that brings the same
    // type and name would add a second one. Items of different types may share a name: a light
    // "Key" and a camera "Key" do not clash.
    blockNames_.insert({type, name});
    if (!match)
      return nullptr;
    // The item stays in imported_, so a second block of that name changes the same item again.
    // Without an Import, each such block makes a new item.
    match->named = true;
    return scene_.item(match->id);
  }

  // After an item's block: without an ID block, a text file can be given
  // one just after the name.
  void itemBlockDone(const Item &item) {
    // Asked after the whole block is read, because the ID may stand anywhere in it. A binary file
    // gets no insertion, as those are pieces of text at text offsets.
    if (!idInBlock_ && r_.text())
      ids_.missingInBlock(item.id, nameEnd_);
  }

  static std::string typeName(LWItemType type) {
    // Anything that is neither a light nor a camera is called an object, which suffices because
    // importedItem and import() deal with these three types only.
    return type == LWI_LIGHT    ? "light"
           : type == LWI_CAMERA ? "camera"
                                : "object";
  }

  void camera(FilePosition at) {
    const std::string name = r_.readString("Camera name");
    // The downcast holds because importedItem compares the item's type before it returns it; a
    // null result stays null and leads to a new camera.
    auto *imported = static_cast<Camera *>(importedItem(name, LWI_CAMERA, at));
    Camera &c = imported ? *imported : scene_.addCamera(name);
    r_.forEachBlock(kCameraParts, Passed::Warn, [&](LWID id, FilePosition at) {
      if (itemPart(c, id, at))
        return;
      // What itemPart declines can only be Zoom, going by kCameraParts. The lower bound keeps the
      // factor above zero.
      c.zoomFactor = r_.readNumberIn("Zoom", 1e-6, kLargest);
      r_.expectBlockEnd("Zoom");
    });
    itemBlockDone(c);
  }

  void light(FilePosition at) {
    const std::string name = r_.readString("Light name");
    auto *imported = static_cast<Light *>(importedItem(name, LWI_LIGHT, at));
    // For an imported light, the block overwrites only the values it mentions; the rest stay as
    // the importer set them.
    Light &l = imported ? *imported : scene_.addLight(name);
    r_.forEachBlock(kLightParts, Passed::Warn, [&](LWID id, FilePosition at) {
      if (!itemPart(l, id, at))
        lightPart(l, id);
    });
    itemBlockDone(l);
  }

  // A number, or a name in quotes ("spot").
  int lightType() {
    // Taken before the value is read, so that an error points at the value and not behind it.
    const FilePosition at = r_.here();
    int number = 0;
    // A value that is not an integer makes this return false, and it is then read as a string. So
    // { Type 1 } and a quoted type name both work, while a number outside 0..4 is refused at once.
    if (r_.readNextInt(number)) {
      if (number < LWLIGHT_DISTANT || number > LWLIGHT_AREA)
        r_.fail("Type: " + std::to_string(number) + " is not in 0..4", at);
      return number;
    }
    const std::string name = r_.readString("Type (a number or a name)");
    if (std::optional<int> type = lightTypeOfName(name))
      return *type;
    r_.fail("Type: unknown light type \"" + name +
                "\" (known: " + std::string(lightTypeNameList()) + ")",
            at);
  }

  void lightPart(Light &l, LWID id) {
    switch (id) {
    case blk::kType.id:
      l.lightType = lightType();
      break;
    case blk::kColor.id:
      l.color = r_.readVec3("Color");
      break;
    case blk::kIntensity.id:
      l.intensity = r_.readNumber("Intensity");
      break;
    case blk::kFalloff.id:
      // The ranged reader holds the value to the constants between these two, as it does for
      // Shadow below.
      l.falloff = r_.readIntIn("Falloff", LWLFALL_OFF, LWLFALL_INV_DIST_2);
      break;
    case blk::kRange.id:
      l.range = r_.readNumberIn("Range", 0, kLargest);
      break;
    case blk::kConeAngle.id:
      l.coneAngle = r_.readNumber("ConeAngle");
      break;
    case blk::kEdgeAngle.id:
      l.edgeAngle = r_.readNumber("EdgeAngle");
      break;
    case blk::kProjectionImage.id:
      l.projectionImage = r_.readString("ProjectionImage");
      break;
    case blk::kShadow.id:
      l.shadowType = r_.readIntIn("Shadow", LWLSHAD_OFF, LWLSHAD_RAYTRACE);
      break;
    case blk::kShadowColor.id:
      l.shadowColor = r_.readVec3("ShadowColor");
      break;
    case blk::kFlags.id:
      l.flags = r_.readUnsigned("Flags");
      break;
    }
    r_.expectBlockEnd("a light value");
  }

  void object(FilePosition at) {
    const std::string name = r_.readString("Object name");
    auto *imported = static_cast<Object *>(importedItem(name, LWI_OBJECT, at));
    Object &o = imported ? *imported : scene_.addObject(name);
    // Covers the whole block, so it makes no difference whether a Model block stands before or
    // after the object's own geometry.
    bool otherGeometry = false;
    r_.forEachBlock(kObjectParts, Passed::Warn,
                    [&](LWID id, FilePosition partAt) {
                      if (itemPart(o, id, partAt))
                        return;
                      otherGeometry = otherGeometry || isGeometry(id);
                      objectPart(o, id, partAt);
                    });
    if (otherGeometry) {
      // With a Model and a Box in one object, the model file alone no longer describes the mesh,
      // so the references are dropped. The same goes for an imported object to which the block
      // adds geometry.
      o.modelFiles.clear(); // saved as a mesh of its own
      o.importedFrom.clear();
    }
    // Has to wait for the end of the block, as polygons may stand before the points they use. It
    // also clears the places kept for this object, so it must run for each object before the next
    // one begins.
    checkMesh(o, at);
    itemBlockDone(o);
  }

  // Geometry that is no Model reference.
  static bool isGeometry(LWID id) {
    // A new kind of geometry block must be added here as well, or an object would keep its model
    // reference although its mesh holds more than that file.
    return id == blk::kPoint.id || id == blk::kNormal.id ||
           id == blk::kPolygon.id || id == blk::kWeightMap.id ||
           id == blk::kPlane.id || id == blk::kBox.id ||
           id == blk::kSphere.id || id == blk::kCylinder.id;
  }

  void objectPart(Object &o, LWID id, FilePosition at) {
    switch (id) {
    case blk::kFile.id:
      o.fileName = r_.readString("File");
      break;
    case blk::kShadowOptions.id:
      o.shadowOptions = r_.readUnsigned("ShadowOptions");
      break;
    case blk::kFlags.id:
      o.flags = r_.readUnsigned("Flags");
      break;
    case blk::kFogLevel.id:
      o.fogLevel = r_.readNumber("FogLevel");
      break;
    case blk::kExclude.id:
      excluded_.push_back({o.id, r_.readString("Exclude"), at});
      break;
    case blk::kSurface.id:
      // The index is not needed here; the call puts the name on the object's list. Such blocks
      // ahead of the polygons fix the order: the first new name in a fresh object gets index 0.
      surfaceIndex(o, r_.readString("Surface"));
      break;
    case blk::kPoint.id:
      // Polygons refer to points by their position in this list. In an object that already holds
      // points, from an Import or a Model block, new ones continue the count: after 8 points the
      // next is number 8.
      o.mesh.points.push_back(r_.readVec3("Point"));
      break;
    case blk::kNormal.id:
      o.mesh.normals.push_back(r_.readVec3("Normal"));
      normalsAt_ = at;
      break;
    case blk::kPolygon.id:
      polygon(o, at);
      break;
    case blk::kWeightMap.id:
      weightMap(o, at);
      break;
    case blk::kModel.id:
      model(o, at);
      break;
    default:
      primitive(o, id, at);
      break;
    }
    // Checks the end for the nested readers too: polygon() and weightMap() stop at the first value
    // that is not a number, and if that is not the block's end, the error arises here.
    r_.expectBlockEnd("an object value");
  }

  // The place of a surface name in the object's list, added when new; the
  // scene gets the surface too.
  int surfaceIndex(Object &o, const std::string &name) {
    // Polygons store the position in this list, so names are only appended. The sequence "Ground",
    // "Roof", "Ground" gives 0, 1, 0 and leaves two names.
    auto &names = o.surfaceNames;
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name)
        return static_cast<int>(i);
    names.push_back(name);
    scene_.addSurface(name);
    return static_cast<int>(names.size()) - 1;
  }

  void polygon(Object &o, FilePosition at) {
    Polygon p;
    p.surface = surfaceIndex(o, r_.readString("Polygon surface"));
    // Takes as many point numbers as the block holds. They are not checked yet, because the points
    // may still follow; checkMesh does that.
    for (int v; r_.readNextInt(v);)
      p.vertices.push_back(v);
    polygonAt_.push_back(at);
    o.mesh.polygons.push_back(std::move(p));
  }

  void weightMap(Object &o, FilePosition at) {
    const std::string name = r_.readString("WeightMap name");
    std::vector<float> weights;
    for (float w; r_.readNextFloat(w);)
      weights.push_back(w);
    // A second map of the same name replaces the first, in its weights and in the place reported
    // for errors.
    weightMapAt_[name] = at;
    o.weightMaps[name] = std::move(weights);
  }

  void primitive(Object &o, LWID id, FilePosition at) {
    // The builders reject unsuitable sizes or counts with std::invalid_argument, which carries no
    // place; the handler turns it into a scene file error at this block.
    try {
      switch (id) {
      case blk::kPlane.id: {
        // Each number goes into a local first, because C++ leaves the order in which function
        // arguments are evaluated open, and two reads inside one call could swap width and depth.
        const double width = r_.readNumber("Plane width");
        const double depth = r_.readNumber("Plane depth");
        addPlane(o, width, depth, r_.readString("Plane surface"), &scene_);
        break;
      }
      case blk::kBox.id: {
        const Vec3 size = r_.readVec3("Box size");
        addBox(o, size, r_.readString("Box surface"), &scene_);
        break;
      }
      case blk::kSphere.id: {
        const double radius = r_.readNumber("Sphere radius");
        const int segments = r_.readInt("Sphere segments");
        const int rings = r_.readInt("Sphere rings");
        const std::string surface = r_.readString("Sphere surface");
        addSphere(o, radius, segments, rings, surface, &scene_);
        // Only noted here; smoothRoundSurfaces decides once the file's Smoothing blocks are all
        // known.
        roundSurfaces_.insert(surface);
        break;
      }
      case blk::kCylinder.id: {
        const double radius = r_.readNumber("Cylinder radius");
        const double height = r_.readNumber("Cylinder height");
        const int segments = r_.readInt("Cylinder segments");
        const std::string surface = r_.readString("Cylinder surface");
        addCylinder(o, radius, height, segments, surface, &scene_);
        roundSurfaces_.insert(surface);
        break;
      }
      }
    } catch (const std::invalid_argument &e) {
      r_.fail(e.what(), at);
    }
    // Primitive polygons are valid by construction.
    polygonAt_.resize(o.mesh.polygons.size(), at);
  }

  // Spheres and cylinders look round by default: their surfaces are smooth
  // unless a Smoothing block says otherwise.
  void smoothRoundSurfaces() {
    // Smoothing belongs to the surface and not to the shape: a box that shares the surface of a
    // sphere is smoothed with it. A sphere on "Ball" with { Smoothing 0 } in that Surface block
    // stays faceted.
    for (const std::string &name : roundSurfaces_)
      if (!smoothingGiven_.contains(name))
        if (Surface *surface = scene_.surface(name))
          surface->smoothing = true;
  }

  void import(FilePosition at) {
    const std::string file = readPath("Import file");
    // Cameras and lights keep their default of true unless a nested block changes them; warn is
    // filled in further down.
    SceneImportRequest request{resolve(file), scene_, options_.images};
    // Empty means that no Shadow block was given and the importer's own choice stands. A plain int
    // could not tell that apart from a given value of shadows off.
    std::optional<int> shadowType; // of the lights it brings
    r_.forEachBlock(kImportParts, Passed::Warn, [&](LWID id, FilePosition) {
      if (id == blk::kShadow.id) {
        shadowType = r_.readIntIn("Shadow", LWLSHAD_OFF, LWLSHAD_RAYTRACE);
        r_.expectBlockEnd("Shadow");
        return;
      }
      // Both remaining blocks hold a single 0 or 1, and the conditional expression below picks the
      // field that receives it.
      const bool wanted = r_.readIntIn("on (1) or off (0)", 0, 1) == 1;
      (id == blk::kCameras.id ? request.cameras : request.lights) = wanted;
      r_.expectBlockEnd(id == blk::kCameras.id ? "Cameras" : "Lights");
    });
    // Blocks that pin its lights' IDs go on the lines after it.
    const std::size_t end = r_.text() ? r_.lineEnd(r_.textBlockClose()) : 0;
    // The counts before the call mark where the new items begin, which relies on the importer
    // appending to these lists. With 2 lights before and 5 after, the imported ones are at 2, 3
    // and 4.
    const std::size_t objects = scene_.objects().size();
    const std::size_t lights = scene_.lights().size();
    const std::size_t cameras = scene_.cameras().size();
    // This is a copy, so installing another importer meanwhile does not affect the call below.
    const SceneImporter importer = sceneImporter();
    if (!importer)
      r_.fail("no importer is installed for \"" + file + "\"", at);
    // The function refers to local variables of this call, so an importer may use it only until it
    // returns.
    request.warn = [&](const std::string &w) {
      r_.warn("import \"" + file + "\": " + w, at);
    };
    try {
      importer(request);
    } catch (const SceneFileError &) {
      // Passed on as it is; this handler must stand before the one for std::exception, which would
      // wrap the message a second time.
      throw;
    } catch (const std::exception &e) {
      r_.fail("import \"" + file + "\": " + e.what(), at);
    }
    // Applied before any later block is read, so a Light block below the Import can still give one
    // of these lights another shadow type.
    for (std::size_t i = lights; i < scene_.lights().size(); ++i)
      if (shadowType)
        scene_.light(scene_.lights()[i].id)->shadowType = *shadowType;
    const std::string absolute =
        std::filesystem::absolute(resolve(file)).lexically_normal().string();
    // Records the file with both switches, as the import of a whole file and not as separate
    // items.
    scene_.imports.push_back({absolute, request.cameras, request.lights});
    const std::string indent = r_.text() ? r_.lineIndent(at.offset) : "";
    // Run once for each of the three lists. Every new item is checked against the names of earlier
    // blocks, then listed so that later blocks can find it.
    auto imported = [&](const auto &items, std::size_t from) {
      for (std::size_t i = from; i < items.size(); ++i) {
        const Item &item = items[i];
        // A block above the Import has already made an item of its own, because there was nothing
        // to change yet. Accepting the imported one would leave two items of one type and name, so
        // the file is refused.
        if (blockNames_.count({item.type, item.name}))
          r_.fail("import \"" + file + "\" brings " + typeName(item.type) +
                      " \"" + item.name + "\", and a block above makes a " +
                      typeName(item.type) +
                      " of that name: move that block below the Import to "
                      "change the imported one, or rename it",
                  at);
        imported_.push_back({item.id, end, indent});
        // Goes through the scene because the list gives only const access to its items.
        scene_.item(item.id)->importedFrom = absolute;
      }
    };
    imported(scene_.objects(), objects);
    imported(scene_.lights(), lights);
    imported(scene_.cameras(), cameras);
  }

  void model(Object &o, FilePosition at) {
    const std::string file = readPath("Model file");
    const ModelImporter importer = modelImporter();
    if (!importer)
      r_.fail("no model importer is installed for \"" + file + "\"", at);
    // Lets the code below tell whether the importer added polygons at all.
    const size_t before = o.mesh.polygons.size();
    try {
      importer({resolve(file), scene_, o, options_.images,
                [&](const std::string &w) {
                  r_.warn("model \"" + file + "\": " + w, at);
                }});
    } catch (const SceneFileError &) {
      throw;
    } catch (const std::exception &e) {
      r_.fail("model \"" + file + "\": " + e.what(), at);
    }
    // The new polygons get the place of the Model block, so that checkMesh reports a bad point
    // number there. If there were 4 polygons and the importer brings 6, the list of places grows
    // to 10.
    if (o.mesh.polygons.size() > before)
      polygonAt_.resize(o.mesh.polygons.size(), at);
    // Reached only when the import succeeded. object() drops the entry again if the block has
    // geometry of its own.
    o.modelFiles.push_back(
        std::filesystem::absolute(resolve(file)).lexically_normal().string());
  }

  // Every polygon's points exist and every weight map has one weight per
  // point.
  void checkMesh(const Object &o, FilePosition at) {
    // With 4 points the valid numbers are 0 to 3, so 4 and -1 both fail. Polygons whose own place
    // is not known are reported at the object.
    const auto points = o.mesh.points.size();
    for (size_t i = 0; i < o.mesh.polygons.size(); ++i)
      for (int v : o.mesh.polygons[i].vertices)
        if (v < 0 || static_cast<size_t>(v) >= points)
          r_.fail("polygon point " + std::to_string(v) + " of object \"" +
                      o.name + "\" does not exist (" + std::to_string(points) +
                      " points)",
                  i < polygonAt_.size() ? polygonAt_[i] : at);
    // Fewer normals than points are accepted, while weight maps must match the number of points
    // exactly.
    if (o.mesh.normals.size() > points)
      r_.fail(std::to_string(o.mesh.normals.size()) + " normals for " +
                  std::to_string(points) + " points of object \"" + o.name +
                  "\"",
              normalsAt_ ? *normalsAt_ : at);
    // The places belong to one object; left standing, they would make an error in the next object
    // point into this one. The two lists below are cleared for the same reason.
    normalsAt_.reset();
    for (const auto &[name, weights] : o.weightMaps)
      if (weights.size() != points)
        r_.fail("weight map \"" + name + "\" has " +
                    std::to_string(weights.size()) + " weights for " +
                    std::to_string(points) + " points",
                weightMapAt_.count(name) ? weightMapAt_[name] : at);
    polygonAt_.clear();
    weightMapAt_.clear();
  }

  // Bones are made once every object exists.
  void bone(FilePosition at) {
    PendingBone b;
    b.name = r_.readString("Bone name");
    b.at = at;
    // Has to be taken before the nested blocks are read, as the offset moves on with them.
    b.nameEnd = r_.state().offset();
    // itemPart cannot be used for a bone, because it records the item's ID and there is none yet.
    Bone scratch; // collects the keys and the parent's name
    r_.forEachBlock(kBoneParts, Passed::Warn,
                    [&](LWID id, FilePosition partAt) {
                      if (id == blk::kObject.id) {
                        b.object = r_.readString("Bone object");
                        r_.expectBlockEnd("Bone object");
                      } else if (id == blk::kParent.id) {
                        b.parent = NameLink{0, r_.readString("Parent"), partAt};
                        r_.expectBlockEnd("Parent");
                      } else if (id == blk::kItemId.id) {
                        b.declaredId = {static_cast<int>(itemNumber()), partAt};
                        r_.expectBlockEnd("ID");
                      } else {
                        // Only Key is left in kBoneParts at this point.
                        scratch.motion.setKey(key());
                      }
                    });
    b.motion = std::move(scratch.motion);
    bones_.push_back(std::move(b));
  }

  void makeBones() {
    for (PendingBone &b : bones_) {
      // The search is limited to objects, so a light or camera of the same name is not taken for
      // the owner.
      const LWItemID owner = scene_.itemByName(b.object, LWI_OBJECT);
      if (!owner)
        r_.fail("bone \"" + b.name + "\" has no object \"" + b.object + "\"",
                b.at);
      Bone *made = scene_.addBone(owner, b.name);
      made->motion = std::move(b.motion);
      // The declared number could not be registered while reading, as that needs the bone itself.
      // Without one, a text file is noted as lacking an ID just after the name.
      if (b.declaredId)
        ids_.declare(r_, *made, b.declaredId->first, b.declaredId->second);
      else if (r_.text())
        ids_.missingInBlock(made->id, b.nameEnd);
      if (b.parent) {
        // With the ID filled in, the link joins those of the other items, and resolveLinks treats
        // them alike.
        b.parent->item = made->id;
        parents_.push_back(*b.parent);
      }
    }
  }

  void resolveLinks() {
    for (const NameLink &link : parents_) {
      // An empty name is a valid value and means no parent, which lets a block detach an imported
      // item. Otherwise items of every type are searched, so a light may hang on a bone.
      const LWItemID parent =
          link.name.empty() ? LWITEM_NULL : scene_.itemByName(link.name);
      if (!link.name.empty() && !parent)
        r_.fail("no item \"" + link.name + "\" to be the parent", link.at);
      // Links are applied one by one, and the one that would close a loop is refused: if A already
      // hangs on B, giving B the parent A fails at that Parent block.
      if (!scene_.setParent(link.item, parent))
        r_.fail("parent \"" + link.name + "\" would make a cycle", link.at);
    }
    for (const NameLink &link : excluded_) {
      // Only lights are searched. The link's item is certain to be an object, because only
      // objectPart adds to excluded_.
      const LWItemID light = scene_.itemByName(link.name, LWI_LIGHT);
      if (!light)
        r_.fail("no light \"" + link.name + "\" to exclude", link.at);
      scene_.object(link.item)->excludedLights.push_back(light);
    }
    // Without a RenderCamera block the scene keeps the render camera it has.
    if (renderCamera_) {
      const LWItemID camera =
          scene_.itemByName(renderCamera_->name, LWI_CAMERA);
      if (!camera)
        r_.fail("no camera \"" + renderCamera_->name + "\" to render with",
                renderCamera_->at);
      scene_.setRenderCamera(camera);
    }
  }

  BlockReader &r_;
  Scene &scene_;
  const SceneLoadOptions &options_;
  std::filesystem::path folder_;
  int version_ = 0;
  std::vector<NameLink> parents_;
  std::vector<NameLink> excluded_;
  std::optional<NameLink> renderCamera_;
  std::vector<PendingBone> bones_;
  // Collects the declared IDs and the items that lack one during the walk; run() draws the
  // insertions from it at the end.
  ItemIds ids_;
  std::vector<TextInsertion> idInsertions_;
  std::vector<PathReference> paths_;
  // Grows with each Import block and is searched by each camera, light and object block after it.
  std::vector<ImportedItem> imported_;
  // The names blocks gave items, by type: an Import bringing one of them
  // would make a second item of that name.
  std::set<std::pair<LWItemType, std::string>> blockNames_;
  bool idInBlock_ = false;  // the current item block has an ID block
  std::size_t nameEnd_ = 0; // where the current item block's name ends
  // Where the current object's polygons and weight maps were read.
  std::vector<FilePosition> polygonAt_;
  // Kept by name, since the surfaces are looked up only at the end.
  std::set<std::string> roundSurfaces_;  // on a sphere or a cylinder
  std::set<std::string> smoothingGiven_; // a Smoothing block sets them
  std::map<std::string, FilePosition> weightMapAt_;
  std::optional<FilePosition> normalsAt_; // the object's last Normal block
};

} // namespace

int readSceneModel(BlockReader &r, FilePosition sceneStart, Scene &scene,
                   const SceneLoadOptions &options,
                   const std::filesystem::path &folder,
                   std::vector<TextInsertion> &idInsertions,
                   std::vector<PathReference> &paths) {
  ModelPass pass(r, scene, options, folder);
  // Must come before the two calls below, which move out what it gathered. If it throws, the
  // caller's lists stay as they were, while the scene may already hold part of the file.
  const int version = pass.run(sceneStart);
  idInsertions = pass.idInsertions();
  paths = pass.paths();
  return version;
}

} // namespace umbrafold::host
