/*
 * Keeps the importers for Model and Import blocks in one process-wide slot behind a single mutex.
 * Setting swaps a function in and returns the old one; getting returns a copy, so an importer runs
 * with the lock already released.
 */
#include "host/scenefile/model_importer.h"

#include <mutex>
#include <utility>

namespace umbrafold::host {
namespace {

struct Installed {
  std::mutex lock;
  ModelImporter model;
  SceneImporter scene;
};

Installed &installed() {
  // Made on the first call, so code that installs an importer during static initialization finds
  // it ready.
  static Installed slot;
  return slot;
}

template <class Importer>
Importer exchange(Importer Installed::*which, Importer importer) {
  Installed &slot = installed();
  std::lock_guard guard(slot.lock);
  return std::exchange(slot.*which, std::move(importer));
}

template <class Importer> Importer current(Importer Installed::*which) {
  Installed &slot = installed();
  std::lock_guard guard(slot.lock);
  return slot.*which;
}

} // namespace

ModelImporter setModelImporter(ModelImporter importer) {
  return exchange(&Installed::model, std::move(importer));
}

ModelImporter modelImporter() { return current(&Installed::model); }

SceneImporter setSceneImporter(SceneImporter importer) {
  return exchange(&Installed::scene, std::move(importer));
}

SceneImporter sceneImporter() { return current(&Installed::scene); }

} // namespace umbrafold::host
