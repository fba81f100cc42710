// The two ways of summing the NoiseReduction filter's neighbours against
// each other: on records full of values at the tests' edges, the four-lane
// way must give the one-neighbour way's sums bit for bit, and its count.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "denoise/neighbour_sum.h"
#include "denoise/neighbour_tests.h"

namespace umbrafold {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const Vec3 kFacing{0, 0, -1};

// A record of its own, every buffer the sums read filled from a seed.
class Record {
public:
  Record(int width, int height, uint64_t seed)
      : objects_(size(width, height)), positions_(objects_.size()),
        normals_(objects_.size()), strengths_(objects_.size()),
        lights_(objects_.size()), random_(seed) {
    st_ = StInfo{width,           height,
                 objects_.data(), positions_.data(),
                 normals_.data(), strengths_.data(),
                 nullptr,         nullptr,
                 lights_.data(),  nullptr};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        fill(st_.index(x, y), Vec3{0.1 * x, 0.1 * y, 5.0});
  }

  const StInfo &st() const { return st_; }

  NeighbourCentre centre(int x, int y) const {
    const int i = st_.index(x, y);
    return {x, y, i, positions_[i], normals_[i], strengths_[i]};
  }

  // Moves the spots of a share of the pixels off the plane so that, seen
  // from the centre at (cx, cy), their slope lies a hair inside or outside
  // the tolerance: inside the squared test's undecided margin, or just past
  // it.
  void aimSlopesAt(int cx, int cy, double slope) {
    const Vec3 centre = positions_[size_t(st_.index(cx, cy))];
    for (int y = 0; y < st_.height; ++y)
      for (int x = 0; x < st_.width; ++x) {
        if (pick(3) == 0)
          continue;
        const double s = slope * (1.0 + 1e-12 * (double(pick(5)) - 2.0) +
                                  (pick(4) == 0 ? 1e-6 : 0.0));
        const double along = 0.1 * std::hypot(x - cx, y - cy);
        const double off = s * along / std::sqrt(1.0 - s * s);
        positions_[size_t(st_.index(x, y))] =
            centre + Vec3{0.1 * (x - cx), 0.1 * (y - cy), 0.0} +
            kFacing * (pick(2) ? off : -off);
      }
    normals_[size_t(st_.index(cx, cy))] = kFacing;
  }

  // Every pixel's light factor, then one pixel's.
  void lightEverywhere(const Float3 &light) {
    std::fill(lights_.begin(), lights_.end(), light);
  }
  void setLight(int x, int y, const Float3 &light) {
    lights_[size_t(st_.index(x, y))] = light;
  }
  // A recorded pixel facing the camera at full strength: one that passes
  // its own tests at any tolerance of at least zero.
  void makePlain(int x, int y) {
    const size_t i = size_t(st_.index(x, y));
    objects_[i] = 0x10000001;
    normals_[i] = kFacing;
    strengths_[i] = 1.0f;
  }

private:
  static size_t size(int width, int height) {
    return size_t(width) * size_t(height);
  }
  unsigned pick(unsigned n) { return unsigned(random_() % n); }
  template <class T, size_t N> T any(const T (&options)[N]) {
    return options[pick(N)];
  }

  void fill(int i, const Vec3 &onPlane) {
    objects_[i] = pick(10) == 0 ? LWITEM_NULL : 0x10000001;
    const float strengths[] = {1.0f, 1.0f, 0.95f, 0.9f,
                               1.1f, 0.8f, 1.25f, std::nanf("")};
    strengths_[i] = any(strengths);
    const Vec3 normals[] = {kFacing,
                            kFacing,
                            Vec3{0.0, 0.43588989435, -0.9},
                            Vec3{0.6, 0.0, -0.8},
                            kFacing * 1.5,
                            kFacing * 0.5,
                            Vec3{kNaN, 0, -1},
                            Vec3{0, 0, 0}};
    normals_[i] = any(normals);
    const Vec3 offsets[] = {{},           {},          {},
                            {0, 0, 0.02}, {0, 0, -1},  {0, 0, 1e-60},
                            {0, 0, 1e60}, {kInf, 0, 0}};
    positions_[i] = pick(6) == 0 ? Vec3{0, 0, 5.0} // the centre's own spot
                                 : onPlane + any(offsets);
    const float lights[] = {0.0f,   -0.0f, 1.0f,  0.25f,
                            1e-30f, 3e30f, -2.0f, 0.7f};
    lights_[i] = Float3{any(lights), any(lights), float(pick(1000)) / 999.0f};
  }

