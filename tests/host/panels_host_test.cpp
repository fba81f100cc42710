// The host's side of panels and Layout commands: reading scripts and
// command words, running commands against the scene, and drawing panels.
#include <gtest/gtest.h>

#include "../support/loaded_scene.h"
#include "host/panels/panel_drawing.h"
#include "host/panels/panel_script.h"
#include "host/plugins/layout_commands.h"
#include "host/render/handles.h"
#include "hostapi/panels.h"

namespace umbrafold::host {
namespace {

// Each line becomes one action, in the order written. The word after "pick" lands in value, while
// "set" splits its text into label and value.
TEST(PanelScript, ReadsEveryActionAndRefusesTheRest) {
  const PanelScript script = parsePanelScript(
      {"set light size [m] : =2.5", "pick Spot", "dclick 3,4", "key ctrl",
       "keyup 0x1060", "wait 499", "tab Advanced", "cancel"});
  // This has to be an ASSERT: the lines below index the script up to 7, and a shorter vector would
  // be read past its end.
  ASSERT_EQ(script.size(), 8u);
  EXPECT_EQ(script[0].label, "light size [m]");
  EXPECT_EQ(script[0].value, "2.5");
  EXPECT_EQ(script[1].value, "Spot");
  EXPECT_EQ(script[2].kind, PanelAction::Kind::DoubleClick);
  EXPECT_EQ(script[2].y, 4);
  EXPECT_EQ(script[3].key, LWDK_CTRL);
  // A key may be given by name or as a number: "ctrl" reads as LWDK_CTRL, and 0x1060 comes out
  // equal to LWDK_SHIFT.
  EXPECT_EQ(script[4].key, LWDK_SHIFT);
  EXPECT_EQ(script[5].milliseconds, 499u);
  EXPECT_EQ(script[7].kind, PanelAction::Kind::Cancel);
  // One line per way to be wrong: no "=", no label, one coordinate, letters as coordinates, a
  // negative and a fractional wait, an unknown word, text after a word that takes none, and no
  // argument at all.
  for (const char *bad : {"set size", "set =1", "click 1", "click a,b",
                          "wait -1", "wait 1.5", "jump", "ok now", "pick"})
    EXPECT_THROW(parsePanelAction(bad), PanelScriptError) << bad;
  // Case, the closing " : " and the unit in brackets may differ, but a part of the name is not
  // enough: "light" does not match "light size".
  EXPECT_TRUE(labelMatches("Light Size [m]", "light size [m] : "));
  EXPECT_TRUE(labelMatches("light size", "light size [m] : "));
  EXPECT_FALSE(labelMatches("light", "light size [m] : "));
}

TEST(LayoutCommandWords, QuotedWordsHoldBlanksAndQuotes) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(*readCommandWords("Surf_SetSurf Paint Box"),
            (Words{"Surf_SetSurf", "Paint", "Box"}));
  EXPECT_EQ(
      *readCommandWords("  Surf_SetSurf \"Red paint\" \"My \\\"box\\\"\" "),
      (Words{"Surf_SetSurf", "Red paint", "My \"box\""}));
  // Outside quotes a backslash is an ordinary character, and a pair of quotes with nothing between
  // them still counts as a word, an empty one.
  EXPECT_EQ(*readCommandWords("a\\b \"\""), (Words{"a\\b", ""}));
  // A malformed line gives no words at all rather than those read so far. The first leaves its
  // quote open; the second has three quotes, with a letter directly after the second one.
  EXPECT_FALSE(readCommandWords("Surf_SetSurf \"open"));
  EXPECT_FALSE(readCommandWords("Surf_SetSurf \"a\"b c"));
}

// Members are built in the order declared, so host, plugins and module must stay above commands,
// which is constructed from them.
struct LayoutCommandsTest : ::testing::Test {
  Host host;
  PluginSet plugins;
  std::shared_ptr<const ModuleFile> module =
      ModuleFile::open(UMBRAFOLD_DEFAULT_MODULE);
  LayoutCommands commands{host, plugins, module};
  Surface &paint = host.scene().addSurface("Red paint");
  Surface &lid = host.scene().addSurface("Lid");

