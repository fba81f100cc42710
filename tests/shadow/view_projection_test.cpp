#include "shadow/view_projection.h"

#include <gtest/gtest.h>

#include "tests/shadow/fake_item_scene.h"

namespace umbrafold {
namespace {

using testing::FakeItem;
using testing::FakeItemScene;
using testing::HostServicesGuard;

constexpr LWItemID kItem = 0x30000001;
constexpr LWItemID kStretched = 0x30000002;

// An item at (10, 0, 0) looking along +x, with its right axis along -z, and
// the same item with its right axis twice as long and its up axis three
// times as long.
const Vec3 kPosition{10, 0, 0};
const Vec3 kRight{0, 0, -1}, kUp{0, 1, 0}, kForward{1, 0, 0};

Vec3 inItemAxes(const Vec3 &q) {
  return kPosition + kRight * q.x + kUp * q.y + kForward * q.z;
}

class ViewProjectionTest : public ::testing::Test {
protected:
  HostServicesGuard guard;
  FakeItemScene scene{{
      {kItem, LWI_CAMERA, kRight, kUp, kForward, kPosition},
      {kStretched, LWI_CAMERA, kRight * 2, kUp * 3, kForward, kPosition},
  }};
};

struct ProjectionCase {
  LWItemID item;
  double focal;
  Vec3 q; // the point in the item's own axes
  Vec3 expected;
  double expectedW;
};

TEST_F(ViewProjectionTest, ProjectsPointsSeenFromTheItem) {
  const ProjectionCase cases[] = {
      // X = f (q.R) / (q.F), Y = f (q.U) / (q.F), Z = (q.F - f) / W.
      {kItem, 1.0, {1, 0, 2}, {0.5, 0, 0.5}, 2.0},
      {kItem, 2.0, {0, 1, 4}, {0, 0.5, 1}, 2.0},
      {kItem, 0.5, {-1, -2, 1}, {-0.5, -1, 0.25}, 2.0},
      // The cached axes are used unnormalised.
      {kStretched, 1.0, {1, 1, 2}, {1, 1.5, 0.5}, 2.0},
      // In the item's own plane W is 0 and nothing is divided.
      {kItem, 1.0, {1, 2, 0}, {1, 2, -1}, 0.0},
  };
  for (const ProjectionCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << "q = " << c.q.x << ", " << c.q.y
                                      << ", " << c.q.z << ", f = " << c.focal);
    const ProjectedPoint p =
        projectPoint(inItemAxes(c.q), buildViewProjection(c.item, c.focal));
    EXPECT_NEAR(p.point.x, c.expected.x, 1e-12);
    EXPECT_NEAR(p.point.y, c.expected.y, 1e-12);
    EXPECT_NEAR(p.point.z, c.expected.z, 1e-12);
    EXPECT_NEAR(p.w, c.expectedW, 1e-12);
  }
}

TEST_F(ViewProjectionTest, MatrixIsInRowVectorForm) {
  const ViewProjection m = buildViewProjection(kItem, 4.0);
  // Rows 0 to 2 are the axes' x, y and z components; row 3 the translation.
  EXPECT_EQ(m.m[0][2], kForward.x);
  EXPECT_EQ(m.m[2][0], kRight.z);
  EXPECT_EQ(m.m[0][3], 0.25);
  EXPECT_EQ(m.m[3][2], -4.0 - 10.0);
  EXPECT_EQ(m.m[3][3], -10.0 / 4.0);
}

// Zoom factors are read at the current render time.
double zoom = 1.0;
double zoomAskedAt = -1.0;
double zoomFactor(LWItemID, LWTime time) {
  zoomAskedAt = time;
  return zoom;
}

class CameraDepthTest : public ViewProjectionTest {
protected:
  LWCameraInfo camera{&zoomFactor, nullptr};
  CameraDepthTest() { hostServices().cameraInfo = &camera; }
};

TEST_F(CameraDepthTest, IsTheDistanceAlongTheForwardAxisWhateverTheZoom) {
  setCurrentRenderTime(2.5);
  for (double z : {0.25, 1.0, 3.2}) {
    zoom = z;
    refreshItemParams(2.5, 0); // a new frame: its zoom is asked again
    EXPECT_NEAR(cameraDepth(kItem, inItemAxes({0, 0, 5})), 5.0, 1e-12) << z;
    EXPECT_NEAR(cameraDepth(kItem, inItemAxes({2, 0, 5})), 5.0, 1e-12) << z;
    EXPECT_NEAR(cameraDepth(kItem, inItemAxes({-1, 3, 0.5})), 0.5, 1e-12) << z;
    // A point in the camera's own plane has the zoom factor as its depth.
    EXPECT_EQ(cameraDepth(kItem, inItemAxes({2, 1, 0})), z);
  }
  EXPECT_EQ(zoomAskedAt, 2.5);
}

TEST_F(CameraDepthTest, IsZeroWithoutItemOrCameraInfo) {
  zoom = 1.0;
  const Vec3 ahead = inItemAxes({0, 0, 5});
  hostServices().itemInfo = nullptr;
  EXPECT_EQ(cameraDepth(kItem, ahead), 0.0);
  hostServices().itemInfo = &scene.info();
  hostServices().cameraInfo = nullptr;
  EXPECT_EQ(cameraDepth(kItem, ahead), 0.0);
}

} // namespace
} // namespace umbrafold
