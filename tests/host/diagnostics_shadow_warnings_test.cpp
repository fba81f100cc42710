// The warnings a render gives when area shadows cannot appear: each cause
// with a scene that has it, and a scene that has none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/loaded_scene.h"
#include "host/diagnostics/shadow_warnings.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::host {
namespace {

using umbrafold::testing::LoadedScene;

// A scene with one light, the shader on the ground and a Render filter
// whose stored list turns the light's area shadow on; the parts named are
// replaced by the cases.
struct SceneText {
  std::string light = R"({ Light "Lamp" { Shadow 0 } })";
  std::string shader = R"({ Shader "Mav_Umbrafold:Shader" })";
  std::string filter = R"({ PixelFilter "Mav_Umbrafold:Render" })";

  std::vector<uint8_t> bytes() const {
    const std::string text = "{ Scene { Version 1 }\n{ Surface \"Ground\" " +
                             shader + " }\n" + light +
                             "\n{ Object \"Ground\" { Plane 4 4 \"Ground\" } "
                             "}\n" +
                             filter + "\n}\n";
    return {text.begin(), text.end()};
  }
};

std::vector<ShadowWarning> warningsOf(const SceneText &text,
                                      const std::vector<std::string> &sets,
                                      bool shadowsOnly = false) {
  LoadedScene scene(text.bytes(), "w.scene");
  SceneSettings settings(scene.host, scene.plugins);
  for (const std::string &s : sets)
    settings.set(s);
  ShadowCheckOptions options;
  options.shadowsOnly = shadowsOnly;
  options.sceneName = "w.scene";
  return areaShadowWarnings(scene.host, scene.plugins, options);
}

TEST(ShadowWarnings, NoneWhenAreaShadowsCanAppear) {
  EXPECT_TRUE(warningsOf({}, {"light.Lamp.area_shadow=on"}).empty());
  EXPECT_TRUE(warningsOf({}, {"light.Lamp.area_shadow=on"}, true).empty());
}

TEST(ShadowWarnings, EachCauseNamesWhatFixesIt) {
  struct Case {
    const char *name;
    SceneText scene;
    std::vector<std::string> sets;
    std::string key;  // the setting marked, if any
    std::string says; // part of the message
  };
  SceneText ownShadows, linear, area, noShader, noFilter;
  ownShadows.light = R"({ Light "Lamp" })";
  linear.light = R"({ Light "Lamp" { Type 3 } { Shadow 0 } })";
  area.light = R"({ Light "Lamp" { Type 4 } { Shadow 0 } })";
  noShader.shader = "";
  noFilter.filter = "";
  const std::vector<std::string> on = {"light.Lamp.area_shadow=on"};
  const Case cases[] = {
      {"own shadows", ownShadows, on, "light.Lamp.area_shadow",
       "light \"Lamp\" casts no area shadows: its own ray-traced shadows are "
       "on, and area shadows replace them only where they are off. Add "
       "{ Shadow 0 } to its Light block"},
      {"linear light", linear, on, "light.Lamp.area_shadow",
       "it is a linear light, and area shadows are made for point, spot and "
       "distant lights only"},
      {"area light", area, on, "light.Lamp.area_shadow", "it is a area light"},
      {"no shader", noShader, on, "",
       "no surface carries the area-shadow shader"},
      {"no filter",
       noFilter,
       {},
       "",
       "the scene has no Render filter. Add { PixelFilter "
       "\"Mav_Umbrafold:Render\" } to the Scene block, then turn a light's "
       "area shadow on: umbrafold set w.scene light.NAME.area_shadow=on"},
      {"every light off",
       SceneText{},
       {},
       "",
       "the area shadow of every light is off. Turn one on: umbrafold set "
       "w.scene light.Lamp.area_shadow=on"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto warnings = warningsOf(c.scene, c.sets);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].key, c.key);
    EXPECT_NE(warnings[0].message.find(c.says), std::string::npos)
        << warnings[0].message;
    EXPECT_EQ(warnings[0].mark.empty(), c.key.empty());
    // With --shadows-only and nothing to compute, that is said too, once.
    const auto only = warningsOf(c.scene, c.sets, true);
    ASSERT_EQ(only.size(), 2u);
    EXPECT_NE(only[1].message.find("--shadows-only"), std::string::npos);
  }
}

} // namespace
} // namespace umbrafold::host
