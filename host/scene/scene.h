// The reference host's scene: items in order per type, with stable IDs, and
// the render settings.
//
// Item IDs encode type and number n (from 1): objects 0x10000000+n, lights
// 0x20000000+n, cameras 0x30000000+n, bones 0x40000000+n. They are never 0
// and stay clear of the radiosity pseudo-item 0x21000000. A new item gets
// the number after the highest of its type; renumberItems gives items the
// numbers a scene file stored for them, so that plug-in data naming an item
// by its ID still names it after the file was edited.
//
// Items live in deques: references to items stay valid as more are added.
// The scene is not changed while a frame renders, so concurrent reads need no
// lock.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/scene/items.h"
#include "host/scene/surface.h"

namespace umbrafold::host {

struct Fog {
  int type = LWFOG_NONE; // LWFOG_*
  double minDist = 0, maxDist = 1;
  double minAmt = 0, maxAmt = 1;
  Vec3 color{0.5, 0.5, 0.5};

  friend bool operator==(const Fog &, const Fog &) = default;
};

// An Import block as the scene file gave it, for saving it again.
struct SceneImport {
  std::string file; // absolute
  bool cameras = true;
  bool lights = true;

  friend bool operator==(const SceneImport &, const SceneImport &) = default;
};

// Each item's address by where it stands in its type's deque. Made from
// the items themselves, so it plays no part when scenes are compared.
template <class T> struct ItemAddresses : std::vector<T *> {
  friend bool operator==(const ItemAddresses &, const ItemAddresses &) {
    return true;
  }
};

class Scene {
public:
  // Not copied: the tables of item addresses below would name the items of
  // the scene copied from. A move keeps every item where it is.
  Scene() = default;
  Scene(const Scene &) = delete;
  Scene &operator=(const Scene &) = delete;
  Scene(Scene &&) = default;
  Scene &operator=(Scene &&) = default;
  // Any item type, for itemByName.
  static constexpr LWItemType kAnyType = -1;
  // Most items of one type.
  static constexpr uint32_t kMaxItemsPerType = 0x00FFFFFF;
  static constexpr int kTypeShift = 28;
  static constexpr uint32_t kMaxNumberMask = (1u << kTypeShift) - 1;

  // An item's number within its type, and the ID of number n of a type
  // (LWI_OBJECT to LWI_BONE; n from 1 to kMaxItemsPerType).
  static uint32_t itemNumber(LWItemID id) { return id & kMaxNumberMask; }
  static LWItemID itemId(LWItemType type, uint32_t n) {
    return (static_cast<LWItemID>(type + 1) << kTypeShift) + n;
  }

  std::string name;
  std::string fileName;
  int frameWidth = 320;
  int frameHeight = 240;
  double pixelAspect = 1.0;
  double framesPerSecond = 30;
  int frameStart = 1, frameEnd = 1;
  int recursionDepth = 16;
  int antialiasing = 1; // samples per pixel
  Vec3 ambientColor{1, 1, 1};
  double ambientIntensity = 0.25;
  Fog fog;
  std::vector<SceneImport> imports;

  // Each appends an item and returns it. Throws std::length_error past
  // kMaxItemsPerType items of a type.
  Object &addObject(std::string itemName);
  Light &addLight(std::string itemName, int lightType = LWLIGHT_POINT);
  Camera &addCamera(std::string itemName);
  // A bone of object, parented to it; null when object is no object.
  Bone *addBone(LWItemID object, std::string itemName);

  // Surfaces by name, shared by the objects whose polygons name them.
  // Adding a name that exists returns the existing surface.
  Surface &addSurface(std::string surfaceName);
  Surface *surface(std::string_view surfaceName);
  const Surface *surface(std::string_view surfaceName) const;
  const std::deque<Surface> &surfaces() const { return surfaces_; }
  std::deque<Surface> &surfaces() { return surfaces_; }

  const std::deque<Object> &objects() const { return objects_; }
  const std::deque<Light> &lights() const { return lights_; }
  const std::deque<Camera> &cameras() const { return cameras_; }
  const std::deque<Bone> &bones() const { return bones_; }

  // Lookups by ID; null when there is no such item of that type.
  Item *item(LWItemID id);
  const Item *item(LWItemID id) const;
  Object *object(LWItemID id);
  const Object *object(LWItemID id) const;
  Light *light(LWItemID id);
  const Light *light(LWItemID id) const;
  Camera *camera(LWItemID id);
  const Camera *camera(LWItemID id) const;
  Bone *bone(LWItemID id);
  const Bone *bone(LWItemID id) const;

  // Iteration in the order items were added: the first item of a type (for
  // LWI_BONE the first bone of the object parent; other types ignore
  // parent), and the item after item within its type (a bone's successor is
  // the next bone of its object). 0 at the end or for an unknown item.
  LWItemID firstItem(LWItemType type, LWItemID parent = LWITEM_NULL) const;
  LWItemID nextItem(LWItemID item) const;

  // The first item of that name (objects, lights, cameras, bones in turn),
  // optionally of one type only; 0 when none.
  LWItemID itemByName(std::string_view itemName,
                      LWItemType type = kAnyType) const;

  // Sets an item's parent (0 for none). Refused (false) for unknown items and
  // for a parent that would make a cycle.
  bool setParent(LWItemID child, LWItemID parent);

  // Gives items new IDs (old ID to new ID; items not named keep theirs)
  // and updates every reference between items. Refused (false, nothing
  // changed) when an ID would be held twice or would change an item's type.
  bool renumberItems(const std::map<LWItemID, LWItemID> &newIds);

  // Two scenes are equal when every setting, surface and item is, down to
  // item IDs and the chosen render camera.
  friend bool operator==(const Scene &, const Scene &) = default;

  // The camera that renders: the one chosen, else the first; 0 for none.
  LWItemID renderCamera() const;
  // Chooses the render camera; 0 or an unknown ID falls back to the first.
  void setRenderCamera(LWItemID camera) { renderCamera_ = camera; }

  // One item parameter (LWIP_* kind 1 to 12) at a time in seconds; zero for
  // an unknown item or kind.
  Vec3 param(LWItemID id, int kind, double time) const;
  // Where an item stands in the world; the identity for an unknown item.
  WorldFrame worldFrame(LWItemID id, double time) const;

private:
  WorldFrame parentFrame(const Item &item, double time) const;

  std::deque<Surface> surfaces_;
  std::deque<Object> objects_;
  std::deque<Light> lights_;
  std::deque<Camera> cameras_;
  std::deque<Bone> bones_;
  LWItemID renderCamera_ = LWITEM_NULL;
  // Where each item stands in its type's deque, for IDs that are not in
  // creation order.
  std::map<LWItemID, std::size_t> positions_;
  // Each item's address by where it stands in its deque: items are looked
  // up by ID for every pixel, and a deque's own indexing costs several
  // times as much. Checked against the ID, so a lookup never trusts them.
  ItemAddresses<Object> objectAt_;
  ItemAddresses<Light> lightAt_;
  ItemAddresses<Camera> cameraAt_;
  ItemAddresses<Bone> boneAt_;
};

} // namespace umbrafold::host
