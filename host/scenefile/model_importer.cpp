#include "host/scenefile/model_importer.h"

#include <mutex>
#include <utility>

namespace umbrafold::host {
namespace {

struct Installed {
  std::mutex lock;
  ModelImporter importer;
  SceneImporter sceneImporter;
};

Installed &installed() {
  static Installed slot;
  return slot;
}

} // namespace

ModelImporter setModelImporter(ModelImporter importer) {
  Installed &slot = installed();
  std::lock_guard guard(slot.lock);
  return std::exchange(slot.importer, std::move(importer));
}

ModelImporter modelImporter() {
  Installed &slot = installed();
  std::lock_guard guard(slot.lock);
  return slot.importer;
}

SceneImporter setSceneImporter(SceneImporter importer) {
  Installed &slot = installed();
  std::lock_guard guard(slot.lock);
  return std::exchange(slot.sceneImporter, std::move(importer));
}

SceneImporter sceneImporter() {
  Installed &slot = installed();
  std::lock_guard guard(slot.lock);
  return slot.sceneImporter;
}

} // namespace umbrafold::host
