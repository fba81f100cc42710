// The built-in demo scene rendered with the built module, at a reduced size:
// the area shadows darken the ground, the glass tints its shadow blue, and
// the mirror shows shadows too. Each pixel is told apart by what the camera
// sees there, against the same frame without the module's pixel filters
// (the lights cast no shadows of their own).
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "host/cli/scene_source.h"
#include "host/host.h"
#include "host/images/image_file.h"
#include "host/plugins/renderer.h"
#include "host/render/camera_rays.h"
#include "host/render/render_world.h"

namespace umbrafold {
namespace {

constexpr int kWidth = 192, kHeight = 108;

struct PixelCounts {
  int ground = 0, groundShadowed = 0, groundTintedBlue = 0;
  int mirror = 0, mirrorShadowed = 0;
};

double brightness(const float *p) { return p[0] + p[1] + p[2]; }

TEST(DemoSceneRender, ShowsSoftColouredAndReflectedShadows) {
  host::Host host;
  host.activate();
  host::PluginSet plugins;
  host::SceneLoadOptions options;
  options.module = host::ModuleFile::open(UMBRAFOLD_DEFAULT_MODULE);
  options.images = &host.images();
  host::cli::loadCommandLineScene(std::nullopt, host.scene(), plugins, options);
  host::Scene &scene = host.scene();
  scene.frameWidth = kWidth;
  scene.frameHeight = kHeight;
  scene.antialiasing = 1;

  host::RenderSettings settings;
  settings.threads = 2;
  const host::Frame lit = host::Renderer(host, plugins, settings).render(1);
  const host::Frame bare =
      host::Renderer(host, std::vector<host::PixelFilter>{}, settings)
          .render(1);
  const std::string picture = ::testing::TempDir() + "demo_scene.png";
  host::writePng(picture, lit.width, lit.height, lit.rgba);
  std::printf("picture: %s\n", picture.c_str());

  const host::RenderWorld world(scene, 1 / scene.framesPerSecond);
  const LWItemID ground = scene.itemByName("Ground", LWI_OBJECT);
  const LWItemID mirror = scene.itemByName("Mirror", LWI_OBJECT);
  PixelCounts n;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const host::Ray ray = host::cameraRay(
          world.camera(), kWidth, kHeight, scene.pixelAspect, x + 0.5, y + 0.5);
      const host::WorldHit hit = world.intersect(ray.origin, ray.direction);
      if (!hit.hit())
        continue;
      const float *with = lit.pixel(x, y), *without = bare.pixel(x, y);
      const bool shadowed = brightness(with) < 0.7 * brightness(without);
      if (hit.object->id == ground) {
        ++n.ground;
        n.groundShadowed += shadowed;
        // Red kept less than blue: light through the blue glass.
        n.groundTintedBlue += without[0] > 0.05f && without[2] > 0.05f &&
                              with[2] / without[2] - with[0] / without[0] > 0.2;
      } else if (hit.object->id == mirror) {
        ++n.mirror;
        n.mirrorShadowed += shadowed;
      }
    }
  ASSERT_GT(n.ground, kWidth * kHeight / 4);
  EXPECT_GT(n.groundShadowed, n.ground / 20);
  EXPECT_GT(n.groundTintedBlue, 30);
  ASSERT_GT(n.mirror, 500);
  EXPECT_GT(n.mirrorShadowed, n.mirror / 20);
}

} // namespace
} // namespace umbrafold
