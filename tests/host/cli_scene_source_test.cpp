// The command line's scenes: the built-in demo scene loads with the model
// compiled into the tool, wherever the tool runs, and is the scene that
// scenes/demo.scene on disk gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/cli/builtin_scene.h"
#include "host/cli/scene_source.h"
#include "host/host.h"
#include "host/loader/module_file.h"
#include "host/scenefile/model_importer.h"
#include "host/scenefile/scene_file.h"

namespace umbrafold::host {
namespace {

namespace fs = std::filesystem;

fs::path sourceDir() {
  if (const char *dir = std::getenv("UMBRAFOLD_SOURCE_DIR"))
    return dir;
  return fs::path(__FILE__).parent_path().parent_path().parent_path();
}

// Runs in another working folder for as long as it lives.
class WorkingFolder {
public:
  explicit WorkingFolder(const fs::path &folder) : before_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~WorkingFolder() { fs::current_path(before_); }

private:
  fs::path before_;
};

struct LoadedScene {
  Host host;
  PluginSet plugins;
  SceneLoadReport report;

  explicit LoadedScene(const std::optional<std::string> &path) {
    host.activate();
    SceneLoadOptions options;
    options.module = ModuleFile::open(UMBRAFOLD_DEFAULT_MODULE);
    options.images = &host.images();
    report = cli::loadCommandLineScene(path, host.scene(), plugins, options);
  }
};

std::vector<std::string> names(const auto &items) {
  std::vector<std::string> out;
  for (const auto &item : items)
    out.push_back(item.name);
  return out;
}

TEST(BuiltinDemoScene, LoadsWithItsModelWhereNoScenesFolderExists) {
  const fs::path empty = fs::path(testing::TempDir()) /
                         ("umbrafold_no_scenes_" + std::to_string(getpid()));
  fs::create_directories(empty);
  ASSERT_FALSE(fs::exists(empty / "scenes"));
  std::optional<LoadedScene> loaded;
  {
    WorkingFolder there(empty);
    loaded.emplace(std::nullopt);
  }
  fs::remove_all(empty);
  EXPECT_TRUE(loaded->report.warnings.empty())
      << loaded->report.warnings.front();
  const Scene &scene = loaded->host.scene();

  ASSERT_EQ(scene.lights().size(), 2u);
  const Light &key = scene.lights()[0], &spot = scene.lights()[1];
  EXPECT_EQ(key.id, 0x20000001u);
  EXPECT_EQ(key.lightType, LWLIGHT_POINT);
  EXPECT_EQ(spot.lightType, LWLIGHT_SPOT);
  EXPECT_EQ(key.shadowType, LWLSHAD_OFF);
  EXPECT_EQ(spot.shadowType, LWLSHAD_OFF);

  EXPECT_EQ(
      names(scene.objects()),
      (std::vector<std::string>{"Ground", "Back wall", "Front wall", "Knot",
                                "Pane", "Mirror", "Mirror frame"}));
  const Object &knot = scene.objects()[3];
  EXPECT_GT(knot.mesh.polygons.size(), 3000u);
  EXPECT_EQ(knot.surfaceNames, (std::vector<std::string>{"Copper", "Steel"}));
  EXPECT_GT(scene.surface("Glass")->transparency, 0.5);
  EXPECT_GT(scene.surface("Mirror")->mirror, 0.5);

  // Every surface carries the shader; the filters come in order.
  for (const Surface &s : scene.surfaces())
    EXPECT_EQ(loaded->plugins.shadersOf(s).size(), 1u) << s.name;
  std::vector<std::string> filters;
  for (const auto &f : loaded->plugins.pixelFilters())
    filters.push_back(f->serverName());
  EXPECT_EQ(filters,
            (std::vector<std::string>{"Mav_Umbrafold:Render",
                                      "Mav_Umbrafold:NoiseReduction"}));
  // The importer was installed for the load only.
  EXPECT_FALSE(modelImporter());
}

// The scene as a text scene file, plug-in data and geometry included.
std::vector<uint8_t> savedScene(const std::optional<std::string> &path) {
  const LoadedScene loaded(path);
  EXPECT_TRUE(loaded.report.warnings.empty());
  return sceneFileBytes(IoMode::Text, loaded.host.scene(), loaded.plugins);
}

// Run from the source folder, the built-in scene stands where the file is,
// so that even the model's file name agrees.
TEST(BuiltinDemoScene, IsTheSceneThatTheFileOnDiskGives) {
  WorkingFolder there(sourceDir());
  const fs::path file = fs::current_path() / "scenes" / "demo.scene";
  EXPECT_EQ(savedScene(std::nullopt), savedScene(file.string()));
  const auto builtIn = cli::builtinFile("demo.scene");
  ASSERT_TRUE(builtIn);
  EXPECT_EQ(builtIn->size(), fs::file_size(file));
}

} // namespace
} // namespace umbrafold::host
