// Where the tool finds its module when no --module is given: beside the
// tool itself, then in the lib/umbrafold folder of the prefix it is
// installed in, then where the build that made it put the module. So a
// moved or installed tool works without --module.
#pragma once

#include <optional>
#include <string>

namespace umbrafold::host::cli {

inline constexpr char kModuleFileName[] = "Mav_Umbrafold.p";

// The first of those places that holds a module file; the build's own path
// when none does (the error then names that file).
std::string defaultModulePath();

// A relative scene path that names no file here, looked up among the
// scenes installed with the tool (PREFIX/share/umbrafold/scenes/demo.scene
// for "scenes/demo.scene"); nothing when it is no such file either.
std::optional<std::string> installedSceneFile(const std::string &path);

} // namespace umbrafold::host::cli
