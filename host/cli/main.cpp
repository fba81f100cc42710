// umbrafold: the reference host's command-line tool.
#include <cstdio>
#include <cstring>

#include "host/cli/commands.h"

namespace {

constexpr char usage[] =
    "usage: umbrafold COMMAND [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  render [SCENE]  render a scene file, or the built-in demo scene\n"
    "  info [MODULE]   list the servers of a module file\n"
    "\n"
    "Run 'umbrafold COMMAND --help' for a command's options.\n";

} // namespace

int main(int argc, char **argv) {
  using namespace umbrafold::host::cli;
  if (argc < 2 || !std::strcmp(argv[1], "--help") ||
      !std::strcmp(argv[1], "-h")) {
    std::fputs(usage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  Args args(argv + 2, argv + argc);
  if (!std::strcmp(argv[1], "info"))
    return infoCommand(args);
  if (!std::strcmp(argv[1], "render"))
    return renderCommand(args);
  std::fprintf(stderr, "umbrafold: unknown command '%s'\n\n%s", argv[1], usage);
  return 2;
}
