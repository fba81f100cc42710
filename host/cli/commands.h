// The umbrafold command-line tool's commands.
#pragma once

#include <string>
#include <vector>

namespace umbrafold::host::cli {

using Args = std::vector<std::string>;

// Each returns the process exit status.
int infoCommand(const Args &args);
int renderCommand(const Args &args);

bool wantsHelp(const Args &args);

} // namespace umbrafold::host::cli
