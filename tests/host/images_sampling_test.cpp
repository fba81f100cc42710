// Image lookups: orientation of u and v, bilinear and box filtering, and
// clamping at the edges.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/images/image_sampling.h"

namespace umbrafold::host {
namespace {

constexpr Vec3 kRed{1, 0, 0}, kGreen{0, 1, 0}, kBlue{0, 0, 1}, kWhite{1, 1, 1};

// An image of the given texels, row 0 at the top, alpha 1.
Image imageOf(int width, int height, const std::vector<Vec3> &texels) {
  Image image;
  image.width = width;
  image.height = height;
  for (Vec3 c : texels)
    image.rgba.insert(image.rgba.end(),
                      {float(c.x), float(c.y), float(c.z), 1.0f});
  return image;
}

// Red top-left, green top-right, blue bottom-left, white bottom-right.
Image corners() { return imageOf(2, 2, {kRed, kGreen, kBlue, kWhite}); }

// One row whose texel i holds grey value i.
Image ramp(int width) {
  std::vector<Vec3> texels;
  for (int i = 0; i < width; ++i)
    texels.push_back({double(i), double(i), double(i)});
  return imageOf(width, 1, texels);
}

void expectNear(Vec3 actual, Vec3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9);
  EXPECT_NEAR(actual.y, expected.y, 1e-9);
  EXPECT_NEAR(actual.z, expected.z, 1e-9);
}

struct UvCase {
  double u, v;
  Vec3 expected;
};

TEST(ImageSampling, SmallUIsLeftAndSmallVIsTop) {
  const Image image = corners();
  const UvCase cases[] = {{0.1, 0.1, kRed},
                          {0.9, 0.1, kGreen},
                          {0.1, 0.9, kBlue},
                          {0.9, 0.9, kWhite},
                          {1.0, 1.0, kWhite}};
  for (const UvCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "u " << c.u << " v " << c.v);
    expectNear(sampleNearest(image, c.u, c.v), c.expected);
    expectNear(sampleBilinear(image, c.u, c.v), c.expected);
  }
}

TEST(ImageSampling, BilinearBlendsBetweenTexelCentres) {
  const Image image = corners();
  expectNear(sampleBilinear(image, 0.5, 0.25), (kRed + kGreen) * 0.5);
  expectNear(sampleBilinear(image, 0.25, 0.5), (kRed + kBlue) * 0.5);
  expectNear(sampleBilinear(image, 0.5, 0.5),
             (kRed + kGreen + kBlue + kWhite) * 0.25);
  // A quarter of the way from the left centre to the right one.
  expectNear(sampleBilinear(ramp(4), (1.25 + 0.5) / 4, 0.5),
             Vec3{1.25, 1.25, 1.25});
}

TEST(ImageSampling, BoxOverACheckerboardGivesItsMean) {
  std::vector<Vec3> texels;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      texels.push_back((x + y) % 2 ? kWhite : Vec3{});
  const Image board = imageOf(8, 8, texels);
  for (double spot : {0.25, 0.5, 1.0})
    expectNear(sampleBox(board, 0.5, 0.5, spot), Vec3{0.5, 0.5, 0.5});
  // 3 x 3 texels centred on a black texel: 4 of them white.
  expectNear(sampleBox(board, 3.5 / 8, 3.5 / 8, 3.0 / 8),
             Vec3{4, 4, 4} * (1.0 / 9));
}

TEST(ImageSampling, BoxWeighsPartlyCoveredTexelsByArea) {
  // Two texels wide around x = 1.5: half of texel 0, all of 1, half of 2.
  expectNear(sampleBox(ramp(4), 1.5 / 4, 0.5, 0.5), Vec3{1, 1, 1});
  // Around x = 2: texels 1 and 2 in full.
  expectNear(sampleBox(ramp(4), 0.5, 0.5, 0.5), Vec3{1.5, 1.5, 1.5});
}

TEST(ImageSampling, EdgesClampForEverySampler) {
  const Image row = ramp(4); // grey 0 1 2 3, left to right
  const UvCase cases[] = {
      {-1, 0.5, {0, 0, 0}}, {0, 0.5, {0, 0, 0}},   {2, 0.5, {3, 3, 3}},
      {1, -3, {3, 3, 3}},   {NAN, 0.5, {0, 0, 0}},
  };
  for (const UvCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "u " << c.u << " v " << c.v);
    expectNear(sampleNearest(row, c.u, c.v), c.expected);
    expectNear(sampleBilinear(row, c.u, c.v), c.expected);
    // Two texels wide: the half beyond the edge repeats the edge texel.
    expectNear(sampleBox(row, c.u, c.v, 0.5), c.expected);
  }
  // Box larger than the image, centred at the left edge: texels -2..1 read
  // 0 0 0 1.
  expectNear(sampleBox(row, 0, 0.5, 1.0), Vec3{0.25, 0.25, 0.25});
}

} // namespace
} // namespace umbrafold::host
