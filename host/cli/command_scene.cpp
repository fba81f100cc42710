#include "host/cli/command_scene.h"

#include <cstdio>
#include <stdexcept>

#include "host/cli/module_path.h"
#include "host/cli/scene_source.h"
#include "host/diagnostics/shadow_warnings.h"
#include "hostapi/handler.h"
#include "hostapi/ray_batch.h"

namespace umbrafold::host::cli {

CommandScene::CommandScene(const std::optional<std::string> &path,
                           const std::string &modulePath) {
  host_.activate();
  module_ = ModuleFile::open(modulePath);
  SceneLoadOptions options{module_, &host_.images(), nullptr};
  if (path) {
    std::string file = *path;
    if (const auto installed = installedSceneFile(file)) {
      std::fprintf(stderr, "umbrafold: reading the installed %s\n",
                   installed->c_str());
      file = *installed;
    }
    bytes_ = readSceneFile(file);
    report_ = loadCommandLineSceneFile(file, bytes_, host_.scene(), plugins_,
                                       options);
  } else {
    report_ =
        loadCommandLineScene(std::nullopt, host_.scene(), plugins_, options);
  }
  for (const std::string &w : report_.warnings)
    std::fprintf(stderr, "umbrafold: warning: %s\n", w.c_str());
}

void CommandScene::offerRayBatches(bool offer) {
  if (offer)
    host_.services().enable(UMBRAFOLD_RAYBATCH_GLOBAL);
  else
    host_.services().disable(UMBRAFOLD_RAYBATCH_GLOBAL);
  for (const ServerInfo &server : module_->servers()) {
    if (server.className != LWPIXELFILTER_HCLASS)
      continue;
    LWPixelFilterHandler scratch{};
    if (module_->activate(server.className, server.name, LWPIXELFILTER_VERSION,
                          host_.globalFunction(), &scratch) != AFUNC_OK)
      throw std::runtime_error("cannot activate " + server.name + " of " +
                               module_->path() + " again");
    return;
  }
}

std::filesystem::path movedFolder(const std::string &scene,
                                  const std::string &output) {
  namespace fs = std::filesystem;
  const fs::path outFolder = fs::absolute(output).parent_path();
  const fs::path source =
      fs::absolute(installedSceneFile(scene).value_or(scene));
  return outFolder == source.parent_path() ? fs::path() : outFolder;
}

void printShadowWarnings(CommandScene &loaded,
                         const std::optional<std::string> &sceneFile,
                         bool shadowsOnly) {
  ShadowCheckOptions options;
  options.shadowsOnly = shadowsOnly;
  if (sceneFile)
    options.sceneName = *sceneFile;
  for (const ShadowWarning &w :
       areaShadowWarnings(loaded.host(), loaded.plugins(), options))
    std::fprintf(stderr, "umbrafold: warning: %s\n", w.message.c_str());
}

} // namespace umbrafold::host::cli
