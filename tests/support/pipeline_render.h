// Any scene rendered by the reference host with the built module: the
// area-shadow shader on every surface, and the module's pixel filters in the
// order given. Settings reach the plug-in instances the way a scene file
// brings them: an instance of the module's own code (linked in) is given the
// settings, saved by its own save callback, and the bytes are loaded into
// the host's instance.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/io/block_state.h"
#include "host/loader/module_file.h"
#include "host/plugins/plugin_set.h"
#include "host/plugins/renderer.h"
#include "host/render/handles.h"
#include "module/handler_callbacks.h"
#include "module/host_services.h"
#include "module/render_memory.h"
#include "params/param_services.h"
#include "render/render_filter.h"
#include "shader/shader_instance.h"

namespace umbrafold::testing {

inline constexpr const char *kShaderServer = "Mav_Umbrafold:Shader";
inline constexpr const char *kRenderServer = "Mav_Umbrafold:Render";
inline constexpr const char *kNoiseReductionServer =
    "Mav_Umbrafold:NoiseReduction";

// One light's area-shadow entry in the Render filter.
struct AreaLight {
  LWItemID light = LWITEM_NULL;
  double size = 1.0;
  int level = 5;
  int transparentShadow = 0;
};

struct RenderFilterSettings {
  int rtype = 1; // "Animation"
  int shadowsOnly = 0;
  std::vector<AreaLight> lights;
};

struct ShaderSettings {
  double boost = 1.0;
  int linkToTransparency = 1;
  int raytraceSupport = 0;
};

class PipelineRender {
public:
  // build fills the empty scene; then every surface gets the shader and the
  // filters are appended in order.
  PipelineRender(const std::function<void(host::Scene &)> &build,
                 const std::vector<std::string> &filters = {kRenderServer})
      : module_(host::ModuleFile::open(UMBRAFOLD_DEFAULT_MODULE)) {
    host_.activate();
    build(host_.scene());
    for (host::Surface &s : host_.scene().surfaces())
      plugins_.addShader(module_, kShaderServer, s);
    for (const std::string &name : filters)
      plugins_.addPixelFilter(module_, name);
  }

  // Loads these settings into the first Render filter.
  void configure(const RenderFilterSettings &settings) {
    ModuleCode code(host_);
    RenderFilter stored;
    stored.rtype = settings.rtype;
    stored.sh_only = settings.shadowsOnly;
    for (const AreaLight &l : settings.lights) {
      LightSettings &e = findLightSettings(*stored.lights, l.light);
      e.areaShadow = 1;
      e.size = l.size;
      e.samplingLevel = l.level;
      e.transparentShadow = l.transparentShadow;
    }
    host::SaveState save(host::IoMode::Binary);
    renderFilterSave(&stored, save.api());
    load(filter(kRenderServer), save);
  }

  // Loads these settings into the surface's shader.
  void configure(const host::Surface &surface, const ShaderSettings &settings) {
    ModuleCode code(host_);
    const HandlerCallbacks &shader = shaderCallbacks();
    LWError error = nullptr;
    LWInstance made =
        shader.create(nullptr, host::surfaceHandle(surface), &error);
    ShaderInstance &stored = *static_cast<ShaderInstance *>(made);
    setShadowBoost(stored, settings.boost);
    stored.link_tr = settings.linkToTransparency;
    stored.trace_f = settings.raytraceSupport;
    host::SaveState save(host::IoMode::Binary);
    shader.save(made, save.api());
    shader.destroy(made);
    load(*plugins_.shadersOf(surface).at(0), save);
  }

  host::Frame render(int threads = 2) {
    host::Renderer renderer(host_, plugins_, host::RenderSettings{threads});
    return renderer.render(1);
  }
  void render(int first, int last, const host::Renderer::FrameSink &sink,
              int threads = 2) {
    host::Renderer renderer(host_, plugins_, host::RenderSettings{threads});
    renderer.render(first, last, sink);
  }
  // The frame as the host shades it, with no pixel filter.
  host::Frame renderUnfiltered(int threads = 2) {
    host::Renderer renderer(host_, std::vector<host::PixelFilter>{},
                            host::RenderSettings{threads});
    return renderer.render(1);
  }

  // The shared record that the shader and the filters filled.
  const StInfo *record() {
    return static_cast<const StInfo *>(host_.renderMemory().find(kStInfoChunk));
  }

  // The shadow boost of the surface's shader instance, as the host keeps
  // it: the module's parameter whose channel group lies under the surface's.
  host::VariantParam *shadowBoostOf(const host::Surface &surface) {
    const host::ChannelGroup *owner =
        host_.surfaceIndex().channelGroup(surface);
    for (host::VariantParam *p :
         host_.variantParams().find(kShaderServer, "shadow_boost"))
      if (p->group && p->group->parent == owner)
        return p;
    return nullptr;
  }

  host::Host &host() { return host_; }
  host::Scene &scene() { return host_.scene(); }
  host::Surface &surface(const char *name) { return *scene().surface(name); }

private:
  // The module's code linked into the test, pointed at this host for as
  // long as it is used, and let go of afterwards so that no pointer into
  // this host's tables outlives it.
  struct ModuleCode {
    explicit ModuleCode(host::Host &host) {
      acquireHostServices(host.globalFunction());
      resetParamServices();
    }
    ~ModuleCode() {
      acquireHostServices(nullptr);
      resetParamServices();
    }
  };

  host::PluginInstance &filter(const std::string &server) {
    for (const auto &f : plugins_.pixelFilters())
      if (f->serverName() == server)
        return *f;
    throw std::logic_error("no " + server + " filter in this render");
  }

  static void load(host::PluginInstance &instance,
                   const host::SaveState &save) {
    host::LoadState state(host::IoMode::Binary, save.bytes());
    instance.load(*state.api());
  }

  host::Host host_;
  std::shared_ptr<const host::ModuleFile> module_;
  host::PluginSet plugins_;
};

} // namespace umbrafold::testing
