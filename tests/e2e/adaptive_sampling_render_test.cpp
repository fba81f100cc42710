// Adaptive shadow sampling against the whole pattern, in whole renders of
// shadows-only frames: scenes of thin blockers that a few probe rays would
// miss (poles, wires, posts, crossing wires, plates seen edge-on, small
// balls high up, a slit between two plates, a blocker in front of only the
// middle of the light, a low step and a ball) under a 1 m light 4 m up (a
// pole and a step also under a distant one), and the benchmarks' cubes.
// No pixel's light factor may differ from the whole pattern's by more than
// 0.05; the spots adaptive sampling leaves out are those nothing can shade,
// so it agrees bit for bit. Both sampling types, with the host's ray
// batches and without, on one thread ("Still" draws its jitter from the
// render thread's own sequence, which skipped spots must not shift).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "../support/source_dir.h"
#include "host/cli/command_scene.h"
#include "host/plugins/renderer.h"
#include "host/render/shadow_pyramid_service.h"
#include "host/settings/scene_settings.h"
#include "hostapi/shadow_pyramid.h"

namespace umbrafold {
namespace {

// The point light 4 m up, or the same light made distant (shining down,
// tilted forward).
std::string lamp(bool distant) {
  return distant ? R"({ Light "Lamp" { Type 0 } { Shadow 0 }
    { Key 0 { Position 0 4 0 } { Rotation 0 1.3 0 } } })"
                 : R"({ Light "Lamp" { Type 1 } { Shadow 0 }
    { Key 0 { Position 0 4 0 } } })";
}

// A floor under the light, seen from above and in front; the case's
// blockers are added to it.
std::string sceneWith(const std::string &blockers, bool distant) {
  return R"({ Scene
  { Version 1 }
  { Settings { FrameSize 200 150 } { RenderCamera "Camera" } }
  { Surface "Floor" { Shader "Mav_Umbrafold:Shader" } }
  { Surface "Blocker" { Color 0.5 0.5 0.5 } }
  { Camera "Camera"
    { Key 0 { Position 0 6 -5 } { Rotation 0 0.9 0 } }
    { Zoom 2 }
  }
  )" + lamp(distant) +
         R"(
  { Object "Floor" { Plane 40 40 "Floor" } }
)" + blockers +
         R"(
  { PixelFilter "Mav_Umbrafold:Render" }
})";
}

std::string object(const std::string &name, const std::string &shape, double x,
                   double y, double z, double heading = 0) {
  return "  { Object \"" + name + "\" { " + shape + " \"Blocker\" } { Key 0 " +
         "{ Position " + std::to_string(x) + " " + std::to_string(y) + " " +
         std::to_string(z) + " } { Rotation " + std::to_string(heading) +
         " 0 0 } } }\n";
}

struct BlockerCase {
  const char *name;
  std::string blockers; // empty: the benchmarks' cubes
  bool distant = false; // a distant light instead of the point light
};

void PrintTo(const BlockerCase &c, std::ostream *os) { *os << c.name; }

std::vector<BlockerCase> blockerCases() {
  const std::string wire = "Box 8 0.005 0.005", pole = "Box 8 0.05 0.05";
  return {
      {"pole", object("Pole", pole, 0, 2, 0.3)},
      {"wire", object("Wire", wire, 0, 2, 0.3)},
      {"posts", object("A", "Box 0.05 2 0.05", -1, 1, 0) +
                    object("B", "Box 0.05 2 0.05", 0.7, 1, 0.5) +
                    object("C", "Box 0.05 2 0.05", 0.2, 1, -1)},
      {"crossing_wires",
       object("A", wire, 0, 2, 0) + object("B", wire, 0, 2.2, 0, 0.7)},
      {"edge_on_plates", object("A", "Box 0.003 0.8 1.5", 0, 2.5, 0) +
                             object("B", "Box 1.5 0.8 0.003", 0.3, 2, -0.6)},
      {"small_balls", object("A", "Sphere 0.03 12 6", 0, 3.2, 0) +
                          object("B", "Sphere 0.02 12 6", 0.5, 3, 0.3) +
                          object("C", "Sphere 0.03 12 6", -0.4, 2.8, -0.2)},
      {"slit", object("A", "Box 2 0.01 2", -1.01, 2, 0) +
                   object("B", "Box 2 0.01 2", 1.01, 2, 0)},
      {"middle_of_the_light", object("A", "Box 0.3 0.01 0.3", 0, 3.7, 0)},
      // Blocks of pixels on two surfaces (a low step's top and the floor)
      // and on a curved one (a ball whose faces lie inside the question of
      // a block on it).
      {"step_and_ball", object("A", "Box 1 0.1 1", 0.8, 0.05, 0.3) +
                            object("B", "Sphere 0.4 24 12", -0.9, 0.4, 0.6)},
      {"distant_light_over_a_pole_and_a_step",
       object("Pole", pole, 0, 2, 0.3) +
           object("A", "Box 1 0.1 1", 0.8, 0.05, -0.6),
       true},
      {"cubes", ""},
  };
}

struct Rendered {
  host::Frame frame;
  uint64_t shadowRays = 0;
};

// What the host offers of its shadow pyramids.
enum class Pyramids { none, spotsOnly, all };

