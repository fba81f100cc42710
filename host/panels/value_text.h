// How panels show values as text, and whole numbers typed for them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace umbrafold::host {

// "on" or "off".
std::string switchText(int value);
// The item's name, or the number when it names no item.
std::string choiceText(int index, const std::vector<std::string> &items);
// The shortest text that reads back as the same number.
std::string numberText(double value);
// A whole number that fits an int; nothing otherwise.
std::optional<int> parseIntegerText(std::string_view text);

} // namespace umbrafold::host
