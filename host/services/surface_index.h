// What "Surface Functions 2" keeps per host: the surface lists of object
// files that byObject hands out, and one channel group per surface.
//
// Modules may ask from any thread, also while a frame renders, so both are
// guarded. A list handed out stays valid as long as the index: when the
// scene's answer for a file changes, a new list is kept beside the old one.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/params/envelopes.h"
#include "host/scene/scene.h"

namespace umbrafold::host {

class SurfaceIndex {
public:
  // Channel groups are made in envelopes.
  explicit SurfaceIndex(Envelopes &envelopes) : envelopes_(envelopes) {}

  // The surfaces of every object of the scene with that file name, in the
  // order of the objects and their surface names, each once; null-terminated.
  // Null when there is none.
  const LWSurfaceID *byObject(const Scene &scene, std::string_view fileName);
  // The surface's channel group, named after it, made on the first request.
  ChannelGroup *channelGroup(const Surface &surface);

private:
  using SurfaceList = std::vector<LWSurfaceID>; // ends with null

  Envelopes &envelopes_;
  std::mutex mutex_;
  // Every list handed out per file name; the last one is current.
  std::map<std::string, std::deque<SurfaceList>, std::less<>> lists_;
  std::map<const Surface *, ChannelGroup *> groups_;
};

} // namespace umbrafold::host
