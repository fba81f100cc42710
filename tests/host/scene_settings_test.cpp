// The module's settings in a scene, by name, as the command line lists and
// changes them; and rewriting a hand-written scene file with changed
// plug-in data while the rest of the file stays as written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../support/loaded_scene.h"
#include "../support/source_dir.h"
#include "host/render/render_limits.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::host {
namespace {

using umbrafold::testing::fileBytes;
using umbrafold::testing::LoadedScene;
using umbrafold::testing::sourceDir;

std::vector<uint8_t> studyFile() {
  return fileBytes(sourceDir() / "scenes" / "study.scene");
}

// Builds new settings on each call, so the values come from what the instances hold now. The map
// lets two whole listings be compared regardless of their order.
std::map<std::string, std::string> listed(LoadedScene &scene) {
  std::map<std::string, std::string> values;
  for (const SettingLine &line :
       SceneSettings(scene.host, scene.plugins).list())
    values[line.key] = line.value;
  return values;
}

TEST(SceneSettings, ListsWhatEveryInstanceStores) {
  LoadedScene scene(studyFile());
  const std::map<std::string, std::string> values = listed(scene);
  // Only a part of the listing: further keys may appear without failing the test.
  const std::map<std::string, std::string> expected = {
      {"Render.rtype", "animation"},
      {"Render.sh_only", "off"},
      {"light.Lamp.area_shadow", "on"},
      {"light.Lamp.size", "1"},
      {"light.Lamp.level", "6"},
      {"light.Lamp.intensity", "100"},
      {"light.Lamp.decay_distance", "1"},
      {"light.Lamp.transparent_shadow", "off"},
      {"surface.Ground.shadow", "100"},
      {"surface.Ground.link_tr", "on"},
      {"surface.Box.tr_type", "solid"},
      {"surface.Box.tr_id", "0"},
  };
  for (const auto &[key, value] : expected) {
    // Stops here on a missing key, since at() would throw without naming it.
    ASSERT_TRUE(values.count(key)) << key;
    EXPECT_EQ(values.at(key), value) << key;
  }
}

// Reads the light's values as typed fields instead of text, and must see changes made through set
// as well as through setSamplingLevel.
TEST(SceneSettings, LightShadowsAreReadAsTheirPanelShowsThem) {
  LoadedScene scene(studyFile());
  SceneSettings settings(scene.host, scene.plugins);
  std::vector<LightShadowSettings> lights = settings.lightShadows();
  ASSERT_EQ(lights.size(), 1u);
  EXPECT_EQ(lights[0].light, "Lamp");
  EXPECT_TRUE(lights[0].areaShadow);
  EXPECT_EQ(lights[0].size, 1.0);
  EXPECT_EQ(lights[0].level, 6);

  settings.set("light.Lamp.area_shadow=off");
  settings.setSamplingLevel(3);
  // Fetched again, because the list taken above was filled before the two changes.
  lights = settings.lightShadows();
  EXPECT_FALSE(lights[0].areaShadow);
  EXPECT_EQ(lights[0].level, 3);
}

TEST(SceneSettings, TheLimitCheckReadsLevelsThroughTheSettings) {
  LoadedScene scene(studyFile());
  SceneSettings settings(scene.host, scene.plugins);
  EXPECT_NO_THROW(checkRenderLimits(scene.host.scene(), settings, "study"));
  // One above the maximum is the smallest level the check must refuse. The set itself has to
  // accept it: the limit belongs to checkRenderLimits and not to the setting.
  settings.set("light.Lamp.level=" + std::to_string(kMaxSamplingLevel + 1));
  EXPECT_THROW(checkRenderLimits(scene.host.scene(), settings, "study"),
               RenderLimitError);
}

// A panel whose label the host no longer knows (as if the module renamed
// it) must stop the reading, not switch the limit off.
TEST(SceneSettings, ASettingWhoseLabelIsUnknownCannotBeReadAndSaysSo) {
  LoadedScene scene(studyFile());
  // Each of the three controls is lost in turn, with the scene loaded afresh.
  for (std::string_view key : {"level", "area_shadow", "size"}) {
    SCOPED_TRACE(key);
    // A copy, so the changed label cannot leak into the module's own table and into other tests.
    std::vector<ControlName> names(moduleControlNames().begin(),
                                   moduleControlNames().end());
    auto renamed = std::find_if(names.begin(), names.end(),
                                [&](auto &n) { return n.key == key; });
    ASSERT_NE(renamed, names.end());
    renamed->label = "a label of another version";
    // Built after the label is changed, since the names are handed over here.
    SceneSettings settings(scene.host, scene.plugins, names);
    try {
      checkRenderLimits(scene.host.scene(), settings, "study");
      ADD_FAILURE() << "the limit check passed";
    } catch (const SettingError &e) {
      // The message must hold the full key, such as "light.Lamp.level: ", so the user can tell
      // which setting could not be read.
      EXPECT_THAT(e.what(), ::testing::HasSubstr("light.Lamp." +
                                                 std::string(key) + ": "));
    }
  }
}

// The cases run one after another on the same scene. No key appears twice, so none depends on an
// earlier one.
TEST(SceneSettings, SetChangesWhatTheInstanceStores) {
  struct Case {
    // The shown text is the form the listing uses, which can differ from the one typed: both 1 and
    // yes come back as on.
    const char *assignment, *key, *shown, *server;
  };
  const Case cases[] = {
      {"Render.rtype=still", "Render.rtype", "still", "Mav_Umbrafold:Render"},
      {"Render.sh_only=1", "Render.sh_only", "on", "Mav_Umbrafold:Render"},
      {"light.Lamp.size=0.25", "light.Lamp.size", "0.25",
       "Mav_Umbrafold:Render"},
      {"light.Lamp.level=9", "light.Lamp.level", "9", "Mav_Umbrafold:Render"},
      {"light.Lamp.intensity=40", "light.Lamp.intensity", "40",
       "Mav_Umbrafold:Render"},
      {"light.Lamp.decay=yes", "light.Lamp.decay", "on",
       "Mav_Umbrafold:Render"},
      {"surface.Box.trace_f=on", "surface.Box.trace_f", "on",
       "Mav_Umbrafold:Shader"},
      {"surface.Box.tr_type=surface", "surface.Box.tr_type", "surface",
       "Mav_Umbrafold:Shader"},
      {"surface.Ground.shadow=150", "surface.Ground.shadow", "150",
       "Mav_Umbrafold:Shader"},
  };
  LoadedScene scene(studyFile());
  SceneSettings settings(scene.host, scene.plugins);
  for (const Case &c : cases) {
    // The returned instance is the one that stores the value. Light settings belong to the Render
    // server and not to the light, while surface settings belong to the shader.
    EXPECT_EQ(settings.set(c.assignment).serverName(), c.server)
        << c.assignment;
    EXPECT_EQ(listed(scene)[c.key], c.shown) << c.assignment;
  }
  // The other surface's shader is its own.
  EXPECT_EQ(listed(scene)["surface.Ground.trace_f"], "off");
  // Ground was set to 150 above, and Box must keep its 100.
  EXPECT_EQ(listed(scene)["surface.Box.shadow"], "100");
}

// Covers each stage at which an assignment can fail: its form, the item, the setting name and the
// value. The messages are fragments, so the wording around them may change.
TEST(SceneSettings, BadAssignmentsAreRefusedAndChangeNothing) {
  struct Case {
    const char *assignment, *message;
  };
  const Case cases[] = {
      {"light.Lamp.size", "expected KEY=VALUE"},
      {"Lamp=1", "not a setting name"},
      {"light.Sun.size=1", "no light \"Sun\" (it has: Lamp)"},
      {"light.Lamp.colour=1", "no setting \"colour\""},
      {"light.Lamp.size=big", "is not a number"},
      {"light.Lamp.size=-1", "not negative"},
      {"light.Lamp.level=0", "at least 1"},
      {"light.Lamp.level=2.5", "not a whole number"},
      {"light.Lamp.area_shadow=maybe", "not on or off"},
      {"Render.rtype=fast", "not still or animation"},
      {"Render.llist=1", "no setting \"llist\""},
      {"Glow.radius=1", "no pixel filter \"Glow\" (it has: Render)"},
      {"surface.Sky.trace_f=1", "no surface \"Sky\""},
      {"surface.Box.shadow=nan", "is not a number"},
  };
  LoadedScene scene(studyFile());
  // Taken once before all the cases; the comparison at the end then catches a change left by any
  // of them.
  const auto before = listed(scene);
  SceneSettings settings(scene.host, scene.plugins);
  for (const Case &c : cases) {
    try {
      settings.set(c.assignment);
      // Reached only when set did not throw.
      ADD_FAILURE() << c.assignment << " was accepted";
    } catch (const SettingError &e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.assignment << ": " << e.what();
    }
  }
  EXPECT_EQ(listed(scene), before);
}

// A name that a key cannot hold as it is (nothing, blanks at its ends, a
// line break) must neither stop the listing nor be found by a trimmed text:
// the light is listed and set by its ID.
TEST(SceneSettings, LightsNamedAtTheEdgesAreListedAndSetByTheirIds) {
  const std::vector<uint8_t> file = studyFile();
  const std::string study(file.begin(), file.end());
  // The fourth name holds a backslash and an n in the file's text, an escape for the line break.
  // The last one holds an equals sign, which would end the key too early in KEY=VALUE.
  for (const char *name : {"", " Lamp", "Lamp ", "La\\nmp", "a=b"}) {
    SCOPED_TRACE(std::string("light named \"") + name + "\"");
    std::string text = study;
    // Matches the start of the light's block only, so other uses of the name stay. If the scene
    // file no longer held this text, replace would throw out_of_range.
    const std::string from = "{ Light \"Lamp\"";
    text.replace(text.find(from), from.size(),
                 std::string("{ Light \"") + name + "\"");
    LoadedScene scene(std::vector<uint8_t>(text.begin(), text.end()));
    SceneSettings settings(scene.host, scene.plugins);
    std::map<std::string, std::string> values;
    ASSERT_NO_THROW(values = listed(scene));
    // The index operator gives an empty text for a key that is not there, so a missing entry fails
    // here as a wrong value.
    EXPECT_EQ(values["light.#1.size"], "1");
    EXPECT_NO_THROW(settings.set("light.#1.size=2.5"));
    EXPECT_EQ(listed(scene)["light.#1.size"], "2.5");
    std::vector<LightShadowSettings> lights;
    ASSERT_NO_THROW(lights = settings.lightShadows());
    ASSERT_EQ(lights.size(), 1u);
    // The typed reading must use the same substitute name as the keys, or a message about this
    // light could not be turned into an assignment.
    EXPECT_EQ(lights[0].light, "#1");
    EXPECT_EQ(lights[0].size, 2.5);
  }
}

TEST(SceneFileRewrite, ChangesThePluginDataAndKeepsTheRestAsWritten) {
  const std::vector<uint8_t> original = studyFile();
  LoadedScene scene(original);
  ASSERT_EQ(scene.report.pluginBlocks.size(), 3u);
  SceneSettings settings(scene.host, scene.plugins);
  // Each set returns the instance it changed, and the addresses point into the loaded scene, which
  // must outlive the rewrite.
  std::vector<PluginInstance *> changed = {
      &settings.set("light.Lamp.size=0.5"),
      &settings.set("surface.Box.trace_f=on")};
  // The report's block positions are offsets into the bytes it was loaded from, so the two must be
  // passed as a pair. The second rewrite below pairs the new bytes with the new report for the
  // same reason.
  const std::vector<uint8_t> rewritten =
      rewritePluginData(original, scene.report, changed);

  const std::string before(original.begin(), original.end());
  const std::string after(rewritten.begin(), rewritten.end());
  // Everything up to the first changed block is as written, and so are the
  // comments and primitives around the blocks.
  const size_t firstChange = scene.report.pluginBlocks[1].begin;
  EXPECT_EQ(after.substr(0, firstChange), before.substr(0, firstChange));
  for (const char *kept :
       {"# Looking down at the box from the front", "{ Box 1 1 1 \"Box\" }",
        "{ Surface \"Ground\"\n    { Shader \"Mav_Umbrafold:Shader\" }"})
    EXPECT_NE(after.find(kept), std::string::npos) << kept;

  // Loading the result again shows that it is still a valid scene and that the values went into
  // the blocks and not just into memory.
  LoadedScene reloaded(rewritten);
  EXPECT_TRUE(reloaded.report.warnings.empty());
  auto values = listed(reloaded);
  EXPECT_EQ(values["light.Lamp.size"], "0.5");
  EXPECT_EQ(values["surface.Box.trace_f"], "on");
  EXPECT_EQ(values["surface.Ground.trace_f"], "off");
  EXPECT_EQ(values["Render.rtype"], "animation");
  // Rewriting the same instances again with the same data changes nothing.
  std::vector<PluginInstance *> same;
  // Blocks 1 and 2 in file order, the first changed block being 1 as above. Writing them out again
  // must reach a fixed point, or repeated edits would keep altering the file.
  for (size_t i : {1, 2})
    same.push_back(
        const_cast<PluginInstance *>(reloaded.report.pluginBlocks[i].instance));
  const auto again = rewritePluginData(rewritten, reloaded.report, same);
  EXPECT_EQ(std::string(again.begin(), again.end()), after);
}

// The frame size has to be set before the render, as the counts below are worked out from 40 by 30
// pixels.
TEST(RenderStatistics, CountTheRaysOfEachPass) {
  LoadedScene scene(studyFile());
  scene.host.scene().frameWidth = 40;
  scene.host.scene().frameHeight = 30;
  Renderer renderer(scene.host, scene.plugins);
  renderer.render(1);
  const FrameStatistics &stats = renderer.statistics();
  ASSERT_EQ(stats.filters.size(), 1u);
  EXPECT_EQ(stats.shading.moduleRays, 0u); // no raytrace support
  // 6 x 6 shadow rays for each pixel that sees the ground or the box.
  EXPECT_GT(stats.filters[0].moduleRays, 36u * 40 * 30 / 2);
  // Lamp has level 6, so a shaded pixel costs 6 x 6 = 36 rays. A remainder would mean that some
  // pixel stopped partway through its samples. The bound above asks for more than half of the 1200
  // pixels, 21600 rays.
  EXPECT_EQ(stats.filters[0].moduleRays % 36, 0u);
  EXPECT_GT(stats.filters[0].seconds, 0);
}

} // namespace
} // namespace umbrafold::host
