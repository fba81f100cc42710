// umbrafold: the reference host's command-line tool.
#include <cstdio>
#include <cstring>

#include "host/cli/commands.h"

namespace {

constexpr char usage[] =
    "usage: umbrafold COMMAND [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  render [SCENE]         render a scene file, or the built-in demo scene\n"
    "  show [SCENE]           list the module's settings in a scene\n"
    "  set SCENE KEY=VALUE..  change the module's settings in a scene file\n"
    "  panel SCENE TARGET     open the module's panel of a plug-in, play\n"
    "                         actions on it, draw it\n"
    "  shader-util SCENE      apply or remove the shader on objects\n"
    "  edit [SCENE]           a window: the scene's panels beside a render\n"
    "                         that follows every change\n"
    "  bench [SCENE]          time the area shadows over sampling levels and\n"
    "                         thread counts\n"
    "  farm ACTION            render on a Slurm cluster: submit, resume,\n"
    "                         status, assemble\n"
    "  info [MODULE]          list the servers of a module file\n"
    "  help [COMMAND]         this text, or a command's options\n"
    "\n"
    "Run 'umbrafold help COMMAND' (or 'umbrafold COMMAND --help') for a\n"
    "command's options, 'umbrafold --version' for the version.\n";

// One row of the dispatch table in main. The function gets the arguments after the command's name,
// and its return value becomes the exit status of the process.
struct Command {
  const char *name;
  int (*run)(const umbrafold::host::cli::Args &);
};

} // namespace

int main(int argc, char **argv) {
  using namespace umbrafold::host::cli;
  // A new command needs a row here and its own line in the usage text, which is not built from
  // this table. 'help COMMAND' then works without further code.
  const Command commands[] = {{"render", renderCommand},
                              {"show", showCommand},
                              {"set", setCommand},
                              {"panel", panelCommand},
                              {"shader-util", shaderUtilCommand},
                              {"bench", benchCommand},
                              {"farm", farmCommand},
                              {"edit", editCommand},
                              {"info", infoCommand}};
  // The pointer returned refers into the commands array, which lives until main ends.
  auto find = [&](const char *name) -> const Command * {
    for (const Command &c : commands)
      if (!std::strcmp(name, c.name))
        return &c;
    return nullptr;
  };
  auto unknown = [](const char *name) {
    std::fprintf(stderr,
                 "umbrafold: unknown command '%s'\n"
                 "Try 'umbrafold --help' for the commands.\n",
                 name);
    return 2;
  };
  // Usage shown for a missing command goes to standard error with status 2; the same text asked
  // for goes to standard output with 0, so it can be piped.
  if (argc < 2) {
    std::fputs(usage, stderr);
    return 2;
  }
  const char *first = argv[1];
  // A bare "help" is answered here; with a further argument it falls through to the branch that
  // looks up the command.
  if (!std::strcmp(first, "--help") || !std::strcmp(first, "-h") ||
      (!std::strcmp(first, "help") && argc == 2)) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (!std::strcmp(first, "--version")) {
    std::printf("umbrafold %s\n", UMBRAFOLD_VERSION);
    return 0;
  }
  // The bare form has already returned, so argv[2] exists here.
  if (!std::strcmp(first, "help")) {
    if (!std::strcmp(argv[2], "help")) { // help on help: the list of commands
      std::fputs(usage, stdout);
      return 0;
    }
    const Command *c = find(argv[2]);
    // 'help farm' runs farmCommand with --help as its only argument, the same as 'farm --help', so
    // each help text stays with its command.
    return c ? c->run({"--help"}) : unknown(argv[2]);
  }
  // Skips the program and command names: 'umbrafold render a.scene' passes on just "a.scene", and
  // no further arguments give an empty list.
  if (const Command *c = find(first))
    return c->run(Args(argv + 2, argv + argc));
  return unknown(first);
}
