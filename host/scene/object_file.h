// The file name an object answers to in services and Layout commands: the
// file it was loaded from, or its own item name when it was made in the
// scene (a built-in primitive), so every object can be told apart by file.
#pragma once

#include <string>

#include "host/scene/items.h"

namespace umbrafold::host {

inline const std::string &objectFileName(const Object &object) {
  return object.fileName.empty() ? object.name : object.fileName;
}

} // namespace umbrafold::host
