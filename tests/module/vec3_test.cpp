/*
 * Checks the vector type on inputs whose results can be worked out by hand. Members that change a
 * vector in place are judged by what they return and by the value left in the object, free
 * functions by their result alone. Nonzero results of reflection and refraction rest on rounded
 * square roots and get a small tolerance.
 */
#include "module/vec3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace umbrafold {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Component of a unit vector at 45 degrees, about 0.7071.
const double kHalfRoot = std::sqrt(0.5);

// Near 0.7 neighbouring doubles lie about 1.1e-16 apart, so the tolerance allows some nine steps
// of rounding.
void expectNear(const Vec3 &expected, const Vec3 &actual) {
  EXPECT_NEAR(expected.x, actual.x, 1e-15);
  EXPECT_NEAR(expected.y, actual.y, 1e-15);
  EXPECT_NEAR(expected.z, actual.z, 1e-15);
}

TEST(Vec3, DefaultIsZeroAndCopiesToAndFromHostVectors) {
  EXPECT_EQ(Vec3{}, (Vec3{0, 0, 0}));
  const double host[3] = {1.5, -2.0, 3.25};
  const Vec3 v = Vec3::from(host);
  EXPECT_EQ(v, (Vec3{1.5, -2.0, 3.25}));
  double out[3] = {0, 0, 0};
  v.store(out);
  EXPECT_EQ(out[0], 1.5);
  EXPECT_EQ(out[1], -2.0);
  EXPECT_EQ(out[2], 3.25);
}

TEST(Vec3, MembersChangeTheVectorInPlace) {
  Vec3 v;
  // Comparing addresses shows that the object itself is returned and not a copy, so calls can be
  // chained.
  EXPECT_EQ(&v.set(1, 2, 3), &v);
  EXPECT_EQ(&v.scale(2), &v);
  EXPECT_EQ(v, (Vec3{2, 4, 6}));
  EXPECT_EQ(&v.mulComponents(Vec3{0.5, -1, 0}), &v);
  EXPECT_EQ(v, (Vec3{1, -4, 0}));
  EXPECT_EQ((Vec3{3, 0, 4}).length(), 5.0);
}

TEST(Vec3, NormalizeDividesByLengthOrGivesZeroForZeroAndNaN) {
  // The squares of 1e-300 and 1e200 fall outside the range of a double. A length from a plain
  // double sum of squares would be 0 or infinity and fail the last two cases.
  struct Case {
    Vec3 in, out;
  } cases[] = {
      {{3, 0, 4}, {0.6, 0, 0.8}},
      {{0, 0, 0}, {0, 0, 0}},
      {{kNaN, 1, 1}, {0, 0, 0}},
      // No epsilon: tiny and huge vectors are still divided.
      {{1e-300, 0, 0}, {1, 0, 0}},
      {{0, -1e200, 0}, {0, -1, 0}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(normalized(c.in), c.out) << c.in.x << " " << c.in.y;
    Vec3 v = c.in;
    EXPECT_EQ(v.normalize(), c.out);
    EXPECT_EQ(v, c.out);
  }
}

TEST(Vec3, ClampTestsTheLowerBoundFirst) {
  // The last case has its bounds reversed to expose the order: 0.5 and -1 are below 1 and become
  // 1, while 2 passes that test, exceeds 0 and becomes 0.
  struct Case {
    Vec3 in;
    double lo, hi;
    Vec3 out;
  } cases[] = {
      {{-0.5, 0.25, 2}, 0, 1, {0, 0.25, 1}},
      {{0, 1, 1}, 0, 1, {0, 1, 1}},
      {{0.5, 2, -1}, 1, 0, {1, 0, 1}},
  };
  for (const Case &c : cases) {
    Vec3 v = c.in;
    EXPECT_EQ(v.clampComponents(c.lo, c.hi), c.out);
    EXPECT_EQ(v, c.out);
  }
}

TEST(Vec3, FreeOperations) {
  const Vec3 a{1, 2, 3}, b{4, -5, 6};
  EXPECT_EQ(difference(a, b), (Vec3{-3, 7, -3}));
  EXPECT_EQ(dot(a, b), 4 - 10 + 18);
  EXPECT_EQ(cross(Vec3{1, 0, 0}, Vec3{0, 1, 0}), (Vec3{0, 0, 1}));
  // For example, x is 2 * 6 - 3 * -5 = 27. Swapping the arguments would flip every sign.
  EXPECT_EQ(cross(a, b), (Vec3{27, 6, -13}));
  EXPECT_EQ(a + b, (Vec3{5, -3, 9}));
  EXPECT_EQ(-a, (Vec3{-1, -2, -3}));
  EXPECT_EQ(a * 2.0, 2.0 * a);
  EXPECT_EQ(b / 2.0, (Vec3{2, -2.5, 3}));
}

TEST(Vec3, ReflectNormalisesItsInputs) {
  expectNear(Vec3{kHalfRoot, kHalfRoot, 0},
             reflect(Vec3{1, -1, 0}, Vec3{0, 2, 0}));
  // The side the normal points to does not matter.
  expectNear(Vec3{kHalfRoot, kHalfRoot, 0},
             reflect(Vec3{1, -1, 0}, Vec3{0, -3, 0}));
}

TEST(Vec3, RefractWithRatioOneKeepsDirectionOrMirrors) {
  const Vec3 in{1, -1, 0};
  expectNear(normalized(in), refract(in, Vec3{0, 1, 0}, 1.0));
  // Unlike in reflect, the side of the normal matters: when it points along the ray, the result is
  // the mirrored direction.
  expectNear(Vec3{kHalfRoot, kHalfRoot, 0}, refract(in, Vec3{0, -1, 0}, 1.0));
}

TEST(Vec3, RefractBendsTowardsTheNormalOrGivesZeroOnTotalReflection) {
  // Entering glass at 45 degrees: sin of the refracted angle is sin45 / 1.5.
  const Vec3 bent = refract(Vec3{1, -1, 0}, Vec3{0, 1, 0}, 1 / 1.5);
  EXPECT_NEAR(bent.length(), 1.0, 1e-15);
  EXPECT_NEAR(bent.x, kHalfRoot / 1.5, 1e-15);
  // The ray must carry on downwards through the surface.
  EXPECT_LT(bent.y, 0.0);
  // The sine of the incoming angle is about 0.995, and 1.5 times that exceeds 1, so no refracted
  // direction exists.
  EXPECT_EQ(refract(Vec3{1, -0.1, 0}, Vec3{0, 1, 0}, 1.5), Vec3{});
}

} // namespace
} // namespace umbrafold
