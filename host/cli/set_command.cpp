// umbrafold set: changes the module's settings in a scene file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "host/cli/command_frame.h"
#include "host/cli/command_scene.h"
#include "host/cli/commands.h"
#include "host/cli/module_path.h"
#include "host/cli/setting_lines.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::host::cli {

namespace {

constexpr char setHelp[] =
    "usage: umbrafold set SCENE KEY=VALUE... [-o OUT] [--module FILE]\n"
    "\n"
    "Changes settings of the module's plug-ins in a scene file and writes\n"
    "the file back, or to OUT. A text scene file keeps its layout and its\n"
    "comments: only the stored data of the plug-ins that changed is\n"
    "rewritten, and items without an ID block get one, so that the stored\n"
    "settings stay with their items when the file is edited. Comments\n"
    "inside a rewritten block stay on the lines they were on. Written to\n"
    "another folder with -o, the file's paths (images, models, imports,\n"
    "texture layers' images) are changed to name the same files from there.\n"
    "A binary scene file is written anew. The file is replaced whole, so a\n"
    "failed write leaves it as it was. While it is edited the file is locked\n"
    "(a file .NAME.lock beside it); a second edit at once is refused, and\n"
    "when another program changed the file in the meantime, nothing is\n"
    "written.\n"
    "\n"
    "  umbrafold set scenes/demo.scene light.Spot.size=2 Render.rtype=still\n"
    "\n"
    "'umbrafold show SCENE' lists the keys and their values.\n";

// Without output the scene file itself is written back.
struct SetOptions {
  std::string scene;
  std::vector<std::string> assignments;
  std::optional<std::string> output;
  std::string module = defaultModulePath();
};

// The first argument that is no option is the scene, and those after it are assignments. They are
// not checked here: SceneSettings::set() gets them in run(). Anything else starting with a dash is
// refused, so a mistyped option is not taken for a file name.
SetOptions parse(const Args &args) {
  SetOptions o;
  std::optional<std::string> scene;
  ArgReader in(args);
  while (!in.done()) {
    const std::string &a = in.next();
    if (a == "-o" || a == "--output")
      o.output = in.value(a, "a file name");
    else if (a == "--module")
      o.module = in.value(a, "a file name");
    else if (!a.empty() && a[0] == '-')
      throw UsageError("unknown option " + a);
    else if (!scene)
      scene = a;
    else
      o.assignments.push_back(a); // KEY=VALUE
  }
  if (!scene)
    throw UsageError("which scene file?");
  if (o.assignments.empty())
    throw UsageError("nothing to set: give KEY=VALUE");
  o.scene = *scene;
  return o;
}

// The lines of the keys that were set, as they read now.
std::vector<SettingLine> linesOf(const SceneSettings &settings,
                                 const std::vector<std::string> &assignments) {
  std::vector<SettingLine> lines;
  for (const SettingLine &line : settings.list())
    for (std::string_view a : assignments)
      if (a.substr(0, a.find('=')) == line.key) {
        // Lines come in the order of settings.list(), not of the command line.
        // "Render.rtype=still" is compared as "Render.rtype", and the break keeps a key that was
        // set twice to one line.
        lines.push_back(line);
        break;
      }
  return lines;
}

int run(const SetOptions &o) {
  // Concerns only a scene found as an installed copy; with -o the changed scene goes elsewhere, so
  // the test is skipped.
  if (!o.output && installedSceneFile(o.scene))
    throw std::runtime_error(
        o.scene + " is no file here, and the installed copy (" +
        *installedSceneFile(o.scene) +
        ") is not changed in place: give -o for the changed copy");
  const std::string output = o.output.value_or(o.scene);
  CommandScene loaded(o.scene, o.module, output);
  SceneSettings settings(loaded.host(), loaded.plugins());
  std::vector<PluginInstance *> changed;
  // Every assignment is applied in memory before anything is written, so one that throws leaves
  // the file alone. Two keys of the same plug-in give one entry in changed, so its data is listed
  // once for rewriting.
  for (const std::string &assignment : o.assignments) {
    PluginInstance *instance = &settings.set(assignment);
    if (std::find(changed.begin(), changed.end(), instance) == changed.end())
      changed.push_back(instance);
  }
  // Listed before the write, so that a failure leaves the file as it was.
  const std::vector<SettingLine> lines = linesOf(settings, o.assignments);
  // Keeps the form the scene was loaded in, text or binary. The callback builds the new text from
  // the bytes read at loading and the changed plug-ins only; it gets the folder because relative
  // paths depend on where the file goes.
  writeCommandScene(loaded, output, loaded.report().mode,
                    [&](const std::filesystem::path &folder) {
                      return rewritePluginData(
                          loaded.fileBytes(), loaded.report(), changed, folder);
                    });
  // Printed only after the write has succeeded, so the values shown are those in the file.
  printSettings(lines);
  std::printf("wrote %s\n", output.c_str());
  printShadowWarnings(loaded, output, false);
  return 0;
}

} // namespace

int setCommand(const Args &args) {
  return runCommand<SetOptions>(args, "set", setHelp, parse, run);
}

} // namespace umbrafold::host::cli
