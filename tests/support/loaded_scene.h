// A scene file loaded with the built module into a host of its own, which
// is the active host while the object lives.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "host/plugins/plugin_set.h"
#include "host/plugins/renderer.h"
#include "host/scenefile/scene_file.h"

namespace umbrafold::testing {

struct LoadedScene {
  host::Host host;
  host::PluginSet plugins;
  host::SceneLoadReport report;

  explicit LoadedScene(std::vector<uint8_t> bytes,
                       const std::string &name = "study.scene") {
    host.activate();
    host::SceneLoadOptions options;
    options.module = host::ModuleFile::open(UMBRAFOLD_DEFAULT_MODULE);
    options.images = &host.images();
    report = host::loadSceneBytes(std::move(bytes), name, {}, host.scene(),
                                  plugins, options);
  }
  host::Frame render(int threads = 2) {
    host::RenderSettings settings;
    settings.threads = threads;
    return host::Renderer(host, plugins, settings).render(1);
  }
};

} // namespace umbrafold::testing
