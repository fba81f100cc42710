// Where the command line's scene comes from: a scene file, or the built-in
// demo scene with its models compiled into the tool.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/scenefile/scene_file.h"

namespace umbrafold::host::cli {

// The folder the built-in demo scene stands for: scenes/ under the working
// folder, as if it were scenes/demo.scene there.
std::filesystem::path builtinSceneFolder();

// Loads the scene file at path, or the built-in demo scene when there is
// none, with the glTF model importer installed for the load (the one
// installed before is put back afterwards). The built-in scene's relative
// Model paths are taken from the built-in files first, then from disk.
// Throws SceneFileError as loadScene does.
SceneLoadReport loadCommandLineScene(const std::optional<std::string> &path,
                                     Scene &scene, PluginSet &plugins,
                                     const SceneLoadOptions &options);

// Loads the content read from the scene file at path, with the glTF model
// importer installed for the load.
SceneLoadReport loadCommandLineSceneFile(const std::string &path,
                                         std::vector<uint8_t> bytes,
                                         Scene &scene, PluginSet &plugins,
                                         const SceneLoadOptions &options);

} // namespace umbrafold::host::cli
