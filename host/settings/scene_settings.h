// The module's settings in a loaded scene, by name: what the command line
// lists (`umbrafold show`) and changes (`umbrafold set`, `render --set`)
// without a panel.
//
//   FILTER.KEY        a pixel filter's own setting; the filter is named by
//                     the last part of its server name ("Render.rtype",
//                     "NoiseReduction.fpix"), a second one of a server
//                     "Render#2"
//   light.NAME.FIELD  a light's area-shadow setting, held by the (first)
//                     Render filter: area_shadow, size, level, intensity,
//                     decay, decay_distance, transparent_shadow; a light
//                     that shares its name with another is named by its
//                     ID number instead ("light.#3.size")
//   surface.NAME.KEY  a setting of the surface's shader ("trace_f"), and its
//                     shadow boost "shadow"; a second shader instance on
//                     the surface is "surface.NAME#2.KEY"
//
// Values are numbers, "on"/"off" for switches (also 1/0, yes/no,
// true/false), and the choice's name for a choice ("animation").
// Percentages (a light's shadow intensity, a shadow boost) are given in
// percent. Settings are read and changed through the module's own panels,
// as a person at them would: each key names a control of a panel, and what
// the panel stores is up to the module. Values that make no sense for a
// setting (a negative size, a sampling level below 1) are refused before
// any panel opens.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host.h"
#include "host/plugins/plugin_set.h"

namespace umbrafold::host {

// A setting that cannot be read, found or changed; what() says which and
// why.
class SettingError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct SettingLine {
  std::string key;
  std::string value;
  std::string about; // what the setting means, for people
  // Why the command line would refuse the stored value (a negative size
  // typed into the panel); empty when it would take it.
  std::string refused{};
};

// How keys name a surface's shader instance: the surface's name for the
// first (index 0), "NAME#2" for the second, and so on.
std::string surfaceKeyName(const std::string &surface, size_t index);

// Each pixel filter with the name keys use for it: the last part of its
// server name, "#2" added for a second filter of a server.
std::vector<std::pair<std::string, PluginInstance *>>
namedPixelFilters(const PluginSet &plugins);

class SceneSettings {
public:
  // host is active and holds the scene the plug-ins belong to.
  SceneSettings(Host &host, PluginSet &plugins)
      : host_(host), plugins_(plugins) {}

  // Every setting, filters first, then lights, then surfaces.
  std::vector<SettingLine> list() const;
  // True when the scene has the setting of that key.
  bool has(std::string_view key) const;

  // Applies "KEY=VALUE"; returns the instance whose settings changed.
  // Throws SettingError naming the key and the reason.
  PluginInstance &set(std::string_view assignment);

private:
  Host &host_;
  PluginSet &plugins_;
};

} // namespace umbrafold::host
