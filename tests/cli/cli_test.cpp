// The umbrafold tool as a person uses it: commands run as processes, with
// their output and exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/exr_channels.h"
#include "../support/source_dir.h"
#include "../support/tool_run.h"
#include "host/images/image_file.h"

namespace umbrafold::host {
namespace {

namespace fs = std::filesystem;
using umbrafold::testing::fileBytes;
using umbrafold::testing::sourceDir;

using umbrafold::testing::replaced;
using umbrafold::testing::runProgram;
using umbrafold::testing::runTool;
using umbrafold::testing::shellQuoted;
using umbrafold::testing::ToolRun;

ToolRun umbrafold(const std::vector<std::string> &args) {
  return runTool(args);
}

class Folder {
public:
  Folder() {
    path = fs::temp_directory_path() /
           ("umbrafold-cli-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  std::string write(const std::string &name, const std::string &content) {
    std::ofstream(path / name, std::ios::binary) << content;
    return (path / name).string();
  }
  std::string file(const std::string &name) const {
    return (path / name).string();
  }
  fs::path path;
};

std::string studyText() {
  const auto bytes = fileBytes(sourceDir() / "scenes" / "study.scene");
  return {bytes.begin(), bytes.end()};
}

TEST(Cli, BadInputFailsWithAClearMessage) {
  Folder dir;
  const std::string study = studyText();
  const std::string truncated =
      dir.write("truncated.scene", study.substr(0, study.size() / 2));
  const std::string unknownServer =
      dir.write("unknown.scene", replaced(study, "\"Mav_Umbrafold:Render\"\n",
                                          "\"Mav_Umbrafold:Glow\"\n"));
  dir.write("empty.gltf", R"({"asset": {"version": "2.0"}})");
  const std::string noMeshes = dir.write(
      "nomeshes.scene",
      R"({ Scene { Version 1 } { Object "Statue" { Model "empty.gltf" } } })");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *message;
  };
  const Case cases[] = {
      {{"render", dir.file("missing.scene")}, 1, "cannot open"},
      {{"render", truncated}, 1, "truncated.scene: line"},
      {{"render", unknownServer}, 1, "unknown pixel filter server"},
      {{"render", noMeshes}, 1, "no meshes"},
      {{"render", "-o", dir.file("x.bmp")}, 2, ".png or .exr"},
      {{"render", "--threads", "0"}, 2, "at least 1"},
      {{"render", "--frames", "5-2"}, 2, "A <= B"},
      {{"render", "--set", "light.Sun.size=1", "-o", dir.file("x.png")},
       1,
       "no light \"Sun\""},
      {{"show", dir.file("missing.scene")}, 1, "cannot open"},
      {{"set", truncated, "Render.rtype=still"}, 1, "line"},
      {{"set", truncated}, 2, "nothing to set"},
      {{"bench", "--levels", "0"}, 2, "at least 1"},
      {{"info", dir.file("missing.p")}, 1, "missing.p"},
      {{"paint"}, 2, "unknown command"},
      {{"render", "--size", "12"}, 2, "--size needs WIDTHxHEIGHT"},
      {{"render", "--size", "8x8", "--scale", "2"}, 2, "not both"},
      {{"render", "--progress=loud"}, 2, "bar, plain or none"},
      {{"help", "paint"}, 2, "unknown command"},
  };
  for (const Case &c : cases) {
    const ToolRun run = umbrafold(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0] << ": " << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos)
        << c.args[0] << ": " << run.output;
    // A usage error says the one thing and where help is, not all of it.
    if (c.status == 2) {
      EXPECT_EQ(run.output.find("usage:"), std::string::npos) << run.output;
      EXPECT_NE(run.output.find("--help"), std::string::npos) << run.output;
    }
  }
}

TEST(Cli, VersionAndHelpOfACommand) {
  const ToolRun version = umbrafold({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output.rfind("umbrafold ", 0), 0u) << version.output;
  const ToolRun help = umbrafold({"help", "set"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output, umbrafold({"set", "--help"}).output);
  EXPECT_NE(help.output.find("usage: umbrafold set"), std::string::npos);
  // Every command the list names has help, help itself too: the list.
  for (const char *command : {"render", "show", "set", "panel", "shader-util",
                              "bench", "info", "help"}) {
    const ToolRun run = umbrafold({"help", command});
    EXPECT_EQ(run.status, 0) << command << ": " << run.output;
    EXPECT_EQ(run.output.find("unknown command"), std::string::npos)
        << command << ": " << run.output;
  }
  const ToolRun helpHelp = umbrafold({"help", "help"});
  EXPECT_EQ(helpHelp.output, umbrafold({"help"}).output);
  EXPECT_NE(helpHelp.output.find("shader-util SCENE"), std::string::npos)
      << helpHelp.output;
}

// A quick look: a smaller frame, another sampling level and antialiasing,
// plain progress lines, the totals at the end, and the file untouched.
TEST(Cli, PreviewRendersWithoutChangingTheScene) {
  Folder dir;
  const std::string scene = dir.write("study.scene", studyText());
  const auto before = fileBytes(scene);
  const ToolRun run =
      umbrafold({"render", scene, "--size", "40x30", "--level", "2", "--aa",
                 "1", "--progress=plain", "-o", dir.file("quick.png")});
  ASSERT_EQ(run.status, 0) << run.output;
  const Image image = loadImageFile(dir.file("quick.png"));
  EXPECT_EQ(image.width, 40);
  EXPECT_EQ(image.height, 30);
  for (const char *part : {"frame 1/1:", "area shadows", "100%", "s per frame",
                           "shadow rays", "rays/s"})
    EXPECT_NE(run.output.find(part), std::string::npos) << run.output;
  // 2 x 2 shadow rays per shadowed pixel: far fewer than 40 x 30 x 36.
  EXPECT_EQ(fileBytes(scene), before);
  const ToolRun none =
      umbrafold({"render", scene, "--scale", "0.25", "--progress", "none", "-o",
                 dir.file("q.png")});
  ASSERT_EQ(none.status, 0) << none.output;
  EXPECT_EQ(none.output.find("frame 1/1"), std::string::npos);
  EXPECT_EQ(loadImageFile(dir.file("q.png")).width, 40);
}

// A copy of the tool run in folder.
ToolRun runIn(const fs::path &folder, const fs::path &tool,
              const std::vector<std::string> &args) {
  return runProgram(tool.string(), args,
                    "cd " + shellQuoted(folder.string()) + " && ");
}

// The tool finds its module beside itself, or in lib/umbrafold of its
// prefix, and works from any folder; an installed tool reads the installed
// scenes by the paths the README uses.
TEST(Cli, AMovedOrInstalledToolFindsItsModuleAndScenes) {
  Folder dir;
  const fs::path tool(UMBRAFOLD_TOOL);
  const fs::path module = tool.parent_path() / "Mav_Umbrafold.p";
  const fs::path beside = dir.path / "moved", prefix = dir.path / "prefix";
  const fs::path scenes = prefix / "share" / "umbrafold" / "scenes";
  for (const fs::path &folder :
       {beside, prefix / "bin", scenes, prefix / "lib" / "umbrafold"})
    fs::create_directories(folder);
  fs::copy_file(tool, beside / "umbrafold");
  fs::copy_file(module, beside / "Mav_Umbrafold.p");
  fs::copy_file(tool, prefix / "bin" / "umbrafold");
  fs::copy_file(module, prefix / "lib" / "umbrafold" / "Mav_Umbrafold.p");
  dir.write("study.scene", studyText());
  std::ofstream(scenes / "study.scene") << studyText();
  for (const fs::path &copy :
       {beside / "umbrafold", prefix / "bin" / "umbrafold"}) {
    const ToolRun info = runIn(dir.path, copy, {"info"});
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("Mav_Umbrafold:Render"), std::string::npos);
    const ToolRun render = runIn(dir.path, copy,
                                 {"render", "study.scene", "--size", "16x12",
                                  "--progress=none", "-o", "out.png"});
    EXPECT_EQ(render.status, 0) << render.output;
  }
  const fs::path installed = prefix / "bin" / "umbrafold";
  const ToolRun show =
      runIn(dir.path, installed, {"show", "scenes/study.scene"});
  EXPECT_EQ(show.status, 0) << show.output;
  EXPECT_NE(show.output.find("light.Lamp.size"), std::string::npos);
  const ToolRun set = runIn(dir.path, installed,
                            {"set", "scenes/study.scene", "light.Lamp.size=2"});
  EXPECT_EQ(set.status, 1);
  EXPECT_NE(set.output.find("give -o"), std::string::npos) << set.output;
  const ToolRun copy = runIn(
      dir.path, installed,
      {"set", "scenes/study.scene", "light.Lamp.size=2", "-o", "mine.scene"});
  EXPECT_EQ(copy.status, 0) << copy.output;
  EXPECT_TRUE(fs::exists(dir.path / "mine.scene"));
}

// Before rendering, the tool says why there would be no area shadows.
TEST(Cli, RenderWarnsWhenAreaShadowsCannotAppear) {
  Folder dir;
  const std::string scene =
      dir.write("own.scene", replaced(studyText(), "{ Shadow 0 }        #",
                                      "{ Shadow 1 }        #"));
  const ToolRun run = umbrafold(
      {"render", scene, "--size", "16x12", "-o", dir.file("own.png")});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("warning: light \"Lamp\" casts no area shadows: "
                            "its own ray-traced shadows are on"),
            std::string::npos)
      << run.output;
  const ToolRun show = umbrafold({"show", scene});
  EXPECT_NE(show.output.find("(! own shadows on: ignored)"), std::string::npos)
      << show.output;
}

// A stored block the Render filter cannot use is skipped with a warning:
// the filter keeps its defaults and the scene still renders.
TEST(Cli, CorruptPluginBlockRendersWithAWarning) {
  Folder dir;
  const std::string scene =
      dir.write("corrupt.scene", replaced(studyText(), "{ Data\n      272",
                                          "{ Data\n      \"x\" 9"));
  const ToolRun run = umbrafold({"render", scene, "-o", dir.file("out.png")});
  EXPECT_EQ(run.status, 0) << run.output;
  // The warning names the file, the line of the damaged block and the
  // plug-in; the filter keeps its defaults, whose lights cast no area
  // shadows, so the render casts no shadow ray.
  for (const std::string &expected :
       {"umbrafold: warning: " + scene +
            ": line 64: plug-in "
            "\"Mav_Umbrafold:Render\" left part "
            "of its stored data unread",
        std::string("the area shadow of every light is off"),
        std::string(" 0 shadow rays")})
    EXPECT_NE(run.output.find(expected), std::string::npos) << expected << "\n"
                                                            << run.output;
  EXPECT_TRUE(fs::exists(dir.file("out.png")));
}

TEST(Cli, SetChangesSettingsAndKeepsTheFileAsWritten) {
  Folder dir;
  const std::string scene = dir.write("study.scene", studyText());
  const ToolRun set =
      umbrafold({"set", scene, "light.Lamp.size=0.5", "Render.rtype=still"});
  ASSERT_EQ(set.status, 0) << set.output;
  EXPECT_NE(set.output.find("wrote " + scene), std::string::npos);

  const ToolRun show = umbrafold({"show", scene});
  ASSERT_EQ(show.status, 0) << show.output;
  for (const char *line : {"light.Lamp.size ", "= 0.5 ", "Render.rtype ",
                           "= still ", "light.Lamp.level ", "= 6 "})
    EXPECT_NE(show.output.find(line), std::string::npos) << line;
  const auto bytes = fileBytes(scene);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("# Looking down at the box from the front"),
            std::string::npos);

