// The tests a neighbour of the NoiseReduction filter's centre must pass, one
// neighbour at a time, and the rows of the disc they are run over: shared by
// both ways of summing the neighbours (neighbour_sum.h), so that the
// four-lane way can hand its rare undecided cases to the same code.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <type_traits>

#include "denoise/neighbour_sum.h"

// The four-lane way needs x86's AVX, asked for at run time: GCC and Clang
// build its functions for AVX whatever the rest of the module targets.
#if (defined(__x86_64__) || defined(__i386__)) &&                              \
    (defined(__GNUC__) || defined(__clang__))
#define UMBRAFOLD_FOUR_LANES 1
#else
#define UMBRAFOLD_FOUR_LANES 0
#endif

namespace umbrafold {

// How far a neighbour's shadow strength may lie from the centre's.
inline constexpr double kStrengthTolerance = 0.1;

// The slope test |dot(n, normalized(d))| <= tolerance, decided without a
// square root or a division wherever the squared comparison leaves no doubt:
// the rounding of either form stays far inside kSlopeMargin, relative to
// |n|^2 |d|^2. Cases within the margin, and vectors too small or too large
// for squares to keep their precision, take the exact test.
class SlopeTest {
public:
  // Where squares and their products neither underflow nor overflow.
  static constexpr double kMinSquare = 1e-100, kMaxSquare = 1e100;

  SlopeTest(const Vec3 &normal, double tolerance)
      : normal_(normal), tolerance_(tolerance) {
    const double normalSq = dot(normal, normal);
    const double tolSq = tolerance * tolerance;
    const double margin = kSlopeMargin * normalSq;
    quick_ = tolerance >= 0.0 && std::isfinite(tolSq) &&
             normalSq >= kMinSquare && normalSq <= kMaxSquare;
    acceptBelow_ = tolSq - margin;
    rejectAbove_ = tolSq + margin;
  }

  bool passes(const Vec3 &offset) const {
    if (quick_) {
      const double lengthSq = dot(offset, offset);
      if (lengthSq >= kMinSquare && lengthSq <= kMaxSquare) {
        const double along = dot(normal_, offset);
        const double alongSq = along * along;
        if (alongSq <= acceptBelow_ * lengthSq)
          return true;
        if (alongSq >= rejectAbove_ * lengthSq)
          return false;
      }
    }
    return std::fabs(dot(normal_, normalized(offset))) <= tolerance_;
  }

  // The squared form: whether it is used at all, and the bounds of alongSq
  // / lengthSq below which it accepts and above which it rejects.
  bool quick() const { return quick_; }
  double acceptBelow() const { return acceptBelow_; }
  double rejectAbove() const { return rejectAbove_; }

private:
  // Far above the few units of rounding of either form of the test.
  static constexpr double kSlopeMargin = 1e-9;

  Vec3 normal_;
  double tolerance_;
  bool quick_ = false;
  double acceptBelow_ = 0.0, rejectAbove_ = 0.0;
};

// The record's buffers that the neighbour tests read, and the centre's
// values they compare with, taken out of the record once per centre: the
// compiler then keeps them in registers instead of reloading them for
// every neighbour.
struct NeighbourTests {
  NeighbourTests(const StInfo &st, const NeighbourCentre &c,
                 const NeighbourTolerances &tol)
      : objects(st.buff1), positions(st.buff2), normals(st.buff3),
        strengths(st.buff4), lights(st.buff7), centreNormal(c.normal),
        centrePosition(c.position), centreStrength(double(c.strength)),
        normalTolerance(tol.normal), slope(c.normal, tol.slope) {}

  // Whether the neighbour at index n, at offset (dx, dy) from the centre
  // inside the disc, is recorded and passes the tests: strength, normal and
  // slope, cheapest first (they have no side effects). Pixels in the
  // centre's row or column skip the slope test.
  bool accepts(int n, int64_t dx, int64_t dy) const {
    if (objects[n] == LWITEM_NULL)
      return false;
    if (!(std::fabs(double(strengths[n]) - centreStrength) <=
          kStrengthTolerance))
      return false;
    if (!(1.0 - dot(centreNormal, normals[n]) <= normalTolerance))
      return false;
    return dx == 0 || dy == 0 || slopePasses(n);
  }
  bool slopePasses(int n) const {
    return slope.passes(positions[n] - centrePosition);
  }

