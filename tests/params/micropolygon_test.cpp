/*
 * Checks how a shader's spot data is turned into a micropolygon record, along with the two
 * geometric helpers behind it. dominantAxis picks the axis of the largest component and
 * polygonNormal derives a normal from mesh vertices. fillMicropol copies the spot and then needs
 * an axis in object space: it comes from the polygon's normal when a mesh can supply one, and
 * otherwise from the world normal taken through the spot's transform. A fake host and fake meshes
 * count calls and releases, so the tests also see which of the two ways was taken.
 */
#include "params/micropolygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/shader/fake_param_host.h"

namespace umbrafold {
namespace {

using testing::FakeMesh;
using testing::FakeParamHost;

TEST(DominantAxisTest, LargestMagnitudeWithXThenYWinningTies) {
  struct Case {
    Vec3 v;
    int axis;
  };
  // Signs don't count and a later axis has to be strictly larger to win: (0.5, -0.6, 0.6) gives y,
  // as z merely ties with it, while (0.3, 0.3, 0.31) gives z. The zero vector falls to x.
  const Case cases[] = {
      {{1, 0, 0}, 0},        {{0, -1, 0}, 1},        {{0, 0, 1}, 2},
      {{1, 1, 0}, 0},        {{0, 1, 1}, 1},         {{1, 0, -1}, 0},
      {{1, 1, 1}, 0},        {{-0.2, 0.1, -0.9}, 2}, {{0.5, -0.6, 0.6}, 1},
      {{0.3, 0.3, 0.31}, 2}, {{0, 0, 0}, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(dominantAxis(c.v), c.axis)
        << c.v.x << " " << c.v.y << " " << c.v.z;
}

TEST(PolygonNormalTest, CrossOfFirstAndLastEdgesNotNormalisedAgain) {
  FakeMesh mesh({{"S", {{1, 1, 1}, {3, 1, 1}, {9, 9, 9}, {2, 2, 1}}},
                 {"S", {{0, 0, 0}, {1, 0, 0}}}});
  Vec3 n{7, 7, 7};
  ASSERT_TRUE(polygonNormal(mesh.info(), mesh.polygon(0), n));
  EXPECT_NEAR(n.x, 0.0, 1e-12);
  EXPECT_NEAR(n.y, 0.0, 1e-12);
  // The edges from vertex 0 are (2, 0, 0) to vertex 1 and (1, 1, 0) to the last one. Made unit
  // length they cross to (0, 0, 0.7071), which stays that short. Vertex 2 at (9, 9, 9) plays no
  // part.
  EXPECT_NEAR(n.z, std::sqrt(0.5), 1e-7);
  const Vec3 before = n;
  // Two vertices give no normal. The output keeps its value, so callers have to look at the result
  // before using it.
  EXPECT_FALSE(polygonNormal(mesh.info(), mesh.polygon(1), n));
  EXPECT_EQ(n, before) << "left alone";
  EXPECT_EQ(mesh.releases, 0) << "the caller releases the mesh";
}

class FillMicropolTest : public ::testing::Test {
protected:
  FakeParamHost host;
  LWObjectInfo objects{};
  // Static because meshInfo is a plain function pointer: the lambda set in SetUp can't capture the
  // fixture.
  static FakeMesh *mesh;
  static int meshRequests;

  void SetUp() override {
    objects.meshInfo = [](LWItemID, int frozen) -> LWMeshInfo * {
      ++meshRequests;
      EXPECT_EQ(frozen, 1);
      return mesh ? mesh->info() : nullptr;
    };
    hostServices().objectInfo = &objects;
    meshRequests = 0;
  }
  // The tests point mesh at their own local objects, so the pointer must not outlive a test.
  void TearDown() override { mesh = nullptr; }

  // Fields get mostly different values, so that a copy from the wrong field shows. The polygon
  // stays null, which keeps the mesh out of play until a test sets one.
  static LWShaderAccess spot() {
    LWShaderAccess sa{};
    for (int k = 0; k < 3; ++k) {
      sa.oPos[k] = 1 + k;
      sa.wPos[k] = 10 + k;
      sa.raySource[k] = 4 - k;
      sa.wNorm[k] = 0.1 * (k + 1);
    }
    sa.gNorm[0] = 0.2;
    sa.gNorm[1] = -0.9;
    sa.gNorm[2] = 0.3;
    for (int i = 0; i < 9; ++i) {
      sa.oXfrm[i] = 20 + i;
      sa.wXfrm[i] = i % 4 == 0 ? 1.0 : 0.0; // identity
    }
    sa.bumpHeight = 0.25;
    sa.spotSize = 0.01;
    sa.rayLength = 12.5;
    sa.cosine = 0.75;
    sa.objID = 0x10000003;
    sa.polNum = 42;
    for (int v = 0; v < 4; ++v) {
      sa.verts[v] = reinterpret_cast<LWPntID>(uintptr_t(0x100 + v));
      sa.weights[v] = 0.1f * float(v);
      for (int k = 0; k < 3; ++k)
        sa.vertsWPos[v][k] = float(v * 3 + k);
    }
    // Made-up addresses that are compared and not called.
    sa.illuminate = reinterpret_cast<LWIlluminateFunc *>(uintptr_t(0x11));
    sa.rayTrace = reinterpret_cast<LWRayTraceFunc *>(uintptr_t(0x12));
    sa.rayCast = reinterpret_cast<LWRayCastFunc *>(uintptr_t(0x13));
    sa.rayShade = reinterpret_cast<LWRayShadeFunc *>(uintptr_t(0x14));
    return sa;
  }
};
FakeMesh *FillMicropolTest::mesh = nullptr;
int FillMicropolTest::meshRequests = 0;

TEST_F(FillMicropolTest, CopiesTheSpot) {
  const LWShaderAccess sa = spot();
  const auto surface = reinterpret_cast<LWSurfaceID>(0x5f);
  LWMicropol mp;
  // Fills the record with junk first, so that a field nobody writes can't pass as zero.
  std::memset(&mp, 0xEE, sizeof mp);
  fillMicropol(&mp, &sa, surface);

  EXPECT_EQ(host.initMPCalls, 1);
  EXPECT_EQ(mp.txVal, 7.5) << "what the host's initialisation set stands";
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(mp.oPos[k], sa.oPos[k]);
    EXPECT_EQ(mp.wPos[k], sa.wPos[k]);
    EXPECT_EQ(mp.oScl[k], 1.0);
    EXPECT_EQ(mp.gNorm[k], sa.gNorm[k]);
    EXPECT_EQ(mp.wNorm[k], sa.wNorm[k]);
    EXPECT_EQ(mp.raySource[k], sa.raySource[k]);
  }
  // From the ray's source to the spot, not normalised.
  EXPECT_EQ(mp.ray[0], 6.0);
  EXPECT_EQ(mp.ray[1], 8.0);
  EXPECT_EQ(mp.ray[2], 10.0);
  EXPECT_EQ(mp.bumpHeight, 0.25);
  EXPECT_EQ(mp.spotSize, 0.01);
  EXPECT_EQ(mp.rayLength, 12.5);
  EXPECT_EQ(mp.cosine, 0.75);
  EXPECT_EQ(0, std::memcmp(mp.oXfrm, sa.oXfrm, sizeof mp.oXfrm));
  EXPECT_EQ(0, std::memcmp(mp.wXfrm, sa.wXfrm, sizeof mp.wXfrm));
  EXPECT_EQ(mp.objID, sa.objID);
  EXPECT_EQ(mp.srfID, surface);
  EXPECT_EQ(0, std::memcmp(mp.verts, sa.verts, sizeof mp.verts));
  EXPECT_EQ(0, std::memcmp(mp.weights, sa.weights, sizeof mp.weights));
  EXPECT_EQ(0, std::memcmp(mp.vertsWPos, sa.vertsWPos, sizeof mp.vertsWPos));
  EXPECT_EQ(mp.polNum, 42);
  EXPECT_EQ(mp.illuminate, sa.illuminate);
  EXPECT_EQ(mp.rayTrace, sa.rayTrace);
  EXPECT_EQ(mp.rayCast, sa.rayCast);
  EXPECT_EQ(mp.rayShade, sa.rayShade);
  EXPECT_EQ(mp.polygon, sa.polygon);
  EXPECT_EQ(mp.spareA, 0);
  EXPECT_EQ(mp.spareB, 0);
  // The geometric normal is (0.2, -0.9, 0.3), largest in y by magnitude.
  EXPECT_EQ(mp.wAxis, 1);
  EXPECT_EQ(mp.oAxis, 1) << "no polygon: the identity transform's y axis";
  EXPECT_EQ(meshRequests, 0);
}

TEST_F(FillMicropolTest, ObjectAxisFromThePolygonNormal) {
  FakeMesh polygons({{"S", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}},
                     {"S", {{0, 0, 0}, {1, 0, 0}}}});
  mesh = &polygons;
  LWShaderAccess sa = spot(); // the geometric normal is along y
  sa.polygon = polygons.polygon(0);
  LWMicropol mp;
  fillMicropol(&mp, &sa, nullptr);
  // The edges along x and z cross to (0, -1, 0), so the axis is y.
  EXPECT_EQ(mp.oAxis, 1);
  EXPECT_EQ(polygons.releases, 1);

  // A polygon along x in object space, whatever the world normal says.
  FakeMesh side({{"S", {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}}});
  mesh = &side;
  sa.polygon = side.polygon(0);
  fillMicropol(&mp, &sa, nullptr);
  EXPECT_EQ(mp.oAxis, 0);
  EXPECT_EQ(mp.wAxis, 1);
  EXPECT_EQ(side.releases, 1);

  // Too few vertices: the transform decides, and the mesh is still released.
  mesh = &polygons;
  sa.polygon = polygons.polygon(1);
  // A transform whose first column points along y.
  const double swapXY[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(sa.wXfrm, swapXY, sizeof swapXY);
  fillMicropol(&mp, &sa, nullptr);
  // Column 0 is (0, 1, 0) and meets the normal with -0.9, against 0.2 and 0.3 for the other
  // columns, so the axis is x.
  EXPECT_EQ(mp.oAxis, 0);
  EXPECT_EQ(polygons.releases, 2);
}

TEST_F(FillMicropolTest, ObjectAxisFromTheTransformWithoutObjectInfo) {
  hostServices().objectInfo = nullptr;
  FakeMesh polygons({{"S", {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}}});
  mesh = &polygons;
  LWShaderAccess sa = spot();
  sa.polygon = polygons.polygon(0);
  // Unlike swapXY this matrix is not symmetric, so it tells columns from rows: read by rows, the
  // result would be axis 0. The polygon's own normal lies along x too, so a 2 can't come from the
  // mesh either.
  const double columnsZXY[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
  std::memcpy(sa.wXfrm, columnsZXY, sizeof columnsZXY);
  LWMicropol mp;
  fillMicropol(&mp, &sa, nullptr);
  EXPECT_EQ(mp.oAxis, 2) << "column 2 is (0, 1, 0), along the normal";
  EXPECT_EQ(meshRequests, 0);
}

TEST_F(FillMicropolTest, WorksWithoutVariantParameters) {
  host.missing.insert(LWVPARMFUNCS_GLOBAL);
  const LWShaderAccess sa = spot();
  LWMicropol mp;
  fillMicropol(&mp, &sa, nullptr);
  EXPECT_EQ(host.initMPCalls, 0);
  // The record was not initialised here and the host's setup is unavailable, so the zero has to
  // come from fillMicropol itself.
  EXPECT_EQ(mp.txVal, 0.0);
  EXPECT_EQ(mp.wPos[2], 12.0);
}

} // namespace
} // namespace umbrafold
