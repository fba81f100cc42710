// The C service tables that the host offers. Their functions carry no
// context: each one answers from the active host (Host::active()), and does
// nothing (zero, null) when no host is active.
#pragma once

#include "hostapi/params.h"
#include "hostapi/render_memory_generation.h"
#include "hostapi/services.h"

namespace umbrafold::host {

class Scene;

// Every table a host offers, one copy per host. The data fields of the scene
// and fog tables mirror that host's scene (see syncSceneTables).
struct ServiceTables {
  LWItemInfo itemInfo;
  LWSceneInfo sceneInfo;
  LWCameraInfo cameraInfo;
  LWLightInfo lightInfo;
  LWObjectInfo objectInfo;
  LWFogInfo fogInfo;
  LWGlobalPool renderMemory;
  LWImageList imageList;
  LWSurfaceFuncs surfaceFuncs;
  LWObjectFuncs objectFuncs;
  LWEnvelopeFuncs envelopeFuncs;
  LWChannelInfo channelInfo;
  LWVParmFuncs vparmFuncs;
  LWTextureFuncs textureFuncs;
  LWBackdropInfo backdropInfo; // type zero until synced
};

// Each in its own file, named after the service.
LWItemInfo itemInfoService();
LWSceneInfo sceneInfoService(); // data fields zero until synced
LWCameraInfo cameraInfoService();
LWLightInfo lightInfoService();
LWObjectInfo objectInfoService();
LWFogInfo fogInfoService(); // type zero until synced
LWGlobalPool renderMemoryService();
// One table for every host: it answers for the active host's pool.
UmbrafoldRenderMemoryGeneration &renderMemoryGenerationService();
LWImageList imageListService(); // in host/images
LWSurfaceFuncs surfaceFuncsService();
LWObjectFuncs objectFuncsService();
LWEnvelopeFuncs envelopeFuncsService(); // in host/params
LWChannelInfo channelInfoService();     // in host/params
LWVParmFuncs vparmFuncsService();       // in host/params
LWTextureFuncs textureFuncsService();   // in host/textures
LWBackdropInfo backdropInfoService();

ServiceTables makeServiceTables();

// Copies the scene's settings into the data fields of the scene and fog
// tables. Only fields that differ are written, so a call while render threads
// read the tables of an unchanged scene writes nothing.
void syncSceneTables(ServiceTables &tables, const Scene &scene);

} // namespace umbrafold::host
