#include "host/host.h"

#include <atomic>

#include "host/panels/panel_host.h"
#include "host/render/ray_batch.h"
#include "host/render/shadow_pyramid_service.h"
#include "host/services/global_function.h"
#include "host/services/service_tables.h"

namespace umbrafold::host {

namespace {
// The host that the global function and the service tables answer for.
std::atomic<Host *> activeHost{nullptr};

// The service tables, one set for the process. Every function in them
// answers for the active host, so a module that keeps a table past the
// host it got it from reaches no freed memory: with no host active, the
// tables answer nothing.
ServiceTables &processTables() {
  static ServiceTables tables = makeServiceTables();
  return tables;
}
} // namespace

Host::Host() : tables_(&processTables()) {
  offerServices();
  if (!active())
    syncSceneInfo();
}

Host::~Host() {
  deactivate();
  releasePanels(*this);
}

void Host::offerServices() {
  ServiceTables &t = *tables_;
  services_.offer(LWITEMINFO_GLOBAL, &t.itemInfo);
  services_.offer(LWSCENEINFO_GLOBAL, &t.sceneInfo);
  services_.offer(LWCAMERAINFO_GLOBAL, &t.cameraInfo);
  services_.offer(LWLIGHTINFO_GLOBAL, &t.lightInfo);
  services_.offer(LWOBJECTINFO_GLOBAL, &t.objectInfo);
  services_.offer(LWFOGINFO_GLOBAL, &t.fogInfo);
  services_.offer(LWGLOBALPOOL_RENDER_GLOBAL, &t.renderMemory);
  services_.offer(UMBRAFOLD_RENDERMEMORYGENERATION_GLOBAL,
                  &renderMemoryGenerationService());
  services_.offer(LWIMAGELIST_GLOBAL, &t.imageList);
  services_.offer(LWSURFACEFUNCS_GLOBAL, &t.surfaceFuncs);
  services_.offer(LWOBJECTFUNCS_GLOBAL, &t.objectFuncs);
  services_.offer(LWENVELOPEFUNCS_GLOBAL, &t.envelopeFuncs);
  services_.offer(LWCHANNELINFO_GLOBAL, &t.channelInfo);
  services_.offer(LWVPARMFUNCS_GLOBAL, &t.vparmFuncs);
  services_.offer(LWTEXTUREFUNCS_GLOBAL, &t.textureFuncs);
  services_.offer(LWBACKDROPINFO_GLOBAL, &t.backdropInfo);
  services_.offer(UMBRAFOLD_RAYBATCH_GLOBAL, &rayBatchService());
  services_.offer(UMBRAFOLD_SHADOWPYRAMID_GLOBAL, &shadowPyramidService());
  services_.offer(UMBRAFOLD_SHADOWPYRAMID2_GLOBAL, &shadowPyramidService());
  panelsOf(*this).offerServices(services_);
}

void Host::activate() {
  activeHost.store(this);
  syncSceneInfo();
}

void Host::deactivate() {
  Host *self = this;
  activeHost.compare_exchange_strong(self, nullptr);
}

Host *Host::active() { return activeHost.load(std::memory_order_acquire); }

GlobalFunc *Host::globalFunction() const {
  return umbrafold::host::globalFunction();
}

void *Host::lookupService(std::string_view name) {
  syncSceneInfo();
  return services_.lookup(name);
}

void Host::syncSceneInfo() {
  // The tables' data fields describe the active host's scene.
  if (active() == this || !active())
    syncSceneTables(*tables_, scene_);
}

LWImageID Host::findImage(std::string_view name) const {
  return images_.find(name);
}

} // namespace umbrafold::host
