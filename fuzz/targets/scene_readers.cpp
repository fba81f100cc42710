// The fuzz entries of the readers that need the module: whole scene files
// and the stored data of single plug-in instances.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/targets/fuzz_targets.h"
#include "host/cli/builtin_scene.h"
#include "host/gltf/gltf_model_importer.h"
#include "host/host.h"
#include "host/scenefile/scene_file.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::fuzz {

using namespace umbrafold::host;
namespace fs = std::filesystem;

namespace {

const char kSceneName[] = "fuzz.scene";

std::shared_ptr<const ModuleFile> module() {
  static const std::shared_ptr<const ModuleFile> loaded =
      ModuleFile::open(UMBRAFOLD_DEFAULT_MODULE);
  return loaded;
}

// The folder scene files are taken to lie in: the built-in scenes' folder,
// whose models are served from memory, so that inputs reach the glTF
// importer without touching the disk.
fs::path sceneFolder() { return "/umbrafold-fuzz/scenes"; }

ModelBytesLookup builtinModels() {
  return [](const fs::path &file) -> std::optional<std::span<const uint8_t>> {
    const fs::path relative =
        file.lexically_normal().lexically_relative(sceneFolder());
    if (relative.empty() || *relative.begin() == "..")
      return std::nullopt;
    return cli::builtinFile(relative.generic_string());
  };
}

// A scene loaded into a host of its own.
struct LoadedScene {
  Host host;
  PluginSet plugins; // destroyed before the host its instances use

  LoadedScene() { host.activate(); }
  SceneLoadReport load(std::vector<uint8_t> bytes) {
    ScopedGltfImporters importers(builtinModels());
    return loadSceneBytes(std::move(bytes), kSceneName, sceneFolder(),
                          host.scene(), plugins,
                          {module(), &host.images(), nullptr});
  }
};

// The module's settings as the command line lists them: the host's own
// readers of what the instances store.
void listSettings(Host &host, PluginSet &plugins) {
  try {
    (void)SceneSettings(host, plugins).list();
  } catch (const SettingError &) {
  }
}

} // namespace

int sceneFile(const uint8_t *data, size_t size) {
  std::vector<std::vector<uint8_t>> saved;
  {
    LoadedScene first;
    try {
      first.load({data, data + size});
    } catch (const SceneFileError &) {
      return 0;
    }
    listSettings(first.host, first.plugins);
    for (IoMode mode : {IoMode::Text, IoMode::Binary})
      saved.push_back(sceneFileBytes(mode, first.host.scene(), first.plugins,
                                     &first.host.images(), sceneFolder()));
  }
  for (std::vector<uint8_t> &bytes : saved) {
    LoadedScene again;
    try {
      again.load(std::move(bytes));
    } catch (const SceneFileError &e) {
      broken(std::string("a scene the host saved does not load: ") + e.what());
    }
  }
  return 0;
}

namespace {

const char *const kServers[] = {"Mav_Umbrafold:Shader", "Mav_Umbrafold:Render",
                                "Mav_Umbrafold:NoiseReduction"};

// A scene with a surface for shaders and lights for the Render filter's
// list, made once: instances come and go on it.
struct PluginStage {
  Host host;
  PluginSet plugins;

  PluginStage() {
    host.activate();
    static const char kStage[] = R"({ Scene { Version 1 }
      { Surface "Ground" } { Light "Key" { Type 1 } } { Light "Fill" }
      { Object "Ground" { Plane 4 4 "Ground" } } })";
    loadSceneBytes({kStage, kStage + sizeof kStage - 1}, "stage.scene", {},
                   host.scene(), plugins, {module(), nullptr, nullptr});
  }
  PluginInstance &add(int server) {
    if (server == 0)
      return plugins.addShader(module(), kServers[0],
                               *host.scene().surface("Ground"));
    return plugins.addPixelFilter(module(), kServers[server]);
  }
  void remove(int server) {
    if (server == 0)
      plugins.removeShader(*host.scene().surface("Ground"), kServers[0]);
    else
      plugins.removePixelFilter(0);
  }
};

std::vector<uint8_t> saveOf(PluginInstance &instance) {
  SaveState out(IoMode::Binary);
  instance.save(*out.api());
  if (out.depth() != 0)
    broken("a save left a block open");
  return out.bytes();
}

} // namespace

int pluginData(const uint8_t *data, size_t size) {
  static PluginStage stage;
  if (size == 0)
    return 0;
  const int server = data[0] % 3;
  const IoMode mode = (data[0] & 0x80) ? IoMode::Binary : IoMode::Text;
  std::vector<uint8_t> stored;
  {
    PluginInstance &instance = stage.add(server);
    LoadState in(mode, {data + 1, data + size});
    instance.load(*in.api());
    stored = saveOf(instance);
    listSettings(stage.host, stage.plugins);
    stage.remove(server);
  }
  PluginInstance &again = stage.add(server);
  LoadState in(IoMode::Binary, stored);
  again.load(*in.api());
  const bool same = saveOf(again) == stored;
  stage.remove(server);
  if (!same)
    broken("stored data that an instance saved loads into another save");
  return 0;
}

} // namespace umbrafold::fuzz
