// Every example of the scene format's page, as a reader uses it: each
// complete scene written to a fresh folder, its light's area shadow
// switched on with set, and rendered (the model example's file beside it);
// each Texture block put in place of the worked example's, rendered, and
// seen to change the image.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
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

// The page's fenced blocks without a language, in order.
std::vector<std::string> examples() {
  std::ifstream in(sourceDir() / "docs" / "scene-format.md");
  std::vector<std::string> blocks;
  std::string line, block;
  bool inside = false, plain = false;
  while (std::getline(in, line)) {
    if (line.starts_with("```")) {
      if (inside && plain)
        blocks.push_back(block);
      plain = !inside && line == "```";
      inside = !inside;
      block.clear();
    } else if (inside) {
      block += line + "\n";
    }
  }
  return blocks;
}

// The span of the block that opens at text[at], its closing brace included.
size_t blockEnd(const std::string &text, size_t at) {
  int depth = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] == '#')
      i = text.find('\n', i);
    else if (text[i] == '{')
      ++depth;
    else if (text[i] == '}' && --depth == 0)
      return i + 1;
  }
  return std::string::npos;
}

class SceneFormatExamples : public ::testing::Test {
protected:
  TestFolder dir{"umbrafold-format-examples"};
  SceneFormatExamples() {
    std::filesystem::copy_file(sourceDir() / "scenes/images/stencil.png",
                               dir.path / "stencil.png");
    std::filesystem::copy_file(sourceDir() / "scenes/models/knot.glb",
                               dir.path / "knot.glb");
  }
  // Writes the scene, switches the lamp's area shadow on, renders it; the
  // image.
  Image render(const std::string &name, const std::string &text) {
    const std::string scene = dir.write(name + ".scene", text);
    if (text.find("\"Mav_Umbrafold:Render\"") != std::string::npos) {
      const auto set = runTool(
          {"set", scene, "light.Lamp.area_shadow=on", "light.Lamp.size=1.5"});
      EXPECT_EQ(set.status, 0) << name << "\n" << set.output;
    }
    const std::string png = dir.file(name + ".png");
    const auto run = runTool(
        {"render", scene, "--size", "80x60", "--progress", "none", "-o", png});
    EXPECT_EQ(run.status, 0) << name << "\n" << text << run.output;
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << name << "\n"
                                                             << run.output;
    return run.status == 0 ? loadImageFile(png) : Image{};
  }
};

TEST_F(SceneFormatExamples, EveryExampleRendersAsThePageSays) {
  std::string textured; // the worked example of a texture
  std::vector<std::string> textures;
  int scenes = 0;
  for (const std::string &block : examples()) {
    if (block.starts_with("{ Scene") &&
        block.find("...") == std::string::npos) {
      render("scene" + std::to_string(++scenes), block);
      if (textured.empty() && block.find("{ Texture") != std::string::npos)
        textured = block;
    } else if (block.starts_with("{ Texture")) {
      textures.push_back(block);
    }
  }
  ASSERT_GE(scenes, 2);
  ASSERT_FALSE(textured.empty());
  ASSERT_GE(textures.size(), 4u);

  const size_t at = textured.find("{ Texture");
  const size_t end = blockEnd(textured, at);
  ASSERT_NE(end, std::string::npos);
  std::string plain = textured;
  plain.erase(at, end - at);
  const Image untextured = render("untextured", plain);
  for (size_t i = 0; i < textures.size(); ++i) {
    std::string scene = textured;
    scene.replace(at, end - at, textures[i]);
    const Image image = render("texture" + std::to_string(i + 1), scene);
    EXPECT_NE(image.rgba, untextured.rgba) << textures[i];
  }
}

} // namespace
} // namespace umbrafold::host
