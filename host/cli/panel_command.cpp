// umbrafold panel: opens one of the module's own panels on a scene's
// plug-in, plays the actions given as a person would, and writes the
// edited scene.
#include <cstdio>
#include <string_view>

#include "host/cli/command_frame.h"
#include "host/cli/command_scene.h"
#include "host/cli/commands.h"
#include "host/cli/module_path.h"
#include "host/cli/panel_lines.h"
#include "host/cli/panel_targets.h"
#include "host/panels/instance_panels.h"
#include "host/panels/panel_host.h"

namespace umbrafold::host::cli {

namespace {

constexpr char panelHelp[] =
    "usage: umbrafold panel SCENE TARGET [--do ACTION]... [--png FILE]\n"
    "                       [-o OUT] [--module FILE]\n"
    "\n"
    "Opens the module's panel of a plug-in in the scene, plays the actions\n"
    "in order as a person at the panel would, prints the panel as it stands\n"
    "then, and with -o writes the scene with what the panel stored. TARGET:\n"
    "\n"
    "  Render, NoiseReduction   a pixel filter (Render#2: the second one)\n"
    "  surface.NAME             the shader of surface NAME\n"
    "\n"
    "Actions:\n"
    "  set LABEL=VALUE   a control by its label: set \"light size [m]=2\"\n"
    "  pick NAME         an item of the panel's item list (a light)\n"
    "  click X,Y  dclick X,Y  move X,Y       the mouse, panel pixels\n"
    "  keydown KEY  keyup KEY  key KEY       ctrl, shift, alt, a character\n"
    "  wait MS           time passing between actions\n"
    "  tab NAME          a form's tab\n"
    "  ok, cancel        close the panel; without either it is confirmed\n"
    "\n"
    "--png FILE draws the panel as it stands when the actions are done.\n"
    "A cancelled panel or a failed action writes nothing. Written to another\n"
    "folder, the scene's paths are changed to name the same files from\n"
    "there; written over SCENE, the file is locked while it is edited, as\n"
    "'umbrafold set' does.\n"
    "\n"
    "  umbrafold panel scenes/demo.scene Render --do 'pick Spot' \\\n"
    "      --do 'set light size=2' --png render.png -o wide.scene\n";

// The command line in parsed form. The module's default is worked out whenever an object is made,
// and --module then replaces it.
struct PanelOptions {
  std::string scene, target;
  std::vector<std::string> actions;
  std::optional<std::string> png, output;
  std::string module = defaultModulePath();
};

// Options and positional arguments may be mixed in any order, as the positional ones are gathered
// first and counted at the end.
PanelOptions parse(const Args &args) {
  PanelOptions o;
  std::vector<std::string> positional;
  ArgReader in(args);
  while (!in.done()) {
    const std::string &a = in.next();
    // An argument that starts with a dash and matches no option is an error, while an empty one
    // counts as positional.
    if (a == "--do")
      o.actions.push_back(in.value(a, "an action"));
    else if (a == "--png")
      o.png = in.value(a, "a file name");
    else if (a == "-o" || a == "--output")
      o.output = in.value(a, "a file name");
    else if (a == "--module")
      o.module = in.value(a, "a file name");
    else if (!a.empty() && a[0] == '-')
      throw UsageError("unknown option " + a);
    else
      positional.push_back(a);
  }
  if (positional.size() != 2)
    throw UsageError("give a scene file and a target");
  o.scene = positional[0];
  o.target = positional[1];
  try {
    // The result is dropped on purpose: this call only checks the actions, so that a mistake in
    // one is a usage error before the scene is loaded. run parses them again for use.
    parsePanelScript(o.actions);
  } catch (const PanelScriptError &e) {
    throw UsageError(e.what());
  }
  return o;
}

int run(const PanelOptions &o) {
  CommandScene loaded(o.scene, o.module, o.output);
  // The instance is a reference obtained from the loaded scene's plug-ins, so loaded is kept for
  // the whole function. An unknown target throws here, before a panel is opened or anything is
  // written.
  PluginInstance &instance =
      panelTarget(loaded.plugins(), loaded.scene(), o.target);
  // The drawing file has to be named before the panel opens, because openInstancePanel takes the
  // whole script and returns only the finished view.
  if (o.png)
    panelsOf(loaded.host()).drawPanelsTo(*o.png);
  const PanelView view =
      openInstancePanel(loaded.host(), instance, parsePanelScript(o.actions));
  printPanel(view);
  // Notes and drawings are read from the panel host after the panel has run, as they tell what
  // happened during it.
  for (const std::string &note : panelsOf(loaded.host()).notes())
    std::printf("note: %s\n", note.c_str());
  for (const std::string &drawing : panelsOf(loaded.host()).drawings())
    std::printf("drew %s\n", drawing.c_str());
  // Without -o the changes exist only in memory and go with the loaded scene; the printed panel is
  // then the result.
  if (!o.output)
    return 0;
  // Cancelling is a normal end with status 0, and the output file is left as it was.
  if (!view.confirmed) {
    std::printf("cancelled: %s not written\n", o.output->c_str());
    return 0;
  }
  // Only the plug-in whose panel was opened is passed as changed.
  writeChangedScene(loaded, *o.output, {&instance});
  std::printf("wrote %s\n", o.output->c_str());
  return 0;
}

} // namespace

// parse and run are handed over as functions. Neither handles the exceptions that end a command,
// such as a UsageError or the runtime_error of an unknown target; these pass up to runCommand.
int panelCommand(const Args &args) {
  return runCommand<PanelOptions>(args, "panel", panelHelp, parse, run);
}

} // namespace umbrafold::host::cli
