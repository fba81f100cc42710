#include <cstdio>

#include "host/cli/commands.h"
#include "host/loader/module_file.h"

namespace umbrafold::host::cli {

namespace {
constexpr char infoHelp[] =
    "usage: umbrafold info [MODULE]\n"
    "\n"
    "Loads a module file and lists the servers it offers.\n"
    "MODULE defaults to the module this build produced:\n"
    "  " UMBRAFOLD_DEFAULT_MODULE "\n";
} // namespace

int infoCommand(const Args &args) {
  if (wantsHelp(args)) {
    std::fputs(infoHelp, stdout);
    return 0;
  }
  if (args.size() > 1) {
    std::fputs(infoHelp, stderr);
    return 2;
  }
  std::string path = args.empty() ? UMBRAFOLD_DEFAULT_MODULE : args[0];
  try {
    auto module = ModuleFile::open(path);
    std::printf("%s\n", module->path().c_str());
    for (const ServerInfo &s : module->servers())
      std::printf("  %-22s %s\n", s.className.c_str(), s.name.c_str());
  } catch (const ModuleError &e) {
    std::fprintf(stderr, "umbrafold: %s\n", e.what());
    return 1;
  }
  return 0;
}

} // namespace umbrafold::host::cli
