// umbrafold show: lists the module's settings in a scene by the keys that
// 'set' and 'render --set' take.
#include <cstdio>

#include "host/cli/command_frame.h"
#include "host/cli/command_scene.h"
#include "host/cli/commands.h"
#include "host/cli/setting_lines.h"
#include "host/diagnostics/shadow_warnings.h"
#include "host/settings/scene_settings.h"

namespace umbrafold::host::cli {
namespace {

constexpr char showHelp[] =
    "usage: umbrafold show [SCENE] [--module FILE]\n"
    "\n"
    "Lists the settings of the module's plug-ins in a scene file (or in the\n"
    "built-in demo scene) as KEY = VALUE, with what each one means:\n"
    "\n"
    "  FILTER.KEY        a pixel filter's own setting (Render.rtype)\n"
    "  light.NAME.FIELD  a light's area-shadow setting (light.Lamp.size)\n"
    "  surface.NAME.KEY  a surface's shader setting (surface.Floor.trace_f)\n"
    "\n"
    "Switches are on or off, choices by name; percentages in percent.\n"
    "Lines marked (!) will not work as set; the reasons follow the list.\n"
    "Change them with 'umbrafold set' or 'umbrafold render --set'.\n";

// The reader is passed along with each argument so that an option can take its value from it.
SceneArguments parse(const Args &args) {
  SceneArguments o;
  ArgReader in(args);
  while (!in.done())
    o.take(in.next(), in);
  return o;
}

int run(const SceneArguments &o) {
  CommandScene loaded(o.scene, o.module);
  // A copy that can be changed, since marks are appended to it before printing.
  auto lines = SceneSettings(loaded.host(), loaded.plugins()).list();
  ShadowCheckOptions check;
  // Without a scene file the default name "SCENE" stays in the advice.
  if (o.scene)
    check.sceneName = *o.scene;
  const auto warnings =
      areaShadowWarnings(loaded.host(), loaded.plugins(), check);
  // Marks must be added before printSettings, which measures and prints the lines. A warning
  // marked "own shadows on: ignored" adds "  (! own shadows on: ignored)" to the line with its
  // key, and two warnings on one key add both marks. Warnings about the whole scene have an empty
  // key and show up only in the list below.
  for (SettingLine &line : lines)
    for (const ShadowWarning &w : warnings)
      if (w.key == line.key)
        line.about += "  (! " + w.mark + ")";
  if (lines.empty())
    std::printf("the scene holds no settings of the module's plug-ins\n");
  printSettings(lines);
  // Every warning is printed in full here, including those already marked on a line.
  for (const ShadowWarning &w : warnings)
    std::printf("! %s\n", w.message.c_str());
  return 0;
}

} // namespace

int showCommand(const Args &args) {
  return runCommand<SceneArguments>(args, "show", showHelp, parse, run);
}

} // namespace umbrafold::host::cli
