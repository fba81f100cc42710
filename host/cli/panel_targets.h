// Finding the plug-in a command names, and writing a scene whose plug-ins
// changed.
#pragma once

#include <string>
#include <vector>

#include "host/cli/command_scene.h"

namespace umbrafold::host::cli {

// "Render", "NoiseReduction", "Render#2" (a pixel filter by the last part
// of its server name) or "surface.NAME" (that surface's first shader).
// Throws std::runtime_error naming what there is.
PluginInstance &panelTarget(PluginSet &plugins, Scene &scene,
                            const std::string &target);

// Writes the loaded scene to path (writeCommandScene): a text file with only
// the stored data of the changed plug-ins rewritten, a binary file anew.
void writeChangedScene(CommandScene &loaded, const std::string &path,
                       const std::vector<PluginInstance *> &changed);

} // namespace umbrafold::host::cli
