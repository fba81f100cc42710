// One instance of a module's shader or pixel filter: the server activated
// into handler tables of its own, and the instance its create callback made.
// The instance is destroyed with this object; the module stays loaded while
// any of its instances lives.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "host/loader/module_file.h"
#include "host/render/pixel_filter_pass.h"
#include "host/scene/surface.h"
#include "host/services/global_function.h"
#include "hostapi/handler.h"

namespace umbrafold::host {

// Thrown when an instance cannot be made; the message names the server and
// the reason.
class PluginError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

enum class PluginKind { Shader, PixelFilter };

class PluginInstance {
public:
  // Activates the server (class "ShaderHandler" or "PixelFilterHandler",
  // version 4) and creates an instance. context goes to create: a shader's
  // LWSurfaceID, null for a pixel filter.
  static std::unique_ptr<PluginInstance>
  create(std::shared_ptr<const ModuleFile> module, PluginKind kind,
         const std::string &serverName, void *context,
         GlobalFunc *global = globalFunction());
  ~PluginInstance();
  PluginInstance(const PluginInstance &) = delete;
  PluginInstance &operator=(const PluginInstance &) = delete;

  PluginKind kind() const { return kind_; }
  const std::shared_ptr<const ModuleFile> &module() const { return module_; }
  const std::string &serverName() const { return serverName_; }
  LWInstance instance() const { return instance_; }
  // What a surface or the filter chain holds of this instance.
  SurfaceShader surfaceShader() const { return {&tables_.shader, instance_}; }
  PixelFilter pixelFilter() const { return {&tables_.filter, instance_}; }

  // The instance callbacks, passed through; callbacks the module left
  // unset answer nothing (null).
  LWError copyFrom(const PluginInstance &from); // same server only
  LWError load(const LWLoadState &state);
  LWError save(const LWSaveState &state);
  const char *description();
  const LWItemID *useItems();
  void changeID(const LWItemID *ids);
  unsigned int flags();
  LWError init(int mode);
  void cleanup();
  LWError newTime(LWFrame frame, LWTime time);

private:
  PluginInstance(std::shared_ptr<const ModuleFile> module, PluginKind kind,
                 std::string serverName);

  // The module fills these at activation; both handlers share the
  // instance, item and render tables.
  struct Tables {
    LWInstanceFuncs inst{};
    LWItemFuncs item{};
    LWRenderFuncs rend{};
    LWShaderHandler shader{};
    LWPixelFilterHandler filter{};
  };

  std::shared_ptr<const ModuleFile> module_;
  PluginKind kind_;
  std::string serverName_;
  Tables tables_;
  LWInstance instance_ = nullptr;
};

} // namespace umbrafold::host
