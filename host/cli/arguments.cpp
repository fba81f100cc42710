/*
 * Turns a command's words into values. A command loops over ArgReader, taking a word with next()
 * and an option's value with value() or intValue(), and hands words it does not know to
 * SceneArguments::take. parseInt returns nothing for bad text; intValue and parseIntList turn that
 * into a UsageError that names the option.
 */
#include "host/cli/arguments.h"

#include <charconv>

namespace umbrafold::host::cli {

const std::string &ArgReader::value(const std::string &option,
                                    const char *what) {
  // The following word is the value whatever it looks like, so a negative number is not mistaken
  // for an option.
  if (done())
    throw UsageError(option + " needs " + what);
  return next();
}

int ArgReader::intValue(const std::string &option, int min) {
  const std::optional<int> n = parseInt(value(option, "a number"));
  if (!n)
    throw UsageError(option + " needs a whole number");
  if (*n < min)
    throw UsageError(option + " needs a whole number of at least " +
                     std::to_string(min));
  return *n;
}

void SceneArguments::take(const std::string &a, ArgReader &in) {
  if (a == "--module")
    module = in.value(a, "a file name");
  else if (!a.empty() && a[0] == '-')
    throw UsageError("unknown option " + a);
  else if (scene)
    throw UsageError("only one scene at a time");
  else
    scene = a;
}

std::optional<int> parseInt(const std::string &text) {
  int value = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // "12x" stops early and a number too big for int sets an error; both give nothing, as does empty
  // text.
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

std::optional<std::pair<int, int>> parseRange(const std::string &text) {
  // Searching from index 1 leaves a leading minus to the first number: "-5-3" splits at index 2
  // into -5 and 3.
  const size_t dash = text.find('-', 1);
  if (dash == std::string::npos)
    return std::nullopt;
  const auto first = parseInt(text.substr(0, dash));
  const auto last = parseInt(text.substr(dash + 1));
  if (!first || !last || *last < *first)
    return std::nullopt;
  return std::pair{*first, *last};
}

std::vector<int> parseIntList(const std::string &option,
                              const std::string &text, int min) {
  std::vector<int> values;
  size_t start = 0;
  // With <=, a trailing comma leaves an empty last piece, which is refused: "1,2," ends with start
  // at 4, its size.
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    const std::optional<int> n = parseInt(text.substr(start, comma - start));
    if (!n || *n < min)
      throw UsageError(option + " needs a list of whole numbers of at least " +
                       std::to_string(min) + ", like 1,2,4");
    values.push_back(*n);
    start = comma + 1;
  }
  return values;
}

bool wantsHelp(const Args &args) {
  for (const std::string &a : args)
    if (a == "--help" || a == "-h")
      return true;
  return false;
}

} // namespace umbrafold::host::cli
