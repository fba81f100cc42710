// Light types by name: what scene files, messages and the command line call
// the LWLIGHT_* numbers.
#pragma once

#include <optional>
#include <string_view>

namespace umbrafold::host {

// "distant", "point", "spot", "linear" or "area"; "unknown" for any other
// number.
std::string_view lightTypeName(int lightType);

// The LWLIGHT_* number of a type name, in any letter case; nothing for an
// unknown name.
std::optional<int> lightTypeOfName(std::string_view name);

// The names in number order, for messages: "distant, point, spot, linear,
// area".
std::string_view lightTypeNameList();

} // namespace umbrafold::host