  // A refused setting leaves the file as it was.
  const ToolRun refused = umbrafold({"set", scene, "light.Lamp.size=-2"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(fileBytes(scene), bytes);
}

TEST(Cli, TextAndBinaryScenesRenderTheSameImage) {
  Folder dir;
  const std::string text = dir.write("study.scene", studyText());
  const std::string binary = dir.file("study.bscene");
  const ToolRun saved =
      umbrafold({"render", text, "--set", "light.Lamp.level=3", "-o",
                 dir.file("text.png"), "--save", binary});
  ASSERT_EQ(saved.status, 0) << saved.output;
  const ToolRun loaded =
      umbrafold({"render", binary, "-o", dir.file("binary.png")});
  ASSERT_EQ(loaded.status, 0) << loaded.output;
  EXPECT_EQ(fileBytes(dir.file("text.png")), fileBytes(dir.file("binary.png")));
  const ToolRun show = umbrafold({"show", binary});
  EXPECT_NE(show.output.find("= 3 "), std::string::npos) << show.output;
}

TEST(Cli, ShadowsOnlyAndOpenExrOutput) {
  Folder dir;
  const std::string scene = dir.write("study.scene", studyText());
  const ToolRun shadows = umbrafold(
      {"render", scene, "--shadows-only", "-o", dir.file("shadows.png")});
  ASSERT_EQ(shadows.status, 0) << shadows.output;
  const Image image = loadImageFile(dir.file("shadows.png"));
  float darkest = 1, brightest = 0;
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    EXPECT_EQ(image.rgba[i], image.rgba[i + 1]);
    EXPECT_EQ(image.rgba[i], image.rgba[i + 2]);
    darkest = std::min(darkest, image.rgba[i]);
    brightest = std::max(brightest, image.rgba[i]);
  }
  EXPECT_LT(darkest, 0.3f); // the umbra under the box
  EXPECT_EQ(brightest, 1.0f);

  // The OpenEXR file's light factor layer is the shadows-only image.
  const ToolRun exr = umbrafold({"render", scene, "-o", dir.file("study.exr")});
  ASSERT_EQ(exr.status, 0) << exr.output;
  const auto channels = umbrafold::testing::readChannels(dir.file("study.exr"));
  ASSERT_TRUE(channels.count("shadow.R") && channels.count("R"));
  const std::vector<float> &factor = channels.at("shadow.R");
  ASSERT_EQ(factor.size() * 4, image.rgba.size());
  float largestDifference = 0;
  for (size_t i = 0; i < factor.size(); ++i)
    largestDifference =
        std::max(largestDifference, std::abs(factor[i] - image.rgba[4 * i]));
  EXPECT_LT(largestDifference, 0.004f); // 8-bit PNG against half floats
  EXPECT_NE(channels.at("R"), factor);
}

TEST(Cli, BenchPrintsARowPerLevelAndThreadCount) {
  Folder dir;
  const std::string scene = dir.write("study.scene", studyText());
  const ToolRun run = umbrafold(
      {"bench", scene, "--levels", "1,2", "--threads", "1", "--repeat", "1"});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Mrays/s"), std::string::npos);
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 4);

