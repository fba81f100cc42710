#include "host/scenefile/model_importer.h"

#include <mutex>
#include <utility>

namespace umbrafold::host {
namespace {

struct Installed {
  std::mutex lock;
  ModelImporter importer;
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

} // namespace umbrafold::host
