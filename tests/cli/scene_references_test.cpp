// What a scene names besides itself, through the command line: files that
// are pipes, devices or too large are refused at once; a scene written into
// another folder still names the same files; names at their edges (lights
// without a plain name, objects that share one); and a textured shadow
// boost, which a typed value must not turn off unseen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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

// A run that would wait for ever is ended after this; 124 is then its
// status.
const std::string kTimeLimit = "timeout 20 ";

std::string sceneText(const std::string &name) {
  const auto bytes = fileBytes(sourceDir() / "scenes" / name);
  return {bytes.begin(), bytes.end()};
}

bool mentions(const ToolRun &run, const std::string &text) {
  return run.output.find(text) != std::string::npos;
}

// A small scene that names file as the kind of reference given, with the
// shader on its ground (for a texture layer).
std::string sceneNaming(const std::string &kind, const std::string &file) {
  std::string ground = "{ Surface \"Ground\" { Shader \"Mav_Umbrafold:Shader\"";
  if (kind == "texture")
    ground += " { Texture \"shadow_boost\" { Layer \"Image\" { Image \"" +
              file + "\" } } }";
  ground += " } }\n";
  std::string rest;
  if (kind == "model")
    rest = "{ Object \"Thing\" { Model \"" + file + "\" } }\n";
  else if (kind == "import")
    rest = "{ Import \"" + file + "\" }\n";
  else if (kind == "image")
    rest = "{ Image \"picture\" \"" + file + "\" }\n";
  return "{ Scene { Version 1 }\n" + ground + rest +
         "{ Object \"Ground\" { Plane 4 4 \"Ground\" } }\n}\n";
}

struct Reference {
  const char *kind;
  const char *extension;
  bool fatal; // else a warning, and the scene loads
};
const Reference kReferences[] = {{"model", ".glb", true},
                                 {"import", ".gltf", true},
                                 {"image", ".png", false},
                                 {"texture", ".png", true}};

