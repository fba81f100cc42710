/*
 * Keeps scene items in one deque per type and finds them by ID, name, order or parent. New items
 * get their number from positions_, which spans the four types; lookups try the type's address
 * table first and turn to positions_ when the ID there differs. Items refer to each other by ID,
 * so world frames are worked out on demand by walking up the parents and composing their
 * transforms back down. Changing an ID means changing positions_ and the stored references with
 * it, as renumberItems does.
 */
#include "host/scene/scene.h"

#include <algorithm>
#include <stdexcept>

namespace umbrafold::host {

namespace {

constexpr LWItemID kObjectBase = 0x10000000;
constexpr LWItemID kLightBase = 0x20000000;
constexpr LWItemID kCameraBase = 0x30000000;
constexpr LWItemID kBoneBase = 0x40000000;

// The top four bits of an ID tell its type: 0x20000003 masked gives kLightBase and leaves 3 as the
// number.
constexpr LWItemID kTypeMask = 0xF0000000;
constexpr LWItemID kTypeSpan =
    0x10000000; // IDs of one type lie below base + this

using Positions = std::map<LWItemID, std::size_t>;

// The highest ID of the type of base that positions hold; base for none.
LWItemID highestId(const Positions &positions, LWItemID base) {
  // The map is ordered by ID across types, so the entry before the next type's base is this type's
  // highest. If the type has no items, that entry belongs to a lower type and base is returned,
  // which makes the first number 1.
  auto above = positions.lower_bound(base + kTypeSpan);
  if (above == positions.begin())
    return base;
  --above;
  return above->first > base ? above->first : base;
}

template <class T>
T &append(std::deque<T> &items, std::vector<T *> &at, Positions &positions,
          LWItemID base, LWItemType type, std::string name) {
  const LWItemID id = highestId(positions, base) + 1;
  // The two limits part ways after renumbering: a single object numbered 0x00FFFFFF leaves no
  // higher number to give. Both are checked before anything is stored, so this throw leaves the
  // scene unchanged.
  if (items.size() >= Scene::kMaxItemsPerType ||
      id - base > Scene::kMaxItemsPerType)
    throw std::length_error("too many scene items of one type");
  T &item = items.emplace_back();
  item.id = id;
  item.type = type;
  item.name = std::move(name);
  positions[id] = items.size() - 1;
  // Entry i must be the address of item i. If an earlier entry is missing, pushing here would put
  // this address at the wrong index.
  if (at.size() == items.size() - 1)
    at.push_back(&item); // else lookups take the positions
  return item;
}

// The item with that ID among the items of one type and where it stands,
// or {null, 0}. Items made in order stand at their number, which their
// address table gives; renumbered ones are found through positions.
template <class T> struct Found {
  T *item = nullptr;
  std::size_t at = 0;
};
template <class T>
Found<T> find(const std::deque<T> &items, const std::vector<T *> &at,
              const Positions &positions, LWItemID base, LWItemID id) {
  if ((id & kTypeMask) != base || id == base)
    return {};
  // Objects 1, 2 and 3 stand at 0, 1 and 2, so the number less one is tried first. If object 1
  // becomes 7, index 6 lies past the table and positions gives 0; the ID check below rejects a
  // slot whose item has another number.
  const std::size_t index = id - base - 1;
  if (index < at.size() && at[index]->id == id)
    return {at[index], index};
  auto found = positions.find(id);
  if (found == positions.end())
    return {};
  return {const_cast<T *>(&items[found->second]), found->second};
}

// The ID of the item after the one with that ID among the items of one
// type; null for the last and for an ID not there.
template <class T>
LWItemID idAfter(const std::deque<T> &items, const std::vector<T *> &at,
                 const Positions &positions, LWItemID base, LWItemID id) {
  // Order is by place in the deque, not by number: objects renumbered 5, 2 are still visited as 5,
  // then 2.
  const Found<T> found = find(items, at, positions, base, id);
  return found.item && found.at + 1 < items.size() ? items[found.at + 1].id
                                                   : LWITEM_NULL;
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
  return append(objects_, objectAt_, positions_, kObjectBase, LWI_OBJECT,
                std::move(itemName));
}

Light &Scene::addLight(std::string itemName, int lightType) {
  Light &light = append(lights_, lightAt_, positions_, kLightBase, LWI_LIGHT,
                        std::move(itemName));
  light.lightType = lightType;
  return light;
}

Camera &Scene::addCamera(std::string itemName) {
  return append(cameras_, cameraAt_, positions_, kCameraBase, LWI_CAMERA,
                std::move(itemName));
}

Bone *Scene::addBone(LWItemID objectId, std::string itemName) {
  Object *owner = object(objectId);
  if (!owner)
    return nullptr;
  Bone &bone = append(bones_, boneAt_, positions_, kBoneBase, LWI_BONE,
                      std::move(itemName));
  // Both links start out the same, but setParent changes only parent. The bone stays in its
  // owner's list, which firstItem and nextItem follow.
  bone.object = objectId;
  bone.parent = objectId;
  owner->bones.push_back(bone.id);
  return &bone;
}

Object *Scene::object(LWItemID id) {
  return find(objects_, objectAt_, positions_, kObjectBase, id).item;
}
Light *Scene::light(LWItemID id) {
  return find(lights_, lightAt_, positions_, kLightBase, id).item;
}
Camera *Scene::camera(LWItemID id) {
  return find(cameras_, cameraAt_, positions_, kCameraBase, id).item;
}
Bone *Scene::bone(LWItemID id) {
  return find(bones_, boneAt_, positions_, kBoneBase, id).item;
}

const Object *Scene::object(LWItemID id) const {
  // Casting const away lets one lookup serve both overloads; it is sound because the non-const one
  // only reads.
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
  // The deque mixes the bones of all objects in creation order, so a bone's successor has to come
  // from its owner's list.
  if (const Bone *b = bone(id)) {
    const Object *owner = object(b->object);
    if (!owner)
      return LWITEM_NULL;
    const std::vector<LWItemID> &ids = owner->bones;
    auto at = std::find(ids.begin(), ids.end(), id);
    return at != ids.end() && at + 1 != ids.end() ? *(at + 1) : LWITEM_NULL;
  }
  switch (id & kTypeMask) {
  case kObjectBase:
    return idAfter(objects_, objectAt_, positions_, kObjectBase, id);
  case kLightBase:
    return idAfter(lights_, lightAt_, positions_, kLightBase, id);
  case kCameraBase:
    return idAfter(cameras_, cameraAt_, positions_, kCameraBase, id);
  default:
    return LWITEM_NULL;
  }
}

// Works in two stages: check the new IDs and build a complete new position map, then rewrite items
// and references. Refusals happen in the first stage, before the scene is touched.
bool Scene::renumberItems(const std::map<LWItemID, LWItemID> &newIds) {
  // Each stored ID is mapped once, from its old value, so swaps work: with 1 to 2 and 2 to 1,
  // neither change feeds into the other.
  auto renamed = [&](LWItemID id) {
    auto found = newIds.find(id);
    return found == newIds.end() ? id : found->second;
  };
  // A new ID must keep its type bits and have a number from 1 to kMaxItemsPerType.
  for (const auto &[from, to] : newIds)
    if ((from & kTypeMask) != (to & kTypeMask) || to == (to & kTypeMask) ||
        to - (to & kTypeMask) > kMaxItemsPerType)
      return false;
  Positions positions;
  bool unique = true;
  auto place = [&](auto &items) {
    // The emplace stands left of && so that it runs for each item even after a clash. Items that
    // keep their ID are placed too, so a new ID that collides with one of them is found.
    for (std::size_t i = 0; i < items.size(); ++i)
      unique = positions.emplace(renamed(items[i].id), i).second && unique;
  };
  place(objects_);
  place(lights_);
  place(cameras_);
  place(bones_);
  if (!unique)
    return false;
  auto update = [&](auto &items) {
    for (Item &item : items) {
      item.id = renamed(item.id);
      item.parent = renamed(item.parent);
    }
  };
  update(objects_);
  update(lights_);
  update(cameras_);
  update(bones_);
  for (Object &object : objects_) {
    for (LWItemID &bone : object.bones)
      bone = renamed(bone);
    for (LWItemID &light : object.excludedLights)
      light = renamed(light);
  }
  for (Bone &bone : bones_)
    bone.object = renamed(bone.object);
  renderCamera_ = renamed(renderCamera_);
  // The address tables need no update, since items keep their places and find compares IDs before
  // using an entry.
  positions_ = std::move(positions);
  return true;
}

LWItemID Scene::itemByName(std::string_view itemName, LWItemType type) const {
  LWItemID found = LWITEM_NULL;
  auto search = [&](LWItemType t, const auto &items) {
    // Once a type yields a match the later searches do nothing, so an object wins over a light of
    // the same name.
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
  // The walk starts at the new parent itself, so an item cannot become its own parent. For parent
  // 0 the lookup gives null and the loop is skipped.
  for (const Item *a = item(parent); a && limit > 0;
       a = item(a->parent), --limit)
    if (a->id == child)
      return false;
  c->parent = parent;
  return true;
}

LWItemID Scene::renderCamera() const {
  // The chosen ID is stored unchecked by setRenderCamera, so it is looked up on each call.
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
  // The chain runs from item to root, but each frame needs its parent's first, so it is composed
  // from the root down.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    frame = composeFrame(frame, (*it)->motion.at(time));
  return frame;
}

WorldFrame Scene::parentFrame(const Item &child, double time) const {
  // An item naming itself as parent counts as a root here and gets the identity.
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
  // An existing surface comes back with its settings untouched, so objects can share a name
  // without resetting it.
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
