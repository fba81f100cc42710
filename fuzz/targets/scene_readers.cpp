// The fuzz entries of the readers that need the module: whole scene files
// and the stored data of single plug-in instances.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/targets/fuzz_stage.h"
#include "fuzz/targets/fuzz_targets.h"
#include "host/io/block_state.h"
#include "host/plugins/renderer.h"
#include "host/raytrace/embree_errors.h"
#include "host/render/render_limits.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::fuzz {

using namespace umbrafold::host;

namespace {

// One in this many scenes that load is saved in both forms and loaded
// again, and one in this many rendered: the costly checks, each several
// times the load itself.
constexpr unsigned kRoundTripEvery = 8;
constexpr unsigned kRenderEvery = 16;

// The loaded scene as a frame of 8 x 6 pixels, one sample each and two
// shadow rays a side, on one thread: the shaders and filters run over
// whatever the scene holds. Refusals of the renderer are fine.
void renderTinyFrame(FuzzHost &loaded) {
  Scene &scene = loaded.host.scene();
  scene.frameWidth = 8;
  scene.frameHeight = 6;
  scene.antialiasing = 1;
  scene.recursionDepth = std::min(scene.recursionDepth, 2);
  try {
    SceneSettings settings(loaded.host, loaded.plugins);
    settings.setSamplingLevel(2);
    checkRenderLimits(scene, settings, "fuzz.scene");
    RenderSettings renderSettings;
    renderSettings.threads = 1;
    Renderer renderer(loaded.host, loaded.plugins, renderSettings);
    const Frame frame = renderer.render(scene.frameStart);
    (void)frame;
  } catch (const SettingError &) {
  } catch (const RenderLimitError &) {
  } catch (const RenderError &) {
  } catch (const RayTracerError &) {
  }
}

} // namespace

int sceneFile(const uint8_t *data, size_t size) {
  std::vector<std::vector<uint8_t>> saved;
  {
    FuzzHost first;
    try {
      first.load({data, data + size});
    } catch (const SceneFileError &) {
      return 0;
    }
    listSettings(first.host, first.plugins);
    if (sampled(data, size, kRoundTripEvery))
      for (IoMode mode : {IoMode::Text, IoMode::Binary})
        saved.push_back(savedScene(first, mode));
    if (sampled(data, size, kRenderEvery))
      renderTinyFrame(first);
  }
  for (std::vector<uint8_t> &bytes : saved)
    requireLoadsAgain(std::move(bytes));
  return 0;
}

int pluginData(const uint8_t *data, size_t size) {
  static StageHost stage;
  if (size == 0)
    return 0;
  stage.host.activate(); // other entries' hosts may have been active since
  const int server = data[0] % kServers;
  const IoMode mode = (data[0] & 0x80) ? IoMode::Binary : IoMode::Text;
  std::vector<uint8_t> stored;
  {
    PluginInstance &instance = addInstance(stage, server);
    LoadState in(mode, {data + 1, data + size});
    instance.load(*in.api());
    stored = saveOf(instance);
    listSettings(stage.host, stage.plugins);
    removeInstance(stage, server);
  }
  PluginInstance &again = addInstance(stage, server);
  LoadState in(IoMode::Binary, stored);
  again.load(*in.api());
  const bool same = saveOf(again) == stored;
  removeInstance(stage, server);
  if (!same)
    broken("stored data that an instance saved loads into another save");
  return 0;
}

} // namespace umbrafold::fuzz
