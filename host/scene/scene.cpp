#include "host/scene/scene.h"

#include <algorithm>
#include <stdexcept>

namespace umbrafold::host {

namespace {

constexpr LWItemID kObjectBase = 0x10000000;
constexpr LWItemID kLightBase = 0x20000000;
constexpr LWItemID kCameraBase = 0x30000000;
constexpr LWItemID kBoneBase = 0x40000000;

template <class T>
T &append(std::deque<T> &items, LWItemID base, LWItemType type,
          std::string name) {
  if (items.size() >= Scene::kMaxItemsPerType)
    throw std::length_error("too many scene items of one type");
  T &item = items.emplace_back();
  item.id = base + static_cast<LWItemID>(items.size());
  item.type = type;
  item.name = std::move(name);
  return item;
}

// The item with that ID in a deque of one type, or null.
template <class T> T *byId(std::deque<T> &items, LWItemID base, LWItemID id) {
  if (id <= base || id - base > items.size())
    return nullptr;
  return &items[id - base - 1];
}

template <class T>
LWItemID firstNamed(const std::deque<T> &items, std::string_view name) {
  for (const T &item : items)
    if (item.name == name)
      return item.id;
  return LWITEM_NULL;
}

} // namespace

Object &Scene::addObject(std::string itemName) {
  return append(objects_, kObjectBase, LWI_OBJECT, std::move(itemName));
}

Light &Scene::addLight(std::string itemName, int lightType) {
  Light &light = append(lights_, kLightBase, LWI_LIGHT, std::move(itemName));
  light.lightType = lightType;
  return light;
}

Camera &Scene::addCamera(std::string itemName) {
  return append(cameras_, kCameraBase, LWI_CAMERA, std::move(itemName));
}

Bone *Scene::addBone(LWItemID objectId, std::string itemName) {
  Object *owner = object(objectId);
  if (!owner)
    return nullptr;
  Bone &bone = append(bones_, kBoneBase, LWI_BONE, std::move(itemName));
  bone.object = objectId;
  bone.parent = objectId;
  owner->bones.push_back(bone.id);
  return &bone;
}

Object *Scene::object(LWItemID id) { return byId(objects_, kObjectBase, id); }
Light *Scene::light(LWItemID id) { return byId(lights_, kLightBase, id); }
Camera *Scene::camera(LWItemID id) { return byId(cameras_, kCameraBase, id); }
Bone *Scene::bone(LWItemID id) { return byId(bones_, kBoneBase, id); }

const Object *Scene::object(LWItemID id) const {
  return const_cast<Scene *>(this)->object(id);
}
const Light *Scene::light(LWItemID id) const {
  return const_cast<Scene *>(this)->light(id);
}
const Camera *Scene::camera(LWItemID id) const {
  return const_cast<Scene *>(this)->camera(id);
}
const Bone *Scene::bone(LWItemID id) const {
  return const_cast<Scene *>(this)->bone(id);
}

Item *Scene::item(LWItemID id) {
  switch (id & 0xF0000000) {
  case kObjectBase:
    return object(id);
  case kLightBase:
    return light(id);
  case kCameraBase:
    return camera(id);
  case kBoneBase:
    return bone(id);
  default:
    return nullptr;
  }
}

const Item *Scene::item(LWItemID id) const {
  return const_cast<Scene *>(this)->item(id);
}

LWItemID Scene::firstItem(LWItemType type, LWItemID parent) const {
  auto front = [](const auto &items) {
    return items.empty() ? LWITEM_NULL : items.front().id;
  };
  switch (type) {
  case LWI_OBJECT:
    return front(objects_);
  case LWI_LIGHT:
    return front(lights_);
  case LWI_CAMERA:
    return front(cameras_);
  case LWI_BONE: {
    const Object *owner = object(parent);
    return owner && !owner->bones.empty() ? owner->bones.front() : LWITEM_NULL;
  }
  default:
    return LWITEM_NULL;
  }
}

LWItemID Scene::nextItem(LWItemID id) const {
  if (const Bone *b = bone(id)) {
    const Object *owner = object(b->object);
    if (!owner)
      return LWITEM_NULL;
    const std::vector<LWItemID> &ids = owner->bones;
    auto at = std::find(ids.begin(), ids.end(), id);
    return at != ids.end() && at + 1 != ids.end() ? *(at + 1) : LWITEM_NULL;
  }
  // Within a type, IDs count up in the order of addition.
  return item(id) && item(id + 1) ? id + 1 : LWITEM_NULL;
}

LWItemID Scene::itemByName(std::string_view itemName, LWItemType type) const {
  LWItemID found = LWITEM_NULL;
  auto search = [&](LWItemType t, const auto &items) {
    if (!found && (type == kAnyType || type == t))
      found = firstNamed(items, itemName);
  };
  search(LWI_OBJECT, objects_);
  search(LWI_LIGHT, lights_);
  search(LWI_CAMERA, cameras_);
  search(LWI_BONE, bones_);
  return found;
}

bool Scene::setParent(LWItemID child, LWItemID parent) {
  Item *c = item(child);
  if (!c || (parent != LWITEM_NULL && !item(parent)))
    return false;
  // Walk up from the new parent; meeting the child would close a cycle. The
  // walk is bounded in case a cycle was made by editing parents directly.
  size_t limit =
      objects_.size() + lights_.size() + cameras_.size() + bones_.size();
  for (const Item *a = item(parent); a && limit > 0;
       a = item(a->parent), --limit)
    if (a->id == child)
      return false;
  c->parent = parent;
  return true;
}

LWItemID Scene::renderCamera() const {
  if (camera(renderCamera_))
    return renderCamera_;
  return cameras_.empty() ? LWITEM_NULL : cameras_.front().id;
}

WorldFrame Scene::worldFrame(LWItemID id, double time) const {
  // Ancestors from the item up to its root; bounded by the item count, so a
  // parent cycle cannot loop forever.
  std::vector<const Item *> chain;
  size_t limit =
      objects_.size() + lights_.size() + cameras_.size() + bones_.size();
  for (const Item *a = item(id); a && chain.size() < limit; a = item(a->parent))
    chain.push_back(a);
  WorldFrame frame;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    frame = composeFrame(frame, (*it)->motion.at(time));
  return frame;
}

WorldFrame Scene::parentFrame(const Item &child, double time) const {
  if (child.parent == LWITEM_NULL || child.parent == child.id)
    return {};
  return worldFrame(child.parent, time);
}

Vec3 Scene::param(LWItemID id, int kind, double time) const {
  const Item *it = item(id);
  if (!it)
    return {};
  TransformKey local = it->motion.at(time);
  WorldFrame parent = parentFrame(*it, time);
  return itemParameter(kind, local, parent, composeFrame(parent, local));
}

Surface &Scene::addSurface(std::string surfaceName) {
  if (Surface *existing = surface(surfaceName))
    return *existing;
  Surface &s = surfaces_.emplace_back();
  s.name = std::move(surfaceName);
  return s;
}

Surface *Scene::surface(std::string_view surfaceName) {
  for (Surface &s : surfaces_)
    if (s.name == surfaceName)
      return &s;
  return nullptr;
}

const Surface *Scene::surface(std::string_view surfaceName) const {
  return const_cast<Scene *>(this)->surface(surfaceName);
}

} // namespace umbrafold::host
