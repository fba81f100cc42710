// The pieces of the glTF import on their own: rotations back to heading,
// pitch and bank, which transforms stay keys, and materials as surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/gltf/gltf_materials.h"
#include "host/gltf/gltf_transform.h"

namespace umbrafold::host {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Compares element by element within 1e-9, since the matrices come out of sines, cosines and
// products and need not agree to the last bit.
void expectSameMatrix(const Mat3 &a, const Mat3 &b) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-9) << r << "," << c;
}

TEST(GltfTransform, HeadingPitchBankGiveTheRotationBack) {
  // The third triple lies close to plus and minus pi, where angles wrap. The last two have pitch
  // at plus and minus pi/2, where heading and bank turn about the same axis and only their
  // combination can be recovered.
  const Vec3 angles[] = {{0, 0, 0},           {0.3, -0.4, 0.5},
                         {-2.9, 1.2, -3.0},   {kPi / 2, 0, 0},
                         {0.7, kPi / 2, 0.2}, {-1.1, -kPi / 2, 0.9}};
  for (Vec3 hpb : angles) {
    SCOPED_TRACE(testing::Message() << hpb.x << " " << hpb.y << " " << hpb.z);
    const Mat3 r = rotationMatrix(hpb);
    // The rebuilt matrix is compared, not the angles, because several triples can describe one
    // rotation.
    expectSameMatrix(rotationMatrix(headingPitchBank(r)), r);
  }
}

TEST(GltfTransform, OnlyRotationAndPositiveScaleStayKeys) {
  // The scale stands to the right of the rotation, so the columns are rotated axes of length 1, 2
  // and 3, still at right angles. The other order would in general shear.
  Affine turnedAndStretched{
      rotationMatrix({0.4, -0.2, 1.0}) * Mat3::diagonal({1, 2, 3}), {1, 2, 3}};
  const auto key = pureKey(turnedAndStretched);
  ASSERT_TRUE(key.has_value());
  expectSameMatrix(rotationMatrix(key->rotation),
                   rotationMatrix({0.4, -0.2, 1.0}));
  EXPECT_NEAR(key->scale.y, 2, 1e-12);
  EXPECT_EQ(key->position, (Vec3{1, 2, 3}));

  // Three ways to fail: the shear's columns (1, 0, 0) and (0.5, 1, 0) are not perpendicular, the
  // mirror's determinant is -1, and the flat scale's is 0.
  Mat3 shear = Mat3::identity();
  shear.m[0][1] = 0.5;
  const Mat3 mirror = Mat3::diagonal({-1, 1, 1});
  const Mat3 flat = Mat3::diagonal({1, 0, 1});
  for (const Mat3 &linear : {shear, mirror, flat})
    EXPECT_FALSE(pureKey({linear, {}}).has_value());
}

// Z mirrored on both sides: turns about X and Y go the other way, turns
// about Z (within the unmirrored XY plane) stay.
TEST(GltfTransform, MirroringZReversesTurnsAboutXAndY) {
  const Affine turnY = fromGltf({rotationMatrix({0.5, 0, 0}), {1, 2, 3}});
  expectSameMatrix(turnY.linear, rotationMatrix({-0.5, 0, 0}));
  // Exact equality holds because the offset changes nothing but the sign of z.
  EXPECT_EQ(turnY.offset, (Vec3{1, 2, -3}));
  expectSameMatrix(fromGltf(Affine{rotationMatrix({0, 0.5, 0}), {}}).linear,
                   rotationMatrix({0, -0.5, 0}));
  expectSameMatrix(fromGltf(Affine{rotationMatrix({0, 0, 0.5}), {}}).linear,
                   rotationMatrix({0, 0, 0.5}));
}

TEST(GltfMaterials, FactorsBecomeSurfaceValues) {
  // The base that the other materials copy, so their rows in the table differ only through the
  // factors set on each.
  tinygltf::Material plastic;
  plastic.pbrMetallicRoughness.baseColorFactor = {0.2, 0.4, 0.6, 1};
  plastic.pbrMetallicRoughness.metallicFactor = 0;
  plastic.pbrMetallicRoughness.roughnessFactor = 0.2;

  tinygltf::Material metal = plastic;
  metal.pbrMetallicRoughness.metallicFactor = 1;

  tinygltf::Material glass = plastic;
  tinygltf::Value::Object transmission{
      {"transmissionFactor", tinygltf::Value(0.9)}};
  tinygltf::Value::Object ior{{"ior", tinygltf::Value(1.33)}};
  glass.extensions["KHR_materials_transmission"] =
      tinygltf::Value(transmission);
  glass.extensions["KHR_materials_ior"] = tinygltf::Value(ior);

  tinygltf::Material blended = plastic;
  blended.alphaMode = "BLEND";
  // Alpha 0.25 in BLEND mode should give transparency 1 - 0.25 = 0.75.
  blended.pbrMetallicRoughness.baseColorFactor[3] = 0.25;

  tinygltf::Material glowing = plastic;
  // Luminosity is the largest emissive component times the strength: 0.5 * 4 = 2. The surface
  // colour stays the base colour.
  glowing.emissiveFactor = {0.1, 0.5, 0.3};
  tinygltf::Value::Object strength{{"emissiveStrength", tinygltf::Value(4.0)}};
  glowing.extensions["KHR_materials_emissive_strength"] =
      tinygltf::Value(strength);

  struct Case {
    const char *name;
    const tinygltf::Material &material;
    // The rows below fill these in this order. Glossiness is 1 - roughness, here 0.8; the metal
    // trades its diffuse for a mirror of that same 0.8.
    double diffuse, specular, glossiness, mirror, transparency, ior, luminosity;
  };
  const Case cases[] = {
      {"plastic", plastic, 1, 0.4, 0.8, 0, 0, 1, 0},
      {"metal", metal, 0, 1, 0.8, 0.8, 0, 1, 0},
      {"glass", glass, 1, 0.4, 0.8, 0, 0.9, 1.33, 0},
      {"blended", blended, 1, 0.4, 0.8, 0, 0.75, 1, 0},
      {"glowing", glowing, 1, 0.4, 0.8, 0, 0, 1, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Surface s = surfaceFromMaterial(c.material);
    EXPECT_EQ(s.color, (Vec3{0.2, 0.4, 0.6}));
    EXPECT_NEAR(s.diffuse, c.diffuse, 1e-12);
    EXPECT_NEAR(s.specular, c.specular, 1e-12);
    EXPECT_NEAR(s.glossiness, c.glossiness, 1e-12);
    EXPECT_NEAR(s.mirror, c.mirror, 1e-12);
    EXPECT_NEAR(s.transparency, c.transparency, 1e-12);
    EXPECT_NEAR(s.refractiveIndex, c.ior, 1e-12);
    EXPECT_NEAR(s.luminosity, c.luminosity, 1e-12);
  }
}

} // namespace
} // namespace umbrafold::host
