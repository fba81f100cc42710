// Where the tool finds its module when no --module is given: beside the
// tool itself, then in the lib/umbrafold folder of the prefix it is
// installed in, then where the build that made it put the module. So a
// moved or installed tool works without --module.
#pragma once

#include <string>

namespace umbrafold::host::cli {

inline constexpr char kModuleFileName[] = "Mav_Umbrafold.p";

// The first of those places that holds a module file; the build's own path
// when none does (the error then names that file).
std::string defaultModulePath();

} // namespace umbrafold::host::cli
