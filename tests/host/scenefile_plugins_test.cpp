// Scene files keep the plug-in instances of a scene with the built module:
// the shaders of each surface and the pixel filters, each with the data its
// own save callback wrote; a loaded scene renders as the saved one did.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/loaded_scene.h"
#include "../support/shadow_study_fixture.h"
#include "../support/source_dir.h"
#include "host/scenefile/scene_file.h"

namespace umbrafold::host {
namespace {

namespace fs = std::filesystem;
using umbrafold::testing::LoadedScene;
using umbrafold::testing::sourceDir;
using umbrafold::testing::StudyRender;
using umbrafold::testing::StudySettings;

constexpr int kWidth = 48, kHeight = 36;

RenderSettings twoThreads() {
  RenderSettings settings;
  settings.threads = 2;
  return settings;
}

// What an instance's save callback writes.
std::vector<uint8_t> savedData(PluginInstance &instance) {
  SaveState out(IoMode::Binary);
  instance.save(*out.api());
  return out.bytes();
}

std::vector<uint8_t> asBytes(const std::string &text) {
  return {text.begin(), text.end()};
}

StudySettings areaShadows() {
  StudySettings s;
  s.size = 1.0;
  s.level = 6;
  s.rtype = 1; // "Animation": the same samples on every render
  return s;
}

std::vector<std::string> serversOf(const PluginSet &plugins,
                                   const Surface &surface) {
  std::vector<std::string> names;
  for (PluginInstance *shader : plugins.shadersOf(surface))
    names.push_back(shader->serverName());
  return names;
}

// The study saved as scene files, with what its instances store and what
// it renders. The study is gone before any scene is loaded: the module
// keeps the services of the host that activated its servers last, so the
// hosts of a test must not live side by side.
struct SavedStudy {
  std::vector<uint8_t> text, binary;
  std::vector<std::vector<uint8_t>> filterData; // in the filters' order
  std::vector<uint8_t> shaderData;              // of the first surface
  Frame frame;
};

SavedStudy saveStudy(bool noiseReduction = false) {
  StudyRender study(kWidth, kHeight, areaShadows());
  if (noiseReduction)
    study.addNoiseReduction();
  SavedStudy saved;
  const Scene &scene = study.host().scene();
  saved.text = sceneFileBytes(IoMode::Text, scene, study.plugins());
  saved.binary = sceneFileBytes(IoMode::Binary, scene, study.plugins());
  for (const auto &filter : study.plugins().pixelFilters())
    saved.filterData.push_back(savedData(*filter));
  saved.shaderData =
      savedData(*study.plugins().shadersOf(scene.surfaces()[0])[0]);
  saved.frame = study.render();
  return saved;
}

class SceneFilePlugins : public ::testing::TestWithParam<IoMode> {};

TEST_P(SceneFilePlugins, InstancesComeBackWithTheirStoredData) {
  const SavedStudy saved = saveStudy(true);
  LoadedScene loaded(GetParam() == IoMode::Text ? saved.text : saved.binary);
  EXPECT_TRUE(loaded.report.warnings.empty()) << loaded.report.warnings[0];
  for (const Surface &s : loaded.host.scene().surfaces())
    EXPECT_EQ(serversOf(loaded.plugins, s),
              std::vector<std::string>{"Mav_Umbrafold:Shader"});
  const auto &filters = loaded.plugins.pixelFilters();
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0]->serverName(), "Mav_Umbrafold:Render");
  EXPECT_EQ(filters[1]->serverName(), "Mav_Umbrafold:NoiseReduction");
  EXPECT_EQ(savedData(*filters[0]), saved.filterData[0]);
  EXPECT_EQ(savedData(*filters[1]), saved.filterData[1]);
  EXPECT_EQ(savedData(*loaded.plugins.shadersOf(
                loaded.host.scene().surfaces()[0])[0]),
            saved.shaderData);
}

INSTANTIATE_TEST_SUITE_P(BothForms, SceneFilePlugins,
                         ::testing::Values(IoMode::Text, IoMode::Binary),
                         [](const auto &info) {
                           return info.param == IoMode::Text ? "Text"
                                                             : "Binary";
                         });

Frame renderLoaded(const std::vector<uint8_t> &bytes) {
  LoadedScene loaded(bytes);
  return loaded.render();
}

TEST(SceneFileRender, TextAndBinaryFilesRenderTheSavedImage) {
  const SavedStudy saved = saveStudy();
  const Frame textFrame = renderLoaded(saved.text);
  const Frame binaryFrame = renderLoaded(saved.binary);
  EXPECT_EQ(textFrame.rgba, binaryFrame.rgba);
  EXPECT_EQ(textFrame.rgba, saved.frame.rgba);
}

// A newer Render filter stores a setting this one does not know: the scene
// loads and the known settings are read.
TEST(SceneFileForwardCompatibility, ExtraPluginSettingIsSkipped) {
  const SavedStudy saved = saveStudy();
  std::string text(saved.text.begin(), saved.text.end());
  const std::string filterStart = "{ PixelFilter";
  const std::string table = "{ PluginDataLib\n";
  const size_t at = text.find(table, text.find(filterStart));
  ASSERT_NE(at, std::string::npos);
  const size_t countAt = at + table.size();
  const size_t countEnd = text.find('\n', countAt);
  const std::string indent =
      text.substr(countAt, text.find_first_not_of(' ', countAt) - countAt);
  text.replace(countAt, countEnd - countAt, indent + "4");
  text.insert(countEnd + 1, indent + "{ PluginDataParam\n" + indent +
                                "  \"glow\"\n" + indent + "  1346981460\n" +
                                indent + "  5\n" + indent + "}\n");

  LoadedScene loaded(asBytes(text));
  EXPECT_TRUE(loaded.report.warnings.empty()) << loaded.report.warnings[0];
  ASSERT_EQ(loaded.plugins.pixelFilters().size(), 1u);
  EXPECT_EQ(savedData(*loaded.plugins.pixelFilters()[0]), saved.filterData[0]);
}

// The hand-written study scene is the study that the tests build in code:
// the Render filter's stored data is the same, and the render agrees up to
// the float precision of the file's plain numbers.
TEST(StudySceneFile, LoadsAndRendersTheShadowStudy) {
  const SavedStudy built = saveStudy();
  const fs::path file = sourceDir() / "scenes" / "study.scene";
  Host host;
  host.activate();
  PluginSet plugins;
  SceneLoadOptions options;
  options.module = ModuleFile::open(UMBRAFOLD_DEFAULT_MODULE);
  auto report = loadScene(file, host.scene(), plugins, options);
  EXPECT_TRUE(report.warnings.empty()) << report.warnings[0];
  Scene &scene = host.scene();
  scene.frameWidth = kWidth;
  scene.frameHeight = kHeight;
  for (const Surface &s : scene.surfaces())
    EXPECT_EQ(serversOf(plugins, s),
              std::vector<std::string>{"Mav_Umbrafold:Shader"});
  ASSERT_EQ(plugins.pixelFilters().size(), 1u);
  EXPECT_EQ(savedData(*plugins.pixelFilters()[0]), built.filterData[0]);

  const Frame loaded = Renderer(host, plugins, twoThreads()).render(1);
  double difference = 0;
  for (size_t i = 0; i < built.frame.rgba.size(); ++i)
    difference += std::abs(built.frame.rgba[i] - loaded.rgba[i]);
  EXPECT_LT(difference / built.frame.rgba.size(), 0.002);
}

} // namespace
} // namespace umbrafold::host
