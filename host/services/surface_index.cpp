/*
 * Answers which surfaces an object file carries and which channel group belongs to a surface, and
 * remembers what it has handed out. byObject builds its list afresh from the scene on each call
 * and adds it to the file's versions only when it differs from the newest. The mutex covers the
 * two maps but not the walk through the scene.
 */
#include "host/services/surface_index.h"

#include <algorithm>

#include "host/render/handles.h"
#include "host/scene/object_file.h"

namespace umbrafold::host {

namespace {

std::vector<LWSurfaceID> surfacesOfFile(const Scene &scene,
                                        std::string_view fileName) {
  std::vector<LWSurfaceID> list;
  for (const Object &object : scene.objects()) {
    if (objectFileName(object) != fileName)
      continue;
    for (const std::string &name : object.surfaceNames) {
      const Surface *surface = scene.surface(name);
      if (!surface)
        continue;
      LWSurfaceID id = surfaceHandle(*surface);
      if (std::find(list.begin(), list.end(), id) == list.end())
        list.push_back(id);
    }
  }
  return list;
}

} // namespace

const LWSurfaceID *SurfaceIndex::byObject(const Scene &scene,
                                          std::string_view fileName) {
  SurfaceList list = surfacesOfFile(scene, fileName);
  // Tested before the terminator goes on, after which no list would be empty.
  if (list.empty())
    return nullptr;
  list.push_back(nullptr);
  std::lock_guard lock(mutex_);
  auto entry = lists_.find(fileName);
  if (entry == lists_.end())
    entry =
        lists_.emplace(std::string(fileName), std::deque<SurfaceList>{}).first;
  // Appending to a deque leaves its elements in place, so arrays handed out earlier keep their
  // addresses.
  std::deque<SurfaceList> &versions = entry->second;
  if (versions.empty() || versions.back() != list)
    versions.push_back(std::move(list));
  return versions.back().data();
}

ChannelGroup *SurfaceIndex::channelGroup(const Surface &surface) {
  std::lock_guard lock(mutex_);
  ChannelGroup *&group = groups_[&surface];
  if (!group)
    group = envelopes_.createGroup(nullptr, surface.name);
  return group;
}

} // namespace umbrafold::host
