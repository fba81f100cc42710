// Vec3: the one vector and colour type of the module. Three doubles laid out
// exactly like the host's double[3], so host vectors copy in and out as they
// are.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

namespace umbrafold {

struct Vec3 {
  double x = 0.0, y = 0.0, z = 0.0;

  // Copies three doubles laid out as x, y, z (a host vector).
  static Vec3 from(const double *v) { return Vec3{v[0], v[1], v[2]}; }
  // Writes the three components to a host vector.
  void store(double *out) const {
    out[0] = x;
    out[1] = y;
    out[2] = z;
  }

  Vec3 &set(double nx, double ny, double nz) {
    x = nx;
    y = ny;
    z = nz;
    return *this;
  }
  Vec3 &scale(double s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  Vec3 &mulComponents(const Vec3 &v) {
    x *= v.x;
    y *= v.y;
    z *= v.z;
    return *this;
  }
  // Squares that underflow or overflow are redone with scaling, so that
  // tiny and huge vectors still get their true length.
  double length() const {
    const double sq = x * x + y * y + z * z;
    if (sq >= std::numeric_limits<double>::min() &&
        sq <= std::numeric_limits<double>::max())
      return std::sqrt(sq);
    return std::isnan(sq) ? sq : std::hypot(x, y, z);
  }

  // Divides by the length. A length that is exactly zero, or not a number,
  // makes the vector (0, 0, 0); there is deliberately no epsilon.
  Vec3 normalize() {
    const double len = length();
    if (len == 0.0 || std::isnan(len))
      return set(0.0, 0.0, 0.0);
    x /= len;
    y /= len;
    z /= len;
    return *this;
  }

  // Clamps each component: at or below lo gives lo, else at or above hi
  // gives hi. The lower bound is tested first.
  Vec3 clampComponents(double lo, double hi) {
    auto clamp = [lo, hi](double c) {
      if (c <= lo)
        return lo;
      if (c >= hi)
        return hi;
      return c;
    };
    return set(clamp(x), clamp(y), clamp(z));
  }

  Vec3 &operator+=(const Vec3 &v) { return set(x + v.x, y + v.y, z + v.z); }
  Vec3 &operator-=(const Vec3 &v) { return set(x - v.x, y - v.y, z - v.z); }
  Vec3 &operator*=(double s) { return scale(s); }
  Vec3 &operator/=(double s) { return set(x / s, y / s, z / s); }

  friend bool operator==(const Vec3 &, const Vec3 &) = default;
};

static_assert(sizeof(Vec3) == sizeof(double[3]) &&
                  std::is_standard_layout_v<Vec3> &&
                  std::is_trivially_copyable_v<Vec3>,
              "Vec3 must share the layout of a host double[3]");

inline Vec3 operator+(Vec3 a, const Vec3 &b) { return a += b; }
inline Vec3 operator-(Vec3 a, const Vec3 &b) { return a -= b; }
inline Vec3 operator-(const Vec3 &v) { return Vec3{-v.x, -v.y, -v.z}; }
inline Vec3 operator*(Vec3 v, double s) { return v.scale(s); }
inline Vec3 operator*(double s, Vec3 v) { return v.scale(s); }
inline Vec3 operator/(Vec3 v, double s) { return v /= s; }

// White light: every channel passed on whole.
inline constexpr Vec3 kWhite{1.0, 1.0, 1.0};

// The mean of the three components, a colour's grey level.
inline double mean(const Vec3 &v) { return (v.x + v.y + v.z) / 3.0; }

inline Vec3 difference(const Vec3 &a, const Vec3 &b) { return a - b; }

inline double dot(const Vec3 &a, const Vec3 &b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vec3 cross(const Vec3 &a, const Vec3 &b) {
  return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z,
              a.x * b.y - a.y * b.x};
}

inline Vec3 normalized(Vec3 v) { return v.normalize(); }

// Mirror direction of v about the normal n; both are normalised first, so the
// result is a unit vector whenever neither input is zero.
inline Vec3 reflect(const Vec3 &v, const Vec3 &n) {
  const Vec3 dir = normalized(v);
  const Vec3 nrm = normalized(n);
  return dir - nrm * (2.0 * dot(dir, nrm));
}

// Refracted direction of v through a surface with normal n, where ratio is
// the index of the medium left over the index of the medium entered.
// (0, 0, 0) on total internal reflection.
inline Vec3 refract(const Vec3 &v, const Vec3 &n, double ratio) {
  const Vec3 dir = normalized(v);
  const Vec3 nrm = normalized(n);
  const double d = dot(dir, nrm);
  const double k = 1.0 - ratio * ratio * (1.0 - d * d);
  if (k < 0.0)
    return Vec3{};
  return dir * ratio - nrm * (ratio * d + std::sqrt(k));
}

} // namespace umbrafold
