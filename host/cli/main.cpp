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
    "  bench [SCENE]          time the area shadows over sampling levels and\n"
    "                         thread counts\n"
    "  info [MODULE]          list the servers of a module file\n"
    "\n"
    "Run 'umbrafold COMMAND --help' for a command's options.\n";

struct Command {
  const char *name;
  int (*run)(const umbrafold::host::cli::Args &);
};

} // namespace

int main(int argc, char **argv) {
  using namespace umbrafold::host::cli;
  if (argc < 2 || !std::strcmp(argv[1], "--help") ||
      !std::strcmp(argv[1], "-h")) {
    std::fputs(usage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const Command commands[] = {{"render", renderCommand},
                              {"show", showCommand},
                              {"set", setCommand},
                              {"panel", panelCommand},
                              {"shader-util", shaderUtilCommand},
                              {"bench", benchCommand},
                              {"info", infoCommand}};
  for (const Command &c : commands)
    if (!std::strcmp(argv[1], c.name))
      return c.run(Args(argv + 2, argv + argc));
  std::fprintf(stderr, "umbrafold: unknown command '%s'\n\n%s", argv[1], usage);
  return 2;
}
