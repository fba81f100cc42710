/*
 * Looks for the reasons why area shadows would be missing or wrong, using the plug-ins, the lights
 * and the listed settings. areaShadowWarnings checks for the Render filter first and looks at the
 * lights only if there is one; the shader's reach, doubled shaders and refused values are checked
 * in either case. nothingToCompute collects the causes that rule out area shadows altogether, for
 * the --shadows-only warning. Lights are tied to their settings by the text of the key, so
 * areaShadowKey must build it just as SceneSettings lists it.
 */
#include "host/diagnostics/shadow_warnings.h"

#include <map>
#include <string_view>

#include "host/settings/light_names.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::host {
namespace {

constexpr std::string_view kShaderServer = "Mav_Umbrafold:Shader";
constexpr std::string_view kRenderServer = "Mav_Umbrafold:Render";
constexpr std::string_view kAreaShadowField = ".area_shadow";
constexpr std::string_view kOn = "on";

std::string quoted(const std::string &name) { return "\"" + name + "\""; }

bool hasRenderFilter(const PluginSet &plugins) {
  for (const auto &filter : plugins.pixelFilters())
    if (filter->serverName() == kRenderServer)
      return true;
  return false;
}

// True when some object's polygon shows a surface with the shader.
bool shaderReachesAPolygon(const Scene &scene, const PluginSet &plugins) {
  // Goes by the surfaces the objects name, so a shader on a surface that no object uses does not
  // count. Names for which the scene has no surface are skipped.
  for (const Object &object : scene.objects())
    for (const std::string &name : object.surfaceNames)
      if (const Surface *surface = scene.surface(name))
        for (PluginInstance *shader : plugins.shadersOf(*surface))
          if (shader->serverName() == kShaderServer)
            return true;
  return false;
}

// The area_shadow setting of each light that has one listed.
std::map<LWItemID, bool>
areaShadowSwitches(Host &host, const std::vector<SettingLine> &lines) {
  // Works in two steps, as a setting line knows its key but not its light:
  // "light.Lamp.area_shadow" is stored with true for "on", then each light's own key is looked up.
  // A light without such a line gets no entry, which differs from an entry of false.
  std::map<std::string, bool> byKey;
  for (const SettingLine &line : lines)
    if (line.key.starts_with("light.") && line.key.ends_with(kAreaShadowField))
      byKey[line.key] = line.value == kOn;
  std::map<LWItemID, bool> switches;
  for (const Light &light : host.scene().lights()) {
    auto found = byKey.find(areaShadowKey(host.scene(), light));
    if (found != byKey.end())
      switches[light.id] = found->second;
  }
  return switches;
}

// Surfaces that carry the area-shadow shader more than once: every
// instance records each spot in turn, so the last one decides the render,
// while a person editing "the" shader reaches the first.
void warnTwiceAppliedShaders(const Scene &scene, const PluginSet &plugins,
                             std::vector<ShadowWarning> &warnings) {
  for (const Surface &surface : scene.surfaces()) {
    size_t count = 0;
    // Only the area-shadow shader is counted; other shaders on the surface do not matter.
    for (PluginInstance *shader : plugins.shadersOf(surface))
      count += shader->serverName() == kShaderServer ? 1 : 0;
    if (count < 2)
      continue;
    // Instances are numbered from 0, so with two of them the last has index 1.
    const std::string last =
        "surface." + surfaceKeyName(surface.name, count - 1);
    warnings.push_back(
        {"", "",
         "surface " + quoted(surface.name) +
             " carries the area-shadow shader " + std::to_string(count) +
             " times: each one records every spot in turn, so the last (" +
             last + ".*) decides the render. Remove the extra { Shader \"" +
             std::string(kShaderServer) + "\" } from its Surface block"});
  }
}

// Stored values that the command line would refuse (typed into a panel):
// the module takes them as they are, and the render shows it.
void warnRefusedValues(const std::vector<SettingLine> &lines,
                       const std::string &sceneName,
                       std::vector<ShadowWarning> &warnings) {
  // refused is empty for a value that the command line would take; otherwise it holds the reason,
  // which serves both as the mark and inside the message.
  for (const SettingLine &line : lines)
    if (!line.refused.empty())
      warnings.push_back(
          {line.key, line.refused,
           line.key + " = " + line.value + " is stored, but " + line.refused +
               ": the render may come out wrong (speckled or black). Give it "
               "a sound value: umbrafold set " +
               sceneName + " " + line.key + "=VALUE"});
}

} // namespace

