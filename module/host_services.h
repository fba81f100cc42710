// The module-wide host state: the host's lookup function, the service tables
// acquired from it, and the current render time.
#pragma once

#include "hostapi/module.h"
#include "hostapi/panels.h"
#include "hostapi/ray_batch.h"
#include "hostapi/render_memory_generation.h"
#include "hostapi/services.h"
#include "hostapi/shadow_pyramid.h"

namespace umbrafold {

struct HostServices {
  GlobalFunc *global = nullptr;
  // Acquired by every handler activation, in this order.
  LWItemInfo *itemInfo = nullptr;
  LWLightInfo *lightInfo = nullptr;
  LWObjectInfo *objectInfo = nullptr;
  LWSceneInfo *sceneInfo = nullptr;
  LWCameraInfo *cameraInfo = nullptr;
  LWGlobalPool *renderMemory = nullptr;
  // Optional: when the pool's chunks may have changed, null when the host
  // does not say (its chunks are then asked for by name every time).
  const UmbrafoldRenderMemoryGeneration *renderMemoryGeneration = nullptr;
  LWImageList *imageList = nullptr;
  LWSurfaceFuncs *surfaceFuncs = nullptr;
  LWObjectFuncs *objectFuncs = nullptr;
  LWBackdropInfo *backdropInfo = nullptr;
  LWFogInfo *fogInfo = nullptr;
  LWInterfaceInfo *interfaceInfo = nullptr;
  // Optional: the host's batches of plain rays, null when it offers none.
  const UmbrafoldRayBatch *rayBatch = nullptr;
  // Optional: the host's shadow pyramid test, null when it offers none.
  const UmbrafoldShadowPyramid *shadowPyramid = nullptr;
  // Stored by the shader's interface activation.
  LWXPanelFuncs *xpanel = nullptr;
};

// The one module-wide record. Written by activations, outside rendering.
HostServices &hostServices();

// Stores global and asks it for the twelve services, each with use flag 0,
// then for the optional pool generation, ray batches and shadow
// pyramids.
void acquireHostServices(GlobalFunc *global);

// The render time of the frame being rendered, in seconds. Written by every
// newTime callback, read on the render threads.
double currentRenderTime();
void setCurrentRenderTime(double seconds);

} // namespace umbrafold
