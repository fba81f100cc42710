// umbrafold edit: the scene in a window beside a render that refines as it
// goes, its plug-ins' panels at hand; scripted, the same window plays a
// list of actions and exits.
#include <cstdio>
#include <stdexcept>

#include "host/cli/command_frame.h"
#include "host/cli/commands.h"
#include "host/editor/edit_document.h"
#include "host/editor/editor_window.h"
#include "host/editor/gui_window.h"

namespace umbrafold::host::cli {

namespace {

// parse itself knows --threads, --script, --screenshot and --save; SCENE and --module are left to
// SceneArguments. A new option needs both a branch in parse and a line here.
constexpr char editHelp[] =
    "usage: umbrafold edit [SCENE] [--module FILE] [--threads N]\n"
    "                      [--script FILE [--screenshot PNG] [--save OUT]]\n"
    "\n"
    "Opens a window with the scene (the built-in demo scene without one):\n"
    "its lights, cameras, objects and pixel filters; the render, a quick\n"
    "look first, then the full frame tile by tile; and the panel of the\n"
    "plug-in picked in the scene pane. A change made at a panel stops the\n"
    "render and starts it again at once. Tools runs the shader utility on\n"
    "the selected objects (all without a selection), as umbrafold\n"
    "shader-util does. Edit > Undo and Redo take changes\n"
    "back and make them again; File > Save keeps the file's form (text or\n"
    "binary), and closing with changes not saved asks first.\n"
    "\n"
    "  --threads N       render threads (default: one per core)\n"
    "  --script FILE     plays the actions in FILE in the window, then\n"
    "                    exits; one a line:\n"
    "      open TARGET         a panel: Render, NoiseReduction, surface.NAME\n"
    "      do ACTION           a panel action, as umbrafold panel --do takes\n"
    "      close               closes the panel\n"
    "      select NAME[,NAME]  selects scene items\n"
    "      frame N             shows frame N\n"
    "      show MODE           picture, shadows or light-factor\n"
    "      wait                waits for the full frame (and prints how long\n"
    "                          it took from the last change)\n"
    "      wait tiles N        waits until N tiles of the full frame are done\n"
    "      shader-util [apply|remove]\n"
    "                          the shader utility on the selection\n"
    "      undo, redo          the last change\n"
    "      save [FILE]         saves, to FILE or the scene's own file\n"
    "  --screenshot PNG  with --script: the whole window at the end\n"
    "  --save OUT        with --script: saves the scene to OUT at the end\n"
    "\n"
    "It needs a display. Without one, umbrafold render renders and\n"
    "umbrafold panel changes settings through the same panels.\n"
    "\n"
    "  umbrafold edit scenes/demo.scene\n";

// threads stays 0 unless --threads is given, which stands for the default in the help. The three
// optionals stay empty when their options are absent, and run passes them on in that state.
struct EditOptions {
  SceneArguments source;
  int threads = 0;
  std::optional<std::string> script, screenshot, save;
};

EditOptions parse(const Args &args) {
  EditOptions o;
  ArgReader in(args);
  while (!in.done()) {
    // Options of this command are matched first; whatever is left goes to SceneArguments together
    // with the reader, the same handling of the scene and module that umbrafold show uses.
    const std::string &a = in.next();
    if (a == "--threads")
      o.threads = in.intValue(a, 1);
    else if (a == "--script")
      o.script = in.value(a, "a file name");
    else if (a == "--screenshot")
      o.screenshot = in.value(a, "a file name");
    else if (a == "--save")
      o.save = in.value(a, "a file name");
    else
      o.source.take(a, in);
  }
  // Checked after the loop so that the options may come in any order. Both act at the end of a
  // script, so without one there is no moment for them.
  if ((o.screenshot || o.save) && !o.script)
    throw UsageError("--screenshot and --save come with --script");
  return o;
}

int run(const EditOptions &o) {
  editor::EditorOptions options;
  options.threads = o.threads;
  // The script is read before the document is made, so a script that cannot be read ends the
  // command before the scene is opened.
  if (o.script)
    options.script = editor::readEditScript(*o.script);
  options.screenshot = o.screenshot;
  options.save = o.save;
  // Made outside the try block, so errors from opening the scene keep their own message. It also
  // has to outlive runEditor, which works on it by reference.
  editor::EditDocument document(o.source.scene, o.source.module);
  try {
    return editor::runEditor(document, options);
  } catch (const editor::NoDisplayError &e) {
    // Only the lack of a display is reworded, keeping its cause in brackets and naming the
    // commands that work without a window. Other exceptions pass through unchanged.
    throw std::runtime_error(
        std::string("cannot open a window (") + e.what() +
        "); without a display, render with 'umbrafold render' and change "
        "settings with 'umbrafold panel'");
  }
}

} // namespace

// parse and run are handed over as functions, with EditOptions as the type that carries the result
// of one to the other.
int editCommand(const Args &args) {
  return runCommand<EditOptions>(args, "edit", editHelp, parse, run);
}

} // namespace umbrafold::host::cli
