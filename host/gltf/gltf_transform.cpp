#include "host/gltf/gltf_transform.h"

#include <algorithm>
#include <cmath>

namespace umbrafold::host {

namespace {

bool allFinite(const std::vector<double> &values) {
  return std::all_of(values.begin(), values.end(),
                     [](double v) { return std::isfinite(v); });
}

// Unit quaternion (x, y, z, w) as a rotation matrix; the identity for a
// zero quaternion.
Mat3 quaternionMatrix(const std::vector<double> &q) {
  double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (!(len > 0))
    return Mat3::identity();
  double x = q[0] / len, y = q[1] / len, z = q[2] / len, w = q[3] / len;
  Mat3 r;
  r.m = {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
          {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
          {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
  return r;
}

Vec3 vec3(const std::vector<double> &v) { return {v[0], v[1], v[2]}; }

} // namespace

Affine fromGltf(const Affine &a) {
  Affine r = a;
  r.linear.m[0][2] = -r.linear.m[0][2];
  r.linear.m[1][2] = -r.linear.m[1][2];
  r.linear.m[2][0] = -r.linear.m[2][0];
  r.linear.m[2][1] = -r.linear.m[2][1];
  r.offset = fromGltf(a.offset);
  return r;
}

Affine nodeTransform(const tinygltf::Node &node) {
  Affine a;
  if (node.matrix.size() == 16 && allFinite(node.matrix)) {
    const std::vector<double> &m = node.matrix; // column-major
    a.linear = Mat3::fromColumns({m[0], m[1], m[2]}, {m[4], m[5], m[6]},
                                 {m[8], m[9], m[10]});
    a.offset = {m[12], m[13], m[14]};
    return a;
  }
  Mat3 rotation = Mat3::identity();
  if (node.rotation.size() == 4 && allFinite(node.rotation))
    rotation = quaternionMatrix(node.rotation);
  Vec3 scale{1, 1, 1};
  if (node.scale.size() == 3 && allFinite(node.scale))
    scale = vec3(node.scale);
  if (node.translation.size() == 3 && allFinite(node.translation))
    a.offset = vec3(node.translation);
  a.linear = rotation * Mat3::diagonal(scale);
  return a;
}

Affine compose(const Affine &a, const Affine &b) {
  return {a.linear * b.linear, a.apply(b.offset)};
}

double determinant(const Mat3 &m) {
  return dot(m.column(0), cross(m.column(1), m.column(2)));
}

Mat3 normalMatrix(const Mat3 &m) {
  // The inverse transpose is these columns over the determinant.
  const Vec3 c0 = m.column(0), c1 = m.column(1), c2 = m.column(2);
  const double sign = determinant(m) < 0 ? -1.0 : 1.0;
  return Mat3::fromColumns(cross(c1, c2) * sign, cross(c2, c0) * sign,
                           cross(c0, c1) * sign);
}

// rotationMatrix(h, p, b) = Ry(h) Rx(p) Rz(b), whose middle row is
// (cos p sin b, cos p cos b, -sin p) and whose last column is
// (sin h cos p, -sin p, cos h cos p). Looking straight up or down only
// h - b or h + b is fixed; bank is then 0.
Vec3 headingPitchBank(const Mat3 &r) {
  const double sinPitch = std::clamp(-r.m[1][2], -1.0, 1.0);
  const double pitch = std::asin(sinPitch);
  if (std::abs(sinPitch) < 1 - 1e-12)
    return {std::atan2(r.m[0][2], r.m[2][2]), pitch,
            std::atan2(r.m[1][0], r.m[1][1])};
  return {std::atan2(-r.m[2][0], r.m[0][0]), pitch, 0};
}

std::optional<TransformKey> pureKey(const Affine &t) {
  Vec3 axes[3], scale;
  double *scales[3] = {&scale.x, &scale.y, &scale.z};
  for (int i = 0; i < 3; ++i) {
    const Vec3 column = t.linear.column(i);
    *scales[i] = length(column);
    if (!(*scales[i] > 1e-12))
      return std::nullopt;
    axes[i] = column * (1.0 / *scales[i]);
  }
  constexpr double kTolerance = 1e-6;
  if (std::abs(dot(axes[0], axes[1])) > kTolerance ||
      std::abs(dot(axes[0], axes[2])) > kTolerance ||
      std::abs(dot(axes[1], axes[2])) > kTolerance)
    return std::nullopt;
  const Mat3 rotation = Mat3::fromColumns(axes[0], axes[1], axes[2]);
  if (determinant(rotation) < 0)
    return std::nullopt;
  TransformKey key;
  key.position = t.offset;
  key.rotation = headingPitchBank(rotation);
  key.scale = scale;
  return key;
}

TransformKey orientationKey(const Affine &t) {
  Vec3 forward = normalized(t.linear.column(2));
  if (length(forward) == 0)
    forward = {0, 0, 1};
  Vec3 up = t.linear.column(1);
  up = up - forward * dot(up, forward);
  if (length(up) > 1e-9)
    up = normalized(up);
  else { // no up apart from forward: world up if it can be
    const Vec3 helper =
        std::abs(forward.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    up = normalized(helper - forward * dot(helper, forward));
  }
  // Left-handed: right = up x forward.
  const Vec3 right = cross(up, forward);
  TransformKey key;
  key.position = t.offset;
  key.rotation = headingPitchBank(Mat3::fromColumns(right, up, forward));
  return key;
}

} // namespace umbrafold::host
