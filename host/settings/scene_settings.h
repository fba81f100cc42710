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

#include <span>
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

// The command line's name for a control of the module's panels, found by
// the control's label, with what the setting means.
struct ControlName {
  std::string_view label; // as the panel labels the control
  std::string_view key;
  std::string_view about;
  bool perLight; // one of the settings each light has
};

// The names of the module's own controls. Controls the table does not know
// are named after their labels.
std::span<const ControlName> moduleControlNames();

// One light's area-shadow settings as the panel shows them.
struct LightShadowSettings {
  std::string light; // the light's key name
  bool areaShadow = false;
  double size = 0;
  int level = 0;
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
  // host is active and holds the scene the plug-ins belong to. names maps
  // the panels' labels to keys.
  SceneSettings(Host &host, PluginSet &plugins,
                std::span<const ControlName> names = moduleControlNames())
      : host_(host), plugins_(plugins), names_(names) {}

  // Every setting, filters first, then lights, then surfaces.
  std::vector<SettingLine> list() const;
  // True when the scene has the setting of that key.
  bool has(std::string_view key) const;

  // Applies "KEY=VALUE"; returns the instance whose settings changed.
  // Throws SettingError naming the key and the reason.
  PluginInstance &set(std::string_view assignment);

  // Every light's area-shadow settings, in the scene's order; none when no
  // pixel filter keeps area-shadow settings of lights. What the host itself
  // decides by (its limits, its benchmarks) is read here, so throws
  // SettingError when the panel shows a light without one of them or with
  // a value that is no number of its kind.
  std::vector<LightShadowSettings> lightShadows() const;
  // Sets every light's sampling level; nothing to do without a filter that
  // keeps lights' settings.
  void setSamplingLevel(int level);

private:
  Host &host_;
  PluginSet &plugins_;
  std::span<const ControlName> names_;
};

} // namespace umbrafold::host
