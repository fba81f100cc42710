// Panel actions as a person gives them to the panel command: clicks at
// places read off the drawing, values typed as the panel shows them, and
// actions that reach nothing or a greyed-out control refused aloud.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/source_dir.h"
#include "../support/tool_run.h"
#include "host/images/image_file.h"

namespace umbrafold::host {
namespace {

using umbrafold::testing::runTool;
using umbrafold::testing::sourceDir;
using umbrafold::testing::TestFolder;
using umbrafold::testing::ToolRun;

class PanelActions : public ::testing::Test {
protected:
  TestFolder dir{"umbrafold-panel-actions"};
  std::string scene = dir.file("study.scene");
  PanelActions() {
    std::filesystem::copy_file(sourceDir() / "scenes/study.scene", scene);
  }
  // The Render panel with the lamp picked, then actions.
  ToolRun renderPanel(const std::vector<std::string> &actions,
                      const std::vector<std::string> &more = {}) {
    std::vector<std::string> args = {"panel", scene, "Render", "--do",
                                     "pick Lamp"};
    for (const std::string &a : actions)
      args.insert(args.end(), {"--do", a});
    args.insert(args.end(), more.begin(), more.end());
    return runTool(args);
  }
};

// A control's place, from the list a click on no control gives.
struct Place {
  int x = 0, y = 0;
};
Place placeOf(const std::string &refusal, const std::string &label) {
  Place p;
  const size_t at = refusal.find("\"" + label);
  if (at == std::string::npos ||
      std::sscanf(refusal.c_str() + refusal.find("\" ", at + 1) + 2, "%d,%d",
                  &p.x, &p.y) != 2)
    ADD_FAILURE() << "no place of " << label << " in " << refusal;
  return p;
}

std::string shownValue(const std::string &panel, const std::string &label) {
  const size_t at = panel.find("  " + label);
  if (at == std::string::npos)
    return "(none)";
  const size_t value = panel.find_first_not_of(' ', panel.find("  ", at + 2));
  return panel.substr(value, panel.find('\n', value) - value);
}

TEST_F(PanelActions, AClickReachesTheControlUnderIt) {
  // Off the controls, the panel's own mouse handling takes the click, and
  // the host says so.
  const ToolRun nothing = renderPanel({"click 2000,2000"});
  EXPECT_EQ(nothing.status, 0);
  EXPECT_NE(nothing.output.find("note: panel action \"click 2000,2000\": no "
                                "control there"),
            std::string::npos)
      << nothing.output;
  const Place decay = placeOf(nothing.output, "enable decay");
  const Place choice = placeOf(nothing.output, "sampling type");
  const std::string at =
      std::to_string(decay.x + 4) + "," + std::to_string(decay.y + 10);

  const ToolRun once = renderPanel({"click " + at});
  ASSERT_EQ(once.status, 0) << once.output;
  EXPECT_EQ(shownValue(once.output, "enable decay"), "on") << once.output;
  // Decay on: its distance is no longer greyed out.
  EXPECT_EQ(shownValue(once.output, "decay distance [m] :"), "1")
      << once.output;
  const ToolRun twice = renderPanel({"dclick " + at});
  EXPECT_EQ(shownValue(twice.output, "enable decay"), "off") << twice.output;

  // The choice's items lie after its label: the first item is "Still".
  const ToolRun still = renderPanel({"click " + std::to_string(choice.x + 90) +
                                     "," + std::to_string(choice.y + 10)});
  EXPECT_EQ(shownValue(still.output, "sampling type :"), "Still")
      << still.output;
}

// The drawing is at the panel's own scale: a click at a place read off it,
// less the origin it names, reaches what is drawn there.
TEST_F(PanelActions, TheDrawingIsAtThePanelsOwnScale) {
  const std::string png = dir.file("render.png");
  const ToolRun nothing = renderPanel({"click 2000,2000"});
  const Place decay = placeOf(nothing.output, "enable decay");
  const ToolRun drawn = renderPanel({"click " + std::to_string(decay.x + 4) +
                                     "," + std::to_string(decay.y + 10)},
                                    {"--png", png});
  ASSERT_EQ(drawn.status, 0) << drawn.output;
  int ox = -1, oy = -1;
  const std::string origin = "one pixel per panel pixel; the panel's 0,0 at ";
  const size_t at = drawn.output.find(origin);
  ASSERT_NE(at, std::string::npos) << drawn.output;
  std::sscanf(drawn.output.c_str() + at + origin.size(), "%d,%d", &ox, &oy);
  const Image image = loadImageFile(png);
  // The switch's box is 11 pixels from its top-left corner 4 below the
  // control's top; switched on, its middle is filled with the selection
  // colour, around it the field's dark.
  auto red = [&](int x, int y) {
    return std::lround(255 *
                       image.rgba[(size_t(y) * image.width + size_t(x)) * 4]);
  };
  EXPECT_EQ(red(ox + decay.x + 5, oy + decay.y + 9), 140);
  EXPECT_EQ(red(ox + decay.x + 1, oy + decay.y + 5), 48);
}

TEST_F(PanelActions, ActionsThatCannotBeDoneAreRefused) {
  struct Case {
    std::vector<std::string> actions;
    const char *message;
  };
  const Case cases[] = {
      {{"set decay distance=5"},
       "\"decay distance [m] : \" is greyed out and takes no input now"},
      {{"set enable decay=on", "set decay distance=5"}, nullptr},
      {{"set shadow intensity=50 %"}, nullptr},
      {{"set shadow intensity=50%"}, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.actions.back());
    const ToolRun run = renderPanel(c.actions);
    if (!c.message) {
      EXPECT_EQ(run.status, 0) << run.output;
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  const ToolRun move = renderPanel({"move 20,20"});
  EXPECT_NE(move.output.find("note: panel action \"move 20,20\": only the "
                             "panel's mouse handling follows a move"),
            std::string::npos)
      << move.output;
  const ToolRun percent = renderPanel({"set shadow intensity=50 %"});
  EXPECT_EQ(shownValue(percent.output, "shadow intensity :"), "50 %")
      << percent.output;

  // The shader's form: a percentage as shown, and no clicks.
  const ToolRun form =
      runTool({"panel", scene, "surface.Box", "--do", "set shadow=50 %"});
  ASSERT_EQ(form.status, 0) << form.output;
  EXPECT_NE(form.output.find("50 %"), std::string::npos) << form.output;
  const ToolRun click =
      runTool({"panel", scene, "surface.Box", "--do", "click 10,10"});
  EXPECT_EQ(click.status, 1);
  EXPECT_NE(click.output.find("a form takes no clicks"), std::string::npos)
      << click.output;
}

} // namespace
} // namespace umbrafold::host
