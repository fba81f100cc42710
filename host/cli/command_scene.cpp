#include "host/cli/command_scene.h"

#include <cstdio>

#include "host/cli/scene_source.h"
#include "host/diagnostics/shadow_warnings.h"

namespace umbrafold::host::cli {

CommandScene::CommandScene(const std::optional<std::string> &path,
                           const std::string &modulePath) {
  host_.activate();
  SceneLoadOptions options{ModuleFile::open(modulePath), &host_.images(),
                           nullptr};
  if (path) {
    bytes_ = readSceneFile(*path);
    report_ = loadCommandLineSceneFile(*path, bytes_, host_.scene(), plugins_,
                                       options);
  } else {
    report_ =
        loadCommandLineScene(std::nullopt, host_.scene(), plugins_, options);
  }
  for (const std::string &w : report_.warnings)
    std::fprintf(stderr, "umbrafold: warning: %s\n", w.c_str());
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