  std::vector<LWItemID> objects_;
  std::vector<Vec3> positions_, normals_;
  std::vector<float> strengths_;
  std::vector<Float3> lights_;
  std::mt19937_64 random_;
  StInfo st_{};
};

bool sameBits(const LightSum &a, const LightSum &b) {
  return std::bit_cast<uint64_t>(a.sum.x) == std::bit_cast<uint64_t>(b.sum.x) &&
         std::bit_cast<uint64_t>(a.sum.y) == std::bit_cast<uint64_t>(b.sum.y) &&
         std::bit_cast<uint64_t>(a.sum.z) == std::bit_cast<uint64_t>(b.sum.z) &&
         a.count == b.count;
}

// The one-neighbour and four-lane sums at a centre, which must be the same.
void expectSameSums(const Record &record, int x, int y, int radius,
                    const NeighbourTolerances &tol, long &accepted) {
  const NeighbourCentre c = record.centre(x, y);
  const LightSum one =
      sumNeighbourLight(record.st(), c, radius, tol, NeighbourLanes::One);
  const LightSum four =
      sumNeighbourLight(record.st(), c, radius, tol, NeighbourLanes::Four);
  EXPECT_TRUE(sameBits(one, four))
      << record.st().width << " x " << record.st().height << " at " << x << ", "
      << y << ", radius " << radius << ", tolerances " << tol.normal << " "
      << tol.slope << ": count " << one.count << " / " << four.count
      << ", sums " << one.sum.x << " " << one.sum.y << " " << one.sum.z << " / "
      << four.sum.x << " " << four.sum.y << " " << four.sum.z;
  accepted += one.count;
}

TEST(NeighbourSum, FourLanesGiveTheSameSumsAsOne) {
  if (widestNeighbourLanes() != NeighbourLanes::Four)
    GTEST_SKIP() << "this processor tests one neighbour at a time only";
  struct Size {
    int width, height;
  };
  const NeighbourTolerances tolerances[] = {{0.1, 0.15}, {0.0, 0.0},
                                            {1.0, 0.5},  {0.1, -1.0},
                                            {0.1, kInf}, {0.1, kNaN}};
  long compared = 0, accepted = 0;
  uint64_t seed = 1;
  // Every centre of records of several widths (groups of four cut at both
  // edges), at radii from one to past the record.
  for (const Size size :
       {Size{4, 5}, Size{5, 3}, Size{7, 7}, Size{13, 9}, Size{17, 6}})
    for (const NeighbourTolerances &tol : tolerances) {
      const Record record(size.width, size.height, seed++);
      for (int radius : {1, 2, 3, 5, 8, 40})
        for (int y = 0; y < size.height; ++y)
          for (int x = 0; x < size.width; ++x, ++compared)
            expectSameSums(record, x, y, radius, tol, accepted);
    }
  // The records are no use unless the tests both take and leave neighbours.
  EXPECT_GT(accepted, compared);
  EXPECT_LT(accepted, compared * 20);

  // Slopes at the tolerance's edge, seen from one centre.
  for (const double slope : {0.15, 0.5, 1e-3})
    for (int cx : {0, 3, 6}) {
      Record record(13, 9, seed++);
      record.aimSlopesAt(cx, 4, slope);
      for (int radius : {1, 2, 3, 5, 8})
        expectSameSums(record, cx, 4, radius, NeighbourTolerances{0.1, slope},
                       accepted);
    }
}

// The colour the filter makes of a base colour and a sum.
float recomposed(float base, double sum, const LightSum &light) {
  return float(base * sum / double(light.count));
}

// Wherever it gives a sum, that sum recomposes every colour into the same
// bits as the full sum over the tested neighbours, whichever of them pass;
// it gives none only where the centre fails its own tests.
TEST(UniformNeighbourLight, RecomposesAsTheFullSumDoes) {
  const float factors[] = {1.0f, 0.0f, -0.0f, 0.5f, 4.0f, 0x1p-100f, 0x1p127f};
  const float bases[] = {1.0f,   0.3f,      0.1f + 1e-8f, -0.7f,  3e38f,
                         1e-38f, 0x1p-149f, 0.0f,         0.999f, 123.456f};
  const NeighbourTolerances tolerances[] = {
      {0.1, 0.15}, {1.0, 0.5}, {0.0, 0.0}, {-1.0, 0.15}};
  long taken = 0, declined = 0;
  uint64_t seed = 100;
  for (const float v : factors)
    for (const NeighbourTolerances &tol : tolerances) {
      Record record(13, 9, seed++);
      record.lightEverywhere(Float3{v, v, v});
      if (v == 0.0f) // zero and minus zero alike: they all add up to +0.0
        for (int y = 0; y < 9; ++y)
          for (int x = y % 2; x < 13; x += 2)
            record.setLight(x, y, Float3{-v, v, -v});
      for (int radius : {1, 3, 5, 40})
        for (int y = 0; y < 9; ++y)
          for (int x = 0; x < 13; ++x) {
            const NeighbourCentre c = record.centre(x, y);
            const auto shortcut = uniformNeighbourLight(
                record.st(), c, radius, tol, NeighbourLanes::Four);
            const bool centrePasses =
                NeighbourTests(record.st(), c, tol).accepts(c.index, 0, 0);
            ASSERT_EQ(shortcut.has_value(), centrePasses) << x << ", " << y;
            if (!shortcut) {
              ++declined;
              continue;
            }
            ++taken;
            const LightSum full = sumNeighbourLight(record.st(), c, radius, tol,
                                                    NeighbourLanes::One);
            ASSERT_GE(full.count, 1);
            for (const float base : bases)
              for (const auto &[a, b] :
                   {std::pair{full.sum.x, shortcut->sum.x},
                    std::pair{full.sum.y, shortcut->sum.y},
                    std::pair{full.sum.z, shortcut->sum.z}})
                ASSERT_EQ(
                    std::bit_cast<uint32_t>(recomposed(base, a, full)),
                    std::bit_cast<uint32_t>(recomposed(base, b, *shortcut)))
                    << "factor " << v << ", base " << base << ", count "
                    << full.count << " at " << x << ", " << y;
          }
    }
  EXPECT_GT(taken, 1000);
  EXPECT_GT(declined, 100);
}

// The factors of every pixel in the disc must be one zero or power of two,
// the same in all three channels; pixels outside the disc do not matter.
TEST(UniformNeighbourLight, OnlyWhereTheDiscHoldsOneZeroOrPowerOfTwo) {
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  struct Pixel {
    int dx, dy;
    Float3 light;
  };
  const struct {
    const char *what;
    Float3 everywhere;
    std::vector<Pixel> except;
    bool uniform;
  } cases[] = {
      {"ones", {1, 1, 1}, {}, true},
      {"a third", {0.3f, 0.3f, 0.3f}, {}, false},
      {"coloured", {1, 0.5f, 1}, {}, false},
      {"infinity", {inf, inf, inf}, {}, false},
      {"not a number", {nan, nan, nan}, {}, false},
      {"subnormal", {0x1p-140f, 0x1p-140f, 0x1p-140f}, {}, false},
      {"one inside", {1, 1, 1}, {{4, 4, {1, 1, 0.5f}}}, false},
      {"one mid-row", {1, 1, 1}, {{1, -3, {1, 2, 1}}}, false},
      {"on the centre's row", {0, 0, 0}, {{-5, 0, {0, 1e-30f, 0}}}, false},
      {"zero and minus zero", {0, 0, 0}, {{1, 1, {-0.0f, 0, -0.0f}}}, true},
      {"only outside the disc",
       {1, 1, 1},
       {{5, 5, {0, 0, 0}}, {-5, 4, {0.3f, 0, 0}}, {6, 0, {nan, 0, 0}}},
       true},
  };
  const NeighbourTolerances tol{0.1, 0.15};
  for (const auto &c : cases) {
    Record record(17, 13, 7);
    record.lightEverywhere(c.everywhere);
    for (const Pixel &p : c.except)
      record.setLight(8 + p.dx, 6 + p.dy, p.light);
    record.makePlain(8, 6);
    for (const NeighbourLanes lanes :
         {NeighbourLanes::One, NeighbourLanes::Four}) {
      const auto shortcut = uniformNeighbourLight(
          record.st(), record.centre(8, 6), 5, tol, lanes);
      EXPECT_EQ(shortcut.has_value(), c.uniform)
          << c.what << ", lanes " << int(lanes);
    }
  }
  // Minus zero everywhere sums, as the full sum does from +0.0, to +0.0.
  Record record(17, 13, 7);
  record.lightEverywhere(Float3{-0.0f, -0.0f, -0.0f});
  record.makePlain(8, 6);
  const auto zero = uniformNeighbourLight(record.st(), record.centre(8, 6), 5,
                                          tol, NeighbourLanes::Four);
  ASSERT_TRUE(zero);
  EXPECT_EQ(std::bit_cast<uint64_t>(zero->sum.x), 0u);
}

TEST(DiscRows, SpanTheDiscInsideTheWindowAtRadiiInAndPastTheTable) {
  // Against a brute-force disc dx^2 + dy^2 <= (R + 1)^2 inside the R window,
  // for radii whose half widths come from the table and past it, in a
  // record wider than the window on one side and cut on the other.
  for (const int radius : {1, 2, 7, DiscHalfWidths::kMaxRadius,
                           DiscHalfWidths::kMaxRadius + 1, 75}) {
    const int width = 2 * radius + 3, height = radius + 2;
    const StInfo st{width,   height,  nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr, nullptr};
    const NeighbourCentre c{radius + 1, 1, 0, {}, {}, 0.0f};
    DiscRows rows(st, c, radius);
    int expectedRow = 0;
    for (DiscRow row; rows.next(row); ++expectedRow) {
      ASSERT_EQ(row.row, expectedRow) << "radius " << radius;
      for (int x = 0; x < width; ++x) {
        const int64_t dx = x - c.x, dy = row.row - c.y;
        const bool inside =
            std::abs(dx) <= radius && std::abs(dy) <= radius &&
            dx * dx + dy * dy <= int64_t(radius + 1) * (radius + 1);
        EXPECT_EQ(x >= row.first && x <= row.last, inside)
            << "radius " << radius << ", column " << x << ", row " << row.row;
      }
    }
    EXPECT_EQ(expectedRow, std::min(height, radius + 2)) << "radius " << radius;
  }
}

} // namespace
} // namespace umbrafold
