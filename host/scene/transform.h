// Keyframed item transforms and the item parameters derived from them.
//
// Coordinates are left-handed: +X right, +Y up, +Z forward. Rotations are
// (heading, pitch, bank) in radians, applied bank about Z first, then pitch
// about X, then heading about Y. Positive heading turns +Z towards +X,
// positive pitch turns +Y towards +Z (nose down), positive bank turns +X
// towards +Y.
#pragma once

#include <vector>

#include "host/scene/vec_math.h"

namespace umbrafold::host {

// One key of an item's motion; time in seconds.
struct TransformKey {
  double time = 0;
  Vec3 position{};
  Vec3 rotation{}; // heading, pitch, bank
  Vec3 scale{1, 1, 1};
  Vec3 pivot{};
  Vec3 pivotRotation{}; // heading, pitch, bank; reported, not applied

  friend bool operator==(const TransformKey &, const TransformKey &) = default;
};

// An item's motion: keys sorted by time, interpolated linearly, held before
// the first and after the last. No keys is the identity at the origin.
struct Transform {
  std::vector<TransformKey> keys;

  // Inserts a key in time order; a key at the same time is replaced.
  void setKey(const TransformKey &key);
  TransformKey at(double time) const;

  friend bool operator==(const Transform &, const Transform &) = default;
};

// Maps points of one coordinate system into another: linear * p + offset.
struct Affine {
  Mat3 linear = Mat3::identity();
  Vec3 offset{};

  Vec3 apply(Vec3 p) const { return linear * p + offset; }
};

// Where an item stands in the world at one time.
struct WorldFrame {
  // Columns: the item's unit right, up and forward axes in world
  // coordinates (rotations only, scale excluded).
  Mat3 axes = Mat3::identity();
  // Item coordinates to world coordinates, with scale and pivot.
  Affine toWorld{};
};

// Rotation matrix of (heading, pitch, bank), columns the rotated axes.
Mat3 rotationMatrix(Vec3 hpb);

// The frame of an item whose parent stands at parent (the world frame itself
// for a root item): the local transform applied first, then the parent's.
WorldFrame composeFrame(const WorldFrame &parent, const TransformKey &local);

// The value of one item parameter (LWIP_* kinds 1 to 12) from the item's
// local key, its parent's frame and its own frame; zero for other kinds.
Vec3 itemParameter(int kind, const TransformKey &local,
                   const WorldFrame &parent, const WorldFrame &self);

} // namespace umbrafold::host
