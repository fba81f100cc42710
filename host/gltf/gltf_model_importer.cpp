/*
 * Carries out the model and scene import requests by way of the glTF import. Both entry points
 * take the file's bytes from the in-memory lookup when it has them and otherwise hand over the
 * path. The two factories wrap these functions as the importers that can be installed.
 */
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
  // The lookup may be empty, as the default argument is; bytes then stays unset and the import
  // goes by the path.
  if (inMemory)
    bytes = inMemory(request.file);
  const GltfImportSummary summary =
      bytes
          ? importGltfInto(*bytes, name, request.scene, request.object,
                           modelOptions())
          : importGltfInto(name, request.scene, request.object, modelOptions());
  // Reached only when the import returns: if it throws, no warnings are passed on.
  if (request.warn)
    for (const std::string &w : summary.warnings)
      request.warn(w);
}

void importGltfScene(const SceneImportRequest &request,
                     const ModelBytesLookup &inMemory) {
  GltfImportOptions options;
  options.cameras = request.cameras;
  options.lights = request.lights;
  options.reuseSurfaces = true;
  const std::string name = request.file.string();
  std::optional<std::span<const uint8_t>> bytes;
  if (inMemory)
    bytes = inMemory(request.file);
  const GltfImportSummary summary =
      bytes ? importGltf(*bytes, name, request.scene, options)
            : importGltf(name, request.scene, options);
  if (request.warn)
    for (const std::string &w : summary.warnings)
      request.warn(w);
}

SceneImporter gltfSceneImporter(ModelBytesLookup inMemory) {
  // The closure owns its lookup, so the importer can outlive the caller's copy.
  return [inMemory = std::move(inMemory)](const SceneImportRequest &request) {
    importGltfScene(request, inMemory);
  };
}

ModelImporter gltfModelImporter(ModelBytesLookup inMemory) {
  return [inMemory = std::move(inMemory)](const ModelImportRequest &request) {
    importGltfModel(request, inMemory);
  };
}

} // namespace umbrafold::host
