// Settings that would make a render silently wrong are named before it:
// a surface carrying the shader twice, a stored value the command line
// refuses. show lists and marks them, set reaches them, render warns.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/source_dir.h"
#include "../support/tool_run.h"

namespace umbrafold::host {
namespace {

using umbrafold::testing::runTool;
using umbrafold::testing::sourceDir;
using umbrafold::testing::TestFolder;

// The value `show` gives key, or "(none)".
std::string shownValue(const std::string &listing, const std::string &key) {
  const size_t at = listing.find("\n" + key + " ");
  if (at == std::string::npos)
    return "(none)";
  const size_t value = listing.find("= ", at) + 2;
  return listing.substr(value, listing.find(' ', value) - value);
}

// The whole line show gives key, or "".
std::string shownLine(const std::string &listing, const std::string &key) {
  const size_t at = listing.find("\n" + key + " ");
  if (at == std::string::npos)
    return "";
  return listing.substr(at + 1, listing.find('\n', at + 1) - at - 1);
}

class MisleadingSettings : public ::testing::Test {
protected:
  TestFolder dir{"umbrafold-misleading"};
  std::string study() const {
    const std::string to = dir.file("study.scene");
    std::filesystem::copy_file(sourceDir() / "scenes/study.scene", to);
    return to;
  }
};

TEST_F(MisleadingSettings, ASecondShaderInstanceIsWarnedListedAndReachable) {
  const std::string scene = study(), twice = dir.file("twice.scene");
  // The Box already carries the shader; the utility adds another.
  const auto util = runTool({"shader-util", scene, "--selected", "Box",
                             "--boost", "40", "-o", twice});
  ASSERT_EQ(util.status, 0) << util.output;
  EXPECT_NE(util.output.find("warning: surface \"Box\" already carries"),
            std::string::npos)
      << util.output;

  auto show = runTool({"show", twice});
  EXPECT_EQ(shownValue(show.output, "surface.Box.shadow"), "100")
      << show.output;
  EXPECT_EQ(shownValue(show.output, "surface.Box#2.shadow"), "40")
      << show.output;
  EXPECT_NE(show.output.find("the last (surface.Box#2.*) decides"),
            std::string::npos)
      << show.output;

  // The second instance is the one set reaches by its key.
  const auto set = runTool({"set", twice, "surface.Box#2.shadow=30"});
  ASSERT_EQ(set.status, 0) << set.output;
  show = runTool({"show", twice});
  EXPECT_EQ(shownValue(show.output, "surface.Box.shadow"), "100");
  EXPECT_EQ(shownValue(show.output, "surface.Box#2.shadow"), "30");
  EXPECT_NE(runTool({"set", twice, "surface.Box#3.shadow=30"}).status, 0);

  const auto render = runTool({"render", twice, "--size", "8x6", "--progress",
                               "none", "-o", dir.file("twice.png")});
  ASSERT_EQ(render.status, 0) << render.output;
  EXPECT_NE(render.output.find("warning: surface \"Box\" carries the "
                               "area-shadow shader 2 times"),
            std::string::npos)
      << render.output;

  // A surface with one instance gives no such warning.
  const auto once = runTool({"render", scene, "--size", "8x6", "--progress",
                             "none", "-o", dir.file("once.png")});
  EXPECT_EQ(once.output.find("times:"), std::string::npos) << once.output;
}

// Values a panel stores that set refuses: show marks each with the reason,
// render warns about each.
TEST_F(MisleadingSettings, AStoredValueTheCommandLineRefusesIsMarked) {
  struct Case {
    std::vector<std::string> actions; // at the Render panel, the lamp picked
    const char *key;
    const char *reason;
  };
  const Case cases[] = {
      {{"set light size=-3"}, "light.Lamp.size", "a distance is not negative"},
      {{"set enable decay=on", "set decay distance=-1"},
       "light.Lamp.decay_distance",
       "a distance is not negative"},
      {{"set shadow sampleing level=0"},
       "light.Lamp.level",
       "the sampling level is at least 1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    const std::string scene = dir.file("refused.scene");
    std::filesystem::remove(scene);
    std::filesystem::copy_file(sourceDir() / "scenes/study.scene", scene);
    std::vector<std::string> args = {"panel", scene, "Render", "--do",
                                     "pick Lamp"};
    for (const std::string &action : c.actions)
      args.insert(args.end(), {"--do", action});
    args.insert(args.end(), {"-o", scene});
    const auto panel = runTool(args);
    ASSERT_EQ(panel.status, 0) << panel.output;
    EXPECT_NE(runTool({"set", scene, std::string(c.key) + "=-3"}).status, 0);

    const auto show = runTool({"show", scene});
    EXPECT_NE(
        shownLine(show.output, c.key).find(std::string("(! ") + c.reason + ")"),
        std::string::npos)
        << show.output;
    const auto render = runTool({"render", scene, "--size", "8x6", "--progress",
                                 "none", "-o", dir.file("refused.png")});
    EXPECT_NE(render.output.find(std::string("warning: ") + c.key),
              std::string::npos)
        << render.output;
  }
  // The study's own values carry no mark.
  const auto plain = runTool({"show", study()});
  EXPECT_EQ(plain.output.find("(!"), std::string::npos) << plain.output;
}

} // namespace
} // namespace umbrafold::host
