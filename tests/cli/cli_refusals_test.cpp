// What the tool refuses rather than attempt: renders beyond what the host
// can hold or finish, and scene files it may not or should not overwrite;
// and how `set` replaces a scene it may write (links and permissions kept,
// other files left alone).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "../support/source_dir.h"
#include "../support/tool_run.h"

namespace umbrafold::host {
namespace {

namespace fs = std::filesystem;
using umbrafold::testing::fileBytes;
using umbrafold::testing::replaced;
using umbrafold::testing::runTool;
using umbrafold::testing::sourceDir;
using umbrafold::testing::TestFolder;
using umbrafold::testing::ToolRun;

std::string study() {
  const auto bytes = fileBytes(sourceDir() / "scenes" / "study.scene");
  return {bytes.begin(), bytes.end()};
}

void expectRefused(const ToolRun &run,
                   const std::vector<std::string> &mentions) {
  EXPECT_EQ(run.status, 1) << run.output;
  for (const std::string &m : mentions)
    EXPECT_NE(run.output.find(m), std::string::npos) << m << "\n" << run.output;
}

TEST(CliRefusals, RendersBeyondTheHostsLimitsAreRefusedUpFront) {
  TestFolder dir("umbrafold-refusals");
  const std::string huge =
      dir.write("huge.scene", replaced(study(), "{ FrameSize 160 120 }",
                                       "{ FrameSize 16384 16384 }"));
  expectRefused(runTool({"render", huge, "-o", dir.file("huge.png")}),
                {"huge.scene", "16384 x 16384", "268435456", "33554432"});

  const std::string endless = dir.write(
      "endless.scene",
      replaced(study(),
               "          6                           #   sampling level",
               "          2147483647"));
  expectRefused(runTool({"render", endless, "-o", dir.file("endless.png")}),
                {"endless.scene", "\"Lamp\"", "2147483647", "at most 100"});
  // The module's stored value stays as stored: show lists it.
  const ToolRun show = runTool({"show", endless});
  EXPECT_NE(show.output.find("2147483647"), std::string::npos) << show.output;

  expectRefused(runTool({"render", "--set", "light.Key.level=101", "-o",
                         dir.file("demo.png")}),
                {"built-in demo scene", "\"Key\"", "101", "at most 100"});
  EXPECT_FALSE(fs::exists(dir.file("huge.png")));
  EXPECT_FALSE(fs::exists(dir.file("endless.png")));
  EXPECT_FALSE(fs::exists(dir.file("demo.png")));
}

mode_t modeOf(const std::string &path) {
  struct stat s {};
  ::stat(path.c_str(), &s);
  return s.st_mode & 07777;
}

TEST(CliRefusals, SetReplacesTheRealFileAndLeavesOthersAlone) {
  TestFolder dir("umbrafold-refusals");
  fs::create_directories(dir.path / "scenes");
  const std::string real = dir.write("scenes/study.scene", study());
  ::chmod(real.c_str(), 0600);
  fs::create_symlink("scenes/study.scene", dir.path / "link.scene");
  // Names a careless writer would use for its temporary file.
  dir.write("link.scene.partial", "mine");
  dir.write("scenes/study.scene.partial", "mine too");
  fs::create_directories(dir.path / "scenes" / "study.scene.tmp" / "keep");

  const ToolRun run =
      runTool({"set", dir.file("link.scene"), "light.Lamp.size=2.5"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::is_symlink(dir.path / "link.scene"));
  EXPECT_NE(dir.read("scenes/study.scene").find("64 4 0 0 0 0 0 0"),
            std::string::npos); // 2.5 stored as its eight bytes
  EXPECT_EQ(modeOf(real), 0600u);
  EXPECT_EQ(dir.read("link.scene.partial"), "mine");
  EXPECT_EQ(dir.read("scenes/study.scene.partial"), "mine too");
  EXPECT_TRUE(
      fs::is_directory(dir.path / "scenes" / "study.scene.tmp" / "keep"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path / "scenes"), {}), 3);
}

TEST(CliRefusals, ASceneTheUserMayNotWriteIsRefusedNotReplaced) {
  TestFolder dir("umbrafold-refusals");
  ::chmod(dir.path.c_str(), 0777); // anyone may write the folder
  const std::string scene = dir.write("study.scene", study());
  const bool root = ::geteuid() == 0;
  ::chmod(scene.c_str(), root ? 0644 : 0444);
  // As root, the tool runs as "nobody", who may write the folder only.
  const std::string asUser =
      root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const ToolRun run = runTool({"set", scene, "light.Lamp.size=2.5", "--module",
                               fs::absolute(UMBRAFOLD_DEFAULT_MODULE).string()},
                              asUser);
  expectRefused(run, {"study.scene", "Permission denied"});
  EXPECT_EQ(dir.read("study.scene"), study());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), {}), 1);
}

} // namespace
} // namespace umbrafold::host
