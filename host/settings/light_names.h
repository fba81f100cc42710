// How setting keys name lights: by their name, or, where two lights share a
// name or a key cannot hold the name as it is (empty, blanks at its ends, a
// dot, "=", a line break or another control character), by their ID number
// as "#N" ("light.#3.size"), the number the scene file's ID block gives.
#pragma once

#include <string>
#include <string_view>

#include "host/scene/light_types.h"
#include "host/scene/scene.h"

namespace umbrafold::host {

// The name a key uses for light.
std::string lightKeyName(const Scene &scene, const Light &light);

// The light a key names. Throws SettingError naming key when no light has
// that name, or when several have it: the message lists them, with what
// tells them apart, and the keys that name each one.
const Light &lightOfKey(const Scene &scene, const std::string &key,
                        const std::string &name, std::string_view field);

} // namespace umbrafold::host
