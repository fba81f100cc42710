// umbrafold edit in a real window on a virtual display (Xvfb): scripted
// edits through the module's panels store what `umbrafold set` stores, the
// window's picture is what `umbrafold render` makes of the saved scene,
// undo gives the file back, and a change in the middle of a frame leaves
// nothing of the frame before. Without a display, and with bad input, the
// command says so in one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "../support/source_dir.h"
#include "../support/tool_run.h"
#include "host/images/image_file.h"

namespace umbrafold::host {
namespace {

namespace fs = std::filesystem;
using umbrafold::testing::fileBytes;
using umbrafold::testing::runTool;
using umbrafold::testing::sourceDir;
using umbrafold::testing::TestFolder;
using umbrafold::testing::ToolRun;

bool haveXvfb() {
  return std::system("command -v xvfb-run >/dev/null 2>&1 && "
                     "command -v Xvfb >/dev/null 2>&1") == 0;
}

// Runs the tool on a display of its own; the caller has checked haveXvfb.
ToolRun runOnVirtualDisplay(const std::vector<std::string> &args) {
  const std::string leaks = "LSAN_OPTIONS=suppressions=" +
                            (sourceDir() / "tests/editor/lsan.supp").string() +
                            " ";
  return runTool(args, leaks + "xvfb-run -a -s '-screen 0 1280x720x24' ");
}

#define REQUIRE_XVFB()                                                         \
  if (!haveXvfb())                                                             \
  GTEST_SKIP() << "xvfb-run and Xvfb are not installed (scripts/deps "         \
                  "installs xvfb and xauth): the editor's window needs a "     \
                  "display to be tested"

// The demo scene and its models in the test's folder, so that a scene
// saved beside it names its files as the original does.
std::string demoCopy(const TestFolder &folder) {
  fs::copy_file(sourceDir() / "scenes/demo.scene", folder.path / "demo.scene");
  fs::copy(sourceDir() / "scenes/models", folder.path / "models",
           fs::copy_options::recursive);
  return folder.file("demo.scene");
}

struct PictureRegion {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where the editor says the picture lies in its screenshot.
PictureRegion pictureRegion(const std::string &output) {
  std::smatch m;
  const std::regex line("the picture at (\\d+),(\\d+), (\\d+)x(\\d+)");
  if (!std::regex_search(output, m, line))
    return {};
  return {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
}

// The 8-bit value of channel c of texel (x, y), as the PNG held it.
uint8_t byteAt(const Image &image, int x, int y, int c) {
  return pngByte(image.rgba[4 * (size_t(y) * image.width + x) + c]);
}

// The number of pixels whose RGB differ between the screenshot's region
// and the image (which must be the region's size).
long differingPixels(const std::string &screenshot, PictureRegion r,
                     const std::string &render) {
  const Image shot = loadImageFile(screenshot);
  const Image image = loadImageFile(render);
  EXPECT_EQ(image.width, r.width);
  EXPECT_EQ(image.height, r.height);
  if (image.width != r.width || image.height != r.height)
    return -1;
  long differing = 0;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      for (int c = 0; c < 3; ++c)
        if (byteAt(shot, r.x + x, r.y + y, c) != byteAt(image, x, y, c)) {
          ++differing;
          break;
        }
  return differing;
}

// Plays the script in the editor on the scene, the window's screenshot
// going to window.png in the folder.
ToolRun editWithScript(const TestFolder &folder, const std::string &scene,
                       const std::string &script,
                       std::vector<std::string> more = {}) {
  std::vector<std::string> args = {
      "edit",         scene,
      "--threads",    "2",
      "--script",     folder.write("edit.txt", script),
      "--screenshot", folder.file("window.png")};
  args.insert(args.end(), more.begin(), more.end());
  return runOnVirtualDisplay(args);
}

// The number of pixels in which the window's picture (the editor said
// where in output) differs from `umbrafold render` of the saved scene.
long windowDiffersFromRender(const TestFolder &folder, const std::string &saved,
                             const std::string &output) {
  const ToolRun render =
      runTool({"render", saved, "-o", folder.file("render.png"), "--threads",
               "2", "--progress", "none"});
  EXPECT_EQ(render.status, 0) << render.output;
  const PictureRegion region = pictureRegion(output);
  EXPECT_GT(region.width, 0) << output;
  if (render.status != 0 || region.width == 0)
    return -1;
  return differingPixels(folder.file("window.png"), region,
                         folder.file("render.png"));
}

TEST(Editor, ScriptedEditStoresWhatSetStoresAndShowsWhatRenderMakes) {
  REQUIRE_XVFB();
  TestFolder folder("umbrafold-edit");
  const std::string scene = demoCopy(folder);
  const ToolRun edit =
      editWithScript(folder, scene,
                     "# the Spot light's area, then back and again\n"
                     "open Render\n"
                     "do pick Spot\n"
                     "do set light size [m] : =0.5\n"
                     "undo\n"
                     "save " +
                         folder.file("undone.scene") +
                         "\n"
                         "redo\n"
                         "wait\n"
                         "save " +
                         folder.file("edited.scene") + "\n");
  ASSERT_EQ(edit.status, 0) << edit.output;

  // Undone: the file byte for byte.
  EXPECT_EQ(fileBytes(folder.file("undone.scene")), fileBytes(scene));
  // Edited: what the headless command stores for the same change.
  const ToolRun set = runTool(
      {"set", scene, "light.Spot.size=0.5", "-o", folder.file("set.scene")});
  ASSERT_EQ(set.status, 0) << set.output;
  EXPECT_EQ(fileBytes(folder.file("edited.scene")),
            fileBytes(folder.file("set.scene")));
  EXPECT_NE(fileBytes(folder.file("edited.scene")), fileBytes(scene));

  // The window's picture: the saved scene's render, pixel for pixel (the
  // demo samples its shadows in "Animation" mode).
  EXPECT_EQ(
      windowDiffersFromRender(folder, folder.file("edited.scene"), edit.output),
      0);
}

TEST(Editor, ChangeInTheMiddleOfAFrameLeavesNoTileOfIt) {
  REQUIRE_XVFB();
  TestFolder folder("umbrafold-edit");
  // The demo at half its size: 135 tiles, each of them seen to be
  // rendered anew.
  const std::string scene = demoCopy(folder);
  std::string text = folder.read("demo.scene");
  const std::string size = "{ FrameSize 480 270 }";
  ASSERT_NE(text.find(size), std::string::npos);
  text.replace(text.find(size), size.size(), "{ FrameSize 240 136 }");
  folder.write("demo.scene", text);
  // A broad light first; while its frame is a few tiles in, a small one.
  const ToolRun edit = editWithScript(folder, scene,
                                      "open Render\n"
                                      "do pick Spot\n"
                                      "do set light size=3\n"
                                      "wait tiles 40\n"
                                      "do set light size=0.2\n"
                                      "wait\n",
                                      {"--save", folder.file("edited.scene")});
  ASSERT_EQ(edit.status, 0) << edit.output;
  EXPECT_EQ(
      windowDiffersFromRender(folder, folder.file("edited.scene"), edit.output),
      0);
}

// The shader utility from the editor on the scene's selection: what
// `umbrafold shader-util` writes for the same objects, its shaders taken
// off and put on again; undone, the file as it was; redone, rendered.
TEST(Editor, ShaderUtilityOnTheSelectionWritesWhatShaderUtilWrites) {
  REQUIRE_XVFB();
  TestFolder folder("umbrafold-edit");
  const std::string scene = demoCopy(folder);
  const ToolRun edit = editWithScript(folder, scene,
                                      "select Ground\n"
                                      "shader-util remove\n"
                                      "save " +
                                          folder.file("removed.scene") +
                                          "\n"
                                          "shader-util apply\n"
                                          "save " +
                                          folder.file("applied.scene") +
                                          "\n"
                                          "undo\n"
                                          "undo\n"
                                          "save " +
                                          folder.file("undone.scene") +
                                          "\n"
                                          "redo\n"
                                          "wait\n"
                                          "save " +
                                          folder.file("redone.scene") + "\n");
  ASSERT_EQ(edit.status, 0) << edit.output;

  const ToolRun removed =
      runTool({"shader-util", scene, "--selected", "Ground", "--remove", "-o",
               folder.file("util-removed.scene")});
  ASSERT_EQ(removed.status, 0) << removed.output;
  const ToolRun applied =
      runTool({"shader-util", folder.file("util-removed.scene"), "--selected",
               "Ground", "-o", folder.file("util-applied.scene")});
  ASSERT_EQ(applied.status, 0) << applied.output;
  EXPECT_NE(fileBytes(folder.file("util-removed.scene")), fileBytes(scene));
  EXPECT_EQ(fileBytes(folder.file("removed.scene")),
            fileBytes(folder.file("util-removed.scene")));
  EXPECT_EQ(fileBytes(folder.file("applied.scene")),
            fileBytes(folder.file("util-applied.scene")));
  EXPECT_EQ(fileBytes(folder.file("undone.scene")), fileBytes(scene));
  EXPECT_EQ(fileBytes(folder.file("redone.scene")),
            fileBytes(folder.file("util-removed.scene")));

  // The render started again on the changed scene.
  EXPECT_EQ(
      windowDiffersFromRender(folder, folder.file("redone.scene"), edit.output),
      0);
}

TEST(Editor, WithoutADisplaySaysHowToWorkHeadless) {
  const ToolRun run =
      runTool({"edit", (sourceDir() / "scenes/demo.scene").string()},
              "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("umbrafold render"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("umbrafold panel"), std::string::npos)
      << run.output;
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1)
      << run.output;
}

TEST(Editor, BadInputIsRefusedNamingWhere) {
  TestFolder folder("umbrafold-edit");
  const std::string demo = (sourceDir() / "scenes/demo.scene").string();
  // Read before any window opens: no display is needed to be told.
  const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY ";
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"edit", folder.file("missing.scene")}, "missing.scene"},
      {{"edit", demo, "--script",
        folder.write("verb.txt", "open Render\nfrobnicate\n")},
       "verb.txt:2: unknown action \"frobnicate\""},
      {{"edit", demo, "--script",
        folder.write("action.txt", "open Render\n\ndo spin 3\n")},
       "action.txt:3: panel action \"spin 3\": unknown action"},
  };
  for (const auto &c : cases) {
    const ToolRun run = runTool(c.args, noDisplay);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("window"), std::string::npos) << run.output;
  }
}

TEST(Editor, UnknownPanelLabelNamesTheScriptLine) {
  REQUIRE_XVFB();
  TestFolder folder("umbrafold-edit");
  const std::string script = folder.write(
      "label.txt", "open Render\ndo pick Spot\ndo set light colour=2\n");
  const ToolRun run =
      runOnVirtualDisplay({"edit", (sourceDir() / "scenes/demo.scene").string(),
                           "--script", script});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("label.txt:3:"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("no control \"light colour\""), std::string::npos)
      << run.output;
}

} // namespace
} // namespace umbrafold::host
