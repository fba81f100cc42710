// The plug-in instances of a scene: the shaders applied to each surface
// and the pixel filters in the order they run. The set owns the instances;
// a surface's shader list holds the handler and instance of each of its
// shaders while the set keeps them.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "host/plugins/plugin_instance.h"
#include "host/scene/surface.h"

namespace umbrafold::host {

class PluginSet {
public:
  PluginSet() = default;
  // Destroys the instances; surfaces are not touched (they may be gone).
  ~PluginSet() = default;
  PluginSet(const PluginSet &) = delete;
  PluginSet &operator=(const PluginSet &) = delete;

  // Creates an instance of a shader server for the surface (created with
  // the surface's LWSurfaceID) and applies it after the surface's shaders.
  // Throws PluginError when it cannot be made.
  PluginInstance &addShader(std::shared_ptr<const ModuleFile> module,
                            const std::string &server, Surface &surface,
                            GlobalFunc *global = globalFunction());
  // Removes the surface's first shader of that server and destroys it;
  // false when the surface has none from this set.
  bool removeShader(Surface &surface, std::string_view server);
  // The surface's shaders from this set, in the surface's order.
  std::vector<PluginInstance *> shadersOf(const Surface &surface) const;

  // Appends a pixel filter. Throws PluginError when it cannot be made.
  PluginInstance &addPixelFilter(std::shared_ptr<const ModuleFile> module,
                                 const std::string &server,
                                 GlobalFunc *global = globalFunction());
  // Removes and destroys the filter at index; false when there is none.
  bool removePixelFilter(size_t index);
  const std::vector<std::unique_ptr<PluginInstance>> &pixelFilters() const {
    return filters_;
  }
  // The filters as the renderer applies them, in order.
  std::vector<PixelFilter> filterChain() const;

  // Takes every shader off its surface and destroys every instance. The
  // surfaces must still exist.
  void clear();

private:
  struct AppliedShader {
    Surface *surface;
    std::unique_ptr<PluginInstance> instance;
  };
  std::vector<AppliedShader> shaders_;
  std::vector<std::unique_ptr<PluginInstance>> filters_;
};

} // namespace umbrafold::host
