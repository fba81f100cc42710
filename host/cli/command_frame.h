// What every command does around its work: --help prints its usage;
// arguments that make no sense print the message and the usage and exit
// with status 2; work that fails prints the message and exits with 1.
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
    std::fprintf(stderr, "umbrafold %s: %s\n\n%s", name, e.what(), usage);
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
