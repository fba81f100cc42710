// Reading vertex positions and triangle indices out of a glTF model's
// buffers, checked against every bound the file claims.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include <tiny_gltf.h>

#include "host/scene/vec_math.h"

namespace umbrafold::host {

// Data that a file describes but does not hold: an accessor past its
// buffer, an index past its vertices, a position that is no number.
class GltfDataError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// An accessor the import does not read (sparse, or of another type);
// skipped with a warning rather than refused.
class GltfUnsupported : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The float VEC3 positions of an accessor, as stored (glTF coordinates).
std::vector<Vec3> readPositions(const tinygltf::Model &model, int accessor);

// The float VEC3 normals of an accessor, as stored (glTF coordinates).
std::vector<Vec3> readNormals(const tinygltf::Model &model, int accessor);

// The unsigned scalar indices of an accessor, each below vertexCount.
std::vector<uint32_t> readIndices(const tinygltf::Model &model, int accessor,
                                  std::size_t vertexCount);

} // namespace umbrafold::host
