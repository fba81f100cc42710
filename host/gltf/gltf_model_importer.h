// The model importer for scene files' "Model" blocks: glTF 2.0 files (.gltf
// or .glb) merged into the object whose block names them.
//
// The object keeps its own transform from the scene file; every mesh of the
// file's default scene is added to it with its node's transform baked into
// the points (importGltfInto). The materials become the object's surfaces,
// but a surface that the scene already has by a material's name is used as
// it is: a scene file can give a model's surfaces its own values and
// shaders. Surface blocks before the object therefore replace the
// material's values whole; Surface blocks after it change only the values
// they name, on top of the material's. Shaders apply either way. Cameras
// and lights of the model are not imported.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "host/io/file_bytes_lookup.h"
#include "host/scenefile/model_importer.h"

namespace umbrafold::host {

// Model files held in memory (compiled into a tool), found by the path a
// Model block resolves to; nothing when the path names none of them.
using ModelBytesLookup = FileBytesLookup;

// Fills request.object from the model file, looked up in memory first when
// a lookup is given, otherwise read from disk; what the import skips goes
// to the request's warn. Throws GltfError naming the
// file when it cannot be read, is corrupt or holds no meshes.
void importGltfModel(const ModelImportRequest &request,
                     const ModelBytesLookup &inMemory = {});

// importGltfModel with that lookup, for setModelImporter.
ModelImporter gltfModelImporter(ModelBytesLookup inMemory = {});

// Imports the whole file (importGltf): an object for every mesh node, and
// the cameras and lights the request asks for. The scene's surfaces of a
// material's name are used as they are. Throws GltfError as importGltf does.
void importGltfScene(const SceneImportRequest &request,
                     const ModelBytesLookup &inMemory = {});
SceneImporter gltfSceneImporter(ModelBytesLookup inMemory = {});

// Installs the glTF importers for Model and Import blocks for as long as it
// lives, then puts back the ones before.
class ScopedGltfImporters {
public:
  explicit ScopedGltfImporters(ModelBytesLookup inMemory = {})
      : before_(setModelImporter(gltfModelImporter(inMemory))),
        sceneBefore_(setSceneImporter(gltfSceneImporter(inMemory))) {}
  ~ScopedGltfImporters() {
    setModelImporter(std::move(before_));
    setSceneImporter(std::move(sceneBefore_));
  }
  ScopedGltfImporters(const ScopedGltfImporters &) = delete;
  ScopedGltfImporters &operator=(const ScopedGltfImporters &) = delete;

private:
  ModelImporter before_;
  SceneImporter sceneBefore_;
};

} // namespace umbrafold::host
