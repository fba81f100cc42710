// The shader's settings form on the headless host: the group number is
// clamped by the form's own set callback, the enable links follow ray
// tracing and the refraction type, and the boost is the host parameter.
#include <gtest/gtest.h>

#include "host/panels/form_panels.h"
#include "host/render/handles.h"
#include "module/activation.h"
#include "module/handler_callbacks.h"
#include "shader/shader_instance.h"
#include "tests/panels/panel_test_host.h"

namespace umbrafold {
namespace {

using testing::control;
using testing::PanelTestHost;

// The members are built in order: the host must have its services acquired and the surface must
// exist before the shader is created on it. The destructor body runs before the members go, so the
// shader is destroyed while the host is still there.
struct ShaderFormTest : ::testing::Test {
  PanelTestHost t;
  host::Surface &surface = t.host.scene().addSurface("Floor");
  ShaderInstance *shader = static_cast<ShaderInstance *>(
      shaderCallbacks().create(nullptr, host::surfaceHandle(surface), nullptr));
  ~ShaderFormTest() override { shaderCallbacks().destroy(shader); }

  // Goes through the whole life of a form: activation builds the panel for the shader, the script
  // is played on it, and the panel is destroyed. The view is returned by value, so a test can keep
  // the views of two shows side by side.
  host::PanelView show(const std::vector<std::string> &actions) {
    LWInterface local{};
    local.inst = shader;
    EXPECT_EQ(activateShaderInterface(LWINTERFACE_VERSION,
                                      t.host.globalFunction(), &local, nullptr),
              AFUNC_OK);
    // ASSERT_NE is not possible here, as it may only be used in functions returning void.
    EXPECT_NE(local.panel, nullptr);
    // Into greyed-out fields too: the tests look at what the form makes of
    // its values.
    host::PanelScript script = host::parsePanelScript(actions);
    for (host::PanelAction &a : script)
      a.evenGreyedOut = true;
    host::showFormPanel(local.panel, script);
    host::formPanelService().destroy(local.panel);
    return t.lastPanel();
  }
};

TEST_F(ShaderFormTest, ClampsTheSolidRefractionGroup) {
  // The group is kept within 0 to 31: 32 and 40 become 31, and -3 becomes 0. Each stored value
  // differs from the one before it, so a set that did nothing would be noticed although the cases
  // share one shader.
  const struct {
    const char *typed;
    int stored;
  } cases[] = {{"40", 31}, {"-3", 0}, {"31", 31}, {"7", 7}, {"32", 31}};
  for (const auto &c : cases) {
    show(
        {"tab Advanced", std::string("set Solid refraction group=") + c.typed});
    EXPECT_EQ(shader->tr_id, c.stored) << c.typed;
  }
}

TEST_F(ShaderFormTest, EnableLinksFollowRaytraceAndRefractionType) {
  // The refraction type needs ray tracing on; the group needs that and the type Solid as well.
  // With tracing off, Solid alone enables neither.
  const struct {
    const char *trace, *type;
    bool typeEnabled, groupEnabled;
  } cases[] = {{"off", "Solid", false, false},
               {"off", "Surface", false, false},
               {"on", "Surface", true, false},
               {"on", "Solid", true, true}};
  for (const auto &c : cases) {
    // The tab action comes last so that the returned view lists the Advanced controls with both
    // settings already applied.
    const host::PanelView view =
        show({std::string("set raytrace support=") + c.trace,
              std::string("set Refraction type=") + c.type, "tab Advanced"});
    EXPECT_EQ(control(view, "Refraction type").enabled, c.typeEnabled)
        << c.trace << " " << c.type;
    EXPECT_EQ(control(view, "Solid refraction group").enabled, c.groupEnabled)
        << c.trace << " " << c.type;
  }
}

TEST_F(ShaderFormTest, ShowsTabsGroupsAndTheBoostInPercent) {
  const host::PanelView basic = show({"set Shadow boost=35"});
  EXPECT_EQ(basic.title, "Mav's Penumbrix version 0.34 Options");
  EXPECT_EQ(basic.tabs, (std::vector<std::string>{"Basic", "Advanced"}));
  // A view holds the controls of the current tab only: three here and two on Advanced.
  ASSERT_EQ(basic.controls.size(), 3u);
  EXPECT_EQ(control(basic, "Shadow boost").text, "35");
  EXPECT_EQ(control(basic, "link to transparency").dataName, "link_tr");
  // The form shows percent while the evaluation gives a fraction, so 35 becomes 0.35.
  EXPECT_NEAR(evaluateShadowBoost(*shader, 0, nullptr), 0.35, 1e-12);

  const host::PanelView advanced = show({"tab Advanced"});
  EXPECT_EQ(advanced.currentTab, 1);
  ASSERT_EQ(advanced.controls.size(), 2u);
  EXPECT_EQ(control(advanced, "Refraction type").choices,
            (std::vector<std::string>{"Surface", "Solid"}));
  // Nothing in this test sets the type, so Solid is what a new instance starts with.
  EXPECT_EQ(control(advanced, "Refraction type").text, "Solid");
}

TEST_F(ShaderFormTest, SwitchesReachTheInstance) {
  show({"set link to transparency=off", "set raytrace support=on",
        "set Refraction type=Surface"});
  EXPECT_EQ(shader->link_tr, 0);
  EXPECT_EQ(shader->trace_f, 1);
  EXPECT_EQ(shader->tr_type, ShaderInstance::kSurfaceRefraction);
}

TEST(ShaderForm, WithoutFormServiceTheActivationFails) {
  PanelTestHost t;
  // The activation itself must notice the missing service and report it through its return value.
  t.host.services().disable(LWXPANELFUNCS_GLOBAL);
  ShaderInstance shader;
  LWInterface local{};
  local.inst = &shader;
  EXPECT_NE(activateShaderInterface(LWINTERFACE_VERSION,
                                    t.host.globalFunction(), &local, nullptr),
            AFUNC_OK);
}

} // namespace
} // namespace umbrafold