  LayoutCommandsTest() {
    host.activate();
    Object &box = host.scene().addObject("My box");
    // The object refers to its surfaces by name, so these strings must equal the names given to
    // addSurface above.
    box.surfaceNames = {"Red paint", "Lid"};
  }
};

TEST_F(LayoutCommandsTest, AddsAndRemovesShadersOnTheChosenSurface) {
  EXPECT_TRUE(commands.run("Surf_SetSurf \"Red paint\" \"My box\""));
  EXPECT_TRUE(commands.run("Surf_AddShader Mav_Umbrafold:Shader"));
  EXPECT_EQ(paint.shaders.size(), 1u);
  EXPECT_TRUE(lid.shaders.empty());
  // The surface chosen by Surf_SetSurf stays chosen from one command to the next, so the removal
  // need not name it again.
  EXPECT_TRUE(commands.run("Surf_RemShader Mav_Umbrafold:Shader"));
  EXPECT_TRUE(paint.shaders.empty());
}

TEST_F(LayoutCommandsTest, RefusesWhatItCannotDoAndChangesNothing) {
  // The order matters: no case here manages to choose a surface, so Surf_AddShader still meets "no
  // surface chosen". The unquoted "Red paint My box" splits into four words where two are wanted.
  const struct {
    const char *command, *message;
  } cases[] = {
      {"Surf_Explode", "unknown command"},
      {"Surf_SetSurf Red paint My box", "takes a surface and an object"},
      {"Surf_SetSurf Lid Ghost", "no object \"Ghost\""},
      {"Surf_SetSurf Steel \"My box\"", "has no surface \"Steel\""},
      {"Surf_AddShader Mav_Umbrafold:Shader", "no surface chosen"},
      {"Surf_SetSurf \"Lid", "not closed"},
  };
  for (const auto &c : cases) {
    EXPECT_FALSE(commands.run(c.command)) << c.command;
    // A refused command leaves its reason as the last log entry; matching a part of it lets the
    // rest of the wording change.
    EXPECT_NE(commands.log().back().message.find(c.message), std::string::npos)
        << c.command << ": " << commands.log().back().message;
  }
  // With a surface chosen, the next two commands get past that check and fail for their own
  // reasons: an unknown shader, and one that is not on the surface.
  ASSERT_TRUE(commands.run("Surf_SetSurf Lid \"My box\""));
  EXPECT_FALSE(commands.run("Surf_AddShader No_Such:Shader"));
  EXPECT_FALSE(commands.run("Surf_RemShader Mav_Umbrafold:Shader"));
  EXPECT_TRUE(paint.shaders.empty());
  EXPECT_TRUE(lid.shaders.empty());
}

TEST(PanelDrawing, GreysGhostedControlsAndShowsTheirValues) {
  PanelView view;
  view.title = "T";
  view.width = 200;
  view.height = 60;
  // The two controls share kind, label and text, so a difference in ink can come from enabled
  // alone; off sits 30 pixels lower.
  ControlView on, off;
  on.kind = off.kind = ControlKind::Number;
  on.label = off.label = "size : ";
  on.text = off.text = "2.5";
  off.y = 30;
  off.enabled = false;
  view.controls = {on, off};
  const PanelDrawing d = drawPanel(view, 1);
  // Count the brightest pixels (text ink) in each control's row.
  auto inked = [&](int top) {
    int n = 0;
    // Pixels are four floats each, row by row, and the first float of each is compared: pixel (3,
    // 2) starts at (2 * width + 3) * 4.
    for (int y = top; y < top + 20; ++y)
      for (int x = 0; x < d.width; ++x)
        n += d.rgba[(size_t(y) * size_t(d.width) + size_t(x)) * 4] > 0.85f;
    return n;
  };
  const int bodyTop = 30; // title bar and margin
  EXPECT_GT(inked(bodyTop), 20);
  // The ghosted row starts at 30 + 30 = 60. Its text may be drawn, but no pixel of it may pass the
  // 0.85 limit.
  EXPECT_EQ(inked(bodyTop + 30), 0);
}

} // namespace
} // namespace umbrafold::host
