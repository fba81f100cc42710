// The two passes of loading a scene file, each over the content of the
// Scene block: the first builds the scene model (settings, images, surfaces,
// items, then the links between items by name); the second makes the
// plug-in instances and hands each its stored data, once every item they
// may refer to exists.
#pragma once

#include <filesystem>

#include "host/plugins/plugin_set.h"
#include "host/scene/scene.h"
#include "host/scenefile/block_reader.h"
#include "host/scenefile/scene_file.h"

namespace umbrafold::host {

// Reads the scene model from the entered Scene block, whose start is
// sceneStart; returns the file's version. Relative paths are taken from
// folder. In text form, idInsertions receives the ID blocks that items
// without one lack (item_ids.h).
int readSceneModel(BlockReader &r, FilePosition sceneStart, Scene &scene,
                   const SceneLoadOptions &options,
                   const std::filesystem::path &folder,
                   std::vector<TextInsertion> &idInsertions,
                   std::vector<PathReference> &paths);

// Makes the shaders of the surfaces and the pixel filters of the entered
// Scene block, each loaded from its Data block and given the textures its
// Texture blocks describe (images relative to folder); in text form,
// notes in report where each instance's block, each Surface block and the
// Scene block lie.
void readScenePlugins(BlockReader &r, Scene &scene, PluginSet &plugins,
                      const SceneLoadOptions &options,
                      const std::filesystem::path &folder,
                      SceneLoadReport &report);

} // namespace umbrafold::host
