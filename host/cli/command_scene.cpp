#include "host/cli/command_scene.h"

#include <cstdio>

#include "host/cli/scene_source.h"

namespace umbrafold::host::cli {

CommandScene::CommandScene(const std::optional<std::string> &path,
                           const std::string &modulePath) {
  host_.activate();
  module_ = ModuleFile::open(modulePath);
  SceneLoadOptions options{module_, &host_.images(), nullptr};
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

} // namespace umbrafold::host::cli
