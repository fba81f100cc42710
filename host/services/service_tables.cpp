/*
 * Gathers the tables of the separate services into one ServiceTables, then fills the plain data
 * fields that modules read directly rather than through a function. syncSceneTables has to run
 * again after the scene changes for these fields to follow it.
 */
#include "host/services/service_tables.h"

#include "host/scene/scene.h"

namespace umbrafold::host {

namespace {

// Writes only a changed value, so that readers of an unchanged field never
// race with a write.
template <class T> void update(T &field, T value) {
  if (field != value)
    field = value;
}

} // namespace

ServiceTables makeServiceTables() {
  // The initialisers are positional, so their order must match ServiceTables.
  return ServiceTables{
      itemInfoService(),     sceneInfoService(),     cameraInfoService(),
      lightInfoService(),    objectInfoService(),    fogInfoService(),
      renderMemoryService(), imageListService(),     surfaceFuncsService(),
      objectFuncsService(),  envelopeFuncsService(), channelInfoService(),
      vparmFuncsService(),   textureFuncsService(),  backdropInfoService()};
}

void syncSceneTables(ServiceTables &tables, const Scene &scene) {
  LWSceneInfo &info = tables.sceneInfo;
  // Compares and stores the pointer, not the text, so the scene's string must stay alive and
  // unmoved while modules read it.
  update(info.name, scene.name.c_str());
  update(info.filename, scene.fileName.c_str());
  update(info.frameWidth, scene.frameWidth);
  update(info.frameHeight, scene.frameHeight);
  update(info.pixelAspect, scene.pixelAspect);
  update(info.framesPerSecond, scene.framesPerSecond);
  update(info.frameStart, scene.frameStart);
  update(info.frameEnd, scene.frameEnd);
  update(info.recursionDepth, scene.recursionDepth);
  update(tables.fogInfo.type, scene.fog.type);
}

} // namespace umbrafold::host
