/*
 * Resolves a target name to one plug-in of the scene and passes changed plug-ins on to the scene
 * writer. A name that matches nothing throws with a list of the names that would have worked.
 */
#include "host/cli/panel_targets.h"

#include <stdexcept>

#include "host/scenefile/scene_file.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::host::cli {

PluginInstance &panelTarget(PluginSet &plugins, Scene &scene,
                            const std::string &target) {
  std::string names;
  auto add = [&names](const std::string &n) {
    names += (names.empty() ? "" : ", ") + n;
  };
  if (target.starts_with("surface.")) {
    const std::string name = target.substr(8);
    const Surface *surface = scene.surface(name);
    // An unknown surface and a surface without shaders both give an empty list, and so share the
    // error below.
    std::vector<PluginInstance *> shaders =
        surface ? plugins.shadersOf(*surface) : std::vector<PluginInstance *>{};
    if (!shaders.empty())
      return *shaders.front();
    // Only surfaces that have a shader are listed, so each name offered is a usable target.
    for (const Surface &s : scene.surfaces())
      if (!plugins.shadersOf(s).empty())
        add("surface." + s.name);
    throw std::runtime_error(
        "the scene has no surface \"" + name +
        "\" with a shader (it has: " + (names.empty() ? "none" : names) + ")");
  }
  // Names are gathered while searching; the list is complete only when nothing matched, which is
  // the one case that needs it.
  for (const auto &[name, filter] : namedPixelFilters(plugins)) {
    if (name == target)
      return *filter;
    add(name);
  }
  throw std::runtime_error("the scene has no plug-in \"" + target +
                           "\" (it has: " + (names.empty() ? "none" : names) +
                           ", or surface.NAME for a surface's shader)");
}

void writeChangedScene(CommandScene &loaded, const std::string &path,
                       const std::vector<PluginInstance *> &changed) {
  // The rewriting is passed as a callback because the folder it needs is supplied by
  // writeCommandScene.
  writeCommandScene(loaded, path, loaded.report().mode,
                    [&](const std::filesystem::path &folder) {
                      return rewritePluginData(
                          loaded.fileBytes(), loaded.report(), changed, folder);
                    });
}

} // namespace umbrafold::host::cli
