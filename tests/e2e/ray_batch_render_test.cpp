// Whole renders with the module casting its plain shadow rays in the host's
// batches and one by one with rayCast: the same image bit for bit, the same
// shadow rays counted, for the demo, the study, the cubes of the benchmarks
// and the gallery of textured boosts, in both sampling types, at three
// sampling levels. Frames are rendered at a quarter of their size on one
// thread ("Still" draws its jitter from the render thread's own sequence).
//
// The gallery's occlusion inputs draw from the module's one random
// sequence, which runs on from render to render within a process: each of
// its renders is a run of the tool of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "../support/source_dir.h"
#include "host/cli/command_scene.h"
#include "host/plugins/renderer.h"
#include "host/render/ray_batch.h"
#include "host/settings/scene_settings.h"

namespace umbrafold {
namespace {

// The host's own batches, with every call counted: a render that used none
// would compare the per-ray path with itself.
std::atomic<long> batchCalls{0};
void countedCast(int count, const LWDVector *origins, int originStep,
                 const LWDVector *directions, double *distances) {
  ++batchCalls;
  host::hostRayBatchCast(count, origins, originStep, directions, distances);
}
void countedOccluded(int count, const LWDVector *origins, int originStep,
                     const LWDVector *directions, const double *limits,
                     int *blocked) {
  ++batchCalls;
  host::hostRayBatchOccluded(count, origins, originStep, directions, limits,
                             blocked);
}
UmbrafoldRayBatch countedBatches{countedCast, countedOccluded};

struct RenderCase {
  const char *scene; // under the source folder; null: the built-in demo
  const char *samplingType;
  int level;
};

void PrintTo(const RenderCase &c, std::ostream *os) {
  *os << (c.scene ? c.scene : "demo") << ", " << c.samplingType << ", level "
      << c.level;
}

struct Rendered {
  host::Frame frame;
  uint64_t shadowRays = 0;
  long batchCalls = 0;
};

Rendered render(const RenderCase &c, bool batches) {
  std::optional<std::string> path;
  if (c.scene)
    path = (testing::sourceDir() / c.scene).string();
  host::cli::CommandScene loaded(path, UMBRAFOLD_DEFAULT_MODULE);
  loaded.host().services().offer(UMBRAFOLD_RAYBATCH_GLOBAL, &countedBatches);
  loaded.offerRayBatches(batches);
  host::SceneSettings settings(loaded.host(), loaded.plugins());
  settings.set(std::string("Render.rtype=") + c.samplingType);
  settings.setSamplingLevel(c.level);
  host::Scene &scene = loaded.scene();
  scene.frameWidth = std::max(1, scene.frameWidth / 4);
  scene.frameHeight = std::max(1, scene.frameHeight / 4);

  host::RenderSettings one;
  one.threads = 1;
  one.antialiasing = scene.antialiasing;
  host::Renderer renderer(loaded.host(), loaded.plugins(), one);
  const long callsBefore = batchCalls;
  Rendered r;
  r.frame = renderer.render(scene.frameStart);
  for (const host::PassStatistics &pass : renderer.statistics().filters)
    r.shadowRays += pass.moduleRays;
  r.batchCalls = batchCalls - callsBefore;
  return r;
}

class RayBatchRenders : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RayBatchRenders, AreTheSameBitForBitAsRayByRay) {
  const Rendered batched = render(GetParam(), true);
  const Rendered single = render(GetParam(), false);
  EXPECT_GT(batched.batchCalls, 0);
  EXPECT_EQ(single.batchCalls, 0);
  EXPECT_GT(single.shadowRays, 0u);
  EXPECT_EQ(batched.shadowRays, single.shadowRays);
  ASSERT_EQ(batched.frame.rgba.size(), single.frame.rgba.size());
  size_t differ = 0;
  for (size_t i = 0; i < single.frame.rgba.size(); ++i)
    differ += std::memcmp(&batched.frame.rgba[i], &single.frame.rgba[i],
                          sizeof(float)) != 0;
  EXPECT_EQ(differ, 0u) << "of " << single.frame.rgba.size() << " values";
  EXPECT_EQ(0,
            std::memcmp(batched.frame.depth.data(), single.frame.depth.data(),
                        single.frame.depth.size() * sizeof(float)));
}

std::vector<RenderCase> everyCase(std::vector<const char *> scenes) {
  std::vector<RenderCase> cases;
  for (const char *scene : scenes)
    for (const char *type : {"animation", "still"})
      for (int level : {1, 6, 8})
        cases.push_back({scene, type, level});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(ScenesTypesAndLevels, RayBatchRenders,
                         ::testing::ValuesIn(everyCase({nullptr,
                                                        "scenes/study.scene",
                                                        "bench/cubes.scene"})));

// The tool's OpenEXR image (colour, depth and the light factor as floats)
// of one render in a process of its own.
std::vector<uint8_t> renderByTool(const RenderCase &c, bool batches) {
  // A name of its own for every case, way and process: ctest runs cases
  // at once, and other checkouts' tests may run beside them.
  const std::string out = ::testing::TempDir() + "ray_batch_" +
                          std::to_string(getpid()) + "_" + c.samplingType +
                          "_" + std::to_string(c.level) +
                          (batches ? "_batched" : "_single") + ".exr";
  const std::string command =
      std::string(UMBRAFOLD_TOOL) + " render " +
      (testing::sourceDir() / c.scene).string() + " -o " + out +
      " --threads 1 --scale 0.25 --progress none --level " +
      std::to_string(c.level) + " --set Render.rtype=" + c.samplingType +
      (batches ? "" : " --single-rays") + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("failed: " + command);
  std::vector<uint8_t> bytes = testing::fileBytes(out);
  std::filesystem::remove(out);
  return bytes;
}

class GalleryRenders : public ::testing::TestWithParam<RenderCase> {};

TEST_P(GalleryRenders, AreTheSameBitForBitAsRayByRay) {
  const std::vector<uint8_t> batched = renderByTool(GetParam(), true);
  const std::vector<uint8_t> single = renderByTool(GetParam(), false);
  EXPECT_FALSE(single.empty());
  EXPECT_TRUE(batched == single);
}

INSTANTIATE_TEST_SUITE_P(
    TypesAndLevels, GalleryRenders,
    ::testing::ValuesIn(everyCase({"scenes/gradients.scene"})));

} // namespace
} // namespace umbrafold
