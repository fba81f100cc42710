// Why a render would show no area shadows, or wrong ones, said before it
// starts: the causes the host can see in the scene and in the module's
// settings (among them a surface carrying the shader twice, and a stored
// value the command line would refuse), each naming the item and the key
// or block that fixes it. The module's own
// behaviour is not changed; this is the host telling what it will do.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "host/plugins/plugin_set.h"

namespace umbrafold::host {

struct ShadowWarning {
  // The setting key the warning is about ("light.Key.area_shadow"); empty
  // when it concerns the scene as a whole.
  std::string key;
  // A few words for a listing of settings ("own shadows on: ignored").
  std::string mark;
  // The whole warning, naming what fixes it.
  std::string message;
};

struct ShadowCheckOptions {
  // The render draws the shadows alone (--shadows-only).
  bool shadowsOnly = false;
  // How a scene file is named in the advice ("SCENE" when unknown).
  std::string sceneName = "SCENE";
};

// The key of a light's area-shadow switch ("light.Key.area_shadow").
std::string areaShadowKey(const Scene &scene, const Light &light);

// The warnings for a scene whose plug-ins are made, one per cause, in a
// fixed order. host is active and holds the scene.
std::vector<ShadowWarning>
areaShadowWarnings(Host &host, PluginSet &plugins,
                   const ShadowCheckOptions &options);

} // namespace umbrafold::host
