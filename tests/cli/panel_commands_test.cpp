// The panel, shader-util and set commands as a person uses them: the
// module's own panels edit the scene, drawings are written, refused or
// cancelled edits leave the file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../support/source_dir.h"
#include "../support/tool_run.h"
#include "host/images/image_file.h"

namespace umbrafold::host {
namespace {

namespace fs = std::filesystem;
using umbrafold::testing::fileBytes;
using umbrafold::testing::runTool;
using umbrafold::testing::sourceDir;

// Drives the tool's set, panel, shader-util and show commands on scene files and checks exit
// status, printed text and the bytes written. Edits go to copies in a folder each test makes for
// itself, or from a source scene to a new file there, so the scenes in the source tree stay as
// they are. What an edit did is read back through show, compared with a stored reference file, or
// searched for in the written text. Tests that chain commands depend on their order, since a later
// command loads the file an earlier one wrote.
struct TempFolder {
  fs::path path;
  // The process id keeps test processes running at the same time apart, the test's name the tests
  // within one process. current_test_info() is null outside a running test, so make a TempFolder
  // only in a test's body. Clearing first removes what a killed run with the same id may have
  // left.
  TempFolder() {
    path = fs::temp_directory_path() /
           ("umbrafold-panels-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempFolder() { fs::remove_all(path); }
  // copy_file throws when the target exists, so a scene can be copied only once into each folder.
  std::string copyOf(const char *scene) const {
    const fs::path to = path / fs::path(scene).filename();
    fs::copy_file(sourceDir() / scene, to);
    return to.string();
  }
  std::string file(const char *name) const { return (path / name).string(); }
};

// The file's text with the source folder's path, which `set -o` writes for
// the demo's model, as "@SOURCE@", so that references hold in any clone.
template <class Bytes> Bytes withSourcePlaceholder(Bytes bytes) {
  const std::string source = sourceDir().string();
  const std::string placeholder = "@SOURCE@";
  // Each pass searches again from the start, because erase and insert invalidate the iterators.
  // With the source folder "/a/b", the text "{/a/b/m}" is cut at offset 1 to "{/m}" and becomes
  // "{@SOURCE@/m}". The loop ends because the placeholder does not itself contain the folder's
  // path.
  for (auto at = std::search(bytes.begin(), bytes.end(), source.begin(),
                             source.end());
       at != bytes.end(); at = std::search(bytes.begin(), bytes.end(),
                                           source.begin(), source.end())) {
    // Kept as a number, since the iterator is no longer valid once erase has run.
    const auto offset = at - bytes.begin();
    bytes.erase(at, at + source.size());
    bytes.insert(bytes.begin() + offset, placeholder.begin(),
                 placeholder.end());
  }
  return bytes;
}

// Set through the panels writes what set wrote before it used them.
TEST(PanelCommands, SetWritesTheSameBytesAsBefore) {
  const fs::path refs = sourceDir() / "tests" / "cli" / "set_reference";
  std::ifstream cases(refs / "cases.txt");
  TempFolder dir;
  int checked = 0;
  for (std::string line; std::getline(cases, line);) {
    if (line.empty() || line[0] == '#')
      continue;
    // A case is a name, a scene below the source folder, then its edits. Words are split at white
    // space, so an edit in cases.txt cannot contain a space.
    std::istringstream words(line);
    std::string name, scene;
    words >> name >> scene;
    std::vector<std::string> args = {"set", (sourceDir() / scene).string()};
    for (std::string edit; words >> edit;)
      args.push_back(edit);
    const std::string out = dir.file((name + ".scene").c_str());
    args.insert(args.end(), {"-o", out});
    const auto run = runTool(args);
    ASSERT_EQ(run.status, 0) << line << "\n" << run.output;
    // Only the output needs the replacement; the reference already holds the placeholder.
    EXPECT_EQ(withSourcePlaceholder(fileBytes(out)),
              fileBytes(refs / (name + ".scene")))
        << line;
    ++checked;
  }
  // Without this a cases.txt that is missing or empty would pass, as the loop would never run.
  EXPECT_GE(checked, 10);
}

TEST(PanelCommands, PanelEditsTheSceneAndDrawsThePanel) {
  TempFolder dir;
  const std::string scene = dir.copyOf("scenes/study.scene");
  const std::string png = dir.file("render.png");
  // Input and output are the same file, so the show below reads what the panel wrote.
  const auto run =
      runTool({"panel", scene, "Render", "--do", "set light size=0.75", "--do",
               "set sampling type=Still", "--png", png, "-o", scene});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("light size [m] : "), std::string::npos)
      << run.output;
  const Image drawing = loadImageFile(png);
  EXPECT_GT(drawing.width, 300);
  const auto show = runTool({"show", scene});
  // The space after the number makes it match a whole value: "= 0.755 " would not pass.
  EXPECT_NE(show.output.find("= 0.75 "), std::string::npos) << show.output;
  EXPECT_NE(show.output.find("= still "), std::string::npos) << show.output;
}

TEST(PanelCommands, CancelledOrFailedPanelsWriteNothing) {
  TempFolder dir;
  const std::string scene = dir.copyOf("scenes/study.scene");
  const auto before = fileBytes(scene);
  for (const std::vector<std::string> &actions :
       {std::vector<std::string>{"--do", "set light size=3", "--do", "cancel"},
        std::vector<std::string>{"--do", "set no such thing=3"}}) {
    std::vector<std::string> args = {"panel", scene, "Render"};
    args.insert(args.end(), actions.begin(), actions.end());
    // Naming the scene itself as output means that any write would show in the comparison. The
    // exit status is left unchecked here, as only the bytes count.
    args.insert(args.end(), {"-o", scene});
    runTool(args);
    EXPECT_EQ(fileBytes(scene), before);
  }
  const auto unknown = runTool({"panel", scene, "Glow"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.output.find("no plug-in \"Glow\""), std::string::npos);
}

TEST(PanelCommands, ShaderUtilAppliesTheShaderToTheSelectedObject) {
  TempFolder dir;
  const std::string scene = dir.copyOf("scenes/study.scene");
  const std::string out = dir.file("out.scene");
  const auto run = runTool(
      {"shader-util", scene, "--selected", "Box", "--remove", "-o", out});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Surf_RemShader Mav_Umbrafold:Shader"),
            std::string::npos)
      << run.output;
  const auto show = runTool({"show", out});
  EXPECT_EQ(show.output.find("surface.Box."), std::string::npos) << show.output;
  EXPECT_NE(show.output.find("surface.Ground."), std::string::npos)
      << show.output;

  // Works on the file whose Box has just lost its shader, so the new one is the only instance and
  // show lists it without a "#2".
  const auto again = runTool({"shader-util", out, "--selected", "Box",
                              "--boost", "50", "--no-link", "-o", out});
  ASSERT_EQ(again.status, 0) << again.output;
  // The new shader starts with the panel's boost and link.
  const auto shown = runTool({"show", out});
  auto valueOf = [&](const std::string &key) {
    // The space ends the key, so a longer key with the same beginning does not match. From "= 50 "
    // the value starts two characters after the "=" and runs to the next space, giving "50".
    const size_t at = shown.output.find(key + " ");
    if (at == std::string::npos)
      return std::string("(none)");
    const size_t value = shown.output.find("= ", at) + 2;
    return shown.output.substr(value, shown.output.find(' ', value) - value);
  };
  EXPECT_EQ(valueOf("surface.Box.shadow"), "50") << shown.output;
  EXPECT_EQ(valueOf("surface.Box.link_tr"), "off") << shown.output;
  // Ground was not selected, so --no-link must not reach it.
  EXPECT_EQ(valueOf("surface.Ground.link_tr"), "on") << shown.output;

  const auto bad =
      runTool({"shader-util", scene, "--selected", "Sphere", "-o", out});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("no object \"Sphere\""), std::string::npos);
}

// Like set, shader-util writes a text file in place: the Shader blocks it
// takes out or adds, the rest as it was, its comments and relative model
// path too.
TEST(PanelCommands, ShaderUtilKeepsCommentsAndRelativePaths) {
  TempFolder dir;
  const std::string scene = dir.copyOf("scenes/demo.scene");
  // The scene names its model by a path relative to itself, so the models folder has to lie beside
  // the copy.
  fs::copy(sourceDir() / "scenes" / "models", dir.path / "models");
  auto textOf = [](const std::string &file) {
    const std::vector<uint8_t> bytes = fileBytes(file);
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string original = textOf(scene);
  std::vector<std::string> comments;
  std::istringstream lines(original);
  for (std::string line; std::getline(lines, line);)
    if (line.find('#') != std::string::npos)
      comments.push_back(line);
  // Guards expectKept, whose loop would check nothing if no comments were collected.
  ASSERT_GT(comments.size(), 20u);
  auto expectKept = [&](const std::string &file) {
    const std::string text = textOf(file);
    for (const std::string &comment : comments)
      EXPECT_NE(text.find(comment + "\n"), std::string::npos) << comment;
    // The model's path must stay as written: neither made absolute in the source tree nor in the
    // temporary folder, which the two searches after this rule out.
    EXPECT_NE(text.find("{ Model \"models/knot.glb\" }"), std::string::npos);
    EXPECT_EQ(text.find(sourceDir().string()), std::string::npos);
    EXPECT_EQ(text.find(dir.path.string()), std::string::npos);
  };

  const std::string plain = dir.file("plain.scene");
  const auto removed = runTool(
      {"shader-util", scene, "--selected", "Knot", "--remove", "-o", plain});
  ASSERT_EQ(removed.status, 0) << removed.output;
  expectKept(plain);
  const auto shown = runTool({"show", plain});
  // The selection names the object Knot, while show lists its surface, Copper. Mirror was not
  // selected and keeps its shader.
  EXPECT_EQ(shown.output.find("surface.Copper."), std::string::npos)
      << shown.output;
  EXPECT_NE(shown.output.find("surface.Mirror.trace_f"), std::string::npos)
      << shown.output;

  const std::string back = dir.file("back.scene");
  const auto added = runTool({"shader-util", plain, "--selected", "Knot",
                              "--boost", "40", "-o", back});
  ASSERT_EQ(added.status, 0) << added.output;
  expectKept(back);
  const auto again = runTool({"show", back});
  EXPECT_NE(again.output.find("surface.Copper.shadow"), std::string::npos)
      << again.output;
  // The shader was taken out before it was added again, so a second instance here would mean that
  // the removal left one behind.
  EXPECT_EQ(again.output.find("#2"), std::string::npos) << again.output;
}

} // namespace
} // namespace umbrafold::host
