// umbrafold shader-util: runs the module's shader utility on a scene, its
// panel answered by the options, and writes the scene with the shaders it
// added or removed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "host/cli/command_frame.h"
#include "host/cli/command_scene.h"
#include "host/cli/commands.h"
#include "host/cli/module_path.h"
#include "host/cli/shader_utility.h"
#include "host/panels/instance_panels.h"
#include "host/panels/panel_host.h"
#include "host/panels/value_text.h"
#include "host/scenefile/scene_file.h"

namespace umbrafold::host::cli {

namespace {

// The text is kept in step with parse by hand: an option needs a line here and a branch there, and
// the 0 to 100 range of --boost is checked only in parse.
constexpr char utilHelp[] =
    "usage: umbrafold shader-util SCENE [--selected OBJECT]... [--remove]\n"
    "                             [--boost PERCENT] [--no-link] -o OUT\n"
    "                             [--png FILE] [--module FILE]\n"
    "\n"
    "Runs the module's shader utility: applies the area-shadow shader to\n"
    "every surface of all objects, or of the objects selected with\n"
    "--selected (objects loaded from the same file as a selected one count\n"
    "too; an object that shares its name with another is named by its ID,\n"
    "--selected '#N'), or with --remove takes it off them. New shaders\n"
    "start with a shadow boost of PERCENT (100 unless given) and linked to\n"
    "transparency unless --no-link. Prints the Layout commands the utility\n"
    "issued and writes the scene to OUT: a text file keeps its layout and\n"
    "comments, the Shader blocks added or taken out in place, and its image\n"
    "and model paths name the same files from OUT's folder; when the host\n"
    "refused a command, nothing is written.\n"
    "--png FILE draws the utility's panel as answered.\n"
    "\n"
    "  umbrafold shader-util scenes/study.scene --selected Box --boost 50 \\\n"
    "      -o boxed.scene\n";

// The parsed command line. scene and output are plain strings because parse throws before it would
// return without them.
struct UtilOptions {
  std::string scene;
  std::vector<std::string> selected;
  ShaderUtilityChoices choices;
  std::string output;
  std::optional<std::string> png;
  std::string module = defaultModulePath();
};

UtilOptions parse(const Args &args) {
  UtilOptions o;
  // Held as optionals while reading, so that a missing scene or output can be told from one that
  // was given, whatever the order of the arguments.
  std::optional<std::string> scene, output;
  ArgReader in(args);
  while (!in.done()) {
    const std::string &a = in.next();
    if (a == "--selected")
      o.selected.push_back(in.value(a, "an object name"));
    else if (a == "--remove")
      o.choices.remove = true;
    else if (a == "--boost") {
      const std::string &text = in.value(a, "a percentage");
      o.choices.boost = parseNumberText(text);
      // Text that yields no number leaves boost empty and is refused here along with negative
      // values and those above 100; 0 and 100 themselves pass.
      if (!o.choices.boost || *o.choices.boost < 0 || *o.choices.boost > 100)
        throw UsageError("--boost takes a percentage from 0 to 100, not \"" +
                         text + "\"");
    } else if (a == "--no-link")
      o.choices.noLink = true;
    else if (a == "-o" || a == "--output")
      output = in.value(a, "a file name");
    else if (a == "--png")
      o.png = in.value(a, "a file name");
    else if (a == "--module")
      o.module = in.value(a, "a file name");
    else if (!a.empty() && a[0] == '-')
      throw UsageError("unknown option " + a);
    else if (!scene)
      scene = a;
    else
      throw UsageError("one scene only (objects go with --selected)");
  }
  if (!scene)
    throw UsageError("which scene file?");
  if (!output)
    throw UsageError("where to write the scene? give -o OUT");
  // There is no option for this choice: one --selected is enough to limit the utility to the
  // selection, and none means all objects.
  o.choices.selectedOnly = !o.selected.empty();
  o.scene = *scene;
  o.output = *output;
  return o;
}

std::string idName(const Object &object) {
  return "#" + std::to_string(Scene::itemNumber(object.id));
}

// Where an object stands, for a message that tells objects apart.
std::string placeOf(const Scene &scene, const Object &object) {
  // The world position at time 0, so a parented object is told by where it stands and not by its
  // offset from the parent.
  const Vec3 p = scene.param(object.id, LWIP_W_POSITION, 0);
  return "at " + numberText(p.x) + " " + numberText(p.y) + " " +
         numberText(p.z);
}

// The objects --selected names: each by its name, or by its ID number as
// "#N" (the number its scene file's ID block gives). A name that several
// objects share is refused, listing how to name each one.
std::vector<LWItemID> selection(const Scene &scene,
                                const std::vector<std::string> &names) {
  std::vector<LWItemID> items;
  for (const std::string &name : names) {
    std::vector<const Object *> named;
    // All objects are searched even after a match, because a second match is what shows the name
    // to be ambiguous. An object is added once even if both its name and its ID fit.
    for (const Object &o : scene.objects())
      if (o.name == name || (name.starts_with('#') && name == idName(o)))
        named.push_back(&o);
    if (named.size() > 1) {
      std::string message =
          std::to_string(named.size()) + " objects are named \"" + name + "\":";
      // Each line can be pasted back as an option. For ID number 3 it starts with --selected '#3'
      // and then says ID 3, substr(1) having dropped the sign.
      for (const Object *o : named)
        message += "\n  --selected '" + idName(*o) + "'  (ID " +
                   idName(*o).substr(1) + ", " + placeOf(scene, *o) + ")";
      throw std::runtime_error(message +
                               "\nname one by its ID as above, or rename one "
                               "in the scene file");
    }
    if (named.empty()) {
      std::string objects;
      for (const Object &o : scene.objects())
        objects += (objects.empty() ? "" : ", ") + o.name;
      throw std::runtime_error("the scene has no object \"" + name +
                               "\" (it has: " + objects + ")");
    }
    // Exactly one match is left here, since none and several have both thrown. The ids keep the
    // order of the command line, and a name given twice puts its id in twice.
    items.push_back(named.front()->id);
  }
  return items;
}

int run(const UtilOptions &o) {
  CommandScene loaded(o.scene, o.module, o.output);
  Host &host = loaded.host();
  // The selection must be set before the utility runs, because runShaderUtility takes no objects
  // of its own and works on what the host holds selected. The same goes for the drawing file, as
  // the panel is played during that run.
  panelsOf(host).select(selection(loaded.scene(), o.selected));
  if (o.png)
    panelsOf(host).drawPanelsTo(*o.png);
  const ShaderUtilityRun utility = runShaderUtility(loaded, o.choices);
  for (const LayoutCommands::Record &r : utility.log) {
    // The message is printed in both cases; only the marker between command and message tells a
    // refused command from an accepted one.
    std::printf("%s%s%s\n", r.command.c_str(),
                r.accepted ? "" : "  # refused: ", r.message.c_str());
    // Warnings go to stderr, which keeps the command listing on stdout free of them.
    if (!r.warning.empty())
      std::fprintf(stderr, "umbrafold: warning: %s\n", r.warning.c_str());
  }
  // An empty log is not an error: the run goes on and still writes the scene to OUT.
  if (utility.log.empty())
    std::printf("no surface to change\n");
  for (const std::string &note : panelsOf(host).notes())
    std::printf("note: %s\n", note.c_str());
  for (const std::string &drawing : panelsOf(host).drawings())
    std::printf("drew %s\n", drawing.c_str());
  // Thrown only after the log, notes and drawings are printed, so the user can see which command
  // was refused, and before the write below, which a single refusal is enough to prevent.
  if (utility.refused)
    throw std::runtime_error(std::to_string(utility.refused) +
                             " command(s) refused; " + o.output +
                             " not written");
  // utility.text is a callback that reads from loaded, so loaded has to be alive during this call.
  writeCommandScene(loaded, o.output, loaded.report().mode, utility.text);
  std::printf("wrote %s\n", o.output.c_str());
  return 0;
}

} // namespace

int shaderUtilCommand(const Args &args) {
  return runCommand<UtilOptions>(args, "shader-util", utilHelp, parse, run);
}

} // namespace umbrafold::host::cli
