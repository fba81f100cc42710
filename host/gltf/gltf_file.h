// Reading a glTF file into tinygltf's model, .gltf or .glb by its first
// bytes. Images are not decoded: the import takes no textures.
#pragma once

#include <span>
#include <string>
#include <vector>

#include <tiny_gltf.h>

namespace umbrafold::host {

struct GltfFile {
  tinygltf::Model model;
  std::vector<std::string> warnings;
};

// Throws GltfError naming path when the file cannot be read or parsed.
// External buffers are read from the file's folder.
GltfFile readGltfFile(const std::string &path);

// Parses content held in memory; name stands for it in messages. Such
// content reads no other file: it must hold its buffers (a .glb, or data
// URIs). Throws GltfError naming name.
GltfFile readGltfBytes(std::span<const unsigned char> bytes,
                       const std::string &name);

} // namespace umbrafold::host