// Pipes, devices and files above the limit (3 GiB of nothing: a sparse file
// takes no room, but reading it would take the memory), as each kind of
// reference: refused at once, before a byte is read.
TEST(SceneReferences, PipesDevicesAndHugeFilesAreRefusedAtOnce) {
  TestFolder dir("umbrafold-references");
  for (const Reference &r : kReferences) {
    const std::string pipe = dir.file(std::string(r.kind) + r.extension);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string big =
        dir.write(std::string("big-") + r.kind + r.extension, "");
    ASSERT_EQ(::truncate(big.c_str(), off_t(3) << 30), 0);
    const std::pair<std::string, const char *> files[] = {
        {pipe, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {big, "too large (above 1024 MiB)"}};
    for (const auto &[file, refusal] : files) {
      SCOPED_TRACE(std::string(r.kind) + " " + file);
      const std::string scene =
          dir.write("naming.scene", sceneNaming(r.kind, file));
      const ToolRun run = runTool({"show", scene}, kTimeLimit);
      EXPECT_EQ(run.status, r.fatal ? 1 : 0) << run.output;
      EXPECT_TRUE(mentions(run, refusal)) << run.output;
    }
  }
}

// An image stored in a shader's data (the gradients scene saved whole keeps
// its textures there) that is a pipe: refused with a warning.
TEST(SceneReferences, APipeAsAStoredImageIsRefusedAtOnce) {
  TestFolder dir("umbrafold-references");
  const fs::path gradients = sourceDir() / "scenes" / "gradients.scene";
  const std::string stencil =
      (fs::absolute(gradients).parent_path() / "images/stencil.png").string();
  const ToolRun save =
      runTool({"render", gradients.string(), "--size", "8x8", "-o",
               dir.file("x.png"), "--save", dir.file("saved.scene")});
  ASSERT_EQ(save.status, 0) << save.output;
  const std::string pipe = dir.file("pipe.png");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string text =
      replaced(dir.read("saved.scene"),
               "{ Image \"stencil.png\" \"" + stencil + "\" }", "");
  const std::string scene =
      dir.write("stored.scene", replaced(text, stencil, pipe));
  const ToolRun run = runTool({"show", scene}, kTimeLimit);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(mentions(run, "an image its data names is not loaded: " + pipe +
                                ": not a regular file"))
      << run.output;
}

// Every writer, into a folder below and beside the scene's: the copy loads,
// finding its model and its texture layer's image.
TEST(SceneReferences, AScenesPathsFollowItIntoAnotherFolder) {
  TestFolder dir("umbrafold-references");
  const std::string gradients =
      (sourceDir() / "scenes" / "gradients.scene").string();
  for (const char *folder : {"deep/er", "."}) {
    fs::create_directories(dir.path / folder);
    const std::string out = (dir.path / folder / "copy.scene").string();
    const std::vector<std::vector<std::string>> writers = {
        {"set", gradients, "surface.Distance.trace_f=on", "-o", out},
        {"panel", gradients, "surface.Stencil", "--do", "set trace_f=on", "-o",
         out},
        {"shader-util", gradients, "--selected", "Knot 1", "-o", out},
        {"render", gradients, "--size", "40x24", "--level", "1", "--aa", "1",
         "--save", out, "-o", dir.file("frame.png")},
    };
    for (const std::vector<std::string> &writer : writers) {
      SCOPED_TRACE(writer[0] + " into " + folder);
      const ToolRun write = runTool(writer);
      ASSERT_EQ(write.status, 0) << write.output;
      const ToolRun show = runTool({"show", out});
      EXPECT_EQ(show.status, 0) << show.output;
      EXPECT_FALSE(mentions(show, "warning")) << show.output;
      fs::remove(out);
    }
  }
}

TEST(SceneReferences, ALightWithoutAPlainNameIsShownSetAndRendered) {
  TestFolder dir("umbrafold-references");
  const std::string scene = dir.write(
      "edge.scene", replaced(sceneText("study.scene"), "{ Light \"Lamp\"",
                             "{ Light \"Lamp \""));
  const ToolRun show = runTool({"show", scene});
  EXPECT_EQ(show.status, 0) << show.output;
  EXPECT_TRUE(mentions(show, "light.#1.size")) << show.output;

  const ToolRun set = runTool({"set", scene, "light.#1.size=2.5"});
  EXPECT_EQ(set.status, 0) << set.output;
  EXPECT_TRUE(mentions(runTool({"show", scene}), "2.5"));

  const ToolRun render =
      runTool({"render", scene, "--size", "40x30", "-o", dir.file("edge.png")});
  EXPECT_EQ(render.status, 0) << render.output;
}

// Two objects named "Box": the utility's commands reach both, and a
// selection by the shared name is refused with the names that pick one.
TEST(SceneReferences, ObjectsThatShareANameArePickedByTheirIds) {
  TestFolder dir("umbrafold-references");
  const std::string scene = dir.write(
      "twins.scene", replaced(sceneText("study.scene"), "{ Object \"Ground\"",
                              "{ Object \"Box\""));
  const ToolRun all =
      runTool({"shader-util", scene, "--remove", "-o", dir.file("all.scene")});
  EXPECT_EQ(all.status, 0) << all.output;
  EXPECT_FALSE(mentions(all, "refused")) << all.output;
  const ToolRun none = runTool({"show", dir.file("all.scene")});
  EXPECT_FALSE(mentions(none, "surface.")) << none.output;

  const ToolRun ambiguous = runTool({"shader-util", scene, "--selected", "Box",
                                     "--remove", "-o", dir.file("one.scene")});
  EXPECT_EQ(ambiguous.status, 1) << ambiguous.output;
  for (const char *text :
       {"2 objects are named \"Box\"", "--selected '#1'", "--selected '#2'"})
    EXPECT_TRUE(mentions(ambiguous, text)) << text << "\n" << ambiguous.output;
  EXPECT_FALSE(fs::exists(dir.file("one.scene")));

  const ToolRun second = runTool({"shader-util", scene, "--selected", "#2",
                                  "--remove", "-o", dir.file("one.scene")});
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_TRUE(mentions(second, "Surf_SetSurf Box Box")) << second.output;
  EXPECT_FALSE(mentions(second, "Surf_SetSurf Ground")) << second.output;
  const ToolRun one = runTool({"show", dir.file("one.scene")});
  EXPECT_TRUE(mentions(one, "surface.Ground.")) << one.output;
  EXPECT_FALSE(mentions(one, "surface.Box.")) << one.output;
}

// A typed value would turn the texture off: refused, the file unchanged;
// the texture shows; a change of another setting keeps the Texture block as
// written.
TEST(SceneReferences, ATexturedBoostIsShownAndNotTurnedOffUnseen) {
  TestFolder dir("umbrafold-references");
  fs::create_directories(dir.path / "images");
  fs::copy(sourceDir() / "scenes" / "images" / "stencil.png",
           dir.path / "images" / "stencil.png");
  fs::create_directories(dir.path / "models");
  fs::copy(sourceDir() / "scenes" / "models" / "knot.glb",
           dir.path / "models" / "knot.glb");
  const std::string original = sceneText("gradients.scene");
  const std::string scene = dir.write("gradients.scene", original);

  for (const std::vector<std::string> &edit :
       {std::vector<std::string>{"set", scene, "surface.Distance.shadow=50"},
        std::vector<std::string>{"panel", scene, "surface.Distance", "--do",
                                 "set shadow=50", "-o", scene}}) {
    SCOPED_TRACE(edit[0]);
    const ToolRun run = runTool(edit);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(mentions(run, "is textured")) << run.output;
    EXPECT_TRUE(mentions(run, "Texture block")) << run.output;
    EXPECT_EQ(dir.read("gradients.scene"), original);
  }

  const ToolRun show = runTool({"show", scene});
  EXPECT_TRUE(mentions(show, "textured: Gradient")) << show.output;
  const ToolRun panel = runTool({"panel", scene, "surface.Stencil"});
  EXPECT_TRUE(mentions(panel, "textured: Image")) << panel.output;

  const ToolRun other = runTool({"set", scene, "surface.Distance.trace_f=on"});
  EXPECT_EQ(other.status, 0) << other.output;
  const std::string after = dir.read("gradients.scene");
  EXPECT_NE(after.find("{ Texture \"shadow_boost\"\n        { Layer "
                       "\"Gradient\"\n          { Input \"Distance to Camera\" "
                       "}"),
            std::string::npos)
      << after;
  EXPECT_NE(after.find("# full shadow in front of the knot"),
            std::string::npos);
  EXPECT_TRUE(mentions(runTool({"show", scene}), "textured: Gradient"));
}

// While an edit holds the scene's lock, a second is refused and writes
// nothing; the lock is the other's and stays.
TEST(SceneReferences, ASecondEditAtOnceIsRefused) {
  TestFolder dir("umbrafold-references");
  const std::string original = sceneText("study.scene");
  const std::string scene = dir.write("study.scene", original);
  dir.write(".study.scene.lock", "12345\n");
  const ToolRun run = runTool({"set", scene, "light.Lamp.size=2.5"});
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_TRUE(mentions(run, "changed by another program")) << run.output;
  EXPECT_TRUE(mentions(run, "nothing written")) << run.output;
  EXPECT_EQ(dir.read("study.scene"), original);
  EXPECT_EQ(dir.read(".study.scene.lock"), "12345\n");

  fs::remove(dir.file(".study.scene.lock"));
  EXPECT_EQ(runTool({"set", scene, "light.Lamp.size=2.5"}).status, 0);
  EXPECT_FALSE(fs::exists(dir.file(".study.scene.lock")));
}

} // namespace
} // namespace umbrafold::host
