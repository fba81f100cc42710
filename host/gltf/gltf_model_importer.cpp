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
  std::optional<std::span<const uint8_t>> bytes;
  if (inMemory)
    bytes = inMemory(request.file);
  const GltfImportSummary summary =
      bytes
          ? importGltfInto(*bytes, name, request.scene, request.object,
                           modelOptions())
          : importGltfInto(name, request.scene, request.object, modelOptions());
  if (request.warn)
    for (const std::string &w : summary.warnings)
      request.warn(w);
}

ModelImporter gltfModelImporter(ModelBytesLookup inMemory) {
  return [inMemory = std::move(inMemory)](const ModelImportRequest &request) {
    importGltfModel(request, inMemory);
  };
}

} // namespace umbrafold::host
