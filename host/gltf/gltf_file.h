// Reading a glTF file into tinygltf's model, .gltf or .glb by its first
// bytes. Images are not decoded: the import takes no textures.
#pragma once

#include <string>
#include <vector>

#include <tiny_gltf.h>

namespace umbrafold::host {

struct GltfFile {
  tinygltf::Model model;
  std::vector<std::string> warnings;
};

// Throws GltfError naming path when the file cannot be read or parsed.
GltfFile readGltfFile(const std::string &path);

} // namespace umbrafold::host
