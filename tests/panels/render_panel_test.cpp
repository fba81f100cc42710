// The Render filter's panel on the headless host: ghosting by light type
// and switches, percent conversion, and when edits reach the filter.
#include "render/render_panel.h"

#include <gtest/gtest.h>

#include "module/handler_callbacks.h"
#include "tests/panels/panel_test_host.h"

namespace umbrafold {
namespace {

using testing::control;
using testing::PanelTestHost;

// control() compares from the first character and adds a test failure if nothing matches, so these
// must keep the panel's exact spelling, "sampleing" included.
const char *const kPerLight[] = {
    "arealight shadow",    "light size [m] : ", "shadow sampleing level : ",
    "shadow intensity : ", "enable decay",      "decay distance [m] : ",
    "transparent shadow"};

// The host is declared before the lights because their initialisers call it. Key is added before
// Fill, which makes it the light the panel opens on.
struct RenderPanelTest : ::testing::Test {
  PanelTestHost t;
  RenderFilter filter;
  LWItemID key = t.addLight("Key", LWLIGHT_POINT);
  LWItemID fill = t.addLight("Fill", LWLIGHT_SPOT);

  // Queues the script first, since the panel plays it while it runs, then hands the filter over as
  // the interface's instance. The filter outlives the call, so a test can run the panel again and
  // see what the previous run stored.
  const host::PanelView &run(const std::vector<std::string> &actions) {
    t.queue(actions);
    LWInterface local{};
    local.inst = &filter;
    EXPECT_EQ(runRenderFilterPanel(&local), AFUNC_OK);
    return t.lastPanel();
  }
  LightSettings &entry(LWItemID light) {
    return findLightSettings(*filter.lights, light);
  }
};

TEST_F(RenderPanelTest, LinearAndAreaLightsGhostEveryPerLightControl) {
  for (int type : {LWLIGHT_LINEAR, LWLIGHT_AREA}) {
    const std::string name = "Light" + std::to_string(type);
    const LWItemID id = t.addLight(name.c_str(), type);
    // With this switch off most per-light controls are greyed out anyway; turning it on leaves the
    // light type as the cause.
    entry(id).areaShadow = 1;
    const host::PanelView &view = run({"pick " + name, "ok"});
    for (const char *label : kPerLight)
      EXPECT_FALSE(control(view, label).enabled) << label << " type " << type;
    // The sampling type belongs to the filter rather than to a light, so it stays enabled.
    EXPECT_TRUE(control(view, "sampling type").enabled);
  }
}

TEST_F(RenderPanelTest, GhostingFollowsTheTwoSwitches) {
  struct Case {
    std::vector<std::string> actions;
    std::vector<std::string> enabled; // the per-light controls enabled
  };
  // Most controls follow the area shadow switch alone, while the decay distance follows only the
  // decay switch. The last case shows this: the distance is enabled although "enable decay" itself
  // is greyed out.
  const Case cases[] = {
      {{}, {"arealight shadow"}},
      {{"set arealight shadow=on"},
       {"arealight shadow", "light size", "shadow sampleing",
        "shadow intensity", "enable decay", "transparent shadow"}},
      {{"set arealight shadow=on", "set enable decay=on"},
       {"arealight shadow", "light size", "shadow sampleing",
        "shadow intensity", "enable decay", "decay distance",
        "transparent shadow"}},
      {{"set enable decay=on"}, {"arealight shadow", "decay distance"}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> actions = c.actions;
    actions.push_back("ok");
    const host::PanelView &view = run(actions);
    for (const char *label : kPerLight) {
      // A label is expected to be enabled if an entry of the case is a prefix of it, so "light
      // size" stands for "light size [m] : ".
      bool expected = false;
      for (const std::string &e : c.enabled)
        expected = expected || std::string(label).rfind(e, 0) == 0;
      EXPECT_EQ(control(view, label).enabled, expected)
          << label << " after " << ::testing::PrintToString(c.actions);
    }
    // The cases share one filter; without this, switches stored by one case would still be on in
    // the next.
    filter.lights->clear();
  }
}

TEST_F(RenderPanelTest, IntensityIsShownInPercentAndStoredAsAFraction) {
  run({"set shadow intensity=100", "ok"});
  EXPECT_EQ(entry(key).intensity, 1.0);
  entry(key).intensity = 0.5;
  const host::PanelView &view = run({"ok"});
  EXPECT_EQ(control(view, "shadow intensity").number, 50.0);
  // A second trip through the panel: 100 is stored as 1.0 and has to come back as 100, so the
  // conversion is applied exactly once each way.
  run({"set shadow intensity=100", "ok"});
  EXPECT_EQ(control(run({"ok"}), "shadow intensity").number, 100.0);
}

TEST_F(RenderPanelTest, PickingAnotherLightStoresThePreviousOne) {
  // The first two values go to Key, where the panel opens. Picking Fill stores them before the
  // controls change to the other light.
  run({"set light size=2.5", "set shadow sampleing level=3", "pick Fill",
       "set light size=0.25", "cancel"});
  EXPECT_EQ(entry(key).size, 2.5);
  EXPECT_EQ(entry(key).samplingLevel, 3);
  // Closing, even cancelled, stores the light shown at the close.
  EXPECT_EQ(entry(fill).size, 0.25);
  // No action sets Fill's level, so it keeps the default of 6 instead of taking over the 3 typed
  // for Key.
  EXPECT_EQ(entry(fill).samplingLevel, 6);
}

TEST_F(RenderPanelTest, ClosingStoresTheGlobalSettingsUnclamped) {
  // The script has neither "ok" nor "cancel", yet the values are stored. The size of -1 and the
  // level of 0 arrive as typed.
  run({"set sampling type=Still", "set render only shadows=on",
       "set light size=-1", "set shadow sampleing level=0",
       "set adaptive sampling=on"});
  EXPECT_EQ(filter.rtype, 0);
  EXPECT_EQ(filter.sh_only, 1);
  EXPECT_EQ(filter.adaptive, 1);
  EXPECT_EQ(entry(key).size, -1.0);
  EXPECT_EQ(entry(key).samplingLevel, 0);
}

TEST_F(RenderPanelTest, OpensOnTheFirstLightAndPrunesGoneLights) {
  // Writing through find() makes an entry for an ID the scene does not have. After the run only
  // Key and Fill may be left, hence the size of 2 below.
  filter.lights->find(0x20000099).size = 7; // a light no longer there
  const host::PanelView &view = run({"ok"});
  EXPECT_EQ(control(view, "light : ").text, "Key");
  EXPECT_EQ(control(view, "light : ").choices,
            (std::vector<std::string>{"Key", "Fill"}));
  ASSERT_EQ(filter.lights->size(), 2u);
  EXPECT_EQ(view.title, "Mav's Penumbrix version 0.34");
  EXPECT_EQ(view.width, 300);
  EXPECT_EQ(view.height, 272);
  EXPECT_EQ(control(view, "light size").x, 71);
  EXPECT_EQ(control(view, "light size").y, 104);
  // Below every control of the filter's own settings, off by default.
  EXPECT_EQ(control(view, "adaptive sampling").y, 256);
  EXPECT_GT(control(view, "adaptive sampling").y,
            control(view, "transparent shadow").y);
  EXPECT_EQ(control(view, "adaptive sampling").number, 0.0);
}

// Written without the fixture, which would add two lights. The panel must open with no light to
// show and must not create a settings entry for one.
TEST(RenderPanel, WithoutLightsShowsZerosGhosted) {
  PanelTestHost t;
  RenderFilter filter;
  t.queue({"ok"});
  LWInterface local{};
  local.inst = &filter;
  runRenderFilterPanel(&local);
  const host::PanelView &view = t.lastPanel();
  for (const char *label : kPerLight) {
    EXPECT_FALSE(control(view, label).enabled) << label;
    EXPECT_EQ(control(view, label).number, 0.0) << label;
  }
  EXPECT_EQ(filter.lights->size(), 0u);
}

} // namespace
} // namespace umbrafold
