/*
 * Evaluates keyed motion and turns it into world frames. Transform keeps its keys sorted by time,
 * which the binary searches in setKey and at rely on. A sampled key goes through composeFrame with
 * the parent's frame, and itemParameter picks single values out of the key and both frames.
 */
#include "host/scene/transform.h"

#include <algorithm>

#include "hostapi/types.h"

namespace umbrafold::host {

void Transform::setKey(const TransformKey &key) {
  auto at = std::lower_bound(
      keys.begin(), keys.end(), key.time,
      [](const TransformKey &k, double t) { return k.time < t; });
  if (at != keys.end() && at->time == key.time)
    *at = key;
  else
    keys.insert(at, key);
}

namespace {

TransformKey blend(const TransformKey &a, const TransformKey &b, double time) {
  double t = (time - a.time) / (b.time - a.time);
  TransformKey k;
  k.time = time;
  k.position = lerp(a.position, b.position, t);
  k.rotation = lerp(a.rotation, b.rotation, t);
  k.scale = lerp(a.scale, b.scale, t);
  k.pivot = lerp(a.pivot, b.pivot, t);
  k.pivotRotation = lerp(a.pivotRotation, b.pivotRotation, t);
  return k;
}

} // namespace

TransformKey Transform::at(double time) const {
  if (keys.empty())
    return TransformKey{.time = time};
  // Outside the keyed range the end key is returned whole, with its own time rather than the one
  // asked for. The negated tests also send a NaN time to the first key.
  if (!(time > keys.front().time))
    return keys.front();
  if (!(time < keys.back().time))
    return keys.back();
  auto after = std::upper_bound(
      keys.begin(), keys.end(), time,
      [](double t, const TransformKey &k) { return t < k.time; });
  // Here after is later than time and its predecessor is not, so blend never divides by zero. Keys
  // at 1 and 3 sampled at 1.5 give t = 0.25.
  return blend(*(after - 1), *after, time);
}

Mat3 rotationMatrix(Vec3 hpb) {
  double ch = std::cos(hpb.x), sh = std::sin(hpb.x);
  double cp = std::cos(hpb.y), sp = std::sin(hpb.y);
  double cb = std::cos(hpb.z), sb = std::sin(hpb.z);
  Mat3 heading = Mat3::fromColumns({ch, 0, -sh}, {0, 1, 0}, {sh, 0, ch});
  Mat3 pitch = Mat3::fromColumns({1, 0, 0}, {0, cp, sp}, {0, -sp, cp});
  Mat3 bank = Mat3::fromColumns({cb, sb, 0}, {-sb, cb, 0}, {0, 0, 1});
  // Angles are in radians; bank acts first, then pitch, then heading. A heading of pi/2 alone
  // turns +Z to +X.
  return heading * pitch * bank;
}

WorldFrame composeFrame(const WorldFrame &parent, const TransformKey &local) {
  Mat3 rotation = rotationMatrix(local.rotation);
  Affine own;
  own.linear = rotation * Mat3::diagonal(local.scale);
  // Puts the pivot at position: with scale 2, no rotation, pivot x 1 and position x 5, the offset
  // is 3 and the pivot lands on 2 + 3 = 5.
  own.offset = local.position - own.linear * local.pivot;

  WorldFrame frame;
  // The axes leave scale out, so directions read from them keep unit length; toWorld carries it.
  frame.axes = parent.axes * rotation;
  frame.toWorld.linear = parent.toWorld.linear * own.linear;
  frame.toWorld.offset = parent.toWorld.apply(own.offset);
  return frame;
}

Vec3 itemParameter(int kind, const TransformKey &local,
                   const WorldFrame &parent, const WorldFrame &self) {
  switch (kind) {
  case LWIP_POSITION:
    return local.position;
  case LWIP_RIGHT:
    return self.axes.column(0);
  case LWIP_UP:
    return self.axes.column(1);
  case LWIP_FORWARD:
    return self.axes.column(2);
  case LWIP_ROTATION:
    return local.rotation;
  case LWIP_SCALING:
    return local.scale;
  case LWIP_PIVOT:
    return local.pivot;
  case LWIP_W_POSITION:
    return parent.toWorld.apply(local.position);
  // The world axes in item coordinates: the rows of the rotation.
  case LWIP_W_RIGHT:
    return self.axes.row(0);
  case LWIP_W_UP:
    return self.axes.row(1);
  case LWIP_W_FORWARD:
    return self.axes.row(2);
  case LWIP_PIVOT_ROT:
    return local.pivotRotation;
  default:
    return {};
  }
}

} // namespace umbrafold::host