  // Level, threads, frame ms, pass ms, share, rays, Mrays/s; the study's
  // one area light casts n x n rays at every recorded pixel, so level 2
  // casts four times the rays of level 1.
  struct Row {
    int level = 0, threads = 0;
    double frameMs = 0, passMs = 0, share = 0, mrays = 0;
    unsigned long long rays = 0;
  };
  std::vector<Row> rows;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    Row r;
    if (std::sscanf(line.c_str(), "%d %d %lf %lf %lf%% %llu %lf", &r.level,
                    &r.threads, &r.frameMs, &r.passMs, &r.share, &r.rays,
                    &r.mrays) == 7)
      rows.push_back(r);
  }
  ASSERT_EQ(rows.size(), 2u) << run.output;
  for (int i = 0; i < 2; ++i) {
    const Row &r = rows[i];
    SCOPED_TRACE(r.level);
    EXPECT_EQ(r.level, i + 1);
    EXPECT_EQ(r.threads, 1);
    EXPECT_GT(r.passMs, 0.0);
    EXPECT_GE(r.frameMs, r.passMs);
    EXPECT_NEAR(r.share, 100 * r.passMs / r.frameMs, 1.0);
    EXPECT_GT(r.rays, 0u);
    EXPECT_NEAR(r.mrays, double(r.rays) / r.passMs / 1e3,
                0.02 * r.mrays + 0.01);
  }
  EXPECT_EQ(rows[1].rays, 4 * rows[0].rays);
}

