// The shader utility's command pass: which objects get commands, in which
// order and with which texts, from the panel's answers and the selection.
#include "util/shader_util.h"

#include <gtest/gtest.h>

#include "module/handler_callbacks.h"
#include "shader/shader_apply_defaults.h"
#include "tests/panels/panel_test_host.h"
#include "util/layout_command.h"

namespace umbrafold {
namespace {

using testing::PanelTestHost;

struct ObjectSpec {
  const char *name, *file;
  std::vector<std::string> surfaces;
};

struct UtilityCase {
  const char *about;
  std::vector<ObjectSpec> objects;
  std::vector<const char *> selected; // item names; "Lamp" is a light
  std::vector<std::string> answers;   // the panel's script
  std::vector<std::string> commands;
};

// Shared by the whole file because recordCommand ignores its data pointer, which lets run() put a
// null one in the layout; run() has to empty it before each pass.
std::vector<std::string> record;
int recordCommand(void *, const char *command) {
  record.emplace_back(command);
  return 1;
}

// Plays one case from scene to commands: it builds the objects, selects the named items, queues
// the panel's answers and runs the utility with a layout that only records. The result is AFUNC_OK
// even when the panel is cancelled, so the recorded texts are what tells the cases apart.
std::vector<std::string> run(const UtilityCase &c) {
  PanelTestHost t;
  host::Scene &scene = t.host.scene();
  // Present in every case so that a selection can hold an item that is not an object. The utility
  // skips it when collecting file names, and the empty list that remains matches no object rather
  // than all of them.
  const LWItemID lamp = t.addLight("Lamp", LWLIGHT_POINT);
  for (const ObjectSpec &o : c.objects) {
    host::Object &object = scene.addObject(o.name);
    object.fileName = o.file;
    for (const std::string &s : o.surfaces) {
      scene.addSurface(s);
      object.surfaceNames.push_back(s);
    }
  }
  std::vector<LWItemID> selection;
  for (const char *name : c.selected)
    selection.push_back(std::string(name) == "Lamp"
                            ? lamp
                            : scene.itemByName(name, LWI_OBJECT));
  panelsOf(t.host).select(selection);
  t.queue(c.answers);
  record.clear();
  LWLayoutGeneric layout{recordCommand, nullptr, nullptr};
  EXPECT_EQ(runShaderUtility(&layout), AFUNC_OK);
  // The flag must be down again once the pass is over, and it stays down when a cancelled panel
  // means no pass ran.
  EXPECT_FALSE(shaderApplyDefaults().applying.load());
  return record;
}

// Ends in a blank because the surface and object words follow directly. The server name in the
// next two needs no quotes, so it appears bare.
const std::string kSet = "Surf_SetSurf ";
const std::string kAdd = "Surf_AddShader Mav_Umbrafold:Shader";
const std::string kRem = "Surf_RemShader Mav_Umbrafold:Shader";

// Texts are compared whole and in order, so an extra, missing or swapped command fails the case.
// Selection goes by file name: choosing Box also reaches "Box copy", which shares box.lwo, but not
// Ball.
TEST(ShaderUtility, IssuesTheCommandsOfEachCase) {
  const std::vector<std::string> selected = {"set Target object=Selected",
                                             "ok"};
  // With the 13 characters of "Surf_SetSurf " and the 4 of " Box" this makes 1027, over the limit
  // of 1023, so neither the selection nor the shader command is issued for this surface.
  const std::string longName(1010, 's');
  const UtilityCase cases[] = {
      {"Selected with nothing selected",
       {{"Box", "box.lwo", {"Paint"}}},
       {},
       selected,
       {}},
      {"Selected with only a light selected",
       {{"Box", "box.lwo", {"Paint"}}},
       {"Lamp"},
       selected,
       {}},
      {"two objects from one file, one selected",
       {{"Box", "box.lwo", {"Paint"}},
        {"Box copy", "box.lwo", {"Paint"}},
        {"Ball", "ball.lwo", {"Rubber"}}},
       {"Box"},
       selected,
       {kSet + "Paint Box", kAdd, kSet + "Paint \"Box copy\"", kAdd}},
      {"file names differing in letter case",
       {{"Box", "Models/BOX.lwo", {"Paint"}},
        {"Other", "models/box.LWO", {"Lid"}}},
       {"Box"},
       selected,
       {kSet + "Paint Box", kAdd, kSet + "Lid Other", kAdd}},
      {"three surfaces, All",
       {{"Box", "box.lwo", {"A", "B", "C"}}},
       {},
       {"ok"},
       {kSet + "A Box", kAdd, kSet + "B Box", kAdd, kSet + "C Box", kAdd}},
      {"Remove",
       {{"Box", "box.lwo", {"A", "B"}}},
       {},
       {"set Shader action=Remove", "ok"},
       {kSet + "A Box", kRem, kSet + "B Box", kRem}},
      {"a cancelled panel", {{"Box", "box.lwo", {"A"}}}, {}, {"cancel"}, {}},
      {"names with blanks and quotes are one word each",
       {{"My \"box\"", "box.lwo", {"Red paint", "a\\b"}}},
       {},
       {"ok"},
       {kSet + "\"Red paint\" \"My \\\"box\\\"\"", kAdd,
        kSet + "a\\b \"My \\\"box\\\"\"", kAdd}},
      {"a name too long for a command is left out, not cut",
       {{"Box", "box.lwo", {longName, "Short"}}},
       {},
       {"ok"},
       {kSet + "Short Box", kAdd}},
  };
  for (const UtilityCase &c : cases)
    EXPECT_EQ(run(c), c.commands) << c.about;
}

// The panel's 50 percent is stored as the fraction 0.5. The second run answers only "ok" and must
// bring back 1.0 and 1, which shows that the panel starts from its own initial values, not from
// the last answers.
TEST(ShaderUtility, PanelAnswersBecomeTheShaderDefaults) {
  run({"boost",
       {{"Box", "box.lwo", {"A"}}},
       {},
       {"set Shadow boost=50", "set link to transparency=off", "ok"},
       {}});
  EXPECT_EQ(shaderApplyDefaults().shadowBoost.load(), 0.5);
  EXPECT_EQ(shaderApplyDefaults().linkToTransparency.load(), 0);
  run({"defaults", {{"Box", "box.lwo", {"A"}}}, {}, {"ok"}, {}});
  EXPECT_EQ(shaderApplyDefaults().shadowBoost.load(), 1.0);
  EXPECT_EQ(shaderApplyDefaults().linkToTransparency.load(), 1);
}

TEST(LayoutCommandText, FitsTheCommandBufferOrIsRefused) {
  EXPECT_EQ(*setSurfaceCommand("Paint", "Box"), "Surf_SetSurf Paint Box");
  // An empty name still has to take up a word, or the words after it would move up one place.
  EXPECT_EQ(commandWord(""), "\"\"");
  // The tab calls for quotes but stays a raw tab inside them; only double quotes and backslashes
  // get a backslash.
  EXPECT_EQ(commandWord("tab\there"), "\"tab\there\"");
  // "Surf_SetSurf " and " B" leave 1008 characters for the surface.
  EXPECT_TRUE(setSurfaceCommand(std::string(1008, 'a'), "B"));
  EXPECT_EQ(setSurfaceCommand(std::string(1008, 'a'), "B")->size(), 1023u);
  // One more character makes 1024, which leaves no room for the terminator.
  EXPECT_FALSE(setSurfaceCommand(std::string(1009, 'a'), "B"));
}

} // namespace
} // namespace umbrafold
