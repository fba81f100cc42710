// The hook through which a scene file's "Model" blocks bring geometry from
// model files (glTF 2.0): an object block names a file, and the installed
// importer fills the object's mesh and surfaces from it, and may add the
// file's cameras and lights to the scene.
//
// The scene file loader calls the importer installed at that moment; with
// none installed, a "Model" block is an error. An importer reports failure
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

// Installs the importer (an empty one removes it); returns the one before.
ModelImporter setModelImporter(ModelImporter importer);
// The installed importer; empty when there is none.
ModelImporter modelImporter();

} // namespace umbrafold::host
