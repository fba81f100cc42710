// What every command does around its work: --help prints its usage;
// arguments that make no sense print the one thing that was wrong and a
// hint to --help, and exit with status 2; work that fails prints the message
// and exits with 1.
#pragma once

#include <cstdio>
#include <exception>
#include <string>

#include "host/cli/arguments.h"

namespace umbrafold::host::cli {

template <class Options, class Parse, class Run>
int runCommand(const Args &args, const char *name, const char *usage,
               Parse parse, Run run) {
  if (wantsHelp(args)) {
    std::fputs(usage, stdout);
    return 0;
  }
  Options options;
  try {
    options = parse(args);
  } catch (const UsageError &e) {
    std::fprintf(stderr, "umbrafold %s: %s\nTry 'umbrafold %s --help'.\n", name,
                 e.what(), name);
    return 2;
  }
  try {
    return run(options);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "umbrafold %s: %s\n", name, e.what());
    return 1;
  }
}

} // namespace umbrafold::host::cli
