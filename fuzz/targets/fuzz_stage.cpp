/*
 * Sets up the in-memory hosts that the fuzz entries act on. A FuzzHost activates its host and
 * serves images through memoryOnly(), and its load() reads models through the same kind of lookup.
 * StageHost loads a small fixed scene on top, to which addInstance() and removeInstance() attach
 * and detach plug-ins. savedScene() and requireLoadsAgain() make a round trip, from a scene to
 * bytes and into a second host.
 */
#include "fuzz/targets/fuzz_stage.h"

#include <atomic>
#include <optional>
#include <span>
#include <string>

#include "fuzz/targets/fuzz_targets.h"
#include "host/cli/builtin_scene.h"
#include "host/gltf/gltf_model_importer.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::fuzz {

using namespace umbrafold::host;
namespace fs = std::filesystem;

namespace {

const char kSceneName[] = "fuzz.scene";
// Indexed by server number: 0 is the shader, which goes on a surface, and the others are pixel
// filters.
const char *const kServerNames[kServers] = {"Mav_Umbrafold:Shader",
                                            "Mav_Umbrafold:Render",
                                            "Mav_Umbrafold:NoiseReduction"};

// Built-in files under the scene folder; nothing else, not even the disk.
FileBytesLookup memoryOnly() {
  return [inFolder = cli::builtinFilesUnder(sceneFolder())](
             const fs::path &file) -> std::optional<std::span<const uint8_t>> {
    if (auto held = inFolder(file))
      return held;
    // An empty span rather than nullopt: the file counts as found but without content, which keeps
    // the lookup from going on to the disk.
    return std::span<const uint8_t>{};
  };
}

std::atomic<bool> everyInput{false};

} // namespace

std::shared_ptr<const ModuleFile> module() {
  // Opened on the first call and shared by every later one.
  static const std::shared_ptr<const ModuleFile> loaded =
      ModuleFile::open(UMBRAFOLD_DEFAULT_MODULE);
  return loaded;
}

fs::path sceneFolder() { return "/umbrafold-fuzz/scenes"; }

FuzzHost::FuzzHost() {
  host.activate();
  host.images().serveFromMemory(memoryOnly());
}

SceneLoadReport FuzzHost::load(std::vector<uint8_t> bytes) {
  // Lives until load() returns, so the importers are in place for the whole read of the scene.
  ScopedGltfImporters importers(memoryOnly());
  return loadSceneBytes(std::move(bytes), kSceneName, sceneFolder(),
                        host.scene(), plugins,
                        {module(), &host.images(), nullptr});
}

std::vector<uint8_t> savedScene(FuzzHost &loaded, IoMode mode) {
  return sceneFileBytes(mode, loaded.host.scene(), loaded.plugins,
                        &loaded.host.images(), sceneFolder());
}

void requireLoadsAgain(std::vector<uint8_t> saved) {
  FuzzHost again;
  try {
    again.load(std::move(saved));
  } catch (const SceneFileError &e) {
    broken(std::string("a scene the host saved does not load: ") + e.what());
  }
}

StageHost::StageHost() {
  static const char kStage[] = R"({ Scene { Version 1 }
    { Surface "Ground" } { Light "Key" { Type 1 } } { Light "Fill" }
    { Object "Ground" { Plane 4 4 "Ground" } } })";
  // The size less one leaves out the literal's terminating zero, which is not scene text.
  load({kStage, kStage + sizeof kStage - 1});
}

PluginInstance &addInstance(StageHost &stage, int server) {
  if (server == 0)
    return stage.plugins.addShader(module(), kServerNames[0],
                                   *stage.host.scene().surface("Ground"));
  return stage.plugins.addPixelFilter(module(), kServerNames[server]);
}

// For a filter this takes the last of the chain, whatever its server, so it must follow the
// addInstance() it undoes. The chain must not be empty, or the index would wrap around.
void removeInstance(StageHost &stage, int server) {
  if (server == 0)
    stage.plugins.removeShader(*stage.host.scene().surface("Ground"),
                               kServerNames[0]);
  else
    stage.plugins.removePixelFilter(stage.plugins.pixelFilters().size() - 1);
}

std::vector<uint8_t> saveOf(PluginInstance &instance) {
  SaveState out(IoMode::Binary);
  instance.save(*out.api());
  if (out.depth() != 0)
    broken("a save left a block open");
  return out.bytes();
}

void listSettings(Host &host, PluginSet &plugins) {
  try {
    (void)SceneSettings(host, plugins).list();
  } catch (const SettingError &) {
  }
}

// The hash depends on the bytes alone, so the choice repeats from run to run. With every at 8, an
// empty input keeps the starting hash, whose remainder is 5, and is not sampled; with every at 1
// each input is. Zero is not allowed, as it is the divisor.
bool sampled(const uint8_t *data, size_t size, unsigned every) {
  if (everyInput.load(std::memory_order_relaxed))
    return true;
  uint64_t hash = 14695981039346656037ull; // FNV-1a
  for (size_t i = 0; i < size; ++i)
    hash = (hash ^ data[i]) * 1099511628211ull;
  return hash % every == 0;
}

void sampleEveryInput(bool all) { everyInput.store(all); }

} // namespace umbrafold::fuzz
