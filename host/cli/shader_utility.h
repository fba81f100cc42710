// The module's shader utility run on a loaded scene, its panel answered as
// a person would answer it: by `umbrafold shader-util` and by the editor's
// menu, on the objects the host's selection holds.
#pragma once

#include <optional>
#include <vector>

#include "host/cli/command_scene.h"
#include "host/plugins/layout_commands.h"

namespace umbrafold::host::cli {

// What is asked at the utility's panel.
struct ShaderUtilityChoices {
  bool selectedOnly = false;   // the selected objects, else all of them
  bool remove = false;         // take the shader off, else apply it
  std::optional<double> boost; // the new shaders' shadow boost, percent
  bool noLink = false;         // new shaders not linked to transparency
};

struct ShaderUtilityRun {
  std::vector<LayoutCommands::Record> log; // the Layout commands issued
  int refused = 0;                         // how many of them were refused
  // The scene's text file with the Shader blocks added and taken out in
  // place, its paths made to name the same files from the folder given.
  SceneTextEdit text;
};

// Runs the utility on the scene (with the selection the host holds). The
// scene's plug-ins gain or lose the shaders even when commands were
// refused; the caller decides what to write.
ShaderUtilityRun runShaderUtility(CommandScene &loaded,
                                  const ShaderUtilityChoices &choices);

} // namespace umbrafold::host::cli