std::string areaShadowKey(const Scene &scene, const Light &light) {
  return "light." + lightKeyName(scene, light) + std::string(kAreaShadowField);
}

std::vector<ShadowWarning> areaShadowWarnings(Host &host, PluginSet &plugins,
                                              const ShadowCheckOptions &o) {
  std::vector<ShadowWarning> warnings;
  const Scene &scene = host.scene();
  // Listed once and used twice: for the lights' switches and for the refused values at the end.
  const std::vector<SettingLine> lines = SceneSettings(host, plugins).list();
  bool nothingToCompute = false;
  // Without the filter the lights are not examined, so the user gets this one cause rather than
  // advice on lights that could not help yet.
  if (!hasRenderFilter(plugins)) {
    warnings.push_back(
        {"", "",
         "no area shadows: the scene has no Render filter. Add "
         "{ PixelFilter \"Mav_Umbrafold:Render\" } to the Scene block, then "
         "turn a light's area shadow on: umbrafold set " +
             o.sceneName + " light.NAME.area_shadow=on"});
    nothingToCompute = true;
  } else {
    const std::map<LWItemID, bool> switches = areaShadowSwitches(host, lines);
    bool anyCasting = false;
    for (const Light &light : scene.lights()) {
      auto on = switches.find(light.id);
      // A light that is off or has no switch is passed over silently; that is reported only when
      // no light is left to cast.
      if (on == switches.end() || !on->second)
        continue;
      const std::string key = areaShadowKey(scene, light);
      // Tested before the light's own shadows, and the continue gives each light at most one
      // warning: an area light with ray-traced shadows is reported for its type alone.
      if (light.lightType == LWLIGHT_LINEAR ||
          light.lightType == LWLIGHT_AREA) {
        warnings.push_back(
            {key,
             "not for a " + std::string(lightTypeName(light.lightType)) +
                 " light: ignored",
             "light " + quoted(light.name) + " casts no area shadows: it is " +
                 "a " + std::string(lightTypeName(light.lightType)) +
                 " light, and area shadows are made for point, spot and "
                 "distant lights only. Make it one ({ Type 1 } for a point "
                 "light in its Light block) or set " +
                 key + "=off"});
        continue;
      }
      if (light.shadowType != LWLSHAD_OFF) {
        warnings.push_back(
            {key, "own shadows on: ignored",
             "light " + quoted(light.name) +
                 " casts no area shadows: its own ray-traced shadows are on, "
                 "and area shadows replace them only where they are off. Add "
                 "{ Shadow 0 } to its Light block (for imported lights, to "
                 "the Import block or to a Light block of its name after "
                 "the Import)"});
        continue;
      }
      anyCasting = true;
    }
    // In this branch warnings can hold only what the loop above added. If it is not empty, some
    // light is switched on but ignored, and its own warning already says why, so a general one
    // would be wrong.
    if (!anyCasting && warnings.empty()) {
      std::string example = "light.NAME.area_shadow=on";
      // The advice names the first light's real key, such as light.Lamp.area_shadow=on, and falls
      // back to the placeholder when there are no lights.
      if (!scene.lights().empty())
        example = areaShadowKey(scene, scene.lights().front()) + "=on";
      warnings.push_back(
          {"", "",
           scene.lights().empty()
               ? "no area shadows: the scene has no lights"
               : "no area shadows: the area shadow of every light is off. "
                 "Turn one on: umbrafold set " +
                     o.sceneName + " " + example});
    }
    // Set even when the general warning was held back, because ignored lights cast nothing either.
    nothingToCompute = !anyCasting;
  }
  // Checked whether or not the filter is there, so that both causes can be reported in one go.
  if (!shaderReachesAPolygon(scene, plugins)) {
    warnings.push_back(
        {"", "",
         "no area shadows: no surface carries the area-shadow shader, so "
         "the Render filter finds no pixel to shadow. Add { Shader "
         "\"Mav_Umbrafold:Shader\" } to each Surface block that should "
         "receive area shadows"});
    nothingToCompute = true;
  }
  // Has to follow the checks that set nothingToCompute, and its "see above" relies on their
  // warnings coming earlier in the list.
  if (o.shadowsOnly && nothingToCompute)
    warnings.push_back({"", "",
                        "--shadows-only: there are no area shadows to "
                        "compute (see above), so the image shows none"});
  // These two concern wrong shadows rather than absent ones, so they leave nothingToCompute alone.
  warnTwiceAppliedShaders(scene, plugins, warnings);
  warnRefusedValues(lines, o.sceneName, warnings);
  return warnings;
}

} // namespace umbrafold::host
