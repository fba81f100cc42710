// Camera rays and the depth buffer: what the pixel filters compare recorded
// spots against.
#include <cmath>

#include <gtest/gtest.h>

#include "host/render/camera_rays.h"
#include "host/render/frame_renderer.h"
#include "render_test_scene.h"

namespace umbrafold::host {
namespace {

struct CameraCase {
  Vec3 position;
  Vec3 rotation; // heading, pitch, bank
  double zoom;
  int width, height;
};

class FacingPlane : public ::testing::TestWithParam<CameraCase> {};

// A plane 5 m ahead and square to the camera's forward axis fills the view;
// every pixel, the corners included, stores depth 5.
TEST_P(FacingPlane, StoresItsDistanceAlongTheViewAxisAtEveryPixel) {
  const CameraCase c = GetParam();
  Scene scene;
  testing::prepareView(scene, c.width, c.height);
  Camera &camera = *scene.camera(scene.renderCamera());
  camera.zoomFactor = c.zoom;
  camera.motion.setKey({.position = c.position, .rotation = c.rotation});
  const WorldFrame view = scene.worldFrame(camera.id, 0);
  const Vec3 r = view.axes.column(0), u = view.axes.column(1),
             f = view.axes.column(2);
  const Vec3 centre = c.position + f * 5.0;
  testing::addQuad(scene, "Plane", centre - r * 50 - u * 50,
                   centre - r * 50 + u * 50, centre + r * 50 + u * 50,
                   centre + r * 50 - u * 50, "Grey");

  const RenderWorld world(scene, 0);
  const Frame frame = renderFrame(world, {.threads = 2});
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      ASSERT_NEAR(frame.depth[frame.index(x, y)], 5.0, 1e-5) << x << "," << y;
      ASSERT_EQ(frame.pixel(x, y)[3], 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Render, FacingPlane,
    ::testing::Values(CameraCase{{0, 0, 0}, {0, 0, 0}, 3.2, 16, 12},
                      CameraCase{{3, -2, 7}, {0.4, -0.3, 0.2}, 1.0, 9, 14},
                      CameraCase{{-100, 40, 250}, {2.5, 0.7, -1}, 0.5, 12, 7}));

// Pixels that see nothing keep the backdrop: black, alpha 0, the miss depth.
TEST(CameraRays, MissesStoreBackdropAndFarDepth) {
  Scene scene;
  testing::prepareView(scene, 8, 8);
  testing::addWall(scene, "Small", 5, 0.01, "Grey");
  const RenderWorld world(scene, 0);
  const Frame frame = renderFrame(world, {.threads = 1});
  const float *corner = frame.pixel(0, 0);
  EXPECT_EQ(corner[0] + corner[1] + corner[2] + corner[3], 0.0f);
  EXPECT_EQ(frame.depth[frame.index(0, 0)], kMissDepth);
}

// Every point of a camera ray projects, with the camera's zoom as focal
// factor, onto the image coordinates the ray was made for: -1 to 1 across
// the frame's width, rows downwards, squeezed by the pixel aspect.
TEST(CameraRays, PointsAlongARayProjectOntoItsImagePosition) {
  RenderCamera camera;
  camera.position = {1, 2, 3};
  const double s = std::sqrt(0.5);
  camera.right = {s, 0, -s};
  camera.up = {0, 1, 0};
  camera.forward = {s, 0, s};
  camera.zoom = 2.0;
  const int w = 40, h = 30;
  const double aspect = 1.5;
  for (auto [x, y] : {std::pair{0.0, 0.0}, std::pair{40.0, 30.0},
                      std::pair{13.25, 21.5}, std::pair{20.0, 15.0}}) {
    const Ray ray = cameraRay(camera, w, h, aspect, x, y);
    EXPECT_NEAR(length(ray.direction), 1.0, 1e-12);
    const Vec3 q = ray.direction * 7.0;
    const double depth = dot(q, camera.forward);
    EXPECT_NEAR(cameraDepth(camera, camera.position + q), depth, 1e-12);
    EXPECT_NEAR(camera.zoom * dot(q, camera.right) / depth, 2 * x / w - 1,
                1e-12);
    EXPECT_NEAR(camera.zoom * dot(q, camera.up) / depth,
                (1 - 2 * y / h) * h / w / aspect, 1e-12);
  }
}

} // namespace
} // namespace umbrafold::host
