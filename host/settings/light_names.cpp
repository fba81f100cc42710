#include "host/settings/light_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <vector>

#include "host/settings/scene_settings.h"

namespace umbrafold::host {
namespace {

constexpr char kIdMark = '#';

std::string idName(const Light &light) {
  return kIdMark + std::to_string(Scene::itemNumber(light.id));
}

std::vector<const Light *> lightsNamed(const Scene &scene,
                                       std::string_view name) {
  std::vector<const Light *> found;
  for (const Light &l : scene.lights())
    if (l.name == name)
      found.push_back(&l);
  return found;
}

std::string shortNumber(double v) {
  char text[32];
  auto end =
      std::to_chars(text, text + sizeof text, v, std::chars_format::general, 4)
          .ptr;
  return {text, end};
}

// What tells a light apart from others of its name.
std::string description(const Scene &scene, const Light &light) {
  const Vec3 p = scene.param(light.id, LWIP_W_POSITION, 0);
  return std::string(lightTypeName(light.lightType)) + " light at " +
         shortNumber(p.x) + " " + shortNumber(p.y) + " " + shortNumber(p.z);
}

} // namespace

// Whether a key can hold the name as it is: a key is split at dots and at
// its first "=", and is typed and read by people, so a name that is empty,
// has blanks at its ends or holds a control character would read as
// another or not at all.
bool fitsKey(const std::string &name) {
  if (name.empty() || name.starts_with(kIdMark) ||
      name.find_first_of(".=") != std::string::npos ||
      std::isspace(static_cast<unsigned char>(name.front())) ||
      std::isspace(static_cast<unsigned char>(name.back())))
    return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return std::iscntrl(static_cast<unsigned char>(c));
  });
}

std::string lightKeyName(const Scene &scene, const Light &light) {
  if (!fitsKey(light.name) || lightsNamed(scene, light.name).size() > 1)
    return idName(light);
  return light.name;
}

const Light &lightOfKey(const Scene &scene, const std::string &key,
                        const std::string &name, std::string_view field) {
  if (name.starts_with(kIdMark)) {
    uint32_t number = 0;
    auto [end, error] =
        std::from_chars(name.data() + 1, name.data() + name.size(), number);
    const Light *light =
        error == std::errc() && end == name.data() + name.size()
            ? scene.light(Scene::itemId(LWI_LIGHT, number))
            : nullptr;
    if (light)
      return *light;
    throw SettingError(key + ": the scene has no light with ID " +
                       name.substr(1));
  }
  const std::vector<const Light *> named = lightsNamed(scene, name);
  if (named.size() == 1)
    return *named.front();
  if (named.empty()) {
    std::string names;
    for (const Light &l : scene.lights())
      names += (names.empty() ? "" : ", ") + lightKeyName(scene, l);
    throw SettingError(key + ": the scene has no light \"" + name +
                       "\" (it has: " + (names.empty() ? "none" : names) + ")");
  }
  std::string message = key + ": " + std::to_string(named.size()) +
                        " lights are named \"" + name + "\":";
  for (const Light *l : named)
    message += "\n  light." + idName(*l) + "." + std::string(field) + "  (ID " +
               std::to_string(Scene::itemNumber(l->id)) + ", " +
               description(scene, *l) + ")";
  message += "\nname one by its ID as above, or rename one in the scene file";
  throw SettingError(message);
}

} // namespace umbrafold::host
