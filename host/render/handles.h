// Opaque handles the renderer hands to modules for surfaces, points and
// polygons, and the way back from them.
//
// A surface handle is the address of the scene's Surface. Point and polygon
// handles encode an index plus one, so that no valid handle is null.
#pragma once

#include <cstdint>

#include "host/scene/surface.h"
#include "hostapi/types.h"

namespace umbrafold::host {

inline LWSurfaceID surfaceHandle(const Surface &surface) {
  return reinterpret_cast<LWSurfaceID>(const_cast<Surface *>(&surface));
}
// The surface a handle stands for; null for a null handle. Only handles
// made by surfaceHandle may be passed.
inline const Surface *surfaceFromHandle(LWSurfaceID id) {
  return reinterpret_cast<const Surface *>(id);
}

inline LWPntID pointHandle(int index) {
  return reinterpret_cast<LWPntID>(static_cast<uintptr_t>(index) + 1);
}
// -1 for a null handle.
inline int pointIndex(LWPntID id) {
  return static_cast<int>(reinterpret_cast<uintptr_t>(id)) - 1;
}

inline LWPolID polygonHandle(int index) {
  return reinterpret_cast<LWPolID>(static_cast<uintptr_t>(index) + 1);
}
// -1 for a null handle.
inline int polygonIndex(LWPolID id) {
  return static_cast<int>(reinterpret_cast<uintptr_t>(id)) - 1;
}

} // namespace umbrafold::host
