/*
 * Keeps one static record of the host's service tables and, apart from it, the current render
 * time. An activation calls acquireHostServices, which looks up each table by name and stores the
 * pointer, null where the lookup gives none; other code then reads them through hostServices. The
 * render time is atomic because a callback writes it while render threads may read it.
 */
#include "module/host_services.h"

#include <atomic>

namespace umbrafold {

namespace {
std::atomic<double> renderTime{0.0};
}

HostServices &hostServices() {
  static HostServices services;
  return services;
}

void acquireHostServices(GlobalFunc *global) {
  HostServices &s = hostServices();
  s.global = global;
  // With a null global every lookup gives null, so such a call also wipes the pointers left by an
  // earlier one.
  auto get = [global](const char *name) {
    return global ? global(name, GFUSE_TRANSIENT) : nullptr;
  };
  s.itemInfo = static_cast<LWItemInfo *>(get(LWITEMINFO_GLOBAL));
  s.lightInfo = static_cast<LWLightInfo *>(get(LWLIGHTINFO_GLOBAL));
  s.objectInfo = static_cast<LWObjectInfo *>(get(LWOBJECTINFO_GLOBAL));
  s.sceneInfo = static_cast<LWSceneInfo *>(get(LWSCENEINFO_GLOBAL));
  s.cameraInfo = static_cast<LWCameraInfo *>(get(LWCAMERAINFO_GLOBAL));
  s.renderMemory = static_cast<LWGlobalPool *>(get(LWGLOBALPOOL_RENDER_GLOBAL));
  s.imageList = static_cast<LWImageList *>(get(LWIMAGELIST_GLOBAL));
  s.surfaceFuncs = static_cast<LWSurfaceFuncs *>(get(LWSURFACEFUNCS_GLOBAL));
  s.objectFuncs = static_cast<LWObjectFuncs *>(get(LWOBJECTFUNCS_GLOBAL));
  s.backdropInfo = static_cast<LWBackdropInfo *>(get(LWBACKDROPINFO_GLOBAL));
  s.fogInfo = static_cast<LWFogInfo *>(get(LWFOGINFO_GLOBAL));
  s.interfaceInfo = static_cast<LWInterfaceInfo *>(get(LWINTERFACEINFO_GLOBAL));
  s.renderMemoryGeneration =
      static_cast<const UmbrafoldRenderMemoryGeneration *>(
          get(UMBRAFOLD_RENDERMEMORYGENERATION_GLOBAL));
  s.rayBatch =
      static_cast<const UmbrafoldRayBatch *>(get(UMBRAFOLD_RAYBATCH_GLOBAL));
  // A host of the first version hands out mayBlock alone: that table is
  // read no further than its end, into one of the module's own without
  // block questions.
  static UmbrafoldShadowPyramid spotsOnly{};
  s.shadowPyramid = static_cast<const UmbrafoldShadowPyramid *>(
      get(UMBRAFOLD_SHADOWPYRAMID2_GLOBAL));
  if (!s.shadowPyramid)
    if (const auto *first = static_cast<const UmbrafoldShadowPyramidV1 *>(
            get(UMBRAFOLD_SHADOWPYRAMID_GLOBAL))) {
      // The table is static because s.shadowPyramid keeps its address after this call; its second
      // member stays null, so users must test that one before calling it.
      spotsOnly = {first->mayBlock, nullptr};
      s.shadowPyramid = &spotsOnly;
    }
}

double currentRenderTime() {
  // Relaxed order keeps the value whole but orders no other memory around it.
  return renderTime.load(std::memory_order_relaxed);
}

void setCurrentRenderTime(double seconds) {
  renderTime.store(seconds, std::memory_order_relaxed);
}

} // namespace umbrafold