// The first line names how the shadow rays are cast; --compare adds each
// row's rays per second one at a time and the packets' speed-up.
TEST(Cli, BenchNamesAndComparesTheWayShadowRaysAreCast) {
  Folder dir;
  const std::string scene = dir.write("study.scene", studyText());
  const std::vector<std::string> args{"bench",     scene, "--levels", "1",
                                      "--threads", "1",   "--repeat", "1"};
  auto with = [&](const std::string &option) {
    std::vector<std::string> a = args;
    a.push_back(option);
    return umbrafold(a);
  };
  const ToolRun compared = with("--compare");
  ASSERT_EQ(compared.status, 0) << compared.output;
  EXPECT_NE(compared.output.find("in the host's packets"), std::string::npos);
  EXPECT_NE(compared.output.find("speed-up"), std::string::npos);
  // The row ends in the speed-up, a number and an x.
  const std::string &out = compared.output;
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out.substr(out.size() - 2), "x\n") << out;
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(out[out.size() - 3])))
      << out;
  const ToolRun single = with("--single-rays");
  ASSERT_EQ(single.status, 0) << single.output;
  EXPECT_NE(single.output.find("one at a time"), std::string::npos);
}

} // namespace
} // namespace umbrafold::host

namespace umbrafold::host {
namespace {

// The scene-format page's example, as a new user takes it: copied, its
// light switched on with set, rendered: a soft shadow under the ball.
TEST(Cli, TheSceneFormatPagesExampleRendersSoftShadows) {
  Folder dir;
  const auto page = fileBytes(sourceDir() / "docs" / "scene-format.md");
  const std::string text(page.begin(), page.end());
  const size_t begin = text.find("```\n{ Scene") + 4;
  const size_t end = text.find("```", begin);
  ASSERT_NE(end, std::string::npos);
  const std::string scene =
      dir.write("lamp.scene", text.substr(begin, end - begin));
  const ToolRun set = umbrafold(
      {"set", scene, "light.Lamp.area_shadow=on", "light.Lamp.size=1.5"});
  ASSERT_EQ(set.status, 0) << set.output;
  EXPECT_EQ(set.output.find("warning"), std::string::npos) << set.output;
  const ToolRun render = umbrafold(
      {"render", scene, "--size", "160x120", "-o", dir.file("lamp.png")});
  ASSERT_EQ(render.status, 0) << render.output;
  EXPECT_EQ(render.output.find("warning"), std::string::npos) << render.output;
  // Along the row through the shadow under the ball: lit floor, a
  // penumbra, a dark core.
  const Image image = loadImageFile(dir.file("lamp.png"));
  float darkest = 1, brightest = 0;
  int between = 0;
  const int y = 63; // through the shadow's core
  for (int x = 0; x < image.width; ++x) {
    const float v = image.rgba[(size_t(y) * image.width + x) * 4];
    darkest = std::min(darkest, v);
    brightest = std::max(brightest, v);
  }
  for (int x = 0; x < image.width; ++x) {
    const float v = image.rgba[(size_t(y) * image.width + x) * 4];
    between += v > darkest + 0.2f * (brightest - darkest) &&
               v < brightest - 0.2f * (brightest - darkest);
  }
  EXPECT_LT(darkest, 0.5f * brightest);
  EXPECT_GE(between, 4); // soft: a gradual edge, not a step
}

} // namespace
} // namespace umbrafold::host