  const LWItemID *objects;
  const Vec3 *positions;
  const Vec3 *normals;
  const float *strengths;
  const Float3 *lights;
  Vec3 centreNormal, centrePosition;
  double centreStrength;
  double normalTolerance;
  SlopeTest slope;
};

// One row of the disc: its columns first .. last (none when last < first).
struct DiscRow {
  int row;
  int64_t dy;
  int first, last;
};

// The largest m >= 0 with m * m <= value (value >= 0): from the square root,
// or at compile time, where std::sqrt cannot run, by counting up from zero.
constexpr int64_t integerSqrt(int64_t value) {
  int64_t m =
      std::is_constant_evaluated() ? 0 : int64_t(std::sqrt(double(value)));
  while (m > 0 && m * m > value)
    --m;
  while ((m + 1) * (m + 1) <= value)
    ++m;
  return m;
}

// The half widths of the disc's rows for the radii the filter is mostly
// given, worked out once at compile time instead of a square root per row
// at every pixel: row dy of the disc of radius R reaches of(R, |dy|) columns
// either side of its centre.
class DiscHalfWidths {
public:
  static constexpr int kMaxRadius = 32;

  constexpr DiscHalfWidths() {
    for (int r = 0; r <= kMaxRadius; ++r)
      for (int dy = 0; dy <= r; ++dy)
        widths_[r][dy] =
            uint8_t(integerSqrt(int64_t(r + 1) * (r + 1) - int64_t(dy) * dy));
  }
  // For 0 <= dy <= radius <= kMaxRadius.
  constexpr int of(int radius, int64_t dy) const { return widths_[radius][dy]; }

private:
  uint8_t widths_[kMaxRadius + 1][kMaxRadius + 1] = {};
};

inline constexpr DiscHalfWidths kDiscHalfWidths;

// The rows of the disc (column - x)^2 + (row - y)^2 <= (R + 1)^2 inside the
// R window around the centre, cut to the record, top to bottom.
class DiscRows {
public:
  DiscRows(const StInfo &st, const NeighbourCentre &c, int radius)
      : x_(c.x), y_(c.y), radius_(radius),
        discRadiusSq_((int64_t(radius) + 1) * (int64_t(radius) + 1)),
        row_(int(std::max<int64_t>(0, c.y - int64_t(radius)))),
        row1_(int(std::min<int64_t>(st.height - 1, c.y + int64_t(radius)))),
        col0_(int(std::max<int64_t>(0, c.x - int64_t(radius)))),
        col1_(int(std::min<int64_t>(st.width - 1, c.x + int64_t(radius)))) {}

  // The next row, or false after the last.
  bool next(DiscRow &out) {
    if (row_ > row1_)
      return false;
    const int64_t dy = row_ - y_;
    const int64_t half = halfWidth(dy);
    out = {row_, dy, int(std::max<int64_t>(col0_, x_ - half)),
           int(std::min<int64_t>(col1_, x_ + half))};
    ++row_;
    return true;
  }

private:
  // The largest m >= 0 with m * m + dy * dy <= discRadiusSq_.
  int64_t halfWidth(int64_t dy) const {
    if (radius_ <= DiscHalfWidths::kMaxRadius)
      return kDiscHalfWidths.of(radius_, dy < 0 ? -dy : dy);
    return integerSqrt(discRadiusSq_ - dy * dy);
  }

  int64_t x_, y_;
  int radius_;
  int64_t discRadiusSq_;
  int row_, row1_, col0_, col1_;
};

// The light factors of a row of the disc, as floats: r, g, b of its first
// column to b of its last.
inline std::span<const float> rowLights(const StInfo &st, const DiscRow &row) {
  return {&st.buff7[st.index(row.first, row.row)].r,
          &st.buff7[st.index(row.last, row.row)].b + 1};
}

inline bool allEqual(std::span<const float> floats, float value) {
  return std::all_of(floats.begin(), floats.end(),
                     [value](float f) { return f == value; });
}

#if UMBRAFOLD_FOUR_LANES
// Whether every light factor of the disc equals value in all its channels,
// eight floats at a time. Only where the processor has AVX.
bool discLightIsFour(const StInfo &st, const NeighbourCentre &c, int radius,
                     float value);

// sumNeighbourLight() four neighbours at a time. Only where the processor
// has AVX, and for records at least four pixels wide.
LightSum sumNeighbourLightFour(const StInfo &st, const NeighbourCentre &c,
                               int radius, const NeighbourTolerances &tol);
#endif

} // namespace umbrafold
