// The host's own small vector and 3x3 matrix helpers, for transforms and
// item parameters.
#pragma once

#include <array>
#include <cmath>

namespace umbrafold::host {

struct Vec3 {
  double x = 0, y = 0, z = 0;

  // Compares exactly, without a tolerance: 0.0 equals -0.0, and a vector holding a NaN is unequal
  // even to itself.
  friend bool operator==(const Vec3 &, const Vec3 &) = default;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(double s, Vec3 a) { return a * s; }
inline Vec3 mulComponents(Vec3 a, Vec3 b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// X cross Y gives Z: (1, 0, 0) and (0, 1, 0) yield (0, 0, 1). Swapping the arguments flips the
// sign.
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(Vec3 a) { return std::sqrt(dot(a, a)); }
// A zero vector stays zero.
inline Vec3 normalized(Vec3 a) {
  double len = length(a);
  // A NaN length fails the test too, so such a vector comes back as it is.
  return len > 0 ? a * (1.0 / len) : a;
}
// t is not clamped: values outside 0..1 extrapolate along the line.
inline Vec3 lerp(Vec3 a, Vec3 b, double t) { return a + (b - a) * t; }

// Row-major: m[row][column]. Vectors are columns, multiplied from the right.
struct Mat3 {
  // Starts as all zeros, not as the identity; fromColumns and diagonal fill it in.
  std::array<std::array<double, 3>, 3> m{};

  static Mat3 identity() { return diagonal({1, 1, 1}); }
  static Mat3 diagonal(Vec3 d) {
    Mat3 r;
    r.m[0][0] = d.x;
    r.m[1][1] = d.y;
    r.m[2][2] = d.z;
    return r;
  }
  static Mat3 fromColumns(Vec3 c0, Vec3 c1, Vec3 c2) {
    Mat3 r;
    r.m = {{{c0.x, c1.x, c2.x}, {c0.y, c1.y, c2.y}, {c0.z, c1.z, c2.z}}};
    return r;
  }
  Vec3 column(int c) const { return {m[0][c], m[1][c], m[2][c]}; }
  Vec3 row(int r) const { return {m[r][0], m[r][1], m[r][2]}; }
  // Hands the rows over as columns. For a pure rotation the result is also the inverse.
  Mat3 transposed() const { return fromColumns(row(0), row(1), row(2)); }
};

inline Vec3 operator*(const Mat3 &a, Vec3 v) {
  return {dot(a.row(0), v), dot(a.row(1), v), dot(a.row(2), v)};
}
// Transforms b's columns by a, so the product applies b first and a second.
inline Mat3 operator*(const Mat3 &a, const Mat3 &b) {
  return Mat3::fromColumns(a * b.column(0), a * b.column(1), a * b.column(2));
}

} // namespace umbrafold::host
