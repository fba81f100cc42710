#include "host/gltf/gltf_model_importer.h"

#include <utility>

#include "host/gltf/gltf_import.h"

namespace umbrafold::host {

namespace {

GltfImportOptions modelOptions() {
  GltfImportOptions options;
  options.cameras = false;
  options.lights = false;
  options.reuseSurfaces = true;
  return options;
}

} // namespace

void importGltfModel(const ModelImportRequest &request,
                     const ModelBytesLookup &inMemory) {
  const std::string name = request.file.string();
  if (inMemory)
    if (auto bytes = inMemory(request.file)) {
      importGltfInto(*bytes, name, request.scene, request.object,
                     modelOptions());
      return;
    }
  importGltfInto(name, request.scene, request.object, modelOptions());
}

ModelImporter gltfModelImporter(ModelBytesLookup inMemory) {
  return [inMemory = std::move(inMemory)](const ModelImportRequest &request) {
    importGltfModel(request, inMemory);
  };
}

} // namespace umbrafold::host
