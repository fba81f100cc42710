/*
 * Prints the path of one module file and a line for each server it reports. Too many arguments
 * return 2 before a module is opened; a ModuleError goes to standard error and returns 1.
 */
#include <cstdio>

#include "host/cli/commands.h"
#include "host/cli/module_path.h"
#include "host/loader/module_file.h"

namespace umbrafold::host::cli {

namespace {
constexpr char infoHelp[] =
    "usage: umbrafold info [MODULE]\n"
    "\n"
    "Loads a module file and lists the servers it offers.\n"
    "MODULE defaults to Mav_Umbrafold.p beside the umbrafold tool, else in\n"
    "the lib/umbrafold folder of the prefix it is installed in, else the\n"
    "one the build made.\n";
} // namespace

int infoCommand(const Args &args) {
  // Help is looked for before the arguments are counted, so a request for it is not answered with
  // the count error.
  if (wantsHelp(args)) {
    std::fputs(infoHelp, stdout);
    return 0;
  }
  if (args.size() > 1) {
    std::fprintf(stderr,
                 "umbrafold info: one module file at most, not %zu\n"
                 "Try 'umbrafold info --help'.\n",
                 args.size());
    return 2;
  }
  std::string path = args.empty() ? defaultModulePath() : args[0];
  try {
    auto module = ModuleFile::open(path);
    std::printf("%s\n", module->path().c_str());
    // The class name is padded to 22 columns to line up the names; a longer one is not cut but
    // pushes its name to the right.
    for (const ServerInfo &s : module->servers())
      std::printf("  %-22s %s\n", s.className.c_str(), s.name.c_str());
  } catch (const ModuleError &e) {
    std::fprintf(stderr, "umbrafold: %s\n", e.what());
    return 1;
  }
  return 0;
}

} // namespace umbrafold::host::cli
