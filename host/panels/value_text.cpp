/*
 * Turns switch, choice and number values into panel text, and reads whole numbers by way of
 * parseNumberText.
 */
#include "host/panels/value_text.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "host/panels/panel_script.h"

namespace umbrafold::host {

std::string switchText(int value) { return value != 0 ? "on" : "off"; }

std::string choiceText(int index, const std::vector<std::string> &items) {
  // With two items, index 1 gives the second name, while 2 or -1 gives the number itself.
  if (index >= 0 && size_t(index) < items.size())
    return items[size_t(index)];
  return std::to_string(index);
}

std::string numberText(double value) {
  // The shortest form of a double takes at most 24 characters; to_chars writes no closing null,
  // hence the explicit end.
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return {text, end};
}

std::optional<int> parseIntegerText(std::string_view text) {
  const std::optional<double> v = parseNumberText(text);
  // 2.5 differs from its floor and NaN from itself, so both give nothing; infinity fails the range
  // test, which must come before the cast.
  if (!v || *v != std::floor(*v) || *v < INT_MIN || *v > INT_MAX)
    return std::nullopt;
  return int(*v);
}

} // namespace umbrafold::host
