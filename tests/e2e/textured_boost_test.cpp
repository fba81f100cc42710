// The shadow boost driven by textures, end to end: scene files with Texture
// blocks loaded into the reference host with the built module, rendered
// with the shadows alone, and read back row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../support/loaded_scene.h"
#include "host/images/image_file.h"
#include "host/settings/scene_settings.h"
#include "host/textures/texture_context.h"

namespace umbrafold {
namespace {

using testing::LoadedScene;

// The eight bytes of a double as the Render filter stores them.
std::string doubleBytes(double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  std::string text;
  for (int i = 7; i >= 0; --i)
    text += std::to_string((bits >> (8 * i)) & 0xff) + " ";
  return text;
}

// A floor seen from above and in front, and a long bar above it along z:
// under a distant light from the left, its shadow is a strip beside the bar
// running away from the camera. The frame shows the light factor alone.
std::vector<uint8_t> barScene(const std::string &floorShader) {
  const std::string text = R"(
{ Scene
  { Version 1 }
  { Settings { FrameSize 80 60 } { Antialiasing 1 } { RenderCamera "Camera" } }
  { Surface "Floor" { Color 0.8 0.8 0.8 }
    { Shader "Mav_Umbrafold:Shader" )" +
                           floorShader + R"( } }
  { Surface "Bar" { Color 0.4 0.4 0.4 } }
  { Camera "Camera" { Key 0 { Position 0 6 -8 } { Rotation 0 0.6 0 } } { Zoom 2 } }
  { Light "Sun" { Type 0 } { Shadow 0 } { Key 0 { Rotation 1.5708 0.9 0 } } }
  { Object "Floor" { Plane 20 40 "Floor" } }
  { Object "Bar" { Box 0.6 0.4 30 "Bar" } { Key 0 { Position 0 1 10 } } }
  { PixelFilter "Mav_Umbrafold:Render"
    { Data 272 { PluginDataLib 2
      { PluginDataParam "sh_only" 1346981460 1 }
      { PluginDataParam "llist" 1347769170 1 536870913 1 )" +
                           doubleBytes(0.05) + " 3 " + doubleBytes(1.0) +
                           " 0 " + doubleBytes(1.0) + R"( 0 } } }
  }
}
)";
  return {text.begin(), text.end()};
}

// Where the camera's view of the floor lies at world z, as a frame depth.
double depthOfFloorAt(double z) {
  const double pitch = 0.6;
  return 6 * std::sin(pitch) + (z + 8) * std::cos(pitch);
}

// The darkest light factor of each frame row whose centre lies on the
// floor between z0 and z1: the shadow strip's core there.
std::vector<double> stripCores(const host::Frame &f, double z0, double z1) {
  std::vector<double> cores;
  for (int y = 0; y < f.height; ++y) {
    // Left of the bar the floor shows; its depth is the row's.
    const double d = f.depth[f.index(f.width / 4, y)];
    if (d < depthOfFloorAt(z0) || d > depthOfFloorAt(z1))
      continue;
    double darkest = 1.0;
    for (int x = 0; x < f.width; ++x)
      darkest = std::min(darkest, double(f.pixel(x, y)[0]));
    cores.push_back(darkest);
  }
  return cores;
}

void savePicture(const host::Frame &frame, const std::string &name) {
  const std::string path = ::testing::TempDir() + name;
  host::writePng(path, frame.width, frame.height, frame.rgba);
  std::printf("picture: %s\n", path.c_str());
}

void expectAll(const std::vector<double> &cores, double lo, double hi,
               const char *what) {
  ASSERT_FALSE(cores.empty()) << what;
  for (double c : cores) {
    EXPECT_GE(c, lo) << what;
    EXPECT_LE(c, hi) << what;
  }
}

const char *const kDistanceFade = R"(
  { Texture "shadow_boost"
    { Layer "Gradient" { Input "Distance to Camera" } { Item "Camera" }
      { Key 12 1 } { Key 17 0 } } })";

TEST(TexturedBoost, DistanceToCameraFadesTheShadowAway) {
  LoadedScene plain(barScene(""));
  const host::Frame reference = plain.render();
  expectAll(stripCores(reference, 0, 2), 0, 0.35, "untextured near");
  expectAll(stripCores(reference, 12, 16), 0, 0.35, "untextured far");

  LoadedScene faded(barScene(kDistanceFade));
  ASSERT_TRUE(faded.report.warnings.empty()) << faded.report.warnings[0];
  const host::Frame frame = faded.render();
  savePicture(frame, "distance_fade.png");
  expectAll(stripCores(frame, 0, 2), 0, 0.35, "near: full shadow");
  expectAll(stripCores(frame, 12, 16), 0.9, 1, "far: no shadow");

  const auto lines = host::SceneSettings(faded.host, faded.plugins).list();
  const auto boost =
      std::find_if(lines.begin(), lines.end(), [](const host::SettingLine &l) {
        return l.key == "surface.Floor.shadow";
      });
  ASSERT_NE(boost, lines.end());
  EXPECT_EQ(boost->value, "100, textured: Gradient \"Distance to Camera\" "
                          "(Camera) 12..17");
}

TEST(TexturedBoost, AnImageStencilCutsTheShadowWhereItIsBlack) {
  // Black at the top (+z, far), white at the bottom.
  const std::string image = ::testing::TempDir() + "half_stencil.png";
  host::writePng(image, 1, 2, std::vector<float>{0, 0, 0, 1, 1, 1, 1, 1});
  LoadedScene cut(barScene(R"({ Texture "shadow_boost"
    { Layer "Image" { Image ")" +
                           image + R"(" } { Axis "Y" }
      { Center 0 0 7 } { Size 14 14 14 } } })"));
  const host::Frame frame = cut.render();
  savePicture(frame, "stencil_cut.png");
  expectAll(stripCores(frame, 1, 4), 0, 0.35, "white: the shadow stays");
  expectAll(stripCores(frame, 10, 13), 0.9, 1, "black: the shadow is cut");
  expectAll(stripCores(frame, 15, 18), 0, 0.35, "beyond the image: kept");
}

TEST(TexturedBoost, TextAndBinarySavesRenderTheSame) {
  const std::string image = ::testing::TempDir() + "save_stencil.png";
  host::writePng(image, 2, 1, std::vector<float>{0, 0, 0, 1, 1, 1, 1, 1});
  LoadedScene original(barScene(
      std::string(kDistanceFade)
          .insert(std::string(kDistanceFade).rfind('}'),
                  R"( { Layer "Image" { Image ")" + image + R"(" } { Axis "Y" }
          { Size 4 4 4 } { Blend "Multiply" } { Opacity 0.5 } } )")));
  ASSERT_EQ(original.report.warnings.size(), 0u);
  const host::Frame expected = original.render();
  for (host::IoMode mode : {host::IoMode::Text, host::IoMode::Binary}) {
    original.host.activate(); // its instances save through its services
    LoadedScene again(host::sceneFileBytes(mode, original.host.scene(),
                                           original.plugins,
                                           &original.host.images()));
    EXPECT_TRUE(again.report.warnings.empty());
    const host::Frame frame = again.render();
    ASSERT_EQ(frame.rgba.size(), expected.rgba.size());
    float apart = 0;
    for (size_t i = 0; i < frame.rgba.size(); ++i)
      apart = std::max(apart, std::fabs(frame.rgba[i] - expected.rgba[i]));
    EXPECT_LT(apart, 1e-4f) << (mode == host::IoMode::Text ? "text" : "binary");
  }
}

TEST(TexturedBoost, OcclusionDrivenBoostAgreesAcrossThreadCounts) {
  LoadedScene scene(barScene(R"tex({ Texture "shadow_boost"
    { Layer "Gradient" { Input "Ambient Occlusion (Preview)" }
      { Key 0 0.3 } { Key 0.5 1 } } })tex"));
  const host::Frame one = scene.render(1);
  const host::Frame two = scene.render(2);
  savePicture(two, "occlusion_boost.png");
  double meanOne = 0, meanTwo = 0, apart = 0;
  const size_t n = size_t(one.width) * one.height;
  for (size_t i = 0; i < n; ++i) {
    meanOne += one.rgba[4 * i];
    meanTwo += two.rgba[4 * i];
    apart += std::fabs(one.rgba[4 * i] - two.rgba[4 * i]);
  }
  EXPECT_NEAR(meanOne / n, meanTwo / n, 0.01);
  EXPECT_LT(apart / n, 0.03) << "only the random rays differ";
  // Boost 0.3 on the open floor, more under the bar: a weaker shadow.
  expectAll(stripCores(two, 12, 16), 0.1, 0.9, "a faint shadow");
}

TEST(TexturedBoost, TheGradientContextGoesWithTheLastShutdown) {
  host::Host host;
  host.activate();
  std::shared_ptr<const host::ModuleFile> first =
      host::ModuleFile::open(UMBRAFOLD_DEFAULT_MODULE);
  std::unique_ptr<host::ModuleFile> second =
      host::ModuleFile::open(UMBRAFOLD_DEFAULT_MODULE);
  host::TextureContext *context = nullptr;
  {
    host::PluginSet plugins;
    plugins.addShader(first, "Mav_Umbrafold:Shader",
                      host.scene().addSurface("Floor"));
    const auto boosts =
        host.variantParams().find("Mav_Umbrafold:Shader", "shadow_boost");
    ASSERT_EQ(boosts.size(), 1u);
    context = boosts[0]->textureContext;
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->inputs.size(), 36u);
  }
  second.reset();
  EXPECT_TRUE(host::textureContextAlive(context)) << "still loaded once";
  first.reset();
  EXPECT_FALSE(host::textureContextAlive(context));
}

} // namespace
} // namespace umbrafold
