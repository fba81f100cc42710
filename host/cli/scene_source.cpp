/*
 * Loads the command line's scene through loadSceneBytes(), from a file's bytes or from the scene
 * built into the tool. Either way a ScopedGltfImporters lives for the length of the load, and a
 * folder is passed along with the bytes. A path is read first and handed to
 * loadCommandLineSceneFile(), which callers with the bytes already in hand can use directly.
 */
#include "host/cli/scene_source.h"

#include "host/cli/builtin_scene.h"
#include "host/gltf/gltf_model_importer.h"

namespace umbrafold::host::cli {

namespace {

constexpr char kBuiltinSceneName[] = "built-in demo scene";

} // namespace

std::filesystem::path builtinSceneFolder() {
  return std::filesystem::current_path() / "scenes";
}

SceneLoadReport loadCommandLineScene(const std::optional<std::string> &path,
                                     Scene &scene, PluginSet &plugins,
                                     const SceneLoadOptions &options) {
  if (path)
    return loadCommandLineSceneFile(*path, readSceneFile(*path), scene, plugins,
                                    options);
  const std::filesystem::path folder = builtinSceneFolder();
  ScopedGltfImporters importers(builtinFilesUnder(folder));
  return loadSceneBytes(builtinDemoScene(), kBuiltinSceneName, folder, scene,
                        plugins, options);
}

SceneLoadReport loadCommandLineSceneFile(const std::string &path,
                                         std::vector<uint8_t> bytes,
                                         Scene &scene, PluginSet &plugins,
                                         const SceneLoadOptions &options) {
  ScopedGltfImporters importers;
  const auto folder = std::filesystem::absolute(path).parent_path();
  SceneLoadReport report =
      loadSceneBytes(std::move(bytes), path, folder, scene, plugins, options);
  // Reached only when the load did not throw.
  scene.fileName = path;
  return report;
}

} // namespace umbrafold::host::cli
