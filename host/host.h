// The reference host: a scene, the render memory pool and the services that
// modules reach through the global function.
//
// One host is active at a time: activate() makes it the one that
// globalFunction() and every service table answer for, replacing the host
// active before. Destroying the active host deactivates it. In tests a host
// is a plain object:  Host host; host.activate();
#pragma once

#include <memory>
#include <string_view>

#include "host/images/image_list.h"
#include "host/memory/render_memory_pool.h"
#include "host/params/envelopes.h"
#include "host/params/variant_params.h"
#include "host/scene/scene.h"
#include "host/services/registry.h"
#include "host/services/surface_index.h"
#include "hostapi/module.h"
#include "hostapi/types.h"

namespace umbrafold::host {

struct ServiceTables;

class Host {
public:
  Host();
  ~Host();
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;

  void activate();
  // Deactivates this host if it is the active one.
  void deactivate();
  bool isActive() const { return active() == this; }
  // The active host, or null.
  static Host *active();

  Scene &scene() { return scene_; }
  const Scene &scene() const { return scene_; }
  RenderMemoryPool &renderMemory() { return renderMemory_; }
  ImageList &images() { return images_; }
  const ImageList &images() const { return images_; }
  ServiceRegistry &services() { return services_; }
  // Envelopes and channel groups, variant parameters and their textures, and
  // the surface lists and groups of "Surface Functions 2".
  Envelopes &envelopes() { return envelopes_; }
  VariantParams &variantParams() { return variantParams_; }
  Textures &textures() { return textures_; }
  SurfaceIndex &surfaceIndex() { return surfaceIndex_; }

  // The global function of this host (valid while it is active).
  GlobalFunc *globalFunction() const;
  // What the global function answers for name; null when the service is
  // unknown or disabled. Brings the scene tables up to date first.
  void *lookupService(std::string_view name);
  // Copies frame size, recursion depth, fog type and the like from the scene
  // into the scene and fog tables. Call after changing the scene, before a
  // render: modules keep the tables they looked up and read their fields.
  void syncSceneInfo();

  // The image of that name in images(), for light projection images; null
  // for none.
  LWImageID findImage(std::string_view name) const;

private:
  void offerServices();

  Scene scene_;
  RenderMemoryPool renderMemory_;
  ImageList images_;
  Envelopes envelopes_;
  Textures textures_{envelopes_, images_};
  VariantParams variantParams_{envelopes_, textures_};
  SurfaceIndex surfaceIndex_{envelopes_};
  ServiceRegistry services_;
  ServiceTables *tables_; // shared by every host of the process
};

} // namespace umbrafold::host
