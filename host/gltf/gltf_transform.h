// Node transforms of a glTF file in the scene's coordinates, and how they
// become items' transform keys.
#pragma once

#include <optional>

#include <tiny_gltf.h>

#include "host/scene/transform.h"

namespace umbrafold::host {

// glTF's right-handed coordinates to ours: Z mirrored.
inline Vec3 fromGltf(Vec3 p) { return {p.x, p.y, -p.z}; }
// A glTF transform A in our coordinates: S A S with S = diag(1, 1, -1).
Affine fromGltf(const Affine &a);

// A node's own transform in glTF coordinates: its matrix, or translation x
// rotation x scale. Malformed parts (wrong lengths, a zero quaternion)
// count as absent.
Affine nodeTransform(const tinygltf::Node &node);

// a applied after b.
Affine compose(const Affine &a, const Affine &b);

double determinant(const Mat3 &m);

// What turns normals as m turns points, so that they stay on the outside:
// the inverse transpose times a positive factor (zero where m is singular).
Mat3 normalMatrix(const Mat3 &m);

// The heading, pitch and bank of a rotation matrix (columns the rotated
// axes), so that rotationMatrix(result) gives it back.
Vec3 headingPitchBank(const Mat3 &rotation);

// The key of a transform that is a pure rotation and positive scale plus a
// translation; nothing for shear, mirrors and zero scale.
std::optional<TransformKey> pureKey(const Affine &transform);

// The key of an item that looks along its transform's +Z with its +Y up:
// position and rotation only, scale and shear removed.
TransformKey orientationKey(const Affine &transform);

} // namespace umbrafold::host
