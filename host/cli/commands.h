// The umbrafold command-line tool's commands. Each takes the arguments after
// its name and returns the process exit status: 0 done, 1 failed (the
// message on the standard error), 2 unusable arguments.
#pragma once

#include "host/cli/arguments.h"

namespace umbrafold::host::cli {

int infoCommand(const Args &args);
int renderCommand(const Args &args);
int showCommand(const Args &args);
int setCommand(const Args &args);
int benchCommand(const Args &args);
int panelCommand(const Args &args);
int shaderUtilCommand(const Args &args);
int farmCommand(const Args &args);
int editCommand(const Args &args);

} // namespace umbrafold::host::cli
