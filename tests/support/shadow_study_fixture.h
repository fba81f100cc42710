// The shadow study rendered by the reference host with the built module: the
// area-shadow shader on every surface and the Render filter with the light's
// area-shadow settings, as its own save callback writes them; optionally the
// NoiseReduction filter after it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/demo/shadow_study.h"
#include "host/host.h"
#include "host/io/block_state.h"
#include "host/loader/module_file.h"
#include "host/plugins/plugin_set.h"
#include "host/plugins/renderer.h"
#include "module/host_services.h"
#include "module/render_memory.h"
#include "render/render_filter.h"

namespace umbrafold::testing {

struct StudySettings {
  double size = 1.0;
  int level = 6;
  int rtype = 1; // "Animation"
  int shadowsOnly = 0;
  bool areaShadow = true;
  int transparentShadow = 0;
  host::StudyPlacement placement;
};

class StudyRender {
public:
  explicit StudyRender(int width = 160, int height = 120,
                       StudySettings settings = {})
      : module_(host::ModuleFile::open(UMBRAFOLD_DEFAULT_MODULE)) {
    host_.activate();
    study_ = host::buildShadowStudy(host_.scene(), width, height,
                                    settings.placement);
    for (host::Surface &s : host_.scene().surfaces())
      plugins_.addShader(module_, "Mav_Umbrafold:Shader", s);
    filter_ = &plugins_.addPixelFilter(module_, "Mav_Umbrafold:Render");
    configure(settings);
  }

  // Hands the filter the stored settings that an instance with these
  // settings saves.
  void configure(const StudySettings &settings) {
    acquireHostServices(host_.globalFunction());
    RenderFilter stored;
    stored.rtype = settings.rtype;
    stored.sh_only = settings.shadowsOnly;
    LightSettings &e = findLightSettings(*stored.lights, study_.light);
    e.areaShadow = settings.areaShadow;
    e.size = settings.size * settings.placement.scale;
    e.transparentShadow = settings.transparentShadow;
    e.samplingLevel = settings.level;
    host::SaveState save(host::IoMode::Binary);
    renderFilterSave(&stored, save.api());
    host::LoadState load(host::IoMode::Binary, save.bytes());
    filter_->load(*load.api());
  }

  // Appends the NoiseReduction filter, with its default settings, after the
  // filters added so far; render() runs it from then on.
  host::PluginInstance &addNoiseReduction() {
    return plugins_.addPixelFilter(module_, "Mav_Umbrafold:NoiseReduction");
  }

  host::Frame render(int threads = 2) {
    host::Renderer renderer(host_, plugins_, host::RenderSettings{threads});
    return renderer.render(1);
  }
  // The same frame through these filters only, in this order.
  host::Frame render(std::vector<host::PixelFilter> filters, int threads = 2) {
    host::Renderer renderer(host_, std::move(filters),
                            host::RenderSettings{threads});
    return renderer.render(1);
  }

  // The shared record that the shader and the filter filled.
  const StInfo *record() {
    return static_cast<const StInfo *>(host_.renderMemory().find(kStInfoChunk));
  }

  host::Host &host() { return host_; }
  const host::ShadowStudy &study() const { return study_; }
  host::PluginInstance &filter() { return *filter_; }
  host::PluginSet &plugins() { return plugins_; }

private:
  host::Host host_;
  std::shared_ptr<const host::ModuleFile> module_;
  host::PluginSet plugins_;
  host::ShadowStudy study_;
  host::PluginInstance *filter_ = nullptr;
};

} // namespace umbrafold::testing
