// A look at a module file before it is handed to the dynamic loader: the
// loader maps the file and trusts its headers, so a file cut short or
// damaged would crash the host (a bus error on a page past the end of the
// file) instead of being refused.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace umbrafold::host {

// Why the bytes of a file are no shared library the loader can map on this
// machine; nothing when its headers, the segments it loads and its dynamic
// section all lie inside the file.
std::optional<std::string> elfLibraryProblem(std::span<const uint8_t> file);

} // namespace umbrafold::host