Rendered render(const BlockerCase &c, const char *samplingType, bool adaptive,
                bool batches, Pyramids pyramids = Pyramids::all) {
  std::string path;
  std::optional<std::filesystem::path> written;
  if (c.blockers.empty()) {
    path = (testing::sourceDir() / "bench/cubes.scene").string();
  } else {
    // A file of its own for every case and process: ctest runs cases at
    // once.
    written = std::filesystem::path(::testing::TempDir()) /
              ("adaptive_" + std::string(c.name) + "_" +
               std::to_string(getpid()) + ".scene");
    std::ofstream(*written) << sceneWith(c.blockers, c.distant);
    path = written->string();
  }
  host::cli::CommandScene loaded(path, UMBRAFOLD_DEFAULT_MODULE);
  if (written)
    std::filesystem::remove(*written);
  if (pyramids != Pyramids::all)
    loaded.host().services().disable(UMBRAFOLD_SHADOWPYRAMID2_GLOBAL);
  if (pyramids == Pyramids::none)
    loaded.host().services().disable(UMBRAFOLD_SHADOWPYRAMID_GLOBAL);
  // A host of before the block questions: its shorter table alone.
  static UmbrafoldShadowPyramidV1 spotsOnly{host::hostShadowPyramidMayBlock};
  if (pyramids == Pyramids::spotsOnly)
    loaded.host().services().offer(UMBRAFOLD_SHADOWPYRAMID_GLOBAL, &spotsOnly);
  // Activates the filter anew, so that it sees the services as set.
  loaded.offerRayBatches(batches);
  host::SceneSettings settings(loaded.host(), loaded.plugins());
  for (const std::string &s :
       {std::string("Render.rtype=") + samplingType,
        std::string("Render.sh_only=on"),
        std::string("Render.adaptive=") + (adaptive ? "on" : "off"),
        std::string("light.Lamp.area_shadow=on"),
        std::string("light.Lamp.size=1"), std::string("light.Lamp.level=6")})
    settings.set(s);
  host::Scene &scene = loaded.scene();
  if (c.blockers.empty()) {
    scene.frameWidth /= 4;
    scene.frameHeight /= 4;
  }
  host::RenderSettings one;
  one.threads = 1;
  host::Renderer renderer(loaded.host(), loaded.plugins(), one);
  Rendered r;
  r.frame = renderer.render(scene.frameStart);
  r.shadowRays = renderer.statistics().filters.at(0).moduleRays;
  return r;
}

struct Way {
  const char *samplingType;
  bool batches;
};

class AdaptiveSampling
    : public ::testing::TestWithParam<std::tuple<BlockerCase, Way>> {};

TEST_P(AdaptiveSampling, MissesNoThinBlocker) {
  const auto &[c, way] = GetParam();
  const Rendered full = render(c, way.samplingType, false, way.batches);
  const Rendered adaptive = render(c, way.samplingType, true, way.batches);
  ASSERT_EQ(full.frame.rgba.size(), adaptive.frame.rgba.size());
  double worst = 0, darkest = 1;
  size_t differ = 0;
  for (size_t i = 0; i < full.frame.rgba.size(); ++i) {
    if (i % 4 == 3)
      continue; // alpha
    worst = std::max(
        worst, double(std::fabs(full.frame.rgba[i] - adaptive.frame.rgba[i])));
    darkest = std::min(darkest, double(full.frame.rgba[i]));
    differ += std::memcmp(&full.frame.rgba[i], &adaptive.frame.rgba[i],
                          sizeof(float)) != 0;
  }
  // A 5 mm wire under a 1 m light takes at most a few per cent of it.
  EXPECT_LT(darkest, 0.99) << "the blockers cast no shadow to test";
  EXPECT_LE(worst, 0.05);
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(adaptive.shadowRays, 0u);
  // A blocker right under the light lies between it and every spot in
  // view: nothing to save there.
  EXPECT_LE(adaptive.shadowRays, full.shadowRays);
  std::printf("%s: %llu of %llu shadow rays (%.1f x fewer)\n", c.name,
              (unsigned long long)adaptive.shadowRays,
              (unsigned long long)full.shadowRays,
              double(full.shadowRays) / double(adaptive.shadowRays));
}

INSTANTIATE_TEST_SUITE_P(
    ThinBlockers, AdaptiveSampling,
    ::testing::Combine(::testing::ValuesIn(blockerCases()),
                       ::testing::Values(Way{"animation", true},
                                         Way{"still", true},
                                         Way{"animation", false})),
    [](const auto &info) {
      const Way &way = std::get<1>(info.param);
      return std::string(std::get<0>(info.param).name) + "_" +
             way.samplingType + (way.batches ? "_batches" : "_single_rays");
    });

// A host that cannot tell what lies between a spot and a light gets the
// whole pattern everywhere.
TEST(AdaptiveSampling, WithoutTheHostsPyramidsCastsEveryRay) {
  const BlockerCase pole = blockerCases().front();
  const Rendered full = render(pole, "animation", false, true);
  const Rendered adaptive =
      render(pole, "animation", true, true, Pyramids::none);
  EXPECT_EQ(adaptive.shadowRays, full.shadowRays);
  EXPECT_EQ(adaptive.frame.rgba, full.frame.rgba);
  // With them, the ground away from the pole's shadow casts none.
  EXPECT_LT(render(pole, "animation", true, true).shadowRays,
            full.shadowRays / 2);
}

// A host that asks about one spot at a time (no questions for blocks of
// spots) gets the same image, and casts no more rays than the whole pattern.
TEST(AdaptiveSampling, AHostWithoutBlockQuestionsAsksAboutEachSpot) {
  const BlockerCase pole = blockerCases().front();
  const Rendered full = render(pole, "animation", false, true);
  const Rendered adaptive =
      render(pole, "animation", true, true, Pyramids::spotsOnly);
  EXPECT_EQ(adaptive.frame.rgba, full.frame.rgba);
  EXPECT_LT(adaptive.shadowRays, full.shadowRays / 2);
}

} // namespace
} // namespace umbrafold
