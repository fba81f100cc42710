/*
 * Plays the module's shader utility with a scripted panel and finds out what it changed. The
 * choices become panel actions, the utility runs with them, and the commands it issued are copied
 * out and the refused ones counted. Each surface's shader list from before the run is then
 * compared with the one after it, and the differences go into a callback that rewrites the scene's
 * text later.
 */
#include "host/cli/shader_utility.h"

#include <algorithm>
#include <map>

#include "host/panels/instance_panels.h"
#include "host/panels/value_text.h"
#include "host/scenefile/scene_file.h"

namespace umbrafold::host::cli {

namespace {

constexpr char kUtility[] = "Mav_Umbrafold:ShaderUtil";

// What a person would do at the utility's panel.
PanelScript answers(const ShaderUtilityChoices &c) {
  // A choice not made adds no action, which leaves that control as the panel starts it. "ok" has
  // to come last, after the values are set.
  std::vector<std::string> actions;
  if (c.selectedOnly)
    actions.push_back("set Target object=Selected");
  if (c.remove)
    actions.push_back("set Shader action=Remove");
  if (c.boost)
    actions.push_back("set Shadow boost=" + numberText(*c.boost));
  if (c.noLink)
    actions.push_back("set link to transparency=off");
  actions.push_back("ok");
  return parsePanelScript(actions);
}

using ShaderLists = std::map<std::string, std::vector<PluginInstance *>>;

ShaderLists shaderLists(CommandScene &loaded) {
  ShaderLists lists;
  for (const Surface &surface : loaded.scene().surfaces())
    lists[surface.name] = loaded.plugins().shadersOf(surface);
  return lists;
}

bool holds(const std::vector<PluginInstance *> &list,
           const PluginInstance *instance) {
  return std::find(list.begin(), list.end(), instance) != list.end();
}

} // namespace

ShaderUtilityRun runShaderUtility(CommandScene &loaded,
                                  const ShaderUtilityChoices &choices) {
  // Must be taken before the run, which changes these lists. Instances are compared by address.
  const ShaderLists before = shaderLists(loaded);
  LayoutCommands commands(loaded.host(), loaded.plugins(), loaded.module());
  runLayoutGeneric(loaded.host(), *loaded.module(), kUtility, commands,
                   answers(choices));
  ShaderUtilityRun run;
  run.log = commands.log();
  for (const LayoutCommands::Record &r : run.log)
    run.refused += r.accepted ? 0 : 1;

  // A text file gets the Shader blocks added and taken out in place.
  std::vector<AddedShader> added;
  std::vector<const PluginInstance *> removed;
  for (const auto &[surface, now] : shaderLists(loaded)) {
    auto was = before.find(surface);
    const std::vector<PluginInstance *> none;
    // A surface not seen before counts as having had no shaders. If old is A, B and now is B, C,
    // then C is added and A removed.
    const auto &old = was == before.end() ? none : was->second;
    for (PluginInstance *instance : now)
      if (!holds(old, instance))
        added.push_back({surface, instance});
    for (const PluginInstance *instance : old)
      if (!holds(now, instance))
        removed.push_back(instance);
  }
  // The two lists are captured by copy but loaded by reference, so the scene must outlive the
  // callback.
  run.text = [&loaded, added, removed](const std::filesystem::path &folder) {
    return rewriteShaderBlocks(loaded.fileBytes(), loaded.report(), added,
                               removed, folder);
  };
  return run;
}

} // namespace umbrafold::host::cli
