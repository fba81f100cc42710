// The hooks through which a scene file brings geometry from model files
// (glTF 2.0): a "Model" block of an object names a file, and the installed
// model importer fills the object's mesh and surfaces from it; an "Import"
// block names a file whose meshes, cameras and lights the installed scene
// importer adds to the scene as items of their own.
//
// The scene file loader calls the importer installed at that moment; with
// none installed, such a block is an error. An importer reports failure
// by throwing (any std::exception); the loader turns that into a scene file
// error naming the block's place.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "host/images/image_list.h"
#include "host/scene/scene.h"

namespace umbrafold::host {

struct ModelImportRequest {
  std::filesystem::path file; // resolved against the scene file's folder
  Scene &scene;
  Object &object;    // the object whose block names the model
  ImageList *images; // for the model's textures; may be null
  // Reports what the importer skipped; the loader adds the block's place.
  std::function<void(const std::string &)> warn = {};
};

using ModelImporter = std::function<void(const ModelImportRequest &)>;

// An "Import" block: the whole model file becomes items of the scene, an
// object for every mesh node, and with cameras and lights set, its cameras
// and lights too.
struct SceneImportRequest {
  std::filesystem::path file; // resolved against the scene file's folder
  Scene &scene;
  ImageList *images; // may be null
  bool cameras = true;
  bool lights = true;
  std::function<void(const std::string &)> warn = {};
};

using SceneImporter = std::function<void(const SceneImportRequest &)>;

// Installs the importer (an empty one removes it); returns the one before.
ModelImporter setModelImporter(ModelImporter importer);
// The installed importer; empty when there is none.
ModelImporter modelImporter();

// The same for Import blocks.
SceneImporter setSceneImporter(SceneImporter importer);
SceneImporter sceneImporter();

} // namespace umbrafold::host
