/*
 * Translates light types between numbers and names through one table, kNames, whose order must
 * follow the numbers since a name's position is its number.
 */
#include "host/scene/light_types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace umbrafold::host {

namespace {

// Indexed by LWLIGHT_* number.
constexpr std::array<std::string_view, 5> kNames{"distant", "point", "spot",
                                                 "linear", "area"};

bool sameLetters(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

} // namespace

std::string_view lightTypeName(int lightType) {
  return lightType >= 0 && lightType < int(kNames.size()) ? kNames[lightType]
                                                          : "unknown";
}

std::optional<int> lightTypeOfName(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (sameLetters(name, kNames[i]))
      return int(i);
  return std::nullopt;
}

std::string_view lightTypeNameList() {
  // Joined on the first call and kept until the program ends, so the returned view stays valid.
  // The language runs this initialisation once even when several threads call together.
  static const std::string list = [] {
    std::string joined;
    for (std::string_view name : kNames)
      joined += (joined.empty() ? "" : ", ") + std::string(name);
    return joined;
  }();
  return list;
}

} // namespace umbrafold::host
